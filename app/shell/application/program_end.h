// How the program ends when it is not the user's own command that ends it: the desktop's
// session ending (log-out, shut-down) and SIGTERM, SIGHUP or SIGINT sent to the process.
//
// The session ending asks first (the session manager's commit phase): with a transfer, an
// export, a print or any dialog in progress the log-out is refused, since ending now would cut
// the work off half-way; otherwise every modified document is asked about as File > Exit asks,
// and Cancel (or a save that did not happen) refuses the log-out. The session's end that
// follows closes the program without asking the same questions again.
//
// A signal ends the program the way the user's File > Exit would, from wherever it stands: a
// running transfer, export or print is cancelled through its own Cancel (which leaves no half
// file under a real name), open dialogs are closed as their Cancel or close box does, and then
// the main window closes, asking about each modified document (the user may well be at the
// screen: a Ctrl+C in the terminal must not throw away a download). Cancel there keeps the
// program running. On the way out the link is closed as Disconnect closes it and the window
// placement is written.
#pragma once
#include <QObject>
#include <QTimer>

class CCorvaneApp;
class QSessionManager;
class QSocketNotifier;

namespace shell {

class ProgramEnd : public QObject {
 public:
  // Installs the handlers of SIGTERM, SIGHUP and SIGINT (the ones before are put back by the
  // destructor) and answers the session manager for the application `app`.
  explicit ProgramEnd(CCorvaneApp& app);
  ~ProgramEnd() override;
  ProgramEnd(const ProgramEnd&) = delete;
  ProgramEnd& operator=(const ProgramEnd&) = delete;

  // The session manager asks whether the session may end. `mayAsk`: the user may be asked.
  // False refuses (the caller cancels the shutdown); true lets the session end, after which the
  // main window closes without asking again.
  bool AnswerSessionEnd(bool mayAsk);
  // True while an end asked for by a signal is on its way (windows being closed).
  bool Ending() const { return m_state != State::Idle; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class State { Idle, ClosingWindows, ClosingFrame };
  void OnCommitData(QSessionManager& manager);
  void OnSignal();
  void Step();
  // A transfer, an export, a print or a dialog holds the program: nothing may end under it.
  bool Busy() const;

  CCorvaneApp& m_app;
  State m_state = State::Idle;
  bool m_sessionAnswered = false;
  QTimer m_step;
  QSocketNotifier* m_notifier = nullptr;
};

}  // namespace shell
