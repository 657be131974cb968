#include "platform/ui/qt_ui_hook.h"

#include "platform/ui/dialog_services.h"

#include <algorithm>
#include <atomic>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>

namespace platform {
namespace {

QString ToQ(std::u16string_view s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }

// Runs f on the GUI thread and waits for it.
template <typename F>
void OnGui(F f) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread()) {
    f();
    return;
  }
  QMetaObject::invokeMethod(app, f, Qt::BlockingQueuedConnection);
}

// A small window, a line of text above a bar, that stands over the program while the work
// runs: nothing else may start beside it. The library's work may run on the program's own
// thread and pump its events through the window (a network module's file is sent that way):
// a click in the window behind would then run in the middle of that work.
class ProgressWindow : public ProgressUi {
 public:
  explicit ProgressWindow(std::u16string_view title, bool cancellable = false) {
    QString t = ToQ(title);
    OnGui([&] {
      auto* w = new QWidget(nullptr, Qt::Dialog);
      w->setAttribute(Qt::WA_DeleteOnClose, false);
      w->setWindowTitle(t);
      w->setWindowModality(Qt::ApplicationModal);
      auto* layout = new QVBoxLayout(w);
      label_ = new QLabel(w);
      bar_ = new QProgressBar(w);
      bar_->setRange(0, 100);
      layout->addWidget(label_);
      layout->addWidget(bar_);
      if (cancellable) {
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), w);
        cancel->setObjectName(QStringLiteral("cancel"));
        QObject::connect(cancel, &QPushButton::clicked, w, [this, cancel] {
          cancelled_ = true;
          cancel->setEnabled(false);
        });
        layout->addWidget(cancel, 0, Qt::AlignRight);
      }
      w->resize(480, cancellable ? 130 : 100);
      w->show();
      window_ = w;
    });
  }
  ~ProgressWindow() override {
    QPointer<QWidget> w = window_;
    OnGui([w] { delete w.data(); });
  }
  void SetTitle(std::u16string_view title) override {
    QString t = ToQ(title);
    OnGui([&] { if (window_) window_->setWindowTitle(t); });
  }
  void SetText(std::u16string_view text) override {
    QString t = ToQ(text);
    OnGui([&] { if (label_) label_->setText(t); });
  }
  void SetRange(int lower, int upper) override {
    OnGui([&] { if (bar_) bar_->setRange(lower, upper); });
  }
  void SetPos(int pos) override {
    OnGui([&] {
      if (!bar_) return;
      bar_->setValue(std::clamp(pos, bar_->minimum(), bar_->maximum()));
      bar_->repaint();
    });
  }
  bool Cancelled() override { return cancelled_; }
  void SetCancellable(bool on) override {
    OnGui([&] {
      if (!window_) return;
      if (auto* cancel = window_->findChild<QPushButton*>(QStringLiteral("cancel"))) cancel->setEnabled(on && !cancelled_);
    });
  }
  void Pump() override {
    // Only the GUI thread's own loop can be pumped; from a worker the window is already live.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) QCoreApplication::processEvents();
  }
  QWidget* window() const { return window_; }

 private:
  QPointer<QWidget> window_;
  QPointer<QLabel> label_;
  QPointer<QProgressBar> bar_;
  std::atomic<bool> cancelled_{false};
};

}  // namespace

int QtUiHook::MessageBox(std::u16string_view text, std::u16string_view caption, unsigned type) {
  MessageRequest request;
  request.text = ToQ(text);
  request.caption = ToQ(caption);
  request.type = type;
  int answer = IDOK;
  OnGui([&] { answer = Dialogs().Message(request); });
  return answer;
}

std::unique_ptr<ProgressUi> QtUiHook::CreateProgress(std::u16string_view title) {
  if (!QCoreApplication::instance()) return nullptr;
  return std::make_unique<ProgressWindow>(title);
}

std::u16string QtUiHook::ChooseOpenFile(std::u16string_view title, std::u16string_view filter) {
  FileRequest request;
  request.open = true;
  request.title = ToQ(title);
  request.filters = QStringList{ToQ(filter), QStringLiteral("All files (*)")};
  request.mustExist = true;
  request.confirmOverwrite = false;
  QString path;
  OnGui([&] { path = Dialogs().GetFileName(request).path; });
  return path.toStdU16String();
}

std::unique_ptr<ProgressUi> QtUiHook::CreateCancellableProgress(std::u16string_view title) {
  if (!QCoreApplication::instance()) return nullptr;
  return std::make_unique<ProgressWindow>(title, true);
}

QtUiHookInstall::QtUiHookInstall() { SetUiHook(&hook_); }
QtUiHookInstall::~QtUiHookInstall() {
  if (GetUiHook() == &hook_) SetUiHook(nullptr);
}

QWidget* ProgressWidget(ProgressUi* progress) {
  auto* p = dynamic_cast<ProgressWindow*>(progress);
  return p ? p->window() : nullptr;
}

}  // namespace platform
