// The window of the message box: icon, word-wrapped message, optional check box and the button
// row, laid out by Qt; every decision is the logic's.
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <map>

#include "controls/timeout_msg_box.h"
#include "platform/resources.h"
#include "platform/ui/qt_text.h"

namespace {

// Builds the widgets from the logic's buttons, captions and style bits, then starts the countdown.
// Clicks, keys, Close and timer ticks each ask the logic for an optional answer and hand it to
// Finish, which redraws the controls and ends the dialog once there is one. The logic is held by
// reference and must outlive the window.
class MessageBoxWindow : public QDialog {
 public:
  MessageBoxWindow(MessageBoxLogic& box, QWidget* parent) : QDialog(parent), box_(box) {
    setWindowTitle(Q(box.title()));
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    if (const uint32_t icon = box.icon()) {
      const QStyle::StandardPixmap kinds[] = {QStyle::SP_MessageBoxCritical, QStyle::SP_MessageBoxQuestion,
                                              QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxInformation};
      auto* label = new QLabel(this);
      const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
      // The icon bits step by 0x10, so 0x30 gives 3 - 1 = 2, the warning picture.
      label->setPixmap(style()->standardIcon(kinds[(icon >> 4) - 1]).pixmap(size, size));
      label->setAlignment(Qt::AlignTop);
      top->addWidget(label);
    }
    auto* text = new QLabel(Q(box.message()), this);
    // Without this, a message holding markup could be shown as rich text.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    if (box.style() & MB_RIGHT) text->setAlignment(Qt::AlignRight | Qt::AlignTop);
    if (box.style() & MB_RTLREADING) text->setLayoutDirection(Qt::RightToLeft);
    top->addWidget(text, 1);
    outer->addLayout(top);
    if (unsigned id = box.checkBoxTextId()) {
      check_ = new QCheckBox(Q(platform::LoadResString(static_cast<int>(id))), this);
      check_->setChecked(box.checked);
      // Written through at once, so the logic sees the current state when an answer ends the box.
      connect(check_, &QCheckBox::toggled, this, [this](bool on) { box_.checked = on; });
      outer->addWidget(check_);
    }
    auto* row = new QHBoxLayout;
    row->addStretch();  // centred, or pushed to the right
    int width = 0;
    for (const auto& b : box.buttons()) {
      auto* button = new QPushButton(Q(box.Caption(b.id)), this);
      // Measured on the widest caption, so the button need not grow as the countdown changes its
      // text.
      width = std::max(width, button->fontMetrics().horizontalAdvance(Q(box.WidestCaption(b.id))) + 24);
      connect(button, &QPushButton::clicked, this, [this, id = b.id] { Finish(box_.Command(id)); });
      buttons_[b.id] = button;
      row->addWidget(button);
    }
    for (auto& [id, button] : buttons_) button->setMinimumWidth(width);
    if (!(box.style() & MBX_RIGHT_ALIGN_BUTTONS)) row->addStretch();
    outer->addLayout(row);
    if (box.style() & MB_TOPMOST) setWindowFlag(Qt::WindowStaysOnTopHint);
    // With no escape answer (-1) the title bar offers no close button.
    if (box.escapeId() == -1) setWindowFlag(Qt::WindowCloseButtonHint, false);
    if (auto it = buttons_.find(box.defaultId()); it != buttons_.end()) {
      it->second->setDefault(true);
      it->second->setFocus();
    }
    if (!(box.style() & MBX_NO_SOUND) && box.icon()) QApplication::beep();
    box_.Start();
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, [this] { Finish(box_.Tick()); });
    if (box_.Counting()) timer_.start();
    Refresh();
  }

  int answer = -1;

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    if (!box_.ControlsEnabled()) return;  // swallowed while the countdown holds the box
    const bool cancelKey = e->key() == Qt::Key_Escape || (e->key() == Qt::Key_Pause && e->modifiers() & Qt::ControlModifier);
    if (cancelKey) return Finish(box_.Escape());
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
      int focused = 0;
      for (auto& [id, button] : buttons_)
        if (button->hasFocus()) focused = id;
      return Finish(box_.Enter(focused));
    }
    QDialog::keyPressEvent(e);
  }
  // Ignored first, so the box stays open when the logic gives no answer; once an answer is set,
  // the close goes through.
  void closeEvent(QCloseEvent* e) override {
    e->ignore();
    if (answer == -1) Finish(box_.Close());
    else e->accept();
  }
  void reject() override { Finish(box_.Escape()); }

 private:
  // Refreshes even without an answer, since a tick may have changed a caption. The answer is
  // stored before done(), because closeEvent reads it to tell an ended box from an open one.
  void Finish(std::optional<int> id) {
    Refresh();
    if (!id) return;
    timer_.stop();
    answer = *id;
    done(*id);
  }
  void Refresh() {
    // The countdown can stop without ending the box; the timer must not tick on then.
    if (!box_.Counting()) timer_.stop();
    const bool enabled = box_.ControlsEnabled();
    for (auto& [id, button] : buttons_) {
      button->setText(Q(box_.Caption(id)));
      button->setEnabled(enabled);
    }
    if (check_) check_->setEnabled(enabled);
  }

  MessageBoxLogic& box_;
  // Ordered by id, not by place in the row.
  std::map<int, QPushButton*> buttons_;
  QCheckBox* check_ = nullptr;
  QTimer timer_;
};

}  // namespace

int RunMessageBoxWindow(MessageBoxLogic& box, QWidget* parent) {
  MessageBoxWindow w(box, parent);
  w.exec();
  // Stays -1 if the dialog ended without passing through Finish; exec's own result would be 0 for
  // a plain rejection.
  return w.answer;
}
