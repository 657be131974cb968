#include "platform/ui/wait_poll.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

#include <QCoreApplication>

#include "platform/ui/window_roles.h"

namespace platform {

void BelowNormalPriority() {
  // Below the process's normal, which is its main thread's: a program started at a nice of 10
  // has its workers at 15, not raised to 5 above its GUI thread. Not below the thread's own,
  // so that a thread kept for one wait after another stays where the first put it.
  errno = 0;
  const int normal = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
  if (normal == -1 && errno != 0) return;
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), std::min(normal + 5, 19));
}

bool HandleWaitWindow::QueryCancel() {
  return !wnd_ || SendMessage(wnd_, WM_QUERY_CANCEL, 0, 0) != 0;
}

bool EventPumpWaitWindow::QueryCancel() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  return !cancelled_;
}

struct KeptThread::State {
  std::mutex mutex;
  std::condition_variable changed;
  std::function<void()> job, then;
  bool busy = false;
  bool ending = false;
};

KeptThread::KeptThread() : state_(std::make_shared<State>()) {
  // Detached: the owner does not wait for work a wait gave up on, any more than a wait does.
  // Without a thread (none to be had) every wait starts its own, as without a kept one.
  try {
    StartThread();
  } catch (const std::system_error&) {
    state_->ending = true;
  }
}

void KeptThread::StartThread() {
  std::thread([state = state_] {
    // The thread's first allocation makes its heap; made now, not in the first work.
    void* volatile warm = std::malloc(64);
    std::free(warm);
    std::unique_lock lock(state->mutex);
    for (;;) {
      state->changed.wait(lock, [&] { return state->job || state->ending; });
      if (!state->job) return;
      std::function<void()> job = std::move(state->job), then = std::move(state->then);
      state->job = nullptr;
      state->then = nullptr;
      lock.unlock();
      job();
      job = nullptr;  // what the work captured goes before the thread is free again
      lock.lock();
      state->busy = false;
      // Told only now, so that a wait that follows at once finds the thread free.
      lock.unlock();
      then();
      then = nullptr;
      lock.lock();
    }
  }).detach();
}

KeptThread::~KeptThread() {
  std::lock_guard lock(state_->mutex);
  state_->ending = true;
  state_->changed.notify_all();
}

bool KeptThread::TryRun(std::function<void()>& job, std::function<void()>& then) {
  std::lock_guard lock(state_->mutex);
  if (state_->busy || state_->ending) return false;
  state_->busy = true;
  state_->job = std::move(job);
  state_->then = std::move(then);
  state_->changed.notify_all();
  return true;
}

WaitResult RunAndWait(WaitWork work, const WaitOptions& options) {
  struct Shared {
    std::stop_source stop;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
  };
  auto shared = std::make_shared<Shared>();
  std::function<void()> job = [shared, work = std::move(work)] { work(shared->stop.get_token()); };
  std::function<void()> finished = [shared] {
    std::lock_guard lock(shared->mutex);
    shared->finished = true;
    shared->done.notify_all();
  };
  if (!options.thread || !options.thread->TryRun(job, finished))
    std::thread([job = std::move(job), finished = std::move(finished)] {
      job();
      finished();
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
