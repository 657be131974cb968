// The program as a user starts it: everything main() does between making the QApplication
// and running its event loop, in one place, so the acceptance tests start exactly that
// program (same hooks, same document, same registration, same start-up) and drive it.
#pragma once
#include <QStringList>

#include <memory>

#include "platform/ui/qt_ui_hook.h"
#include "shell/application/corvane_app.h"
#include "shell/application/program_end.h"

namespace shell {

class CorvaneProgram {
 public:
  // `arguments`: the command line without the program's name, after the toolkit took its own
  // options out. Every argument not starting with '-', and every one after "--", names a file
  // to open.
  explicit CorvaneProgram(const QStringList& arguments);
  // The application's shutdown when it started.
  ~CorvaneProgram();
  CorvaneProgram(const CorvaneProgram&) = delete;
  CorvaneProgram& operator=(const CorvaneProgram&) = delete;

  // False when the program is to end at once: another instance took the files (exit code 0)
  // or start-up failed (1).
  bool Running() const { return m_running; }
  int StartExitCode() const { return m_app.StartExitCode(); }
  CCorvaneApp& App() { return m_app; }
  // How the session's end and the end signals are answered; null when the program did not start.
  ProgramEnd* End() { return m_end.get(); }

 private:
  // The libraries' message boxes and progress windows.
  platform::QtUiHookInstall m_uiHook;
  CCorvaneApp m_app;
  bool m_running = false;
  std::unique_ptr<ProgramEnd> m_end;
};

}  // namespace shell
