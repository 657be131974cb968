#include "platform/ui/wait_poll.h"

#include <atomic>
#include <thread>

#include <QCoreApplication>

#include "platform/ui/window_roles.h"

namespace platform {

bool HandleWaitWindow::QueryCancel() {
  return !wnd_ || SendMessage(wnd_, WM_QUERY_CANCEL, 0, 0) != 0;
}

bool EventPumpWaitWindow::QueryCancel() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  return !cancelled_;
}

WaitResult RunAndWait(WaitWork work, const WaitOptions& options) {
  struct Shared {
    std::stop_source stop;
    std::atomic<bool> finished{false};
  };
  auto shared = std::make_shared<Shared>();
  std::thread([shared, work = std::move(work)] {
    work(shared->stop.get_token());
    shared->finished = true;
  }).detach();

  const auto end = std::chrono::steady_clock::now() + options.deadline;
  for (;;) {
    if (shared->finished) return WaitResult::Done;
    if (options.window && !options.window->QueryCancel()) {
      shared->stop.request_stop();
      return WaitResult::Cancelled;
    }
    if (std::chrono::steady_clock::now() >= end) {
      shared->stop.request_stop();
      return WaitResult::TimedOut;
    }
    std::this_thread::sleep_for(options.poll);
  }
}

}  // namespace platform
