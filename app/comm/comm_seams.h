// What the instrument facade needs of the main frame, kept behind a small interface so that
// the facade stays free of windows: the keep-alive timer (posted to, so any thread may call),
// the link-lost flag and the session log; and how a request's worker is started. The windows
// it closes are reached by their roles (platform/ui/window_roles.h), the wait window through
// platform::WaitWindow.
#pragma once
#include <functional>

namespace comm {

class FrameSeam {
 public:
  virtual ~FrameSeam() = default;
  // False while the program has no main frame (start-up, shutdown): requests then do nothing.
  virtual bool HasMainFrame() = 0;
  // The main frame's keep-alive flag (the timer may be stopped while the flag stays set).
  virtual bool KeepAliveRunning() = 0;
  // Stop and re-arm the keep-alive timer; posted to the frame, so callable from any thread.
  virtual void StopKeepAlive() = 0;
  virtual void RestartKeepAlive() = 0;
  // Tells the frame's close handling that the link was lost.
  virtual void SetLinkLost() = 0;
  // Appends a session-log line by string id.
  virtual void AddLogEntry(int stringId) = 0;
  // The program's test whether ZMODEM downloads may be used with the connected instrument.
  virtual bool CanUseZModem() { return false; }
};

// Starts `work` on a new thread that runs to its end by itself; false when no thread could be
// made. The default makes a std::thread and detaches it.
using WorkerStarter = std::function<bool(std::function<void()> work)>;
bool StartDetachedWorker(std::function<void()> work);

}  // namespace comm
