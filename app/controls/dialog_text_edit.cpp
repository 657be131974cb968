/*
 * Makes Tab leave a plain text edit and Ctrl+Tab type a tab: the edit itself gives up Tab, and an
 * event filter handles Ctrl+Tab.
 */
#include "controls/dialog_text_edit.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>

namespace controls {
namespace {

bool IsCtrlTab(const QEvent* event) {
  const auto* key = static_cast<const QKeyEvent*>(event);
  return key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ControlModifier) &&
         !(key->modifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier));
}

// Types the tab of Ctrl+Tab before anything else (a tab bar's page switch) takes the key.
class CtrlTabTypesTab : public QObject {
 public:
  explicit CtrlTabTypesTab(QPlainTextEdit* edit) : QObject(edit), edit_(edit) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    // Accepting ShortcutOverride makes Qt deliver the stroke as a KeyPress, and only that inserts,
    // so one stroke types one tab. The type test must precede IsCtrlTab, whose cast holds for key
    // events only.
    if (watched == edit_ && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
        IsCtrlTab(event)) {
      event->accept();
      if (event->type() == QEvent::KeyPress && !edit_->isReadOnly()) edit_->insertPlainText(QStringLiteral("\t"));
      return true;
    }
    return false;
  }

 private:
  QPlainTextEdit* edit_;
};

}  // namespace

void UseDialogTabKeys(QPlainTextEdit* edit) {
  if (!edit) return;
  edit->setTabChangesFocus(true);
  // The edit is the filter's parent and deletes it.
  edit->installEventFilter(new CtrlTabTypesTab(edit));
}

}  // namespace controls
