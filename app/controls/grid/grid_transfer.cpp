// Cell text to and from the clipboard and other windows (tab-separated text), drag and
// drop, and sorting the rows by one column.
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <algorithm>
#include <numeric>

#include "controls/grid/grid_ctrl.h"
#include "controls/grid/grid_inplace_edit.h"
#include "platform/locale.h"

namespace {
// The one format used by copying, pasting and dragging alike.
const QString kTextMime = QStringLiteral("text/plain");
}

// ---- copying -------------------------------------------------------------------------------

QByteArray CGridCtrl::CopyTextBlock() const {
  const CellRange range = GetSelectedCellRange();
  // An empty array means that nothing is selected. A valid range gives at least the closing zero
  // byte, even if its cells have no text, and CopyTextFromGrid relies on that difference.
  if (!IsValid(range)) return {};
  // Tells the owner which cells are about to be read; the empty range sent after the loop ends the
  // hint.
  if (virtualMode_) SendCacheHintToParent(range);
  // The whole UTF-8 length of every line, so texts such as "°C" survive.
  QByteArray block;
  for (int r = range.minRow; r <= range.maxRow; ++r) {
    if (rowHeights_[std::size_t(r)] == 0) continue;
    QString line;
    for (int c = range.minCol; c <= range.maxCol; ++c) {
      if (colWidths_[std::size_t(c)] == 0) continue;
      const CGridCellBase* cell = GetCell(r, c);
      // The range is the rectangle around the selection and may hold unselected cells. They add no
      // text but keep their tab, so the columns stay aligned: "x" and "z" selected around an
      // unselected cell give "x", two tabs, "z".
      if (cell && (cell->GetState() & GVIS_SELECTED)) line += cell->GetText();
      if (c != range.maxCol) line += QLatin1Char('\t');
    }
    if (r != range.maxRow) line += QStringLiteral("\r\n");
    block += line.toUtf8();
  }
  block += '\0';
  if (virtualMode_) SendCacheHintToParent(CellRange());
  return block;
}

std::unique_ptr<QMimeData> CGridCtrl::CopyTextFromGrid() const {
  QByteArray block = CopyTextBlock();
  if (block.isEmpty()) return nullptr;
  block.chop(1);  // the platform's text carries its own length, not a zero byte
  auto data = std::make_unique<QMimeData>();
  data->setData(kTextMime, block);
  return data;
}

void CGridCtrl::OnEditCopy() {
  std::unique_ptr<QMimeData> data = CopyTextFromGrid();
  // The clipboard takes ownership of the data, hence the release.
  if (data) QGuiApplication::clipboard()->setMimeData(data.release());
}

void CGridCtrl::CutSelectedText() {
  if (!editable_) return;
  // The ids are copied first, so that the loop does not walk selected_ while cells are being
  // changed.
  std::vector<CCellID> cells;
  cells.reserve(selected_.size());
  for (const auto& [key, id] : selected_) cells.push_back(id);
  for (const CCellID& id : cells) SetTextWithChecks(id.row, id.col, QString(), true);
}

void CGridCtrl::OnEditCut() {
  if (!editable_) return;
  // The copy must come first, since the cut empties the cells it reads.
  OnEditCopy();
  CutSelectedText();
}

// ---- pasting -------------------------------------------------------------------------------

bool CGridCtrl::PasteTextToGrid(CCellID target, const QMimeData* data, bool selectPastedCells) {
  // Only the target cell is tested here; on failure nothing has been changed.
  if (!IsValid(target) || !IsCellEditable(target.row, target.col) || !data || !data->hasFormat(kTextMime))
    return false;
  QByteArray bytes = data->data(kTextMime);
  if (const int zero = bytes.indexOf('\0'); zero >= 0) bytes.truncate(zero);
  const QString text = QString::fromUtf8(bytes);

  CellRange pasted(target.row, target.col, target.row, target.col);
  // Splitting at the line feed and dropping a carriage return later accepts both kinds of line
  // end. A final line break only adds an empty last line, which is skipped.
  const QStringList lines = text.split(QLatin1Char('\n'));
  int rowOffset = 0;
  for (int i = 0; i < lines.size(); ++i) {
    // Line i lands on target + i, moved down past hidden rows (the offset moves with it).
    int row = target.row + i + rowOffset;
    while (row < rows_ && rowHeights_[std::size_t(row)] == 0) ++row, ++rowOffset;
    // The grid does not grow: lines below the last row are dropped, as are fields beyond the last
    // column.
    if (row >= rows_) break;
    QString line = lines[i];
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    if (line.isEmpty()) continue;  // an empty line only advances the row
    // A tab or the list separator splits fields; where the comma is the decimal symbol the list
    // separator is ';', so "114,00" copied from a German grid pastes back as one cell.
    const QStringList fields = line.replace(QLatin1Char(platform::ListSeparator()), QLatin1Char('\t')).split(QLatin1Char('\t'));
    // Starts again for each line. With target column 2 and column 3 hidden, three fields land in
    // columns 2, 4 and 5.
    int colOffset = 0;
    for (int j = 0; j < fields.size(); ++j) {
      int col = target.col + j + colOffset;
      while (col < cols_ && colWidths_[std::size_t(col)] == 0) ++col, ++colOffset;
      if (col >= cols_) break;
      // An empty field is written too, so it replaces the old text of its cell rather than leaving
      // it.
      SetTextWithChecks(row, col, fields[j].trimmed(), true);
      SetItemState(row, col, GetItemState(row, col) & ~GVIS_SELECTED);
      // Grows from the target cell to the rectangle around all cells reached, which becomes the
      // new selection if the caller asks for it.
      pasted.maxRow = std::max(pasted.maxRow, row);
      pasted.maxCol = std::max(pasted.maxCol, col);
    }
  }
  if (selectPastedCells) {
    SetSelectedRange(pasted, true);
  } else {
    ResetSelectedRange();
    Refresh();
  }
  return true;
}

bool CGridCtrl::CanEditPaste() const {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  return IsValid(focusCell_) && IsCellEditable(focusCell_.row, focusCell_.col) && data && data->hasFormat(kTextMime);
}

void CGridCtrl::OnEditPaste() {
  if (!editable_) return;
  CCellID target;
  const CellRange sel = GetSelectedCellRange();
  // The top left of the selection comes first, then the focus cell, then the first cell that is
  // not fixed.
  if (IsValid(sel)) target = sel.TopLeft();
  else if (IsValid(focusCell_)) target = focusCell_;
  else target = GetTopleftNonFixedCell();
  if (!IsValid(target)) return;
  // If the target is being edited, the text goes into the open editor and not over the whole cell.
  if (editor_ && editCell_ == target) {
    editor_->paste();
    return;
  }
  PasteTextToGrid(target, QGuiApplication::clipboard()->mimeData(), true);
}

// ---- drag and drop -------------------------------------------------------------------------

void CGridCtrl::OnBeginDrag() {
  std::unique_ptr<QMimeData> data = CopyTextFromGrid();
  if (!data) return;
  const CellRange sel = GetSelectedCellRange();
  SendMessageToParent(sel.minRow, sel.minCol, GVN_BEGINDRAG);
  // Set before exec, which does not return until the drag has ended and handles events meanwhile.
  mouseMode_ = MOUSE_DRAGGING;
  lButtonDown_ = false;
  auto* drag = new QDrag(this);
  drag->setMimeData(data.release());
  const Qt::DropAction result = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
  // The source cells are emptied only after the drop reports a move; a copy or a cancelled drag
  // leaves them as they are.
  if (result == Qt::MoveAction) CutSelectedText();
  mouseMode_ = MOUSE_NOTHING;
}

bool CGridCtrl::DragAccepts(const QMimeData* data) const {
  return dragAndDrop_ && editable_ && data && data->hasFormat(kTextMime);
}

void CGridCtrl::DragLeave() {
  // Clearing the stored cell at the end makes repeated calls harmless, so the drag handlers can
  // call this on every path that ends a highlight.
  if (IsValid(lastDragOverCell_)) {
    if (CGridCellBase* cell = RawCell(lastDragOverCell_.row, lastDragOverCell_.col))
      cell->SetState(cell->GetState() & ~GVIS_DROPHILITED);
    InvalidateCell(lastDragOverCell_);
  }
  lastDragOverCell_ = CCellID();
}

void CGridCtrl::dragEnterEvent(QDragEnterEvent* e) {
  if (!DragAccepts(e->mimeData())) return e->ignore();
  e->acceptProposedAction();
  // Runs the move handling at once, so the first cell is tested and highlighted without waiting
  // for the mouse to move.
  dragMoveEvent(e);
}

void CGridCtrl::dragMoveEvent(QDragMoveEvent* e) {
  if (!DragAccepts(e->mimeData())) {
    DragLeave();
    return e->ignore();
  }
  const CCellID cell = GetCellFromPt(e->position().toPoint());
  if (!IsValid(cell) || IsCellFixed(cell.row, cell.col) || !IsCellEditable(cell.row, cell.col)) {
    DragLeave();
    return e->ignore();
  }
  // Repaints only when the cell changes. DragLeave clears the old highlight and resets
  // lastDragOverCell_, so the new cell must be stored after it.
  if (cell != lastDragOverCell_) {
    DragLeave();
    if (CGridCellBase* c = RawCell(cell.row, cell.col)) c->SetState(c->GetState() | GVIS_DROPHILITED);
    InvalidateCell(cell);
    lastDragOverCell_ = cell;
  }
  // A drag moves the text unless Ctrl is held; dropEvent applies the same rule to the final
  // action.
  e->setDropAction((e->modifiers() & Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction);
  e->accept();
}

void CGridCtrl::dragLeaveEvent(QDragLeaveEvent*) { DragLeave(); }

void CGridCtrl::dropEvent(QDropEvent* e) {
  mouseMode_ = MOUSE_NOTHING;
  // Copied before DragLeave, which resets lastDragOverCell_. The drop goes to the cell last
  // highlighted, not to one worked out from the drop position.
  const CCellID target = lastDragOverCell_;
  if (!DragAccepts(e->mimeData()) || !IsValid(target) || !IsCellEditable(target.row, target.col)) {
    DragLeave();
    return e->ignore();
  }
  DragLeave();
  if (PasteTextToGrid(target, e->mimeData(), false)) {
    e->setDropAction((e->modifiers() & Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction);
    e->accept();
  } else {
    e->ignore();
  }
}

// ---- sorting -------------------------------------------------------------------------------

int CGridCtrl::CompareText(const CGridCellBase* a, const CGridCellBase* b, std::intptr_t) {
  if (!a || !b) return 0;
  const QString ta = a->GetText(), tb = b->GetText();
  // Code unit by code unit, unsigned 16-bit: no locale, case-sensitive.
  const int n = std::min(ta.size(), tb.size());
  // Capitals come before small letters, so "Z" sorts before "a", and digits compare as characters,
  // so "10" sorts before "9".
  for (int i = 0; i < n; ++i)
    if (ta[i].unicode() != tb[i].unicode()) return ta[i].unicode() < tb[i].unicode() ? -1 : 1;
  // When one text begins with the other, the shorter comes first: "ab" before "abc".
  return ta.size() == tb.size() ? 0 : (ta.size() < tb.size() ? -1 : 1);
}

bool CGridCtrl::SortTextItems(int col, bool ascending, std::intptr_t data) {
  return SortItems(compare_ ? compare_ : CompareFunc(&CGridCtrl::CompareText), col, ascending, data);
}

bool CGridCtrl::SortItems(CompareFunc compare, int col, bool ascending, std::intptr_t data) {
  // The sort column, the direction and the cleared selection take effect before the tests below,
  // so they have changed even when the result is false.
  SetSortColumn(col);
  sortAscending_ = ascending;
  ResetSelectedRange();
  if (col < 0 || col >= cols_ || rows_ - fixedRows_ < 2 || !compare) return false;
  if (virtualMode_) return true;  // the owner holds the rows
  // Row numbers are sorted, not the rows themselves. With one fixed row and the texts c, a, b in
  // rows 1 to 3, ascending order gives 2, 3, 1.
  std::vector<int> order(std::size_t(rows_ - fixedRows_));
  std::iota(order.begin(), order.end(), fixedRows_);
  // Rows with equal cells keep their present order. Descending order turns the test round instead
  // of reversing the result, so this holds there as well.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    const int r = compare(RawCell(a, col), RawCell(b, col), data);
    return ascending ? r < 0 : r > 0;
  });
  // The rows go through a second vector because writing them straight back would overwrite rows
  // not yet moved. Heights travel with their rows, so a hidden row stays hidden at its new place.
  std::vector<Row> rows;
  std::vector<std::uint32_t> heights;
  rows.reserve(order.size());
  heights.reserve(order.size());
  for (int r : order) {
    rows.push_back(std::move(rowData_[std::size_t(r)]));
    heights.push_back(rowHeights_[std::size_t(r)]);
  }
  for (std::size_t i = 0; i < order.size(); ++i) {
    rowData_[std::size_t(fixedRows_) + i] = std::move(rows[i]);
    rowHeights_[std::size_t(fixedRows_) + i] = heights[i];
  }
  // Cells are told their own coordinates, which are out of date once their row has moved.
  for (int r = fixedRows_; r < rows_; ++r)
    for (int c = 0; c < cols_; ++c)
      if (CGridCellBase* cell = RawCell(r, c)) cell->SetCoords(r, c);
  // The row heights may now be in another order, so the cached top-left cell is dropped before the
  // repaint.
  topLeftCache_ = CCellID();
  Refresh();
  return true;
}
