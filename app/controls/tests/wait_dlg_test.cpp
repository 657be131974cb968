// The wait and progress windows as waiting code sees them: the polls' replies, the owner held
// from input, the acknowledgement of a cancel, the progress texts with a clock of our own, and
// messages sent from a worker while the GUI thread waits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "controls/wait_dlg.h"
#include "platform/ui/ui_click.h"
#include "platform/ui/ui_test_support.h"
#include "platform/ui/wait_poll.h"
#include "platform/ui/window_roles.h"

using platform::WM_GET_CANCEL_STATE;
using platform::WM_QUERY_CANCEL;
using platform::WM_SET_PROGRESS_POS;

namespace {

QString TextOf(QWidget* w, const char* name) { return w->findChild<QLabel*>(name)->text(); }

class WaitWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::uitest::TestApp();
    CWaitDlg::ResetCancelNotice();
  }
  platform::uitest::TempXdg xdg;
};

TEST_F(WaitWindows, WaitTextIsTheCallersOrEmptyAndCancelShowsOnlyWhenAsked) {
  CWaitDlg plain;
  ASSERT_TRUE(plain.Create(nullptr));
  EXPECT_EQ(plain.windowTitle(), "Please Wait");
  EXPECT_EQ(TextOf(&plain, "text"), "");  // no text set: the line stays empty
  EXPECT_EQ(TextOf(&plain, "note"), "This operation may take several minutes.");
  EXPECT_FALSE(plain.findChild<QPushButton*>("cancel")->isVisibleTo(&plain));

  CWaitDlg loading;
  loading.SetText(u"Loading File");
  loading.m_bShowCancel = TRUE;
  ASSERT_TRUE(loading.Create(nullptr));
  EXPECT_EQ(TextOf(&loading, "text"), "Loading File");
  EXPECT_TRUE(loading.findChild<QPushButton*>("cancel")->isVisibleTo(&loading));
  loading.SetText(u"Saving File");  // after Create it shows at once
  EXPECT_EQ(TextOf(&loading, "text"), "Saving File");
}

TEST_F(WaitWindows, CancelIsAcknowledgedOncePerRunButReportedAtEveryPoll) {
  {
    CWaitDlg first;
    first.SetText(u"Working");
    first.m_bShowCancel = TRUE;
    ASSERT_TRUE(first.Create(nullptr));
    EXPECT_EQ(first.send(WM_QUERY_CANCEL, 0, 0), 1);
    EXPECT_EQ(first.send(WM_GET_CANCEL_STATE, 0, 0), 0);
    first.findChild<QPushButton*>("cancel")->click();
    EXPECT_EQ(first.send(WM_QUERY_CANCEL, 0, 0), 0);
    EXPECT_EQ(TextOf(&first, "text"), "Cancel acknowledged. Attempting to cancel operation.");
    first.SetText(u"Working");
    QTest::keyClick(&first, Qt::Key_Escape);  // a second cancel
    EXPECT_EQ(first.send(WM_QUERY_CANCEL, 0, 0), 0);
    EXPECT_EQ(TextOf(&first, "text"), "Working");  // not shown twice
    EXPECT_EQ(first.send(WM_GET_CANCEL_STATE, 0, 0), 1);
    EXPECT_TRUE(first.isVisible());  // cancel never closes the window
  }
  CWaitDlg later;
  later.SetText(u"Working");
  later.m_bShowCancel = TRUE;
  ASSERT_TRUE(later.Create(nullptr));
  later.close();  // the close box counts as Cancel
  EXPECT_EQ(later.send(WM_QUERY_CANCEL, 0, 0), 0);
  EXPECT_EQ(TextOf(&later, "text"), "Working");
  CWaitDlg::ResetCancelNotice();
  EXPECT_EQ(later.send(WM_QUERY_CANCEL, 0, 0), 0);
  EXPECT_EQ(TextOf(&later, "text"), "Cancel acknowledged. Attempting to cancel operation.");
}

// A wait whose caller did not show Cancel is not cut by Escape or the close box either: the
// window stays and the polls go on.
TEST_F(WaitWindows, AHiddenCancelIsNotTakenByEscapeOrTheCloseBox) {
  CWaitDlg wait;
  wait.SetText(u"Working");
  ASSERT_TRUE(wait.Create(nullptr));
  ASSERT_FALSE(wait.CancelOffered());
  QTest::keyClick(&wait, Qt::Key_Escape);
  wait.close();
  EXPECT_EQ(wait.send(WM_QUERY_CANCEL, 0, 0), 1);
  EXPECT_EQ(wait.send(WM_GET_CANCEL_STATE, 0, 0), 0);
  EXPECT_EQ(TextOf(&wait, "text"), "Working");
  EXPECT_TRUE(wait.isVisible());
}

// A transfer that cannot stop half-way greys Cancel: Escape and the close box leave it
// running too, and count again once Cancel is offered.
TEST_F(WaitWindows, AGreyedCancelIsNotTakenByEscapeOrTheCloseBox) {
  CProgDlg progress;
  ASSERT_TRUE(progress.Create(nullptr));
  progress.EnableCancel(false);
  QTest::keyClick(&progress, Qt::Key_Escape);
  progress.close();
  EXPECT_EQ(progress.send(WM_QUERY_CANCEL, 0, 0), 1);
  EXPECT_FALSE(progress.CancelOffered());
  progress.EnableCancel(true);
  EXPECT_TRUE(progress.CancelOffered());
  QTest::keyClick(&progress, Qt::Key_Escape);
  EXPECT_EQ(progress.send(WM_QUERY_CANCEL, 0, 0), 0);
  EXPECT_TRUE(progress.isVisible());
}

TEST_F(WaitWindows, WhileShownTheOwnerTakesNoClickAndTheWindowDoes) {
  using platform::uitest::ClickThroughWindow;
  QMainWindow owner;
  auto* go = new QPushButton("Go", &owner);
  owner.setCentralWidget(go);
  owner.show();
  {
    CProgDlg prog;
    ASSERT_TRUE(prog.Create(go));  // a control of the owner: its whole window is held
    EXPECT_TRUE(owner.isEnabled());
    EXPECT_FALSE(ClickThroughWindow(go));
    EXPECT_TRUE(ClickThroughWindow(prog.findChild<QPushButton*>("cancel")));
    EXPECT_TRUE(prog.IsCancelled());
    prog.DestroyWindow();
    EXPECT_EQ(prog.parentWidget(), nullptr);  // let go: the window never dies with its owner
    EXPECT_TRUE(ClickThroughWindow(go));
  }
  {
    CWaitDlg wait;
    ASSERT_TRUE(wait.Create(&owner));
    EXPECT_FALSE(ClickThroughWindow(go));
  }  // destroyed without DestroyWindow
  EXPECT_TRUE(ClickThroughWindow(go));
}

TEST_F(WaitWindows, OverAPageOfAModalSheetCancelTakesTheClick) {
  // The Instrument Manager is application-modal: a window beside it, rather than over it,
  // would never see the user's Cancel.
  QDialog sheet;
  auto* page = new QWidget(&sheet);
  auto* close = new QPushButton("Close", page);
  sheet.resize(300, 200);
  sheet.setWindowModality(Qt::ApplicationModal);
  sheet.show();
  CWaitDlg wait;
  wait.m_bShowCancel = TRUE;
  ASSERT_TRUE(wait.Create(page));
  EXPECT_FALSE(platform::uitest::ClickThroughWindow(close));
  EXPECT_TRUE(platform::uitest::ClickThroughWindow(wait.findChild<QPushButton*>("cancel")));
  EXPECT_EQ(wait.send(WM_QUERY_CANCEL, 0, 0), 0);
  wait.DestroyWindow();
  EXPECT_TRUE(platform::uitest::ClickThroughWindow(close));
}

TEST_F(WaitWindows, ProgressCaptionTimeRemainingAndRate) {
  int64_t now = 1000;
  CProgDlg prog;
  prog.m_clock = [&] { return now; };
  prog.SetRange(0, 60000000);  // a 60 MB download
  ASSERT_TRUE(prog.Create(nullptr));
  EXPECT_EQ(prog.windowTitle(), "*");

  EXPECT_EQ(prog.send(WM_SET_PROGRESS_POS, 0, 3000000), 1);  // first call: the clock starts
  EXPECT_EQ(prog.windowTitle(), "Downloading 5%");
  EXPECT_EQ(prog.TimeText(), "Time Remaining");
  EXPECT_EQ(prog.send(WM_SET_PROGRESS_POS, 0, 6000000), 1);  // same second: no estimate yet
  EXPECT_EQ(prog.TimeText(), "Time Remaining");
  EXPECT_EQ(prog.findChild<QProgressBar*>("bar")->value(), 6000000);

  now += 10;  // 30 MB in 10 s: 3 MB/s, 30 MB left
  EXPECT_EQ(prog.send(WM_SET_PROGRESS_POS, 0, 30000000), 1);
  EXPECT_EQ(prog.windowTitle(), "Downloading 50%");
  EXPECT_EQ(prog.TimeText(), "Time Remaining: 00:00:10 [2929.7 kBps]");

  now += 100000;  // a crawl: more than a day left reads in whole hours
  prog.send(WM_SET_PROGRESS_POS, 0, 30000001);
  EXPECT_TRUE(prog.TimeText().startsWith("Time Remaining: 27:46:"));

  prog.SetRange(0, 0);  // no upper bound: the caption keeps its text
  prog.UpdatePercent(5);
  EXPECT_EQ(prog.windowTitle(), "Downloading 50%");

  prog.findChild<QPushButton*>("cancel")->click();
  EXPECT_EQ(prog.send(WM_SET_PROGRESS_POS, 0, 40000000), 0);
  EXPECT_EQ(prog.StatusText(), "Cancel acknowledged. Attempting to cancel operation.");
  EXPECT_EQ(prog.send(WM_QUERY_CANCEL, 0, 0), 0);  // every time, unlike the wait window
}

// The last report of a file can lie past its size: a serial or USB transfer counts the four
// check bytes that follow the file's own. The window shows the step as done, never more.
TEST_F(WaitWindows, AReportPastTheEndShowsTheStepDoneAndNoMore) {
  struct Case {
    const char* what;
    int size;
    std::vector<int64_t> reports;  // one a second
    int64_t wantBar;
    int wantPercent;
  };
  const int64_t kPastInt = int64_t{1} << 31;
  const Case cases[] = {
      {"one block with its check bytes", 10, {0, 14}, 10, 100},
      {"two blocks, the last with its check bytes", 10000, {0, 5120, 10004}, 10000, 100},
      {"a file of 2 GB whose count passes the int range", 2147483647, {0, 1 << 30, kPastInt + 3}, 2147483647, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int64_t now = 5000;
    CProgDlg prog;
    prog.m_clock = [&] { return now; };
    prog.SetRange(0, c.size);
    ASSERT_TRUE(prog.Create(nullptr));
    for (int64_t pos : c.reports) {
      EXPECT_EQ(prog.send(WM_SET_PROGRESS_POS, 0, static_cast<intptr_t>(pos)), 1);
      ++now;
    }
    EXPECT_EQ(prog.findChild<QProgressBar*>("bar")->value(), c.wantBar);
    EXPECT_EQ(prog.windowTitle().toStdString(), "Downloading " + std::to_string(c.wantPercent) + "%");
    EXPECT_TRUE(prog.TimeText().startsWith("Time Remaining: 00:00:00 [")) << prog.TimeText().toStdString();
    prog.DestroyWindow();
  }
}

// A file of 2 GiB or more (the instrument lists sizes up to 4 GiB - 1) takes its range through
// WM_SET_PROGRESS_RANGE: the bar, the percentage and the time remaining follow its bytes.
TEST_F(WaitWindows, FilesOf2GiBAndMoreShowTheirProgressWhole) {
  for (const uint32_t size : {0x80000001u, 0xC0000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(size);
    int64_t now = 7000;
    CProgDlg prog;
    prog.m_clock = [&] { return now; };
    ASSERT_TRUE(prog.Create(nullptr));
    EXPECT_EQ(prog.send(platform::WM_SET_PROGRESS_RANGE, 0, static_cast<intptr_t>(size)), 1);
    auto* bar = prog.findChild<QProgressBar*>("bar");
    EXPECT_GT(bar->maximum(), 0);
    prog.send(WM_SET_PROGRESS_POS, 0, 0);
    ++now;  // a quarter of the file in one second: three seconds left
    prog.send(WM_SET_PROGRESS_POS, 0, static_cast<intptr_t>(size / 4));
    EXPECT_TRUE(prog.TimeText().startsWith("Time Remaining: 00:00:03 [")) << prog.TimeText().toStdString();
    EXPECT_GT(bar->value(), 0);
    EXPECT_LT(bar->value(), bar->maximum());
    prog.send(WM_SET_PROGRESS_POS, 0, static_cast<intptr_t>(size - size / 4));
    EXPECT_EQ(prog.windowTitle().toStdString(), "Downloading 75%");
    ++now;  // the last report counts the four check bytes too
    prog.send(WM_SET_PROGRESS_POS, 0, static_cast<intptr_t>(int64_t{size} + 4));
    EXPECT_EQ(prog.windowTitle().toStdString(), "Downloading 100%");
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(prog.TimeText().startsWith("Time Remaining: 00:00:00 [")) << prog.TimeText().toStdString();
    prog.DestroyWindow();
  }
}

// Each file of a download sets its own range and starts again at 0: its time remaining comes
// from its own bytes and seconds, not from the time since the first file began.
TEST_F(WaitWindows, EachStepEstimatesFromItsOwnStart) {
  int64_t now = 1000;
  CProgDlg prog;
  prog.m_clock = [&] { return now; };
  prog.SetRange(0, 100000);
  ASSERT_TRUE(prog.Create(nullptr));
  prog.send(WM_SET_PROGRESS_POS, 0, 0);
  now += 100;
  prog.send(WM_SET_PROGRESS_POS, 0, 100000);  // the first file took 100 s

  now += 50;  // a pause between the files
  prog.SetRange(0, 30000);
  EXPECT_EQ(prog.TimeText().toStdString(), "Time Remaining");  // nothing known yet of this file
  prog.send(WM_SET_PROGRESS_POS, 0, 0);
  now += 10;  // 10000 bytes in 10 s: 1000 B/s, 20000 left
  prog.send(WM_SET_PROGRESS_POS, 0, 10000);
  EXPECT_EQ(prog.windowTitle(), "Downloading 33%");
  EXPECT_EQ(prog.TimeText().toStdString(), "Time Remaining: 00:00:20 [1.0 kBps]");
}

// The estimate is timed on a clock that NTP, the user or a resume from sleep cannot step. On
// the wall clock a step back left "Time Remaining" blank for as long as the step, and a step
// forward showed a crawl with hours to go. The window's own clock counts on the scale of the
// system's monotonic clock (time since boot), not seconds since 1970.
TEST_F(WaitWindows, TheProgressClockIsOneTheWallClockCannotStep) {
  using namespace std::chrono;
  const auto monotonicSeconds = [] { return duration_cast<seconds>(steady_clock::now().time_since_epoch()).count(); };
  CProgDlg prog;
  const int64_t before = monotonicSeconds();
  const int64_t reading = prog.m_clock();
  const int64_t after = monotonicSeconds();
  EXPECT_GE(reading, before);
  EXPECT_LE(reading, after);
}

TEST_F(WaitWindows, MessagesFromAWorkerAreAnsweredOnTheGuiThreadWhileItWaits) {
  CProgDlg prog;
  prog.SetRange(0, 100);
  ASSERT_TRUE(prog.Create(nullptr));
  HWND wnd = prog.Handle();
  std::atomic<intptr_t> lastReply{-1};
  platform::HandleWaitWindow poll(wnd);
  platform::WaitOptions options;
  options.window = &poll;
  options.deadline = std::chrono::seconds(20);
  const auto result = platform::RunAndWait(
      [wnd, &lastReply](std::stop_token) {
        for (int pos = 10; pos <= 100; pos += 10) lastReply = SendMessage(wnd, WM_SET_PROGRESS_POS, 0, pos);
      },
      options);
  EXPECT_EQ(result, platform::WaitResult::Done);
  EXPECT_EQ(lastReply.load(), 1);
  EXPECT_EQ(prog.findChild<QProgressBar*>("bar")->value(), 100);
  EXPECT_EQ(prog.windowTitle(), "Downloading 100%");
}

}  // namespace
