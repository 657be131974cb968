// corvane: the desktop companion of the handheld sound level meters.
#include <QApplication>

#include "platform/ui/fonts.h"
#include "platform/ui/qt_ui_hook.h"
#include "shell/corvane_app.h"
#include "shell/corvane_doc.h"
#include "shell/early_command_line.h"

int main(int argc, char** argv) {
  // --help, --version and the no-display check answer before Qt and the single instance start,
  // so a second `corvane --version` prints and is never handed to a running instance as a file.
  if (auto rc = corvane::HandleEarlyCommandLine(argc, argv)) return *rc;

  QApplication app(argc, argv);  // takes Qt's own options out of argv
  QApplication::setApplicationName("Corvane");
  platform::EnsureReportFonts();
  // The libraries' message boxes and progress windows.
  platform::QtUiHookInstall uiHook;

  CCorvaneApp corvane;
  InstallRecordDocument(corvane);
  CCorvaneApp::StartOptions options;
  for (int i = 1; i < argc; ++i)
    if (argv[i][0] != '-') options.files << QString::fromLocal8Bit(argv[i]);
  if (!corvane.InitInstance(options)) return corvane.StartExitCode();
  int rc = app.exec();
  corvane.ExitInstance();
  return rc;
}
