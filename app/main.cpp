// corvane: the desktop companion of the handheld sound level meters.
#include <QApplication>
#include <QMainWindow>

#include "platform/locale.h"
#include "platform/ui/qt_ui_hook.h"
#include "shell/early_command_line.h"

int main(int argc, char** argv) {
  // --help, --version and the no-display check answer before Qt and the single instance start.
  if (auto rc = corvane::HandleEarlyCommandLine(argc, argv)) return *rc;
  QApplication app(argc, argv);
  QApplication::setApplicationName("Corvane");
  // Qt resets LC_NUMERIC to "C"; the program's own texts follow the user's locale.
  std::string savedLocale = platform::SetUserLocale();
  // The libraries' message boxes and progress windows.
  platform::QtUiHookInstall uiHook;
  QMainWindow frame;
  frame.setWindowTitle("Corvane");
  frame.resize(1024, 720);
  frame.show();
  int rc = app.exec();
  platform::RestoreLocale(savedLocale);
  return rc;
}
