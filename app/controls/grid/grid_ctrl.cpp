// The grid's storage, counts, cell operations, geometry, scrolling and drawing. Interaction
// lives in grid_interaction.cpp, the clipboard, drag and drop and sorting in
// grid_transfer.cpp, printing in grid_print.cpp.
#include "controls/grid/grid_ctrl.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <new>

#include "controls/grid/grid_inplace_edit.h"
#include "controls/grid/grid_title_tip.h"

// A COLORREF keeps red in the low byte, green in the next and blue in the third, so 0x00FF8000
// comes out as red 0, green 128, blue 255. The top byte is ignored. GridColorRef goes the other
// way and drops the alpha of the QColor.
QColor GridColor(COLORREF c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }
COLORREF GridColorRef(const QColor& c) { return GridRGB(c.red(), c.green(), c.blue()); }

CGridCtrl::CGridCtrl(QWidget* parent) : QAbstractScrollArea(parent) {
  // The palette colours are read before ResetDefaults, which hands them on to the four default
  // cells. They stay in members because changeEvent later compares against them to find out which
  // colours still follow the palette.
  const QPalette& pal = palette();
  winText_ = GridColorRef(pal.color(QPalette::WindowText));
  window_ = GridColorRef(pal.color(QPalette::Base));
  face3d_ = GridColorRef(pal.color(QPalette::Button));
  shadow3d_ = GridColorRef(pal.color(QPalette::Dark));
  gridLineColor_ = GridRGB(192, 192, 192);
  // CreateCell calls this factory for each cell it makes, so replacing it changes the class of the
  // cells made from then on and leaves the existing ones as they are.
  factory_ = [] { return std::unique_ptr<CGridCellBase>(new CGridCell); };
  virtualCell_ = std::make_unique<CGridCell>();
  ResetDefaults();
  gridBkColor_ = shadow3d_;
  wheelLines_ = ReadWheelLines();
  dragSelectTimer_.setInterval(25);
  connect(&dragSelectTimer_, &QTimer::timeout, this, [this] { OnDragSelectTimer(); });
  // Qt emits actionTriggered for scroll actions and not for a plain setValue, so SetScrollPos does
  // not come back through OnHScroll or OnVScroll.
  connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this, [this](int a) { OnHScroll(a); });
  connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this](int a) { OnVScroll(a); });
  // ResetScrollBars takes these two policies as the record of whether a bar is shown, and switches
  // them between off and on. They have to start in one of those two states; "as needed" would be
  // read as hidden.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setMouseTracking(true);
  viewport()->setAcceptDrops(true);
  // Qt then leaves the viewport unerased before a paint event, which works because OnDraw fills
  // the whole client rectangle itself before drawing cells.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  setFrameShape(QFrame::StyledPanel);
}

CGridCtrl::~CGridCtrl() {
  if (editor_) {
    editor_->Detach();  // it must not report to a grid that is going
    delete editor_.data();
  }
  // With no listener SendMessageToParent and SendCacheHintToParent return at once, so nothing that
  // happens while the cells are destroyed reaches the owner through them.
  listener_ = nullptr;
  rowData_.clear();
}

// Links the default cells to this grid and gives them the palette colours: window colour behind
// ordinary cells, button face behind the three fixed kinds. The fixed ones also carry the state
// flags of their kind, to which CGridDefaultCell::GetState adds read-only.
void CGridCtrl::ResetDefaults() {
  for (CGridDefaultCell* d : {&defCell_, &defCellFixedCol_, &defCellFixedRow_, &defCellFixedBoth_}) {
    d->SetGrid(this);
    d->SetTextClr(winText_);
    d->SetBackClr(d == &defCell_ ? window_ : face3d_);
  }
  defCellFixedRow_.SetState(GVIS_FIXED | GVIS_FIXEDROW);
  defCellFixedCol_.SetState(GVIS_FIXED | GVIS_FIXEDCOL);
  defCellFixedBoth_.SetState(GVIS_FIXED | GVIS_FIXEDROW | GVIS_FIXEDCOL);
}

int CGridCtrl::ReadWheelLines() const {
  const int lines = QApplication::wheelScrollLines();
  // A system setting of zero or less would leave the wheel without effect, so three lines stand in
  // for it.
  return lines > 0 ? lines : 3;
}

// Refills both size tables from the default cell to match the present counts, so sizes set earlier
// are lost. If memory runs out it returns false before show(), with the parent, geometry and id
// already applied.
bool CGridCtrl::Create(const QRect& rect, QWidget* parent, int id) {
  setParent(parent);
  setGeometry(rect);
  id_ = id;
  try {
    rowHeights_.assign(std::size_t(rows_), std::uint32_t(defCell_.GetHeight()));
    colWidths_.assign(std::size_t(cols_), std::uint32_t(defCell_.GetWidth()));
  } catch (const std::bad_alloc&) {
    qWarning("CGridCtrl: out of memory");
    return false;
  }
  show();
  return true;
}

CGridDefaultCell* CGridCtrl::GetDefaultCell(bool fixedRow, bool fixedCol) {
  // The corner has to be tested first: a cell that is fixed both ways would otherwise be taken for
  // a plain fixed-row cell.
  if (fixedRow && fixedCol) return &defCellFixedBoth_;
  if (fixedRow) return &defCellFixedRow_;
  if (fixedCol) return &defCellFixedCol_;
  return &defCell_;
}

const CGridDefaultCell* CGridCtrl::GetDefaultCell(bool fixedRow, bool fixedCol) const {
  return const_cast<CGridCtrl*>(this)->GetDefaultCell(fixedRow, fixedCol);
}

bool CGridCtrl::IsValid(const CellRange& r) const {
  return r.IsValid() && r.maxRow < rows_ && r.maxCol < cols_;
}

// ---- notifications -------------------------------------------------------------------------

int CGridCtrl::SendMessageToParent(int row, int col, int code) const {
  // The result is 0 without a listener, which a caller can't tell from a listener that answered 0.
  if (!listener_) return 0;
  GridNotifyInfo info;
  info.hdr = {const_cast<CGridCtrl*>(this), id_, code};
  info.row = row;
  info.col = col;
  return listener_->OnGridNotify(info);
}

void CGridCtrl::SendCacheHintToParent(const CellRange& range) const {
  // Hints go to the listener and are skipped when a callback supplies the cells. Callers send the
  // range they are about to read and afterwards a default-constructed CellRange to close the
  // batch.
  if (!listener_ || callback_) return;
  GridCacheHint hint;
  hint.hdr = {const_cast<CGridCtrl*>(this), id_, GVN_ODCACHEHINT};
  hint.range = range;
  listener_->OnGridCacheHint(hint);
}

// ---- cells ---------------------------------------------------------------------------------

CGridCellBase* CGridCtrl::RawCell(int row, int col) const {
  // Returns the stored cell, or null in virtual mode, outside the counts or where the slot is
  // empty. The storage is checked as well as the counts, so a row or column whose cells are not in
  // place yet gives null instead of an access past the end.
  if (virtualMode_ || !IsValid(row, col) || std::size_t(row) >= rowData_.size()) return nullptr;
  const Row& r = rowData_[std::size_t(row)];
  return std::size_t(col) < r.cells.size() ? r.cells[std::size_t(col)].get() : nullptr;
}

// In normal mode this is the stored cell. In virtual mode it fills the one shared cell with the
// data of (row, col) and returns that, so the pointer shows other contents after the next call:
// after GetCell(1, 1) and GetCell(2, 2) both pointers are the same object and show (2, 2). Copy
// what you need before asking for another cell.
CGridCellBase* CGridCtrl::GetCell(int row, int col) const {
  if (!IsValid(row, col)) return nullptr;
  if (!virtualMode_) return RawCell(row, col);

  GridDisplayInfo di;
  di.hdr = {const_cast<CGridCtrl*>(this), id_, GVN_GETDISPINFO};
  GridItemInfo& item = di.item;
  item.row = row;
  item.col = col;
  item.mask = 0xFFFFFFFFu;
  item.state = 0;
  // A virtual grid stores no state words, so the state is rebuilt on each call from the selection
  // map, the fixed counts and the focus cell.
  if (selected_.count(Key(row, col))) item.state |= GVIS_SELECTED;
  if (row < fixedRows_) item.state |= GVIS_FIXED | GVIS_FIXEDROW;
  if (col < fixedCols_) item.state |= GVIS_FIXED | GVIS_FIXEDCOL;
  if (CCellID(row, col) == focusCell_) item.state |= GVIS_FOCUSED;
  // The item is filled from the matching default cell before the owner is asked, so whatever the
  // owner leaves alone keeps the default look. The font can be dereferenced because a default cell
  // returns the address of its own member.
  const CGridDefaultCell* def = GetDefaultCell(row < fixedRows_, col < fixedCols_);
  item.format = def->GetFormat();
  item.image = def->GetImage();
  item.bkClr = def->GetBackClr();
  item.fgClr = def->GetTextClr();
  item.lParam = def->GetData();
  item.font = *def->GetFont();
  item.hasFont = true;
  item.margin = def->GetMargin();
  // The callback has precedence; the listener is asked when none is set.
  if (callback_) callback_(di, callbackParam_);
  else if (listener_) listener_->OnGridGetDispInfo(di);

  CGridCell& cell = *virtualCell_;
  cell.SetState(item.state);
  cell.SetFormat(item.format);
  cell.SetImage(item.image);
  cell.SetBackClr(item.bkClr);
  cell.SetTextClr(item.fgClr);
  cell.SetData(item.lParam);
  // An owner that clears hasFont makes this pass null, which removes the font left in the shared
  // cell by an earlier call.
  cell.SetFont(item.hasFont ? &item.font : nullptr);
  cell.SetMargin(item.margin);
  cell.SetText(item.text);
  cell.SetGrid(const_cast<CGridCtrl*>(this));
  return &cell;
}

// Takes ownership of the cell on entry, on failure too: when this returns false the cell has been
// deleted and the caller must not touch it. On success the previous cell of the slot is destroyed,
// and a null pointer leaves the slot empty.
bool CGridCtrl::SetCell(int row, int col, CGridCellBase* cell) {
  std::unique_ptr<CGridCellBase> owned(cell);
  if (virtualMode_ || !IsValid(row, col) || std::size_t(row) >= rowData_.size()) return false;
  if (owned) {
    owned->SetGrid(this);
    owned->SetCoords(row, col);
  }
  rowData_[std::size_t(row)].cells[std::size_t(col)] = std::move(owned);
  return true;
}

// Makes a cell and gives the caller ownership of the raw pointer; SetRowCount and SetColumnCount
// put it into a unique_ptr at once. Null, from a missing factory or from the factory itself,
// becomes an empty slot, which is why other methods check for null cells.
CGridCellBase* CGridCtrl::CreateCell(int row, int col) {
  if (!factory_) return nullptr;
  std::unique_ptr<CGridCellBase> cell = factory_();
  if (!cell) return nullptr;
  cell->SetGrid(this);
  cell->SetCoords(row, col);
  // Fixed flags are added to the state the factory gave the cell, so flags set there survive. A
  // cell at (0, 0) with one fixed row and one fixed column gets GVIS_FIXED, GVIS_FIXEDROW and
  // GVIS_FIXEDCOL.
  std::uint32_t state = cell->GetState();
  if (col < fixedCols_) state |= GVIS_FIXED | GVIS_FIXEDCOL;
  if (row < fixedRows_) state |= GVIS_FIXED | GVIS_FIXEDROW;
  cell->SetState(state);
  cell->SetFormat(cell->GetDefaultCell()->GetFormat());
  return cell.release();
}

void CGridCtrl::DestroyCell(int row, int col) {
  // Clearing the state while the cell still exists also takes its key out of selected_.
  // SetItemState refuses a missing cell, so after the reset the key would stay behind.
  SetItemState(row, col, 0);
  if (std::size_t(row) < rowData_.size() && std::size_t(col) < rowData_[std::size_t(row)].cells.size())
    rowData_[std::size_t(row)].cells[std::size_t(col)].reset();
}

// Applies the fields named in the mask to a stored cell. The modified flag is set first, so with
// GVIF_STATE the item's state word replaces it along with the other flags.
bool CGridCtrl::SetItem(const GridItemInfo& item) {
  if (virtualMode_) return false;
  CGridCellBase* cell = RawCell(item.row, item.col);
  if (!cell) return false;
  SetModified(true, item.row, item.col);
  if (item.mask & GVIF_EDITATTR) cell->SetEditAttr(item.editAttr);
  if (item.mask & GVIF_TEXT) cell->SetText(item.text);
  if (item.mask & GVIF_PARAM) cell->SetData(item.lParam);
  if (item.mask & GVIF_IMAGE) cell->SetImage(item.image);
  // The state goes through SetItemState, not straight to the cell, to keep selected_ in step with
  // the selected flag.
  if (item.mask & GVIF_STATE) SetItemState(item.row, item.col, item.state);
  if (item.mask & GVIF_FORMAT) cell->SetFormat(item.format);
  if (item.mask & GVIF_BKCLR) cell->SetBackClr(item.bkClr);
  if (item.mask & GVIF_FGCLR) cell->SetTextClr(item.fgClr);
  if (item.mask & GVIF_FONT) cell->SetFont(item.hasFont ? &item.font : nullptr);
  if (item.mask & GVIF_MARGIN) cell->SetMargin(item.margin);
  InvalidateCellRect(item.row, item.col);
  return true;
}

// Fills the fields named in the mask and leaves the rest of the item as the caller had it. It goes
// through GetCell, so it also works in virtual mode, at the price of one request to the owner per
// call.
bool CGridCtrl::GetItem(GridItemInfo& item) const {
  const CGridCellBase* cell = GetCell(item.row, item.col);
  if (!cell) return false;
  if (item.mask & GVIF_EDITATTR) item.editAttr = cell->GetEditAttr();
  if (item.mask & GVIF_TEXT) item.text = cell->GetText();
  if (item.mask & GVIF_PARAM) item.lParam = cell->GetData();
  if (item.mask & GVIF_IMAGE) item.image = cell->GetImage();
  if (item.mask & GVIF_STATE) item.state = cell->GetState();
  if (item.mask & GVIF_FORMAT) item.format = cell->GetFormat();
  if (item.mask & GVIF_BKCLR) item.bkClr = cell->GetBackClr();
  if (item.mask & GVIF_FGCLR) item.fgClr = cell->GetTextClr();
  if (item.mask & GVIF_FONT) {
    item.hasFont = cell->GetFont() != nullptr;
    if (item.hasFont) item.font = *cell->GetFont();
  }
  if (item.mask & GVIF_MARGIN) item.margin = cell->GetMargin();
  return true;
}

bool CGridCtrl::SetItemText(int row, int col, const QString& text) {
  if (virtualMode_) return false;
  CGridCellBase* cell = RawCell(row, col);
  if (!cell) return false;
  cell->SetText(text);
  SetModified(true, row, col);
  InvalidateCellRect(row, col);
  return true;
}

QString CGridCtrl::GetItemText(int row, int col) const {
  const CGridCellBase* cell = GetCell(row, col);
  return cell ? cell->GetText() : QString();
}

// Replaces the whole state word, so to add one flag a caller has to combine it with GetItemState
// first. The selection is kept a second time in selected_, which IsCellSelected reads. In virtual
// mode the selected bit is the one part that is kept; GetCell works out the others.
bool CGridCtrl::SetItemState(int row, int col, std::uint32_t state) {
  if (!IsValid(row, col)) return false;
  CGridCellBase* cell = RawCell(row, col);
  if (!virtualMode_ && !cell) return false;
  if (state & GVIS_SELECTED) selected_[Key(row, col)] = CCellID(row, col);
  else selected_.erase(Key(row, col));
  if (cell) cell->SetState(state);
  return true;
}

std::uint32_t CGridCtrl::GetItemState(int row, int col) const {
  const CGridCellBase* cell = GetCell(row, col);
  return cell ? cell->GetState() : 0;
}

namespace {
// Runs a setter on a stored cell and reports false in virtual mode or for an empty slot. The
// setters built on it neither mark the grid modified nor request a repaint, unlike SetItem and
// SetItemText, so the caller has to redraw.
template <class F>
bool WithStoredCell(CGridCellBase* cell, bool virtualMode, F f) {
  if (virtualMode || !cell) return false;
  f(*cell);
  return true;
}
}  // namespace

bool CGridCtrl::SetItemBkColor(int row, int col, COLORREF c) {
  return WithStoredCell(RawCell(row, col), virtualMode_, [&](CGridCellBase& x) { x.SetBackClr(c); });
}
bool CGridCtrl::SetItemFgColor(int row, int col, COLORREF c) {
  return WithStoredCell(RawCell(row, col), virtualMode_, [&](CGridCellBase& x) { x.SetTextClr(c); });
}
bool CGridCtrl::SetItemImage(int row, int col, int image) {
  return WithStoredCell(RawCell(row, col), virtualMode_, [&](CGridCellBase& x) { x.SetImage(image); });
}
bool CGridCtrl::SetItemData(int row, int col, std::intptr_t data) {
  return WithStoredCell(RawCell(row, col), virtualMode_, [&](CGridCellBase& x) { x.SetData(data); });
}
bool CGridCtrl::SetItemFormat(int row, int col, std::uint32_t format) {
  return WithStoredCell(RawCell(row, col), virtualMode_, [&](CGridCellBase& x) { x.SetFormat(format); });
}
bool CGridCtrl::SetItemFont(int row, int col, const GridFont* font) {
  return WithStoredCell(RawCell(row, col), virtualMode_, [&](CGridCellBase& x) { x.SetFont(font); });
}

int CGridCtrl::GetItemImage(int row, int col) const {
  const CGridCellBase* cell = GetCell(row, col);
  return cell ? cell->GetImage() : -1;
}

std::intptr_t CGridCtrl::GetItemData(int row, int col) const {
  const CGridCellBase* cell = GetCell(row, col);
  return cell ? cell->GetData() : 0;
}

bool CGridCtrl::IsCellEditable(int row, int col) const {
  const CGridCellBase* cell = GetCell(row, col);
  return editable_ && cell && !cell->IsReadOnly();
}

// Looks in the selection map and not at the cell, so it gives the answer in both modes without
// asking the owner of a virtual grid for data.
bool CGridCtrl::IsCellSelected(int row, int col) const {
  return selected_.count(Key(row, col)) != 0;
}

void CGridCtrl::SetVirtualMode(bool on) {
  if (on == virtualMode_) return;
  // The contents go while the old mode is still in force. Changing the mode therefore sets all
  // counts to zero, and rows and columns have to be set afterwards. Asking for the current mode
  // returns early and keeps them.
  DeleteAllItems();
  virtualMode_ = on;
}

void CGridCtrl::SetCallbackFunc(VirtualCallback cb, std::intptr_t lParam) {
  callback_ = std::move(cb);
  callbackParam_ = lParam;
}

void CGridCtrl::SetModified(bool modified, int row, int col) {
  // A change in the sorted column, or one that names no column, means the rows may no longer be in
  // order, so the sort mark is dropped. With column 2 sorted, a change in (5, 2) removes the mark
  // and one in (5, 3) keeps it.
  if (modified && (col < 0 || col == sortColumn_)) SetSortColumn(-1);
  if (row >= 0 && col >= 0) {
    if (!IsValid(row, col)) return;
    if (CGridCellBase* cell = RawCell(row, col)) {
      cell->SetState(modified ? cell->GetState() | GVIS_MODIFIED : cell->GetState() & ~GVIS_MODIFIED);
    }
    // Marking a cell marks the grid too, but clearing one cell leaves the grid's flag alone, since
    // other cells may still be modified. The grid's flag is cleared by a call with a negative row
    // or column.
    if (modified) modified_ = true;
  } else {
    modified_ = modified;
  }
}

// Records the column that carries the sort mark and repaints the old and the new heading in row 0.
// It does not sort anything; -1 means no column.
void CGridCtrl::SetSortColumn(int col) {
  if (sortColumn_ >= 0) InvalidateCellRect(0, sortColumn_);
  sortColumn_ = col;
  if (col >= 0) InvalidateCellRect(0, col);
}

// ---- counts --------------------------------------------------------------------------------

bool CGridCtrl::SetRowCount(int n) {
  if (n < 0) return false;
  if (n == rows_) return true;
  topLeftCache_ = CCellID();
  if (fixedRows_ > n) fixedRows_ = n;
  // The focus is taken away while the old rows still exist, so SetFocusCell can still reach the
  // cell that loses it.
  if (focusCell_.row >= n) SetFocusCell(CCellID());
  bool ok = true;
  if (n < rows_) {
    if (!virtualMode_) {
      // rows_ must keep its old value during this loop: DestroyCell works through SetItemState,
      // which ignores rows outside the counts.
      for (int r = n; r < rows_; ++r)
        for (int c = 0; c < cols_; ++c) DestroyCell(r, c);
      rowData_.resize(std::size_t(n));
    }
    rowHeights_.resize(std::size_t(n));
    rows_ = n;
    // DestroyCell has removed the selection of stored cells; this pass also covers virtual mode
    // and empty slots, where there was no cell to go through.
    for (auto it = selected_.begin(); it != selected_.end();)
      it = it->second.row >= n ? selected_.erase(it) : std::next(it);
  } else {
    const std::uint32_t height = std::uint32_t(defCell_.GetHeight());
    try {
      // Reserving up front means the push_backs below can't run out of memory between one table
      // and the other, so rowData_ and rowHeights_ keep the same length.
      rowHeights_.reserve(std::size_t(n));
      if (!virtualMode_) rowData_.reserve(std::size_t(n));
      for (int r = rows_; r < n; ++r) {
        // A row joins only when all its cells are made.
        if (!virtualMode_) {
          Row row;
          row.cells.resize(std::size_t(cols_));
          for (int c = 0; c < cols_; ++c) row.cells[std::size_t(c)].reset(CreateCell(r, c));
          rowData_.push_back(std::move(row));
        }
        rowHeights_.push_back(height);
        // The count moves on with each finished row, so after a failure it matches the rows that
        // exist. Growing from 10 to 100 and failing while row 40 is being made leaves 40 usable
        // rows and returns false.
        rows_ = r + 1;
      }
    } catch (const std::bad_alloc&) {
      qWarning("CGridCtrl: out of memory while adding rows");
      ok = false;
    }
  }
  SetModified(true);
  ResetScrollBars();
  Refresh();
  return ok;
}

bool CGridCtrl::SetColumnCount(int n) {
  if (n < 0) return false;
  if (n == cols_) return true;
  topLeftCache_ = CCellID();
  if (fixedCols_ > n) fixedCols_ = n;
  if (focusCell_.col >= n) SetFocusCell(CCellID());
  bool ok = true;
  if (n < cols_) {
    if (!virtualMode_) {
      for (int r = 0; r < rows_; ++r) {
        for (int c = n; c < cols_; ++c) DestroyCell(r, c);
        rowData_[std::size_t(r)].cells.resize(std::size_t(n));
      }
    }
    colWidths_.resize(std::size_t(n));
    cols_ = n;
    for (auto it = selected_.begin(); it != selected_.end();)
      it = it->second.col >= n ? selected_.erase(it) : std::next(it);
  } else {
    try {
      colWidths_.reserve(std::size_t(n));
      // With room reserved in each row, adding the new cell there can't throw. A column therefore
      // reaches all the rows or none of them.
      if (!virtualMode_)
        for (Row& row : rowData_) row.cells.reserve(std::size_t(n));
      for (int c = cols_; c < n; ++c) {
        // A column joins only when all its cells are made.
        std::vector<std::unique_ptr<CGridCellBase>> column;
        if (!virtualMode_) {
          // The cells are collected in a separate vector first. If making one throws, the vector
          // frees those already made and the rows are unchanged.
          column.reserve(std::size_t(rows_));
          for (int r = 0; r < rows_; ++r) column.emplace_back(CreateCell(r, c));
          for (int r = 0; r < rows_; ++r) rowData_[std::size_t(r)].cells.push_back(std::move(column[std::size_t(r)]));
        }
        colWidths_.push_back(std::uint32_t(defCell_.GetWidth()));
        cols_ = c + 1;
      }
    } catch (const std::bad_alloc&) {
      qWarning("CGridCtrl: out of memory while adding columns");
      ok = false;
    }
  }
  SetModified(true);
  ResetScrollBars();
  Refresh();
  return ok;
}

namespace {
// A cell of a row (column) that joins or leaves the fixed rows (columns). Leaving, a cell that
// stays in a fixed column (row) only loses the flag; the others lose the fixed look as well.
void ChangeFixed(CGridCellBase* cell, bool joins, bool inOtherFixed, std::uint32_t flag) {
  if (!cell) return;
  if (joins) {
    cell->SetState(cell->GetState() | GVIS_FIXED | flag);
  } else if (inOtherFixed) {
    // Returns before the colours are reset because the cell is still fixed through the other
    // direction. A corner cell leaving the fixed rows keeps GVIS_FIXED and GVIS_FIXEDCOL, and any
    // colours of its own.
    cell->SetState(cell->GetState() & ~flag);
    return;
  } else {
    cell->SetState(cell->GetState() & ~(GVIS_FIXED | flag));
  }
  // The cell now belongs to another default cell, so its own colours are given up for that one's.
  // A red cell that joins the fixed rows loses its red.
  cell->SetTextClr(CLR_DEFAULT_MARKER);
  cell->SetBackClr(CLR_DEFAULT_MARKER);
}
}  // namespace

// Serves rows (vertical) and columns (horizontal) with the same steps. Asking for more fixed rows
// than there are makes the grid grow first; if that fails the fixed count stays, though some rows
// may have been added.
bool CGridCtrl::SetFixedCount(Qt::Orientation o, int n) {
  const bool rows = o == Qt::Vertical;
  const int fixed = rows ? fixedRows_ : fixedCols_;
  if (n < 0) return false;
  if (n == fixed) return true;
  if (n > (rows ? rows_ : cols_) && !(rows ? SetRowCount(n) : SetColumnCount(n))) return false;
  if (IsValid(focusCell_) && (rows ? focusCell_.row : focusCell_.col) < n) SetFocusCell(CCellID());
  ResetSelectedRange();
  topLeftCache_ = CCellID();
  if (!virtualMode_) {
    // The cells between the old and the new count are the ones that change. Going from 1 to 3
    // fixed rows, rows 1 and 2 join; going back from 3 to 1, the same two leave. In virtual mode
    // nothing needs changing, as GetCell derives the flags from the counts.
    const int from = std::min(n, fixed), to = std::max(n, fixed);
    for (int r = rows ? from : 0; r < (rows ? to : rows_); ++r)
      for (int c = rows ? 0 : from; c < (rows ? cols_ : to); ++c)
        ChangeFixed(RawCell(r, c), n > fixed, rows ? c < fixedCols_ : r < fixedRows_,
                    rows ? GVIS_FIXEDROW : GVIS_FIXEDCOL);
  }
  (rows ? fixedRows_ : fixedCols_) = n;
  Refresh();
  return true;
}

bool CGridCtrl::SetFixedRowCount(int n) { return SetFixedCount(Qt::Vertical, n); }
bool CGridCtrl::SetFixedColumnCount(int n) { return SetFixedCount(Qt::Horizontal, n); }

bool CGridCtrl::DeleteAllItems() {
  // Editing has to end while the edited cell still exists.
  EndEditing();
  prevSelected_.clear();
  selected_.clear();
  rowHeights_.clear();
  colWidths_.clear();
  rowData_.clear();
  focusCell_ = CCellID();
  topLeftCache_ = CCellID();
  rows_ = cols_ = fixedRows_ = fixedCols_ = 0;
  ResetScrollBars();
  SetModified(true);
  Refresh();
  return true;
}

// ---- sizes ---------------------------------------------------------------------------------

std::uint32_t CGridCtrl::GetRowHeight(int row) const {
  // An index out of range gives 0xFFFFFFFF, because 0 is a real height: that of a hidden row. Test
  // for it before using the result in arithmetic.
  return row >= 0 && row < rows_ ? rowHeights_[std::size_t(row)] : 0xFFFFFFFFu;
}
std::uint32_t CGridCtrl::GetColumnWidth(int col) const {
  return col >= 0 && col < cols_ ? colWidths_[std::size_t(col)] : 0xFFFFFFFFu;
}

// Height 0 is accepted and hides the row: OnDraw passes over it, and AutoSizeRows and ShareOut
// leave it at zero. Sizes feed the cached top-left cell and the scroll ranges, so both are renewed
// here.
bool CGridCtrl::SetRowHeight(int row, int height) {
  if (height < 0 || row < 0 || row >= rows_) return false;
  rowHeights_[std::size_t(row)] = std::uint32_t(height);
  topLeftCache_ = CCellID();
  ResetScrollBars();
  return true;
}

bool CGridCtrl::SetColumnWidth(int col, int width) {
  if (width < 0 || col < 0 || col >= cols_) return false;
  colWidths_[std::size_t(col)] = std::uint32_t(width);
  topLeftCache_ = CCellID();
  ResetScrollBars();
  return true;
}

int CGridCtrl::GetVirtualHeight() const {
  // Summed in 64 bits and capped at INT32_MAX, so a very long grid gives the largest int and not a
  // negative height.
  long long h = 0;
  for (std::uint32_t v : rowHeights_) h += v;
  return int(std::min<long long>(h, INT32_MAX));
}
int CGridCtrl::GetVirtualWidth() const {
  long long w = 0;
  for (std::uint32_t v : colWidths_) w += v;
  return int(std::min<long long>(w, INT32_MAX));
}
int CGridCtrl::GetFixedRowHeight() const {
  int h = 0;
  for (int r = 0; r < fixedRows_; ++r) h += int(rowHeights_[std::size_t(r)]);
  return h;
}
int CGridCtrl::GetFixedColumnWidth() const {
  int w = 0;
  for (int c = 0; c < fixedCols_; ++c) w += int(colWidths_[std::size_t(c)]);
  return w;
}

bool CGridCtrl::AutoSizeColumn(int col, int mode, bool resetScroll) {
  if (col < 0 || col >= cols_ || colWidths_[std::size_t(col)] == 0) return false;
  if (mode == 0) mode = autoSizeMode_;
  // Bit 1 of the mode takes in the fixed rows and bit 2 the others; mode 0 means the grid's own
  // setting. With 10 rows, one of them fixed, mode 1 measures row 0, mode 2 rows 1 to 9 and mode 3
  // rows 0 to 9. A column of width 0 was turned away above, so hidden columns stay hidden.
  const int first = (mode & 1) ? 0 : fixedRows_;
  const int last = (mode & 2) ? rows_ - 1 : fixedRows_ - 1;
  // The hint lets the owner of a virtual grid load the whole range at once, before GetCell asks
  // for its cells one by one.
  if (virtualMode_) SendCacheHintToParent(CellRange(first, col, last, col));
  int width = 0;
  for (int r = first; r <= last; ++r)
    if (const CGridCellBase* cell = GetCell(r, col)) width = std::max(width, cell->GetCellExtent().width());
  if (virtualMode_) SendCacheHintToParent(CellRange());
  colWidths_[std::size_t(col)] = std::uint32_t(width);
  if (resetScroll) ResetScrollBars();
  return true;
}

bool CGridCtrl::AutoSizeRow(int row, bool resetScroll) {
  if (row < 0 || row >= rows_) return false;
  if (virtualMode_) SendCacheHintToParent(CellRange(row, 0, row, cols_ - 1));
  int height = 0;
  for (int c = 0; c < cols_; ++c)
    if (const CGridCellBase* cell = GetCell(row, c)) height = std::max(height, cell->GetCellExtent().height());
  if (virtualMode_) SendCacheHintToParent(CellRange());
  rowHeights_[std::size_t(row)] = std::uint32_t(height);
  if (resetScroll) ResetScrollBars();
  return true;
}

void CGridCtrl::AutoSizeColumns() {
  // The scroll bars are reset once at the end and not per column. That reset also clears the
  // cached top-left cell, which AutoSizeColumn leaves alone when told not to reset.
  for (int c = 0; c < cols_; ++c)
    if (colWidths_[std::size_t(c)] > 0) AutoSizeColumn(c, 0, false);
  ResetScrollBars();
}

void CGridCtrl::AutoSizeRows() {
  for (int r = 0; r < rows_; ++r)
    if (rowHeights_[std::size_t(r)] > 0) AutoSizeRow(r, false);
  ResetScrollBars();
}

namespace {
// Shares out the difference between the room and the sizes over the entries of non-zero
// size from `first`: each the integer quotient, then one pixel each to the first
// |remainder| entries (added when the room is larger, taken when it is not).
void ShareOut(std::vector<std::uint32_t>& sizes, int first, int room) {
  // The total covers all entries, but the difference is shared among those from first. Sizes 50,
  // 30, 30, 30 with first 1 and room 150 leave 10 to share: 3 each, and the remaining pixel goes
  // to the first, giving 50, 34, 33, 33. With room 130 they become 50, 26, 27, 27.
  int count = 0;
  long long total = 0;
  for (std::uint32_t s : sizes) total += s;
  for (std::size_t i = std::size_t(first); i < sizes.size(); ++i) count += sizes[i] > 0;
  if (count == 0) return;
  const long long diff = room - total;
  const long long each = diff / count;
  for (std::size_t i = std::size_t(first); i < sizes.size(); ++i)
    if (sizes[i] > 0) sizes[i] = std::uint32_t(std::max<long long>(0, sizes[i] + each));
  const long long rest = (diff < 0 ? -diff : diff) % count;
  for (std::size_t i = std::size_t(first); i < sizes.size() && i < std::size_t(first + rest); ++i) {
    if (sizes[i] == 0) continue;
    sizes[i] = std::uint32_t(std::max<long long>(0, sizes[i] + (diff > 0 ? 1 : -1)));
  }
}
}  // namespace

void CGridCtrl::ExpandColumnsToFit(bool expandFixed) {
  if (cols_ == 0) return;
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Without expandFixed the fixed columns keep their widths but still count towards the total, so
  // the others share what is left beside them.
  ShareOut(colWidths_, expandFixed ? 0 : fixedCols_, viewport()->width());
  topLeftCache_ = CCellID();
  Refresh();
  ResetScrollBars();
}

void CGridCtrl::ExpandRowsToFit(bool expandFixed) {
  if (rows_ == 0) return;
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ShareOut(rowHeights_, expandFixed ? 0 : fixedRows_, viewport()->height());
  topLeftCache_ = CCellID();
  Refresh();
  ResetScrollBars();
}

void CGridCtrl::ExpandLastColumn() {
  int last = cols_ - 1;
  while (last >= 0 && colWidths_[std::size_t(last)] == 0) --last;
  // Trailing hidden columns have been passed over, so the room goes to a column that can be seen.
  // The column grows but does not shrink: columns of 280 pixels in a viewport of 400 add 120 to
  // it, and columns wider than the viewport are left alone.
  if (last <= 0) return;
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  const int total = GetVirtualWidth();
  if (viewport()->width() > total) {
    colWidths_[std::size_t(last)] += std::uint32_t(viewport()->width() - total);
    Refresh();
  }
  ResetScrollBars();
}

// ---- geometry ------------------------------------------------------------------------------

int CGridCtrl::ScrollPos(Qt::Orientation o) const {
  return o == Qt::Horizontal ? horizontalScrollBar()->value() : verticalScrollBar()->value();
}
int CGridCtrl::ScrollMax(Qt::Orientation o) const {
  return o == Qt::Horizontal ? horizontalScrollBar()->maximum() : verticalScrollBar()->maximum();
}
void CGridCtrl::SetScrollPos(Qt::Orientation o, int pos) {
  QScrollBar* bar = o == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar();
  // Qt limits the value to the bar's range, and a changed value leads to scrollContentsBy, which
  // clears the cached top-left cell and repaints.
  bar->setValue(pos);
}

// Turns the pixel positions of the scroll bars into the first cell after the fixed bands, rounding
// up to whole cells. With one fixed row, other rows of 20 and position 30, row 1 (0 to 20) and row
// 2 (20 to 40) are passed and row 3 is the answer. The walk stops at the last row or column.
CCellID CGridCtrl::GetTopleftNonFixedCell() const {
  // The cached cell spares the walk on each call. Code that changes sizes, counts or scroll
  // position must reset topLeftCache_, or drawing and hit testing work from an old position.
  if (topLeftCache_.row >= 0 && topLeftCache_.col >= 0) return topLeftCache_;
  const int vpos = ScrollPos(Qt::Vertical), hpos = ScrollPos(Qt::Horizontal);
  int row = fixedRows_;
  long long top = 0;
  while (top < vpos && row < rows_ - 1) top += rowHeights_[std::size_t(row++)];
  int col = fixedCols_;
  long long left = 0;
  while (left < hpos && col < cols_ - 1) left += colWidths_[std::size_t(col++)];
  topLeftCache_ = CCellID(row, col);
  return topLeftCache_;
}

// The last row and column may be cut off by the edge of the viewport. When there are no rows
// beyond the fixed ones, minRow exceeds maxRow: a grid of one fixed row gives 1 and 0. The same
// holds for columns, and callers must expect it.
CellRange CGridCtrl::GetVisibleNonFixedCellRange() const {
  const CCellID tl = GetTopleftNonFixedCell();
  const QSize client = viewport()->size();
  int bottom = GetFixedRowHeight(), r = tl.row;
  for (; r < rows_; ++r) {
    bottom += int(rowHeights_[std::size_t(r)]);
    if (bottom >= client.height()) break;
  }
  int right = GetFixedColumnWidth(), c = tl.col;
  for (; c < cols_; ++c) {
    right += int(colWidths_[std::size_t(c)]);
    if (right >= client.width()) break;
  }
  return CellRange(tl.row, tl.col, std::min(r, rows_ - 1), std::min(c, cols_ - 1));
}

// Finds a cell's top-left pixel by adding sizes from the first visible cell, which sits right
// against the fixed bands. With fixed width 40, columns of 60 and column 3 first, column 5 starts
// at 40 + 60 + 60 = 160. ok is false for a cell scrolled away above or to the left, or past the
// limit.
QPoint CGridCtrl::GetCellOrigin(int row, int col, bool* ok, QSize limit) const {
  *ok = false;
  if (!IsValid(row, col)) return {};
  const CCellID tl = GetTopleftNonFixedCell();
  if ((row >= fixedRows_ && row < tl.row) || (col >= fixedCols_ && col < tl.col)) return {};
  QPoint origin;
  if (col < fixedCols_) {
    for (int c = 0; c < col; ++c) origin.rx() += int(colWidths_[std::size_t(c)]);
  } else {
    origin.rx() = GetFixedColumnWidth();
    for (int c = tl.col; c < col; ++c) {
      origin.rx() += int(colWidths_[std::size_t(c)]);
      if (origin.x() > limit.width()) return {};
    }
  }
  if (row < fixedRows_) {
    for (int r = 0; r < row; ++r) origin.ry() += int(rowHeights_[std::size_t(r)]);
  } else {
    origin.ry() = GetFixedRowHeight();
    for (int r = tl.row; r < row; ++r) {
      origin.ry() += int(rowHeights_[std::size_t(r)]);
      if (origin.y() > limit.height()) return {};
    }
  }
  *ok = true;
  return origin;
}

bool CGridCtrl::GetCellRect(int row, int col, GridRect& rect) const {
  bool ok = false;
  const QPoint o = GetCellOrigin(row, col, &ok);
  if (!ok) return false;
  rect.left = o.x();
  rect.top = o.y();
  // Right and bottom stop one pixel before the next cell: a cell at x 160 of width 60 ends at 219,
  // the pixel column where OnDraw puts the grid line. When the cell has no place on screen, rect
  // is left untouched.
  rect.right = o.x() + int(colWidths_[std::size_t(col)]) - 1;
  rect.bottom = o.y() + int(rowHeights_[std::size_t(row)]) - 1;
  return true;
}

bool CGridCtrl::IsCellVisible(int row, int col) const {
  // The walk to the cell stops once it leaves the client area.
  const QSize client = viewport()->size();
  bool ok = false;
  const QPoint origin = GetCellOrigin(row, col, &ok, client);
  // GetCellOrigin lets an origin exactly on the limit through, so the edge is tested again here:
  // in a viewport 400 wide, a cell starting at 400 is not visible.
  return ok && origin.x() < client.width() && origin.y() < client.height();
}

CCellID CGridCtrl::GetCellFromPt(QPoint pt) const {
  if (pt.x() < 0 || pt.y() < 0) return CCellID();
  const CCellID tl = GetTopleftNonFixedCell();
  // Walks the fixed entries, then those from the first visible one, until the running edge passes
  // the point. With one fixed column of 40 and column 3 of width 60 first, x 39 gives column 0, 40
  // to 99 give column 3 and 100 the next. A hidden entry doesn't move the edge and so is not hit;
  // past the last entry the result is -1.
  auto find = [](int p, const std::vector<std::uint32_t>& sizes, int fixed, int first) {
    long long edge = 0;
    for (int i = 0; i < fixed; ++i) {
      edge += sizes[std::size_t(i)];
      if (p < edge) return i;
    }
    for (int i = first; i >= 0 && i < int(sizes.size()); ++i) {
      edge += sizes[std::size_t(i)];
      if (p < edge) return i;
    }
    return -1;
  };
  const int col = find(pt.x(), colWidths_, fixedCols_, tl.col);
  const int row = find(pt.y(), rowHeights_, fixedRows_, tl.row);
  if (row < 0 || col < 0) return CCellID();
  return CCellID(row, col);
}

bool CGridCtrl::InvalidateCellRect(int row, int col) {
  if (!allowDraw_ || !isVisible() || !IsCellVisible(row, col)) return false;
  GridRect rect;
  GetCellRect(row, col, rect);
  // The extra pixel each way takes in the row and column of the grid lines, which the cell
  // rectangle leaves to them.
  viewport()->update(QRect(rect.left, rect.top, rect.Width() + 1, rect.Height() + 1));
  return true;
}

bool CGridCtrl::RedrawCell(int row, int col) {
  if (!allowDraw_ || !IsCellVisible(row, col)) return false;
  return InvalidateCellRect(row, col);
}

void CGridCtrl::InvalidateCell(CCellID c) { InvalidateCellRect(c.row, c.col); }

void CGridCtrl::Refresh() {
  if (allowDraw_) viewport()->update();
}

void CGridCtrl::SetRedraw(bool allow) {
  allowDraw_ = allow;
  // While drawing is off, ResetScrollBars does no more than clear the cached cell, and Refresh
  // does nothing. Both are made up for here, so many changes cost one layout and one repaint.
  if (allow) {
    ResetScrollBars();
    Refresh();
  }
}

void CGridCtrl::SetGridLines(int mode) {
  // Bit 1 draws the horizontal lines and bit 2 the vertical ones, so 3 draws both and 0 none;
  // higher bits are cut off.
  gridLines_ = mode & 3;
  Refresh();
}

void CGridCtrl::EnableSelection(bool on) {
  ResetSelectedRange();
  enableSelection_ = on;
}

void CGridCtrl::EnableDragAndDrop(bool on) { dragAndDrop_ = on; }

QSize CGridCtrl::sizeHint() const { return QSize(400, 300); }

// ---- scroll bars ---------------------------------------------------------------------------

void CGridCtrl::ResetScrollBars() {
  // Cleared before the early return, so that a change made with drawing off doesn't leave an old
  // cell in the cache.
  topLeftCache_ = CCellID();
  if (!allowDraw_) return;
  const bool vShown = verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
  const bool hShown = horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
  const int vWidth = verticalScrollBar()->sizeHint().width();
  const int hHeight = horizontalScrollBar()->sizeHint().height();
  // A bar that is shown has already taken its strip from the viewport. Adding it back gives the
  // room without bars, so the decision below does not depend on what was shown before.
  QSize client = viewport()->size();
  if (vShown) client.rwidth() += vWidth;
  if (hShown) client.rheight() += hHeight;
  if (client.isEmpty()) return;
  int freeWidth = client.width() - GetFixedColumnWidth();
  int freeHeight = client.height() - GetFixedRowHeight();
  // When the fixed bands fill the viewport there is no room to scroll in, so both bars go.
  if (freeWidth <= 0 || freeHeight <= 0) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return;
  }
  const int scrollHeight = GetVirtualHeight() - GetFixedRowHeight();
  const int scrollWidth = GetVirtualWidth() - GetFixedColumnWidth();
  // One bar can make the other necessary. With 200 by 100 free, bars of 16 and content of 190 by
  // 110, the vertical bar cuts the width to 184, which is now too small, and the horizontal bar
  // cuts the height to 84. The ranges become 110 - 84 = 26 and 190 - 184 = 6.
  if (freeHeight < scrollHeight) freeWidth -= vWidth;
  if (freeWidth < scrollWidth) freeHeight -= hHeight;
  const bool needV = freeHeight < scrollHeight, needH = freeWidth < scrollWidth;
  setVerticalScrollBarPolicy(needV ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(needH ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  // Qt's maximum is the last position of the page's start.
  verticalScrollBar()->setRange(0, needV ? scrollHeight - freeHeight : 0);
  verticalScrollBar()->setPageStep(std::max(1, freeHeight));
  horizontalScrollBar()->setRange(0, needH ? scrollWidth - freeWidth : 0);
  horizontalScrollBar()->setPageStep(std::max(1, freeWidth));
  // Changing policies and ranges can move the scroll positions, and code run in between may have
  // cached a cell from a half-finished layout.
  topLeftCache_ = CCellID();
}

// The viewport is repainted as a whole and not shifted by the given distance, since the fixed
// bands stay in place and the cells move by whole rows and columns.
void CGridCtrl::scrollContentsBy(int, int) {
  topLeftCache_ = CCellID();
  viewport()->update();
}

void CGridCtrl::resizeEvent(QResizeEvent* e) {
  // ResetScrollBars below can show or hide a bar, which resizes the viewport and calls this again;
  // the flag ends that recursion.
  if (inResize_) return;
  inResize_ = true;
  EndEditing();
  QAbstractScrollArea::resizeEvent(e);
  ResetScrollBars();
  inResize_ = false;
}

void CGridCtrl::changeEvent(QEvent* e) {
  if (e->type() == QEvent::PaletteChange) {
    const QPalette& pal = palette();
    const COLORREF text = GridColorRef(pal.color(QPalette::WindowText));
    const COLORREF window = GridColorRef(pal.color(QPalette::Base));
    // A colour equal to the remembered palette colour counts as not chosen by anyone and follows
    // the new palette; a different one is kept. The comparison has to come before winText_ and
    // window_ are overwritten.
    for (CGridDefaultCell* d : {&defCell_, &defCellFixedCol_, &defCellFixedRow_, &defCellFixedBoth_}) {
      if (d->GetTextClr() == winText_) d->SetTextClr(text);
      if (d->GetBackClr() == window_) d->SetBackClr(window);
    }
    const COLORREF shadow = GridColorRef(pal.color(QPalette::Dark));
    if (gridBkColor_ == shadow3d_) gridBkColor_ = shadow;
    winText_ = text;
    window_ = window;
    face3d_ = GridColorRef(pal.color(QPalette::Button));
    shadow3d_ = shadow;
  } else if (e->type() == QEvent::FontChange) {
    GridFont f;
    f.font = font();
    // Setting the font of a default cell also renews its margin and size. Rows and columns added
    // later take that size; the ones already in the tables keep theirs.
    for (CGridDefaultCell* d : {&defCell_, &defCellFixedCol_, &defCellFixedRow_, &defCellFixedBoth_}) d->SetFont(&f);
    Refresh();
  }
  QAbstractScrollArea::changeEvent(e);
}

// ---- drawing -------------------------------------------------------------------------------

void CGridCtrl::paintEvent(QPaintEvent* e) {
  QPainter p(viewport());
  OnDraw(p, e->rect());
}

// Paints in layers: backgrounds, the four blocks of cells, then the grid lines on top. The clip
// saves work by leaving out cells it doesn't touch.
void CGridCtrl::OnDraw(QPainter& p, const QRect& clip) {
  if (!allowDraw_ || clip.isEmpty()) return;
  const QRect client = viewport()->rect();
  const int fixedW = GetFixedColumnWidth(), fixedH = GetFixedRowHeight();
  const CellRange vis = GetVisibleNonFixedCellRange();
  // Columns and rows are visible on their own: a grid of headings only (no rows yet) still
  // shows its fixed row across the visible columns.
  const bool colsVisible = vis.minCol >= 0 && vis.minCol <= vis.maxCol;
  const bool rowsVisible = vis.minRow >= 0 && vis.minRow <= vis.maxRow;
  int visRight = fixedW, visBottom = fixedH;
  if (colsVisible)
    for (int c = vis.minCol; c <= vis.maxCol; ++c) visRight += int(colWidths_[std::size_t(c)]);
  if (rowsVisible)
    for (int r = vis.minRow; r <= vis.maxRow; ++r) visBottom += int(rowHeights_[std::size_t(r)]);
  // The last visible cell may reach past the edge, so the fills and grid lines are cut off at the
  // client area.
  visRight = std::min(visRight, client.width());
  visBottom = std::min(visBottom, client.height());

  // Background: the grid colour where there are no cells, the default cells' backgrounds
  // under the fixed bands and under the visible cells.
  p.fillRect(client, GridColor(gridBkColor_));
  p.fillRect(QRect(0, 0, fixedW, fixedH), GridColor(defCellFixedBoth_.GetBackClr()));
  p.fillRect(QRect(fixedW, 0, visRight - fixedW, fixedH), GridColor(defCellFixedRow_.GetBackClr()));
  p.fillRect(QRect(0, fixedH, fixedW, visBottom - fixedH), GridColor(defCellFixedCol_.GetBackClr()));
  p.fillRect(QRect(fixedW, fixedH, visRight - fixedW, visBottom - fixedH), GridColor(defCell_.GetBackClr()));
  if (rows_ == 0 || cols_ == 0) return;

  if (virtualMode_) SendCacheHintToParent(vis);
  // Draws a block of cells with its top-left pixel at (x0, y0). Rows and columns that end before
  // the clip are measured but not drawn, and the loop stops at the first that starts after it. An
  // upper bound of -1, as with no fixed rows, draws nothing.
  auto drawBlock = [&](int r0, int r1, int c0, int c1, int x0, int y0) {
    int y = y0;
    for (int r = r0; r <= r1 && r < rows_; ++r) {
      const int h = int(rowHeights_[std::size_t(r)]);
      if (h == 0) continue;
      if (y > clip.bottom()) break;
      if (y + h > clip.top()) {
        int x = x0;
        for (int c = c0; c <= c1 && c < cols_; ++c) {
          const int w = int(colWidths_[std::size_t(c)]);
          if (w == 0) continue;
          if (x > clip.right()) break;
          if (x + w > clip.left()) {
            if (CGridCellBase* cell = GetCell(r, c)) {
              // In virtual mode the same cell object serves the whole grid and GetCell does not
              // set its position, so it has to be told here before it draws.
              cell->SetCoords(r, c);
              // The rectangle ends one pixel early, leaving the last row and column of pixels for
              // the grid lines. The background is not erased because the fills above have painted
              // it.
              cell->Draw(p, r, c, GridRect{x, y, x + w - 1, y + h - 1}, false);
            }
          }
          x += w;
        }
      }
      y += h;
    }
  };
  drawBlock(0, fixedRows_ - 1, 0, fixedCols_ - 1, 0, 0);
  if (rowsVisible) drawBlock(vis.minRow, vis.maxRow, 0, fixedCols_ - 1, 0, fixedH);
  if (colsVisible) drawBlock(0, fixedRows_ - 1, vis.minCol, vis.maxCol, fixedW, 0);
  if (vis.IsValid()) {
    drawBlock(vis.minRow, vis.maxRow, vis.minCol, vis.maxCol, fixedW, fixedH);

    // Width 0 is Qt's cosmetic pen, one pixel wide whatever the painter's scale.
    p.setPen(QPen(GridColor(gridLineColor_), 0));
    if (gridLines_ & 2) {
      int x = fixedW;
      for (int c = vis.minCol; c <= vis.maxCol; ++c) {
        const int w = int(colWidths_[std::size_t(c)]);
        if (w == 0) continue;
        x += w;
        // x is already the start of the next column, so the line falls on the last pixel of this
        // one: after a fixed width of 40, a column of 60 has its line at 99. Lines cover the
        // ordinary cells and leave out the fixed bands.
        p.drawLine(x - 1, fixedH, x - 1, visBottom - 1);
      }
    }
    if (gridLines_ & 1) {
      int y = fixedH;
      for (int r = vis.minRow; r <= vis.maxRow; ++r) {
        const int h = int(rowHeights_[std::size_t(r)]);
        if (h == 0) continue;
        y += h;
        p.drawLine(fixedW, y - 1, visRight - 1, y - 1);
      }
    }
  }
  p.setPen(Qt::NoPen);
  if (virtualMode_) SendCacheHintToParent(CellRange());
}
