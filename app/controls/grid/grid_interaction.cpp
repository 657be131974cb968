// How the grid answers the user: focus cell and selection, keys, the mouse state machine
// (selecting, sizing rows and columns, preparing an edit or a drag), scrolling, the in-place
// editor and the title tips.
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include "controls/grid/grid_ctrl.h"
#include "controls/grid/grid_inplace_edit.h"
#include "controls/grid/grid_title_tip.h"

namespace {

// ShowTitleTipFor shows this text for cells whose image is 0, and the text below it for image 2.
const QString kSpeakerTip = QStringLiteral("Click the 'speaker' icon to play the sound file.");
const QString kMissingSoundTip = QStringLiteral("Sound recording file is missing and cannot be played.");

// The keys OnKeyDown moves the focus cell with. F2 is left out because it opens the editor instead
// of moving, and OnInPlaceEditEnd takes Home and End out again for its own use.
bool IsNavKey(int key) {
  return key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_PageUp ||
         key == Qt::Key_PageDown || key == Qt::Key_End || key == Qt::Key_Home ||
         key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_Right || key == Qt::Key_Down;
}

}  // namespace

// ---- focus and selection -------------------------------------------------------------------

void CGridCtrl::InvalidateHeadings(CCellID c, CCellID other) {
  // Repaints the fixed cells above and beside c, but just in the direction in which c differs from
  // other. Moving from (3,2) to (3,5) redraws the headings of columns 2 and 5, while the heading
  // of row 3 stays as it is.
  if (!trackFocusCell_ || !IsValid(c)) return;
  if (c.col != other.col)
    for (int r = 0; r < fixedRows_; ++r) InvalidateCellRect(r, c.col);
  if (c.row != other.row)
    for (int col = 0; col < fixedCols_; ++col) InvalidateCellRect(c.row, col);
}

// Moves the GVIS_FOCUSED flag from the old focus cell to the new one and returns the old one. An
// invalid cell takes the focus away without giving it to another. The selection is not touched;
// callers that want it to follow call OnSelecting themselves.
CCellID CGridCtrl::SetFocusCell(CCellID cell) {
  const CCellID prev = focusCell_;
  if (cell == focusCell_) return prev;
  // Fixed cells cannot hold the focus, so a heading is moved to the first non-fixed line; -1 means
  // no cell and passes unchanged. With one fixed row, (0,3) becomes (1,3).
  if (cell.row != -1 && cell.row < fixedRows_) cell.row = fixedRows_;
  if (cell.col != -1 && cell.col < fixedCols_) cell.col = fixedCols_;
  // Compared again because the clamping may have led back to the present focus cell: with the
  // focus on (1,3), a request for (0,3) ends here without a repaint.
  if (cell == focusCell_) return prev;
  if (IsValid(focusCell_)) {
    if (CGridCellBase* c = RawCell(focusCell_.row, focusCell_.col)) c->SetState(c->GetState() & ~GVIS_FOCUSED);
    InvalidateCell(focusCell_);
    InvalidateHeadings(focusCell_, cell);
  }
  focusCell_ = cell;
  if (IsValid(focusCell_)) {
    if (CGridCellBase* c = RawCell(focusCell_.row, focusCell_.col)) c->SetState(c->GetState() | GVIS_FOCUSED);
    InvalidateCell(focusCell_);
    InvalidateHeadings(focusCell_, prev);
  }
  return prev;
}

// Builds the wanted selection as prevSelected_ plus the range, then changes the flag and repaints
// just the cells that differ from selected_. If (2,2) and (2,3) are selected and the new range is
// (2,3) to (2,4), with prevSelected_ empty, (2,2) loses the flag, (2,4) gains it and (2,3) is left
// alone. That keeps a growing mouse selection from redrawing cells it already covers.
void CGridCtrl::SetSelectedRangeInternal(const CellRange& in, bool forceRepaint, bool select) {
  CellRange range = in;
  // The range is cut to the non-fixed cells that exist, so callers may pass headings or lines
  // beyond the end.
  range.minRow = std::max(range.minRow, fixedRows_);
  range.minCol = std::max(range.minCol, fixedCols_);
  range.maxRow = std::min(range.maxRow, rows_ - 1);
  range.maxCol = std::min(range.maxCol, cols_ - 1);
  // prevSelected_ holds the cells a Ctrl press wants kept. With select false the range adds
  // nothing and the selection falls back to these cells.
  std::unordered_map<std::uint64_t, CCellID> next = prevSelected_;
  if (select && range.IsValid())
    for (int r = range.minRow; r <= range.maxRow; ++r)
      for (int c = range.minCol; c <= range.maxCol; ++c) next.emplace(Key(r, c), CCellID(r, c));
  for (const auto& [key, id] : selected_) {
    if (next.count(key)) continue;
    if (CGridCellBase* cell = RawCell(id.row, id.col)) cell->SetState(cell->GetState() & ~GVIS_SELECTED);
    InvalidateCell(id);
  }
  for (const auto& [key, id] : next) {
    if (selected_.count(key)) continue;
    if (CGridCellBase* cell = RawCell(id.row, id.col)) cell->SetState(cell->GetState() | GVIS_SELECTED);
    InvalidateCell(id);
  }
  selected_ = std::move(next);
  if (forceRepaint) viewport()->repaint();
}

void CGridCtrl::SetSelectedRange(int minRow, int minCol, int maxRow, int maxCol, bool forceRepaint,
                                 bool select) {
  // The switch is tested here and not in SetSelectedRangeInternal, so ResetSelectedRange can still
  // clear a selection while selecting is turned off.
  if (!enableSelection_) return;
  SetSelectedRangeInternal(CellRange(minRow, minCol, maxRow, maxCol), forceRepaint, select);
}

// Gives the smallest rectangle around the selected cells. After Ctrl clicks it can contain cells
// that are not selected: (2,1) and (5,3) alone give rows 2 to 5 and columns 1 to 3. Use
// IsCellSelected where the single cell matters.
CellRange CGridCtrl::GetSelectedCellRange() const {
  if (selected_.empty()) return CellRange();
  CellRange r(INT32_MAX, INT32_MAX, -1, -1);
  for (const auto& [key, id] : selected_) {
    r.minRow = std::min(r.minRow, id.row);
    r.minCol = std::min(r.minCol, id.col);
    r.maxRow = std::max(r.maxRow, id.row);
    r.maxCol = std::max(r.maxCol, id.col);
  }
  return r;
}

void CGridCtrl::ResetSelectedRange() {
  // This has to go first: SetSelectedRangeInternal starts from prevSelected_, and whatever is left
  // in it would stay selected.
  prevSelected_.clear();
  SetSelectedRangeInternal(CellRange(), false, true);
  SetFocusCell(CCellID());
}

void CGridCtrl::SelectAllCells() {
  SetSelectedRange(fixedRows_, fixedCols_, rows_ - 1, cols_ - 1);
}

// Turns the cell reached into a range whose shape depends on mouseMode_, so the mode must be set
// before the call. selectionStartCell_ is the fixed corner and may lie on any side of the current
// cell: start (5,2) and current (3,4) select rows 3 to 5 and columns 2 to 4.
void CGridCtrl::OnSelecting(const CCellID& current) {
  if (!enableSelection_) return;
  switch (mouseMode_) {
    case MOUSE_SELECT_ALL:
      SelectAllCells();
      break;
    case MOUSE_SELECT_COL:
      if (singleColSel_)
        SetSelectedRange(fixedRows_, current.col, rows_ - 1, current.col);
      else
        SetSelectedRange(fixedRows_, std::min(selectionStartCell_.col, current.col), rows_ - 1,
                         std::max(selectionStartCell_.col, current.col));
      break;
    case MOUSE_SELECT_ROW:
      // In list mode with single row selection the start cell is ignored, so dragging moves the
      // selected row along instead of stretching it.
      if (listMode_ && singleRowSel_)
        SetSelectedRange(current.row, fixedCols_, current.row, cols_ - 1);
      else
        SetSelectedRange(std::min(selectionStartCell_.row, current.row), fixedCols_,
                         std::max(selectionStartCell_.row, current.row), cols_ - 1);
      break;
    case MOUSE_SELECT_CELLS:
      SetSelectedRange(std::min(selectionStartCell_.row, current.row), std::min(selectionStartCell_.col, current.col),
                       std::max(selectionStartCell_.row, current.row), std::max(selectionStartCell_.col, current.col));
      break;
    default:
      break;
  }
}

void CGridCtrl::OnEditSelectAll() {
  NotifySelection(GVN_SELCHANGING, lButtonDownCell_);
  if (enableSelection_) SelectAllCells();
  NotifySelection(GVN_SELCHANGED, focusCell_);
}

// ---- scrolling -----------------------------------------------------------------------------

void CGridCtrl::OnHScroll(int action) { ScrollBy(Qt::Horizontal, action); }
void CGridCtrl::OnVScroll(int action) { ScrollBy(Qt::Vertical, action); }

// Both scroll directions run through here, and the scroll bar values count pixels, not lines. A
// single step therefore moves by the size of one line, found from the top left non-fixed cell.
void CGridCtrl::ScrollBy(Qt::Orientation o, int action) {
  // The editor was placed at the cell's old position in the viewport, so it ends, and stores its
  // text, before the cells move under it.
  EndEditing();
  HideTitleTip();
  const bool across = o == Qt::Horizontal;
  QScrollBar* bar = across ? horizontalScrollBar() : verticalScrollBar();
  const std::vector<std::uint32_t>& sizes = across ? colWidths_ : rowHeights_;
  const int fixed = across ? fixedCols_ : fixedRows_;
  const int count = across ? cols_ : rows_;
  const CCellID tl = GetTopleftNonFixedCell();
  const int first = across ? tl.col : tl.row;
  // At least 1, so that a page step still moves when the fixed cells fill the whole viewport.
  const int page = std::max(1, across ? viewport()->width() - GetFixedColumnWidth()
                                      : viewport()->height() - GetFixedRowHeight());
  const int pos = bar->value(), max = bar->maximum();
  int next = pos;
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
      // Forward by the first visible non-fixed line of non-zero size.
      if (pos < max) {
        int i = first;
        while (i < count - 1 && sizes[std::size_t(i)] == 0) ++i;
        // With the bar at 40 and a first visible row 20 high, the next position is 60, or the
        // maximum if that is nearer. If the search stops at a last line of size 0, the position
        // does not change.
        if (i >= 0 && i < count) next = std::min(max, pos + int(sizes[std::size_t(i)]));
      }
      break;
    case QAbstractSlider::SliderSingleStepSub: {
      // Back by the line before, of non-zero size.
      int i = first - 1;
      while (i >= fixed && sizes[std::size_t(i)] == 0) --i;
      // No line of non-zero size before the top left cell means that next stays at pos.
      if (i >= fixed) next = std::max(0, pos - int(sizes[std::size_t(i)]));
      break;
    }
    case QAbstractSlider::SliderPageStepAdd:
      next = std::min(max, pos + page);
      break;
    case QAbstractSlider::SliderPageStepSub:
      next = std::max(0, pos - page);
      break;
    case QAbstractSlider::SliderToMinimum:
      next = 0;
      break;
    case QAbstractSlider::SliderToMaximum:
      next = max;
      break;
    default:  // thumb track and position: Qt already moved to the track position
      return;
  }
  bar->setSliderPosition(next);
  bar->setValue(next);
  // The cached top left cell belongs to the old position and must not outlive the move; OnKeyDown
  // asks for the top left cell right after a page step.
  topLeftCache_ = CCellID();
  viewport()->update();
}

// Scrolls in single steps until the cell is in view: first over the lines between the visible
// range and the cell, then on while its far edge is still cut off. Since ScrollBy ends an open
// edit, calling this can store a cell's text.
void CGridCtrl::EnsureVisible(int row, int col) {
  if (!allowDraw_ || !IsValid(row, col)) return;
  // Kept because the scrolling below may end an edit, which gives the focus to the grid; the last
  // line hands it back.
  QWidget* focus = QApplication::focusWidget();
  const CellRange vis = GetVisibleNonFixedCellRange();
  if (col >= fixedCols_) {
    // One step for each column of non-zero width between the visible range and the target. The
    // range was read once before the loop, so the steps are counted from where the view stood at
    // the start.
    for (int c = vis.maxCol + 1; c <= col; ++c)
      if (colWidths_[std::size_t(c)] > 0) OnHScroll(QAbstractSlider::SliderSingleStepAdd);
    for (int c = vis.minCol - 1; c >= col; --c)
      if (colWidths_[std::size_t(c)] > 0) OnHScroll(QAbstractSlider::SliderSingleStepSub);
  }
  if (row >= fixedRows_) {
    for (int r = vis.maxRow + 1; r <= row; ++r)
      if (rowHeights_[std::size_t(r)] > 0) OnVScroll(QAbstractSlider::SliderSingleStepAdd);
    for (int r = vis.minRow - 1; r >= row; --r)
      if (rowHeights_[std::size_t(r)] > 0) OnVScroll(QAbstractSlider::SliderSingleStepSub);
  }
  const QSize client = viewport()->size();
  GridRect rect;
  // A step moves by the width of the first visible column, which may be less than the target
  // needs, so more steps follow until its right edge fits. The test of rect.left stops this when
  // the cell has reached the fixed columns; otherwise a cell wider than the viewport would be
  // scrolled out again. The guard bounds the loop by the column count.
  for (int guard = 0; guard < cols_ && GetCellRect(row, col, rect) && rect.right > client.width() &&
                      rect.left > GetFixedColumnWidth() && horizontalScrollBar()->value() < horizontalScrollBar()->maximum();
       ++guard)
    OnHScroll(QAbstractSlider::SliderSingleStepAdd);
  for (int guard = 0; guard < rows_ && GetCellRect(row, col, rect) && rect.bottom > client.height() &&
                      rect.top > GetFixedRowHeight() && verticalScrollBar()->value() < verticalScrollBar()->maximum();
       ++guard)
    OnVScroll(QAbstractSlider::SliderSingleStepAdd);
  if (focus && focus != QApplication::focusWidget()) focus->setFocus();
}

void CGridCtrl::wheelEvent(QWheelEvent* e) {
  // Qt reports 120 for one notch of a usual wheel, positive when turned away from the user, which
  // scrolls back.
  const int delta = e->angleDelta().y();
  // A wheelLines_ of -1 means whole pages per notch, so a delta of 240 goes two pages back.
  if (wheelLines_ == -1) {
    const int pages = delta / 120;
    for (int i = 0; i < std::abs(pages); ++i)
      OnVScroll(pages > 0 ? QAbstractSlider::SliderPageStepSub : QAbstractSlider::SliderPageStepAdd);
  } else {
    // With wheelLines_ at 3, a delta of -120 gives n = -3, three single steps forward.
    const int n = delta * wheelLines_ / 120;
    for (int i = 0; i < std::abs(n); ++i)
      OnVScroll(n > 0 ? QAbstractSlider::SliderSingleStepSub : QAbstractSlider::SliderSingleStepAdd);
  }
  e->accept();
}

// ---- keyboard ------------------------------------------------------------------------------

bool CGridCtrl::focusNextPrevChild(bool next) {
  // Tab moves between cells while the grid handles it; at the grid's end it leaves.
  if (handleTabKey_ && IsValid(focusCell_) && hasFocus()) {
    // OnKeyDown reports nothing back. At the first or last cell it returns without moving, and the
    // unchanged focus cell is how that is noticed here.
    const CCellID before = focusCell_;
    OnKeyDown(next ? Qt::Key_Tab : Qt::Key_Backtab, next ? Qt::NoModifier : Qt::ShiftModifier);
    if (focusCell_ != before) return true;
  }
  return QAbstractScrollArea::focusNextPrevChild(next);
}

void CGridCtrl::keyPressEvent(QKeyEvent* e) {
  HideTitleTip();
  const int key = e->key();
  const Qt::KeyboardModifiers mods = e->modifiers();
  const bool ctrl = mods & Qt::ControlModifier;
  // The Insert key counts by its modifier: Ctrl copies, Shift pastes. These tests stand before the
  // one for typed text, so a clipboard key does not open the editor.
  if (ctrl && (key == Qt::Key_C || key == Qt::Key_Insert)) return OnEditCopy();
  if ((ctrl && key == Qt::Key_V) || ((mods & Qt::ShiftModifier) && key == Qt::Key_Insert)) return OnEditPaste();
  if (ctrl && key == Qt::Key_X) return OnEditCut();
  if (ctrl && key == Qt::Key_A) return OnEditSelectAll();
  if (key == Qt::Key_Delete) return CutSelectedText();
  // In a dialog the grid takes arrows and characters only: Enter goes on to the dialog's default
  // button, as from its other controls. Elsewhere it opens the focus cell's editor.
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !ctrl && qobject_cast<QDialog*>(window())) return e->ignore();
  if (IsNavKey(key) || key == Qt::Key_F2) {
    // Without a focus cell there is nothing to move from, and the key goes to the scroll area's
    // own handling.
    if (!IsValid(focusCell_)) return QAbstractScrollArea::keyPressEvent(e);
    OnKeyDown(key, mods);
    return;
  }
  // Escape carries a control character as its text and is kept out here. Return does too but is
  // let through: outside a dialog its text reaches OnChar, which opens the editor.
  if (!e->text().isEmpty() && !ctrl && key != Qt::Key_Escape) {
    for (QChar ch : e->text()) OnChar(ch, mods);
    return;
  }
  QAbstractScrollArea::keyPressEvent(e);
}

void CGridCtrl::OnChar(QChar ch, Qt::KeyboardModifiers mods) {
  // Characters are ignored while the mouse is selecting, sizing or preparing an edit or a drag, so
  // an editor does not open in the middle of it.
  if ((mods & Qt::ControlModifier) || mouseMode_ != MOUSE_NOTHING || ch.unicode() == 27) return;
  if (ch == QLatin1Char('\t') && handleTabKey_) return;
  if (!IsValid(focusCell_)) return;
  // Control characters stand for their keys: Backspace drops the last character, Return and
  // Tab open the editor without typing.
  int key = int(ch.unicode());
  if (ch == QChar(8)) key = Qt::Key_Backspace;
  else if (ch == QLatin1Char('\r') || ch == QLatin1Char('\n')) key = Qt::Key_Return;
  else if (ch == QLatin1Char('\t')) key = Qt::Key_Tab;
  // The point (-1,-1) stands for no mouse position. A character travels as its code, 97 for 'a';
  // Qt's codes for Backspace, Return and Tab lie above the Unicode range, so the editor can tell
  // the two apart.
  OnEditCell(focusCell_.row, focusCell_.col, QPoint(-1, -1), key);
}

// Works out the next focus cell, lets the selection follow, moves the focus and scrolls. Besides
// real key presses it serves OnDragSelectTimer and OnInPlaceEditEnd, which pass made-up keys. At
// an edge, arrows leave the cell as it is, and callers compare focusCell_ before and after to see
// whether it moved.
void CGridCtrl::OnKeyDown(int key, Qt::KeyboardModifiers mods) {
  if (!IsValid(focusCell_)) return;
  const bool ctrl = mods & Qt::ControlModifier;
  bool shift = mods & Qt::ShiftModifier;
  if (key == Qt::Key_Backtab) {
    key = Qt::Key_Tab;
    shift = true;
  }
  CCellID next = focusCell_;
  bool changed = false;
  // -1 means no extra scrolling. The slider actions used here are all above 0.
  int scrollH = -1, scrollV = -1;  // extra scrolling when the new cell is not visible
  // These four helpers step over lines of size 0, which are hidden, and return -1 when no visible
  // line is left in that direction.
  auto nextRowDown = [&](int r) { for (++r; r < rows_; ++r) if (rowHeights_[std::size_t(r)] > 0) return r; return -1; };
  auto nextRowUp = [&](int r) { for (--r; r >= fixedRows_; --r) if (rowHeights_[std::size_t(r)] > 0) return r; return -1; };
  auto nextColRight = [&](int c) { for (++c; c < cols_; ++c) if (colWidths_[std::size_t(c)] > 0) return c; return -1; };
  auto nextColLeft = [&](int c) { for (--c; c >= fixedCols_; --c) if (colWidths_[std::size_t(c)] > 0) return c; return -1; };

  switch (key) {
    case Qt::Key_F2:
      // Passing the mouse click key makes the editor start without selecting its text and keep the
      // plain arrow keys for its caret.
      OnEditCell(focusCell_.row, focusCell_.col, QPoint(-1, -1), GRID_KEY_MOUSE_CLICK);
      return;
    case Qt::Key_Down:
      if (int r = nextRowDown(next.row); r >= 0) next.row = r, scrollV = QAbstractSlider::SliderSingleStepAdd;
      break;
    case Qt::Key_Up:
      if (int r = nextRowUp(next.row); r >= 0) next.row = r, scrollV = QAbstractSlider::SliderSingleStepSub;
      break;
    case Qt::Key_Right:
      if (int c = nextColRight(next.col); c >= 0) next.col = c, scrollH = QAbstractSlider::SliderSingleStepAdd;
      break;
    case Qt::Key_Left:
      if (int c = nextColLeft(next.col); c >= 0) next.col = c, scrollH = QAbstractSlider::SliderSingleStepSub;
      break;
    case Qt::Key_Tab:
      if (!shift) {
        // Tab goes right, then on to the first column of the next visible row. With five columns,
        // one of them fixed, Tab on (2,4) leads to (3,1), and the view goes back to the left end
        // and one row down.
        if (int c = nextColRight(next.col); c >= 0) {
          next.col = c, scrollH = QAbstractSlider::SliderSingleStepAdd;
        } else if (int r = nextRowDown(next.row); r >= 0) {
          next.row = r, next.col = fixedCols_;
          // If the remaining columns are all hidden the helper gives -1, and the maximum keeps the
          // column on the first non-fixed one.
          if (colWidths_[std::size_t(next.col)] == 0) next.col = std::max(fixedCols_, nextColRight(next.col));
          scrollH = QAbstractSlider::SliderToMinimum, scrollV = QAbstractSlider::SliderSingleStepAdd;
        } else {
          return;  // default handling: the focus leaves the grid
        }
      } else {
        if (int c = nextColLeft(next.col); c >= 0) {
          next.col = c, scrollH = QAbstractSlider::SliderSingleStepSub;
        } else if (int r = nextRowUp(next.row); r >= 0) {
          next.row = r, next.col = cols_ - 1;
          while (next.col > fixedCols_ && colWidths_[std::size_t(next.col)] == 0) --next.col;
          scrollH = QAbstractSlider::SliderToMaximum, scrollV = QAbstractSlider::SliderSingleStepSub;
        } else {
          return;
        }
      }
      break;
    case Qt::Key_PageDown: {
      // The focus moves by as many rows as the view did: if the top row goes from 10 to 25, a
      // focus on row 12 goes to 27. When the view cannot scroll any further, the focus jumps to
      // the last row instead.
      const CCellID before = GetTopleftNonFixedCell();
      OnVScroll(QAbstractSlider::SliderPageStepAdd);
      const CCellID after = GetTopleftNonFixedCell();
      const int moved = after.row - before.row;
      next.row = moved > 0 ? std::min(rows_ - 1, next.row + moved) : rows_ - 1;
      break;
    }
    case Qt::Key_PageUp: {
      const CCellID before = GetTopleftNonFixedCell();
      OnVScroll(QAbstractSlider::SliderPageStepSub);
      const CCellID after = GetTopleftNonFixedCell();
      // The same count the other way round; with the view already at the top the focus goes to the
      // first non-fixed row.
      const int moved = before.row - after.row;
      next.row = moved > 0 ? std::max(fixedRows_, next.row - moved) : fixedRows_;
      break;
    }
    case Qt::Key_Home:
      // Home stays in the row and goes to its first visible column; with Ctrl it also goes to the
      // first visible row. End mirrors this.
      OnHScroll(QAbstractSlider::SliderToMinimum);
      next.col = fixedCols_;
      if (colWidths_[std::size_t(next.col)] == 0) next.col = std::max(fixedCols_, nextColRight(next.col));
      if (ctrl) {
        OnVScroll(QAbstractSlider::SliderToMinimum);
        next.row = fixedRows_;
        if (rowHeights_[std::size_t(next.row)] == 0) next.row = std::max(fixedRows_, nextRowDown(next.row));
      }
      break;
    case Qt::Key_End:
      OnHScroll(QAbstractSlider::SliderToMaximum);
      next.col = cols_ - 1;
      while (next.col > fixedCols_ && colWidths_[std::size_t(next.col)] == 0) --next.col;
      if (ctrl) {
        OnVScroll(QAbstractSlider::SliderToMaximum);
        next.row = rows_ - 1;
        while (next.row > fixedRows_ && rowHeights_[std::size_t(next.row)] == 0) --next.row;
      }
      break;
    default:
      return;
  }
  changed = next != focusCell_;
  // During a mouse selection this is skipped: the mode in force belongs to the mouse, and
  // OnDragSelectTimer extends the selection itself after calling here.
  if (changed && mouseMode_ == MOUSE_NOTHING) {
    prevSelected_.clear();
    // OnSelecting reads the shape from mouseMode_, so a selecting mode is set for the time of the
    // call. It has to be put back below, or OnChar would refuse characters afterwards.
    mouseMode_ = listMode_ ? MOUSE_SELECT_ROW : MOUSE_SELECT_CELLS;
    // Shift keeps the start cell, so Shift+Down from (3,2) selects rows 3 and 4 of column 2. With
    // Tab, Shift means backwards and not extending, so the start moves along.
    if (!shift || key == Qt::Key_Tab) selectionStartCell_ = next;
    // Both notifications carry the new cell, but focusCell_ is still the old one while they are
    // sent; it changes in the SetFocusCell call after this block.
    NotifySelection(GVN_SELCHANGING, next);
    if (enableSelection_) OnSelecting(next);
    NotifySelection(GVN_SELCHANGED, next);
    mouseMode_ = MOUSE_NOTHING;
  }
  SetFocusCell(next);
  if (!IsCellVisible(next.row, next.col)) {
    // The single step, or the jump to an end, comes first, and EnsureVisible then does what is
    // still missing.
    if (scrollH >= 0) OnHScroll(scrollH);
    if (scrollV >= 0) OnVScroll(scrollV);
    EnsureVisible(next.row, next.col);
    Refresh();
  }
}

// ---- mouse ---------------------------------------------------------------------------------

bool CGridCtrl::MouseOverColumnResizeArea(QPoint pt) const {
  // Columns are sized from the fixed rows alone, so a grid without fixed rows has no such area.
  if (pt.y() >= GetFixedRowHeight() && fixedRows_ > 0) return false;
  if (fixedRows_ == 0) return false;
  const CCellID cell = GetCellFromPt(pt);
  GridRect rect;
  if (!IsValid(cell) || !GetCellRect(cell.row, cell.col, rect)) return false;
  const int range = resizeCaptureRange_;
  // Both sides of a divider count. With a capture range of 5, a cell from x 100 to 180 answers for
  // 100 to 104 and for 176 to 180. Column 0 has no column before it, so its left edge does not
  // count.
  return (cell.col != 0 && pt.x() - rect.left < range) || rect.right - pt.x() < range;
}

bool CGridCtrl::MouseOverRowResizeArea(QPoint pt) const {
  if (fixedCols_ == 0 || pt.x() >= GetFixedColumnWidth()) return false;
  const CCellID cell = GetCellFromPt(pt);
  GridRect rect;
  if (!IsValid(cell) || !GetCellRect(cell.row, cell.col, rect)) return false;
  const int range = resizeCaptureRange_;
  return (cell.row != 0 && pt.y() - rect.top < range) || rect.bottom - pt.y() < range;
}

// The old position that callers pass is not needed: the whole viewport is repainted, which also
// removes the line from where it was.
void CGridCtrl::UpdateDividerLine(int, int newPos, bool) {
  // The sizing line is drawn over the cells by viewportEvent while sizing.
  dividerLine_ = newPos;
  viewport()->update();
}

bool CGridCtrl::viewportEvent(QEvent* e) {
  if (e->type() == QEvent::Leave) HideTitleTip();  // the mouse left every cell
  if (e->type() == QEvent::Paint && (mouseMode_ == MOUSE_SIZING_COL || mouseMode_ == MOUSE_SIZING_ROW) &&
      dividerLine_ >= 0) {
    // The cells are painted first, so that the line comes out on top of them.
    const bool r = QAbstractScrollArea::viewportEvent(e);
    QPainter p(viewport());
    // Drawing white with XOR inverts the colours beneath, which keeps the line visible on light
    // and dark cells alike.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    if (mouseMode_ == MOUSE_SIZING_COL)
      p.fillRect(QRect(dividerLine_, 0, 2, viewport()->height()), Qt::white);
    else
      p.fillRect(QRect(0, dividerLine_, viewport()->width(), 2), Qt::white);
    return r;
  }
  return QAbstractScrollArea::viewportEvent(e);
}

// Has two halves. With the button down the move carries on what the press began, as mouseMode_
// tells. Otherwise it sets the cursor and records in mouseMode_ whether the pointer is over a
// divider, which mousePressEvent reads to start sizing, and it shows title tips.
void CGridCtrl::mouseMoveEvent(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  const bool inside = viewport()->rect().contains(pt);
  if (!inside && mouseMode_ != MOUSE_DRAGGING && !lButtonDown_) return;
  if (lButtonDown_ && mouseMode_ != MOUSE_NOTHING) {
    // A press that hit no cell gives no start for a selection or a drag.
    if (!IsValid(lButtonDownCell_) && mouseMode_ != MOUSE_SIZING_COL && mouseMode_ != MOUSE_SIZING_ROW) {
      lastMousePoint_ = pt;
      return;
    }
    switch (mouseMode_) {
      case MOUSE_SELECT_ALL:
        break;
      case MOUSE_SELECT_COL:
      case MOUSE_SELECT_ROW:
      case MOUSE_SELECT_CELLS: {
        const CCellID cell = GetCellFromPt(pt);
        // Moves within the focus cell change nothing, so the selection is not worked out again for
        // them.
        if (IsValid(cell) && cell != focusCell_) {
          OnSelecting(cell);
          // While selecting cells the focus does not follow onto headings. In the row and column
          // modes it does, and SetFocusCell moves it to the nearest non-fixed cell.
          if (mouseMode_ != MOUSE_SELECT_CELLS || (cell.row >= fixedRows_ && cell.col >= fixedCols_))
            SetFocusCell(cell);
        }
        break;
      }
      case MOUSE_SIZING_ROW:
        UpdateDividerLine(lastMousePoint_.y(), pt.y(), false);
        break;
      case MOUSE_SIZING_COL:
        UpdateDividerLine(lastMousePoint_.x(), pt.x(), true);
        break;
      case MOUSE_PREPARE_EDIT:
      case MOUSE_PREPARE_DRAG:
        // Moving with the button down turns a prepared edit into a drag, so the release no longer
        // opens the editor.
        mouseMode_ = MOUSE_PREPARE_DRAG;
        OnBeginDrag();
        break;
      default:
        break;
    }
  } else {
    if (allowColResize_ && MouseOverColumnResizeArea(pt)) {
      viewport()->setCursor(Qt::SizeHorCursor);
      mouseMode_ = MOUSE_OVER_COL_DIVIDE;
    } else if (allowRowResize_ && MouseOverRowResizeArea(pt)) {
      viewport()->setCursor(Qt::SizeVerCursor);
      mouseMode_ = MOUSE_OVER_ROW_DIVIDE;
    } else {
      viewport()->setCursor(Qt::ArrowCursor);
      mouseMode_ = MOUSE_NOTHING;
    }
    if (mouseMode_ == MOUSE_NOTHING) {
      const CCellID cell = GetCellFromPt(pt);
      if (cell != tipCell_) HideTitleTip();
      if (CGridCellBase* c = GetCell(cell.row, cell.col)) {
        c->OnMouseOver();
        if (titleTips_) ShowTitleTipFor(cell);
      }
    }
  }
  lastMousePoint_ = pt;
}

// Decides what the press starts, in this order: an edit of the focus cell, a change to an already
// selected cell, sizing at a divider, a new selection. The outcome is left in mouseMode_ for
// mouseMoveEvent and mouseReleaseEvent; the editor itself opens on the release.
void CGridCtrl::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(e);
  const QPoint pt = e->position().toPoint();
  const Qt::KeyboardModifiers mods = e->modifiers();
  HideTitleTip();
  setFocus(Qt::MouseFocusReason);
  lButtonDownPoint_ = pt;
  lButtonDown_ = true;
  lButtonDownCell_ = GetCellFromPt(pt);
  if (!IsValid(lButtonDownCell_)) return;
  // Shift extends from the start cell of the last selection, or from the focus cell if there is
  // none. Without Shift the pressed cell becomes the new start.
  if (mods & Qt::ShiftModifier) {
    if (!IsValid(selectionStartCell_)) selectionStartCell_ = focusCell_;
  } else {
    selectionStartCell_ = lButtonDownCell_;
  }
  // An open edit is stored before the press is judged. Its last key is still 0 unless a key ended
  // it, so OnInPlaceEditEnd does not move the focus cell.
  EndEditing();
  GridRect rect;
  GetCellRect(lButtonDownCell_.row, lButtonDownCell_.col, rect);
  if (CGridCellBase* cell = GetCell(lButtonDownCell_.row, lButtonDownCell_.col))
    cell->OnClickDown(pt - QPoint(rect.left, rect.top));

  // A second press on the focus cell's text prepares an edit.
  if (lButtonDownCell_ == focusCell_ && !(mods & Qt::ControlModifier) && IsCellEditable(focusCell_.row, focusCell_.col)) {
    // Starts as the whole cell and is then handed to the cell to be set to its text area. A press
    // beside the text does not prepare an edit.
    GridRect text = rect;
    if (CGridCellBase* cell = GetCell(focusCell_.row, focusCell_.col)) cell->GetTextRect(text);
    if (pt.x() >= text.left && pt.x() <= text.right && pt.y() >= text.top && pt.y() <= text.bottom) {
      mouseMode_ = MOUSE_PREPARE_EDIT;
      return;
    }
  }
  if (IsCellSelected(lButtonDownCell_.row, lButtonDownCell_.col)) {
    SetFocusCell(lButtonDownCell_);
    if (mods & Qt::ControlModifier) {
      if (listMode_) {
        for (int c = fixedCols_; c < cols_; ++c)
          SetItemState(lButtonDownCell_.row, c, GetItemState(lButtonDownCell_.row, c) & ~GVIS_SELECTED);
      } else {
        SetItemState(lButtonDownCell_.row, lButtonDownCell_.col,
                     GetItemState(lButtonDownCell_.row, lButtonDownCell_.col) & ~GVIS_SELECTED);
      }
      // Without this the cell would come back with the next range, since SetSelectedRangeInternal
      // starts from prevSelected_.
      prevSelected_.erase(Key(lButtonDownCell_.row, lButtonDownCell_.col));
      Refresh();
      return;
    }
    // The selection stays as it is for now, because the cells may be about to be dragged. If no
    // move follows, the release clears it.
    if (dragAndDrop_) mouseMode_ = MOUSE_PREPARE_DRAG;
  } else if (mouseMode_ != MOUSE_OVER_COL_DIVIDE && mouseMode_ != MOUSE_OVER_ROW_DIVIDE) {
    // A press on a heading takes the focus away from the cells.
    if (lButtonDownCell_.row >= fixedRows_ && lButtonDownCell_.col >= fixedCols_)
      SetFocusCell(lButtonDownCell_);
    else
      SetFocusCell(CCellID());
  }

  // Qt keeps the mouse with the pressed widget until the release: no capture needed.
  if (mouseMode_ == MOUSE_NOTHING) {
    // Normally the move before the press has found the divider already. This covers a press that
    // comes without one.
    if (allowColResize_ && MouseOverColumnResizeArea(pt)) {
      viewport()->setCursor(Qt::SizeHorCursor);
      mouseMode_ = MOUSE_OVER_COL_DIVIDE;
    } else if (allowRowResize_ && MouseOverRowResizeArea(pt)) {
      viewport()->setCursor(Qt::SizeVerCursor);
      mouseMode_ = MOUSE_OVER_ROW_DIVIDE;
    }
  }

  if (mouseMode_ == MOUSE_OVER_COL_DIVIDE) {
    mouseMode_ = MOUSE_SIZING_COL;
    int col = lButtonDownCell_.col;
    const int last = cols_ - 1;
    GridRect lastRect;
    // A last column narrower than the capture range is hard to hit by its own cell, so a press
    // close to its right edge picks it directly.
    if (int(colWidths_[std::size_t(last)]) < resizeCaptureRange_ && GetCellRect(0, last, lastRect) &&
        std::abs(pt.x() - (lastRect.right + 1)) < resizeCaptureRange_) {
      col = last;
    } else if (pt.x() - rect.left < resizeCaptureRange_ && col > 0) {
      col = col - 1;  // the divider on the cell's left belongs to the column before
    }
    // Hidden columns are passed over unless they may be pulled open: if the divider belongs to
    // column 4 and columns 3 and 4 have width 0, column 2 is sized.
    if (!unhideCols_)
      while (col >= 0 && colWidths_[std::size_t(col)] == 0) --col;
    if (col < 0) {
      mouseMode_ = MOUSE_NOTHING;
      return;
    }
    sizingIndex_ = col;
    UpdateDividerLine(-1, pt.x(), true);
  } else if (mouseMode_ == MOUSE_OVER_ROW_DIVIDE) {
    mouseMode_ = MOUSE_SIZING_ROW;
    int row = lButtonDownCell_.row;
    if (pt.y() - rect.top < resizeCaptureRange_ && row > 0) row = row - 1;
    if (!unhideRows_)
      while (row >= 0 && rowHeights_[std::size_t(row)] == 0) --row;
    if (row < 0) {
      mouseMode_ = MOUSE_NOTHING;
      return;
    }
    sizingIndex_ = row;
    UpdateDividerLine(-1, pt.y(), false);
  } else if (mouseMode_ != MOUSE_PREPARE_DRAG) {
    NotifySelection(GVN_SELCHANGING, lButtonDownCell_);
    prevSelected_.clear();
    // With Ctrl the present selection becomes the base that OnSelecting adds to; without it the
    // base is empty and the new range replaces the old one.
    if (mods & Qt::ControlModifier) prevSelected_ = selected_;
    // The row is tested first, so the corner where fixed rows and columns meet goes to
    // OnFixedRowClick, which selects all cells for it.
    if (lButtonDownCell_.row < fixedRows_) {
      OnFixedRowClick(lButtonDownCell_);
    } else if (lButtonDownCell_.col < fixedCols_) {
      OnFixedColumnClick(lButtonDownCell_);
    } else {
      mouseMode_ = listMode_ ? MOUSE_SELECT_ROW : MOUSE_SELECT_CELLS;
      OnSelecting(lButtonDownCell_);
      // Keeps the selection growing while the pointer rests outside the cells, when no move events
      // arrive.
      dragSelectTimer_.start();
    }
  }
  lastMousePoint_ = pt;
}

void CGridCtrl::OnFixedRowClick(CCellID& cell) {
  if (sortOnClick_) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A click on the column already sorted reverses the order; another column starts ascending.
    const bool ascending = cell.col == sortColumn_ ? !sortAscending_ : true;
    SortTextItems(cell.col, ascending);
    Refresh();
    QApplication::restoreOverrideCursor();
  }
  if (fixedRowSelection_) {
    mouseMode_ = cell.col < fixedCols_ ? MOUSE_SELECT_ALL : MOUSE_SELECT_COL;
    OnSelecting(cell);
  }
}

void CGridCtrl::OnFixedColumnClick(CCellID& cell) {
  if (fixedColSelection_) {
    mouseMode_ = cell.row < fixedRows_ ? MOUSE_SELECT_ALL : MOUSE_SELECT_ROW;
    OnSelecting(cell);
  }
}

void CGridCtrl::OnDragSelectTimer() {
  // The comparison needs the four selecting modes to stand together in the enumeration, from
  // MOUSE_SELECT_ALL to MOUSE_SELECT_CELLS. A mode added between them would count as selecting
  // too.
  if (!lButtonDown_ || mouseMode_ < MOUSE_SELECT_ALL || mouseMode_ > MOUSE_SELECT_CELLS) {
    dragSelectTimer_.stop();
    return;
  }
  const QPoint pt = viewport()->mapFromGlobal(QCursor::pos());
  const QRect client = viewport()->rect();
  const CellRange vis = GetVisibleNonFixedCellRange();
  CCellID reach;
  if (pt.y() > client.bottom()) {
    // Moves the focus one row and scrolls, without changing the selection because mouseMode_ is
    // not MOUSE_NOTHING. The visible range is read again afterwards, so reach names the row that
    // has just come into view. Its column is looked up at y 0, as the pointer itself is below the
    // cells.
    OnKeyDown(Qt::Key_Down, Qt::ShiftModifier);
    reach = CCellID(GetVisibleNonFixedCellRange().maxRow, GetCellFromPt(QPoint(pt.x(), 0)).col);
  } else if (pt.y() < GetFixedRowHeight()) {
    OnKeyDown(Qt::Key_Up, Qt::ShiftModifier);
    reach = CCellID(GetVisibleNonFixedCellRange().minRow, GetCellFromPt(QPoint(pt.x(), 0)).col);
  } else if (pt.x() > client.right()) {
    OnKeyDown(Qt::Key_Right, Qt::ShiftModifier);
    reach = CCellID(GetCellFromPt(QPoint(0, pt.y())).row, GetVisibleNonFixedCellRange().maxCol);
  } else if (pt.x() < GetFixedColumnWidth()) {
    OnKeyDown(Qt::Key_Left, Qt::ShiftModifier);
    reach = CCellID(GetCellFromPt(QPoint(0, pt.y())).row, GetVisibleNonFixedCellRange().minCol);
  }
  (void)vis;
  // The pointer may be outside in both directions, and then the lookup can find no cell; the
  // selection waits for the next tick.
  if (reach.row >= 0 && reach.col >= 0) OnSelecting(reach);
}

void CGridCtrl::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  if (e->button() == Qt::RightButton) {
    const CCellID cell = GetCellFromPt(pt);
    EndEditing();
    if (!IsValid(cell)) {
      SendMessageToParent(-1, -1, GN_RCLICK);
      return;
    }
    // The focus goes to the nearest non-fixed cell, but the messages below name the cell that was
    // really clicked, headings included. A click outside the cells is reported as (-1,-1).
    SetFocusCell(CCellID(std::max(cell.row, fixedRows_), std::max(cell.col, fixedCols_)));
    GridRect rect;
    GetCellRect(cell.row, cell.col, rect);
    if (CGridCellBase* c = GetCell(cell.row, cell.col)) c->OnRClick(pt - QPoint(rect.left, rect.top));
    SendMessageToParent(cell.row, cell.col, GN_RCLICK);
    return;
  }
  if (e->button() != Qt::LeftButton) return QAbstractScrollArea::mouseReleaseEvent(e);
  lButtonDown_ = false;
  dragSelectTimer_.stop();
  GridRect rect;
  switch (mouseMode_) {
    case MOUSE_PREPARE_EDIT:
      GetCellRect(focusCell_.row, focusCell_.col, rect);
      OnEditCell(focusCell_.row, focusCell_.col, pt - QPoint(rect.left, rect.top), GRID_KEY_MOUSE_CLICK);
      break;
    // A press on a selected cell that did not become a drag counts as a plain click: the cell and
    // the owner hear of it, then the selection and the focus cell are cleared.
    case MOUSE_PREPARE_DRAG:
      GetCellRect(lButtonDownCell_.row, lButtonDownCell_.col, rect);
      if (CGridCellBase* c = GetCell(lButtonDownCell_.row, lButtonDownCell_.col))
        c->OnClick(pt - QPoint(rect.left, rect.top));
      SendMessageToParent(lButtonDownCell_.row, lButtonDownCell_.col, GN_CLICK);
      NotifySelection(GVN_SELCHANGING, lButtonDownCell_);
      ResetSelectedRange();
      NotifySelection(GVN_SELCHANGED, focusCell_);
      break;
    case MOUSE_SIZING_COL:
    case MOUSE_SIZING_ROW: {
      const bool col = mouseMode_ == MOUSE_SIZING_COL;
      // The mode is still a sizing one during the Refresh below, and viewportEvent would draw the
      // line once more if its position were not negative.
      dividerLine_ = -1;
      if (pt != lButtonDownPoint_ && pt != QPoint(0, 0) && sizingIndex_ >= 0) {
        bool ok = false;
        const QPoint origin = col ? GetCellOrigin(0, sizingIndex_, &ok) : GetCellOrigin(sizingIndex_, 0, &ok);
        if (ok) {
          // Where hiding is not allowed the size stops at 1, because 0 means hidden.
          const int minimum = (col ? allowColHide_ : allowRowHide_) ? 0 : 1;
          // The far edge follows the pointer: a column that begins at x 120, released at x 200,
          // becomes 80 wide. Released left of its beginning, it gets the minimum.
          const int size = std::max(minimum, col ? pt.x() - origin.x() : pt.y() - origin.y());
          if (col) colWidths_[std::size_t(sizingIndex_)] = std::uint32_t(size);
          else rowHeights_[std::size_t(sizingIndex_)] = std::uint32_t(size);
          // The scroll range depends on the sizes and has to follow them.
          ResetScrollBars();
        }
      }
      Refresh();
      break;
    }
    // The end of a selection. The cell's own OnClick goes to the focus cell, whereas the message
    // names the pressed cell; after a click on a heading there may be no focus cell, hence the
    // null test.
    default:
      NotifySelection(GVN_SELCHANGED, focusCell_);
      GetCellRect(focusCell_.row, focusCell_.col, rect);
      if (CGridCellBase* c = GetCell(focusCell_.row, focusCell_.col)) c->OnClick(pt - QPoint(rect.left, rect.top));
      SendMessageToParent(lButtonDownCell_.row, lButtonDownCell_.col, GN_CLICK);
      break;
  }
  mouseMode_ = MOUSE_NOTHING;
  viewport()->setCursor(Qt::ArrowCursor);
  if (IsValid(lButtonDownCell_) && listener_) listener_->OnGridCommand(*this);
}

void CGridCtrl::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const QPoint pt = e->position().toPoint();
  const CCellID cell = GetCellFromPt(pt);
  if (!IsValid(cell)) return;
  GridRect rect;
  GetCellRect(cell.row, cell.col, rect);
  if (MouseOverColumnResizeArea(pt)) {
    int col = cell.col;
    if (pt.x() - rect.left < resizeCaptureRange_) {
      // Left of the divider lies the column before, and hidden ones are passed over. If none is
      // left, col ends at -1 and nothing is sized.
      for (--col; col >= 0 && colWidths_[std::size_t(col)] == 0;) --col;
    }
    if (col >= 0) {
      AutoSizeColumn(col, autoSizeMode_);
      Refresh();
    }
  } else if (MouseOverRowResizeArea(pt)) {
    int row = cell.row;
    if (pt.y() - rect.top < resizeCaptureRange_) {
      for (--row; row >= 0 && rowHeights_[std::size_t(row)] == 0;) --row;
    }
    if (row >= 0) {
      AutoSizeRow(row);
      Refresh();
    }
  } else if (mouseMode_ == MOUSE_NOTHING && IsValid(lButtonDownCell_) && !IsCellFixed(cell.row, cell.col)) {
    GridRect text = rect;
    if (CGridCellBase* c = GetCell(cell.row, cell.col)) c->GetTextRect(text);
    if (pt.x() >= text.left && pt.x() <= text.right && pt.y() >= text.top && pt.y() <= text.bottom)
      OnEditCell(cell.row, cell.col, pt - QPoint(rect.left, rect.top), GRID_KEY_MOUSE_CLICK);
  }
  if (CGridCellBase* c = GetCell(cell.row, cell.col)) c->OnDblClick(pt - QPoint(rect.left, rect.top));
  SendMessageToParent(cell.row, cell.col, GN_DBLCLK);
}

// ---- editing -------------------------------------------------------------------------------

CInPlaceEdit* CGridCtrl::GetInPlaceEdit() const { return editor_.data(); }

// Opens the editor over a cell, or hands the key to the one already open there. It gives up
// silently if the cell is not editable, cannot be brought into view, or the owner answers
// GVN_BEGINLABELEDIT with a negative value.
void CGridCtrl::OnEditCell(int row, int col, QPoint point, int key) {
  HideTitleTip();
  if (!IsValid(row, col) || !IsCellEditable(row, col)) return;
  EnsureVisible(row, col);
  GridRect rect;
  // The rectangle is read after the scrolling, since the editor is placed by it.
  if (!IsCellVisible(row, col) || !GetCellRect(row, col, rect)) return;
  if (SendMessageToParent(row, col, GVN_BEGINLABELEDIT) < 0) return;
  CGridCellBase* cell = GetCell(row, col);
  if (!cell) return;
  if (cell->IsEditing()) {
    cell->Edit(row, col, rect, point, 8, key);
    return;
  }
  cell->Edit(row, col, rect, point, 8, key);
  editor_ = cell->GetEditWnd();
  editCell_ = CCellID(row, col);
}

void CGridCtrl::EndEditing() {
  // The editor calls back into OnInPlaceEditEnd, which stores the text and clears editor_, so a
  // second call does nothing.
  if (editor_) editor_->EndEdit();
}

bool CGridCtrl::ValidateEdit(int row, int col, const QString& text) {
  CGridCellBase* cell = GetCell(row, col);
  return cell ? cell->ValidateEdit(text) : true;
}

// Returns true if the new text was accepted. False covers a refusal as well as a text that is the
// same as before, for which no end message is sent. notifyBegin is false after an in-place edit,
// because OnEditCell has asked the owner already.
bool CGridCtrl::SetTextWithChecks(int row, int col, const QString& text, bool notifyBegin) {
  if (!IsCellEditable(row, col)) return false;
  if (notifyBegin && SendMessageToParent(row, col, GVN_BEGINLABELEDIT) < 0) return false;
  CGridCellBase* cell = GetCell(row, col);
  const QString old = cell->GetText();
  if (old == text) return false;
  if (virtualMode_) {
    // The owner keeps the text; it hears of the change and may refuse it.
    return SendMessageToParent(row, col, GVN_ENDLABELEDIT) >= 0;
  }
  // The text goes in before the checks because the end message carries just the row and column; an
  // owner that looks into the cell finds the new text. If the cell or the owner refuses, the old
  // text is put back. The owner is not asked when the cell's own check fails.
  cell->SetText(text);
  if (ValidateEdit(row, col, text) && SendMessageToParent(row, col, GVN_ENDLABELEDIT) >= 0) {
    SetModified(true, row, col);
    InvalidateCellRect(row, col);
    return true;
  }
  cell->SetText(old);
  InvalidateCellRect(row, col);
  return false;
}

void CGridCtrl::OnEndEditCell(int row, int col, const QString& text) {
  SetTextWithChecks(row, col, text, false);
  if (CGridCellBase* cell = GetCell(row, col)) cell->OnEndEdit();
}

void CGridCtrl::OnInPlaceEditEnd(int row, int col, const QString& text, int lastKey) {
  // Cleared before anything else, so that an EndEditing call made by a handler further down finds
  // no editor.
  editor_ = nullptr;
  // Storing the text runs the owner's handlers, and an edit that ends while they run is not stored
  // a second time from within.
  if (inEndEdit_) return;
  inEndEdit_ = true;
  OnEndEditCell(row, col, text);
  inEndEdit_ = false;
  // Home and End stay in the editor as caret keys, so they do not lead on to another cell. Return,
  // Escape and a lost focus are not navigation keys either and leave the focus cell where it is.
  if (IsNavKey(lastKey) && lastKey != Qt::Key_Home && lastKey != Qt::Key_End) {
    const CCellID before = focusCell_;
    // Tab in (2,3) moves to (2,4) and opens that cell with its text selected. Modifiers held in
    // the editor are not passed on; Shift is added for Backtab alone.
    OnKeyDown(lastKey, lastKey == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    // Moving on editing; at the grid's edge the edit simply ends.
    if (focusCell_ != before && IsValid(focusCell_))
      OnEditCell(focusCell_.row, focusCell_.col, QPoint(-1, -1), lastKey == Qt::Key_Backtab ? int(Qt::Key_Tab) : lastKey);
  }
}

// ---- title tips ----------------------------------------------------------------------------

void CGridCtrl::HideTitleTip() {
  if (titleTip_) titleTip_->Hide();
  // Forgetting the cell lets the next move over it show the tip again.
  tipCell_ = CCellID();
}

void CGridCtrl::ShowTitleTipFor(CCellID id) {
  CGridCellBase* cell = GetCell(id.row, id.col);
  // A tip would cover the editor, so a cell being edited shows none.
  if (!cell || cell->IsEditing()) return;
  GridRect rect;
  if (!GetCellRect(id.row, id.col, rect)) return;
  if (!titleTip_) titleTip_ = new CTitleTip(this);
  GridRect textRect = rect;
  cell->GetTipTextRect(textRect);
  // The tip starts one pixel left of and above the text, so that its text can lie over the cell's.
  const QRect tipRect(textRect.left - 1, textRect.top - 1, rect.Width(), rect.Height() + 1);
  const int image = cell->GetImage();
  if (image == 0 || image == 2) {
    // Cells that carry a sound recording show the fixed hint, whatever their text.
    if (tipCell_ == id && titleTip_->isVisible()) return;
    titleTip_->Show(tipRect, image == 0 ? kSpeakerTip : kMissingSoundTip, 0, nullptr, nullptr, QColor(), QColor());
    tipCell_ = id;
    return;
  }
  if (cell->GetTipText().isEmpty()) return;
  const QRect hover(rect.left, rect.top, rect.Width(), rect.Height());
  const QFont font = cell->DrawFont();
  // An invalid QColor means that no colour was set for the grid's tips; the sound hints above pass
  // the same.
  const QColor fg = titleTipTextClr_ == CLR_DEFAULT_MARKER ? QColor() : GridColor(titleTipTextClr_);
  const QColor bg = titleTipBackClr_ == CLR_DEFAULT_MARKER ? QColor() : GridColor(titleTipBackClr_);
  titleTip_->Show(tipRect, cell->GetTipText(), int(cell->GetMargin()), &hover, &font, fg, bg);
  tipCell_ = id;
}
