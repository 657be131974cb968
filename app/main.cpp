// corvane: the desktop companion of the handheld sound level meters.
#include <QApplication>

#include "platform/ui/first_paint_mark.h"
#include "shell/application/early_command_line.h"
#include "shell/application/program.h"
#include "shell/frame/main_frame.h"

int main(int argc, char** argv) {
  // --help, --version and the no-display check answer before Qt and the single instance start,
  // so a second `corvane --version` prints and is never handed to a running instance as a file.
  if (auto rc = corvane::HandleEarlyCommandLine(argc, argv)) return *rc;

  QApplication app(argc, argv);  // takes Qt's own options out of argv
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  shell::CorvaneProgram program(arguments);
  if (!program.Running()) return program.StartExitCode();
  platform::FirstPaintMark::Watch(program.App().MainFrame());  // the start-up benchmark's marker
  return app.exec();
}
