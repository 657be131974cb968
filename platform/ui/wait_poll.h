// Waiting for work on a worker thread without freezing the window: the work runs on its own
// thread, the caller wakes when it ends and, every 5 ms meanwhile, lets the wait window pump
// events and report Cancel. Every wait has a deadline. No thread is ever killed: on Cancel or at the
// deadline the worker is asked to stop (its stop token) and left to end by itself; it keeps
// what it needs alive, so the caller may return at once.
#pragma once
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
  bool cancelled_ = false;
};

enum class WaitResult { Done, Cancelled, TimedOut };

// The worker's function: it owns (captures by value) everything it touches, since it may
// outlive the wait. It should look at the token between steps.
using WaitWork = std::function<void(std::stop_token)>;

struct WaitOptions {
  std::chrono::milliseconds deadline{60000};
  std::chrono::milliseconds poll{5};
  WaitWindow* window = nullptr;  // null: nothing is pumped while the work runs
  // Run on the waiting thread once the worker has started and before the first wait: what the
  // caller shows or makes meanwhile (the wait window itself) does not hold the work back.
  std::function<void()> started;
};

WaitResult RunAndWait(WaitWork work, const WaitOptions& options);

}  // namespace platform
