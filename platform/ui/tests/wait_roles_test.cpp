// Waiting behind a window for a worker (done, cancelled, past its deadline; the worker is
// asked to stop and never killed) and posting to window roles from a thread without Qt types.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include <QDialog>
#include <QPointer>

#include "platform/ui/ui_test_support.h"
#include "platform/ui/wait_poll.h"
#include "platform/ui/window_roles_qt.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

// A wait window that counts its polls and cancels at the n-th.
struct CountingWindow : WaitWindow {
  int polls = 0;
  int cancelAt = -1;
  bool QueryCancel() override { return ++polls != cancelAt; }
};

// Stands for a window reached by its handle; answers WM_QUERY_CANCEL.
struct HandleTarget : WindowTarget {
  std::atomic<int> reply{1};
  intptr_t send(uint32_t msg, uintptr_t, intptr_t) override { return msg == WM_QUERY_CANCEL ? reply.load() : 0; }
};

constexpr auto untilStopped = std::chrono::milliseconds::max();

TEST(WaitPoll, DoneCancelledAndDeadline) {
  // Work that runs until asked to stop can end the wait only by a cancel or the deadline, so a
  // returned wait proves the caller did not wait for the work, however slow the machine is.
  struct Case {
    const char* name;
    std::chrono::milliseconds work, deadline;
    int cancelAt;
    WaitResult expected;
  };
  const Case cases[] = {
      // The deadline is only there to end a broken wait.
      {"quick work", 10ms, std::chrono::minutes(10), -1, WaitResult::Done},
      {"cancelled", untilStopped, std::chrono::minutes(10), 3, WaitResult::Cancelled},
      {"deadline", untilStopped, 60ms, -1, WaitResult::TimedOut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto stopped = std::make_shared<std::promise<bool>>();
    std::future<bool> stoppedAsked = stopped->get_future();
    CountingWindow window;
    window.cancelAt = c.cancelAt;
    auto work = c.work;
    auto begun = std::make_shared<std::promise<void>>();
    std::future<void> workBegun = begun->get_future();
    int pollsWhenStarted = -1;
    bool begunWhenStarted = false;
    // What the caller does once the work runs (shows its wait window) comes before the first
    // poll, and the work does not wait for it.
    auto started = [&] {
      pollsWhenStarted = window.polls;
      begunWhenStarted = workBegun.wait_for(std::chrono::minutes(5)) == std::future_status::ready;
    };
    const auto start = std::chrono::steady_clock::now();
    WaitResult r = RunAndWait(
        [stopped, begun, work](std::stop_token stop) {
          begun->set_value();
          const auto startWork = std::chrono::steady_clock::now();
          while (!stop.stop_requested() && (work == untilStopped || std::chrono::steady_clock::now() - startWork < work))
            std::this_thread::sleep_for(1ms);
          stopped->set_value(stop.stop_requested());
        },
        {c.deadline, 5ms, &window, started});
    EXPECT_EQ(r, c.expected);
    EXPECT_EQ(pollsWhenStarted, 0);
    EXPECT_TRUE(begunWhenStarted);
    switch (c.expected) {
      case WaitResult::Done:
        // A wait that wakes after the work ended returns without a single poll; the work ran
        // whole and was never asked to stop.
        EXPECT_GE(std::chrono::steady_clock::now() - start, c.work);
        ASSERT_EQ(stoppedAsked.wait_for(0s), std::future_status::ready);
        EXPECT_FALSE(stoppedAsked.get());
        break;
      case WaitResult::Cancelled:
        EXPECT_EQ(window.polls, c.cancelAt);  // the wait ends at the poll that cancels
        break;
      case WaitResult::TimedOut:
        EXPECT_GE(window.polls, 1);  // the window is polled before the deadline is looked at
        EXPECT_GE(std::chrono::steady_clock::now() - start, c.deadline);
        break;
    }
    if (c.expected != WaitResult::Done) {
      // The worker was asked to stop and ends by itself (the bound only keeps a broken wait
      // from hanging the suite).
      ASSERT_EQ(stoppedAsked.wait_for(std::chrono::minutes(5)), std::future_status::ready);
      EXPECT_TRUE(stoppedAsked.get());
    }
  }
}

// The document's loads run on a thread kept for them: each wait's work runs on that one thread
// (never the caller's), even a wait that follows the one before at once; while
// work a wait gave up on still holds it, the next wait runs on a thread of its own and still
// ends; and the owner going away does not wait for work still running.
TEST(WaitPoll, AKeptThreadRunsEachWaitsWorkWhenItIsFree) {
  auto kept = std::make_unique<KeptThread>();
  WaitOptions options{std::chrono::minutes(10), 5ms, nullptr, nullptr, kept.get()};
  auto runOnce = [&] {
    auto seen = std::make_shared<std::thread::id>();
    EXPECT_EQ(RunAndWait([seen](std::stop_token) { *seen = std::this_thread::get_id(); }, options), WaitResult::Done);
    return *seen;
  };
  const std::thread::id first = runOnce();
  EXPECT_NE(first, std::this_thread::get_id());
  EXPECT_EQ(runOnce(), first);

  // Work a cancelled wait left running holds the kept thread until it is let go.
  auto letGo = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = letGo->get_future().share();
  auto heldOn = std::make_shared<std::promise<std::thread::id>>();
  std::future<std::thread::id> holder = heldOn->get_future();
  CountingWindow cancelAtOnce;
  cancelAtOnce.cancelAt = 1;
  WaitOptions cancelled = options;
  cancelled.window = &cancelAtOnce;
  EXPECT_EQ(RunAndWait(
                [released, heldOn](std::stop_token) {
                  heldOn->set_value(std::this_thread::get_id());
                  released.wait();
                },
                cancelled),
            WaitResult::Cancelled);
  ASSERT_EQ(holder.wait_for(std::chrono::minutes(5)), std::future_status::ready);
  EXPECT_EQ(holder.get(), first);
  const std::thread::id meanwhile = runOnce();
  EXPECT_NE(meanwhile, first);
  EXPECT_NE(meanwhile, std::this_thread::get_id());

  // The owner goes while the work still runs; the work ends by itself afterwards.
  kept.reset();
  letGo->set_value();
}

// The worker goes below the process's normal priority, the same on every call; the thread
// that waits keeps its own. Started at a nice of 10, the worker is at 15, not raised to 5.
TEST(WaitPoll, BelowNormalPriorityLowersTheWorkerOnlyAndRelativeToTheProcess) {
  const auto niceOfThisThread = [] {
    errno = 0;
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
  };
  const int normal = niceOfThisThread();
  ASSERT_EQ(errno, 0);
  auto seen = std::make_shared<std::vector<int>>();
  WaitOptions options{std::chrono::minutes(10), 5ms, nullptr, nullptr, nullptr};
  auto work = [seen, niceOfThisThread](std::stop_token) {
    BelowNormalPriority();
    seen->push_back(niceOfThisThread());
    BelowNormalPriority();
    seen->push_back(niceOfThisThread());
  };
  ASSERT_EQ(RunAndWait(work, options), WaitResult::Done);
  EXPECT_EQ(*seen, (std::vector<int>{std::min(normal + 5, 19), std::min(normal + 5, 19)}));
  EXPECT_EQ(niceOfThisThread(), normal);

  // The same from a process started at a nice of 10 (a child, so this one keeps its own), or
  // at this one's where that is higher: only a privileged process may lower its nice.
  const int started = std::max(normal, 10);
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    ::setpriority(PRIO_PROCESS, 0, started);
    int worker = -1;
    std::thread([&] {
      BelowNormalPriority();
      worker = niceOfThisThread();
    }).join();
    ::_exit(worker == std::min(started + 5, 19) && ::getpriority(PRIO_PROCESS, 0) == started ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(WaitPoll, HandleWindowCancelsWithAZeroReply) {
  HandleTarget target;
  HandleWaitWindow window(&target);
  std::thread t([&] {
    std::this_thread::sleep_for(30ms);
    target.reply = 0;
  });
  WaitResult r = RunAndWait([](std::stop_token stop) { while (!stop.stop_requested()) std::this_thread::sleep_for(1ms); },
                            {std::chrono::minutes(10), 5ms, &window, {}});  // only a broken wait meets the deadline
  t.join();
  EXPECT_EQ(r, WaitResult::Cancelled);
}

// A frame that notes what reached it.
class RoleFrame : public QDialog {
 public:
  std::vector<std::tuple<uint32_t, uintptr_t, intptr_t>> got;
  bool handleClose = false;

 protected:
  void customEvent(QEvent* e) override {
    auto* m = static_cast<RoleMessageEvent*>(e);
    got.emplace_back(m->message(), m->wParam(), m->lParam());
    if (m->message() == WM_CLOSE && handleClose) e->accept();
  }
};

TEST(WindowRoles, PostsArriveAsNumberedEventsAndCloseWindows) {
  uitest::TestApp();
  EXPECT_EQ(RoleMessageEvent::TypeOf(WM_MODE_CHANGED), QEvent::User + 0x1832);
  EXPECT_FALSE(PostToRole(WindowRole::MainFrame, WM_MODE_CHANGED));  // nobody holds the role

  auto* frame = new RoleFrame;
  frame->setAttribute(Qt::WA_DeleteOnClose);
  frame->show();
  QPointer<RoleFrame> alive = frame;
  RegisterRoleWindow(WindowRole::LiveStream, frame);
  std::thread([] {
    PostToRole(WindowRole::LiveStream, WM_MODE_CHANGED, 0, 2);
    PostToRole(WindowRole::LiveStream, WM_INSTRUMENT_LOST);
  }).join();
  QCoreApplication::processEvents();
  ASSERT_EQ(frame->got.size(), 2u);
  EXPECT_EQ(frame->got[0], std::make_tuple(WM_MODE_CHANGED, uintptr_t(0), intptr_t(2)));
  EXPECT_EQ(std::get<0>(frame->got[1]), WM_INSTRUMENT_LOST);

  frame->handleClose = true;  // a window that handles close itself stays
  EXPECT_TRUE(PostToRole(WindowRole::LiveStream, WM_CLOSE));
  QCoreApplication::processEvents();
  ASSERT_TRUE(alive);
  EXPECT_TRUE(frame->isVisible());

  frame->handleClose = false;  // otherwise it is closed, and the role is free again
  EXPECT_TRUE(PostToRole(WindowRole::LiveStream, WM_CLOSE));
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull());
  EXPECT_FALSE(RoleIsOpen(WindowRole::LiveStream));
}

}  // namespace
