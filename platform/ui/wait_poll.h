// Waiting for work on a worker thread without freezing the window: the work runs on its own
// thread, the caller wakes when it ends and, every 5 ms meanwhile, lets the wait window pump
// events and report Cancel. Every wait has a deadline. No thread is ever killed: on Cancel or at the
// deadline the worker is asked to stop (its stop token) and left to end by itself; it keeps
// what it needs alive, so the caller may return at once.
#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>

#include "platform/window.h"

namespace platform {

// The window the caller waits behind.
class WaitWindow {
 public:
  virtual ~WaitWindow() = default;
  // Pumps the window's pending events; false once the user has cancelled.
  virtual bool QueryCancel() = 0;
};

// A window reached by its handle: WM_QUERY_CANCEL (0x401), a zero reply meaning cancelled.
class HandleWaitWindow : public WaitWindow {
 public:
  explicit HandleWaitWindow(HWND wnd) : wnd_(wnd) {}
  bool QueryCancel() override;

 private:
  HWND wnd_;
};

// Pumps the GUI thread's events; Cancel() (from a button, a test) ends the wait.
class EventPumpWaitWindow : public WaitWindow {
 public:
  bool QueryCancel() override;
  void Cancel() { cancelled_ = true; }

 private:
  std::atomic<bool> cancelled_{false};  // Cancel may come from the worker's thread
};

enum class WaitResult { Done, Cancelled, TimedOut };

// The worker's function: it owns (captures by value) everything it touches, since it may
// outlive the wait. It should look at the token between steps.
using WaitWork = std::function<void(std::stop_token)>;

// Sets the calling thread below the process's normal priority (a nice 5 higher than its main
// thread's, at most 19): a worker the user waits behind leaves the GUI thread and the rest of
// the machine their time.
void BelowNormalPriority();

// A worker thread kept ready for the waits of one owner (the document's loads and saves):
// starting a thread costs up to a millisecond on a virtual machine, and a load that follows a
// click need not pay it. A wait's work runs on it when it is free; work a wait gave up on
// (cancelled, past its deadline) still holds it, and the next wait starts a thread of its own.
// A priority the work gives its thread stays with the thread for the work after it.
class KeptThread {
 public:
  KeptThread();
  // Lets the thread end once the work it runs (if any) has ended; does not wait for it.
  ~KeptThread();
  KeptThread(const KeptThread&) = delete;
  KeptThread& operator=(const KeptThread&) = delete;

  // Hands `job` to the thread and returns true when the thread is free; else false, and both
  // are left as they were. `then` runs on the thread after `job`, once the thread is free again.
  bool TryRun(std::function<void()>& job, std::function<void()>& then);

 private:
  void StartThread();
  struct State;
  std::shared_ptr<State> state_;
};

struct WaitOptions {
  std::chrono::milliseconds deadline{60000};
  std::chrono::milliseconds poll{5};
  WaitWindow* window = nullptr;  // null: nothing is pumped while the work runs
  // Run on the waiting thread once the worker has started and before the first wait: what the
  // caller shows or makes meanwhile (the wait window itself) does not hold the work back.
  std::function<void()> started;
  // Where the work runs when it is free; null or busy: on a thread of its own.
  KeptThread* thread = nullptr;
};

WaitResult RunAndWait(WaitWork work, const WaitOptions& options);

}  // namespace platform
