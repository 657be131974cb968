// What the instrument facade needs of the rest of the program, kept behind small interfaces so
// that the facade stays free of windows: the main frame's keep-alive timer and its windows by
// role (posted to, so any thread may call), the session log, and how a request's worker is
// started.
#pragma once
#include <functional>

namespace comm {

// The windows the facade closes when the link is lost.
enum class WindowRole { kMainFrame, kInstrumentSheet, kLiveStream, kScreenViewer };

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
  // Whether a window of the role exists now.
  virtual bool HasWindow(WindowRole role) = 0;
  // Tells the frame's close handling that the link was lost.
  virtual void SetLinkLost() = 0;
  // Posts WM_CLOSE to the window of the role (nothing when there is none).
  virtual void PostClose(WindowRole role) = 0;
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
