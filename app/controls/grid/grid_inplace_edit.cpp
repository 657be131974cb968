#include "controls/grid/grid_inplace_edit.h"

#include <QKeyEvent>
#include <QValidator>

#include "controls/grid/grid_ctrl.h"
#include "controls/typed_text.h"

namespace {

class OneLineAsShownValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& text, int&) const override {
    text = OneLineName(text);  // one blank for one control character: the caret stays
    return Acceptable;
  }
};

bool IsNavigationKey(int key) {
  switch (key) {
    case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down:
    case Qt::Key_PageUp: case Qt::Key_PageDown:
      return true;
    default:
      return false;
  }
}

}  // namespace

CInPlaceEdit::CInPlaceEdit(CGridCtrl* grid, const QRect& rect, Qt::Alignment align, int /*id*/,
                           int row, int col, std::uint32_t editAttr, const QString& text,
                           int firstKey)
    : QLineEdit(grid->viewport()), grid_(grid), row_(row), col_(col), editAttr_(editAttr),
      initial_(text), exitOnArrows_(firstKey != GRID_KEY_MOUSE_CLICK) {
  setAttribute(Qt::WA_DeleteOnClose);
  // The cell holds one line, as the editor shows it: line breaks and tabs of a pasted text are
  // the blanks shown, never line ends hidden in the cell that a copy would turn into rows.
  setValidator(new OneLineAsShownValidator(this));
  setAlignment(align | Qt::AlignVCenter);
  setFont(grid->GetDefaultCell(false, false)->GetFont()->font);
  setGeometry(rect);
  setText(text);
  show();
  setFocus(Qt::OtherFocusReason);
  switch (firstKey) {
    case GRID_KEY_MOUSE_CLICK:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      end(false);
      break;
    case Qt::Key_Backspace:
      end(false);
      backspace();
      break;
    case Qt::Key_Tab: case Qt::Key_Backtab: case Qt::Key_Space:
    case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_End: case Qt::Key_Home:
    case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down:
      selectAll();
      break;
    default:
      selectAll();
      if (firstKey > 0 && firstKey < 0x110000) insert(QString::fromUcs4(reinterpret_cast<const char32_t*>(&firstKey), 1));
      break;
  }
}

void CInPlaceEdit::TypeKey(int key) {
  if (key == Qt::Key_Backspace) backspace();
  else if (key > 0 && key < 0x110000 && key != GRID_KEY_MOUSE_CLICK)
    insert(QString::fromUcs4(reinterpret_cast<const char32_t*>(&key), 1));
}

void CInPlaceEdit::EndWithKey(int key) {
  lastKey_ = key;
  EndEdit();
}

void CInPlaceEdit::EndEdit() {
  if (ended_) return;
  ended_ = true;
  hide();
  if (grid_) {
    grid_->setFocus(Qt::OtherFocusReason);
    grid_->OnInPlaceEditEnd(row_, col_, text(), lastKey_);
  }
  close();
}

void CInPlaceEdit::keyPressEvent(QKeyEvent* e) {
  const int key = e->key();
  if (e->modifiers() & Qt::AltModifier) return;  // system characters are swallowed
  if (IsNavigationKey(key)) {
    if (exitOnArrows_ || (e->modifiers() & Qt::ControlModifier)) EndWithKey(key);
    else QLineEdit::keyPressEvent(e);
    return;
  }
  switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      EndWithKey(key);
      return;
    case Qt::Key_Escape:
      setText(initial_);
      EndWithKey(Qt::Key_Escape);
      return;
    default:
      QLineEdit::keyPressEvent(e);
      WidenToFit();
  }
}

void CInPlaceEdit::WidenToFit() {
  const int needed = fontMetrics().horizontalAdvance(text() + QStringLiteral("  ")) + 6;
  if (needed <= width() || !parentWidget()) return;
  const int room = parentWidget()->width() - x();
  resize(std::max(width(), std::min(needed, room)), height());
}

bool CInPlaceEdit::event(QEvent* e) {
  // Tab and Backtab must reach keyPressEvent rather than move the focus.
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
      keyPressEvent(k);
      return true;
    }
  }
  return QLineEdit::event(e);
}

void CInPlaceEdit::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  // A popup (the context menu) takes the focus only for a moment.
  if (e->reason() != Qt::PopupFocusReason) EndEdit();
}
