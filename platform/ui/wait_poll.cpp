#include "platform/ui/wait_poll.h"

#include <condition_variable>
#include <mutex>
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
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
  };
  auto shared = std::make_shared<Shared>();
  std::thread([shared, work = std::move(work)] {
    work(shared->stop.get_token());
    std::lock_guard lock(shared->mutex);
    shared->finished = true;
    shared->done.notify_all();
  }).detach();
  if (options.started) options.started();

  const auto end = std::chrono::steady_clock::now() + options.deadline;
  for (;;) {
    {
      // The end of the work wakes the wait at once; the poll interval only paces the window.
      std::unique_lock lock(shared->mutex);
      if (shared->done.wait_for(lock, options.poll, [&] { return shared->finished; })) return WaitResult::Done;
    }
    if (options.window && !options.window->QueryCancel()) {
      shared->stop.request_stop();
      return WaitResult::Cancelled;
    }
    if (std::chrono::steady_clock::now() >= end) {
      shared->stop.request_stop();
      return WaitResult::TimedOut;
    }
  }
}

}  // namespace platform
