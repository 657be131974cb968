// The Qt side of the user-interface hook, headless (QT_QPA_PLATFORM=offscreen): the progress
// window that library code drives, from the GUI thread and from a worker thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>
#include <QPointer>
#include <atomic>
#include <thread>

#include "platform/ui/qt_ui_hook.h"

namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "qt_ui_hook_test";
  static char* argv[] = {name, nullptr};
  // Never destroyed: tearing Qt down among the other static destructors at exit crashes.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

struct QtHookTest : ::testing::Test {
  void SetUp() override { App(); }
  platform::QtUiHookInstall install;
};

void ExpectWindow(platform::ProgressUi* p, const char* title, const char* text, int pos) {
  QWidget* w = platform::ProgressWidget(p);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->windowTitle().toStdString(), title);
  auto* label = w->findChild<QLabel*>();
  auto* bar = w->findChild<QProgressBar*>();
  ASSERT_TRUE(label && bar);
  EXPECT_EQ(label->text().toStdString(), text);
  EXPECT_EQ(bar->value(), pos);
}

TEST_F(QtHookTest, ProgressWindowFollowsTheLibrary) {
  auto p = platform::CreateProgress(u"Upload Rom File Progress Dialog");
  ASSERT_NE(p, nullptr);
  p->SetRange(0, 100);
  p->SetText(u"Writing image to RAM");
  p->SetPos(50);
  p->Pump();
  ExpectWindow(p.get(), "Upload Rom File Progress Dialog", "Writing image to RAM", 50);
  p->SetPos(255);  // beyond the range: the bar stays full
  ExpectWindow(p.get(), "Upload Rom File Progress Dialog", "Writing image to RAM", 100);
  QPointer<QWidget> w = platform::ProgressWidget(p.get());
  p.reset();
  EXPECT_TRUE(w.isNull());  // deleting the object destroys its window
}

TEST_F(QtHookTest, WorkerThreadCallsRunOnTheGuiThread) {
  std::unique_ptr<platform::ProgressUi> p;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    p = platform::CreateProgress(u"Upload Q47-NWX-KB File Progress Dialog");
    p->SetText(u"Uploading Q47-NWX-KB File");
    p->SetPos(64);
    p->Pump();  // a no-op off the GUI thread
    done = true;
  });
  // The GUI thread keeps its loop running while the worker waits for its widgets.
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  worker.join();
  ExpectWindow(p.get(), "Upload Q47-NWX-KB File Progress Dialog", "Uploading Q47-NWX-KB File", 64);
  EXPECT_EQ(platform::ProgressWidget(p.get())->thread(), QCoreApplication::instance()->thread());
}

}  // namespace
