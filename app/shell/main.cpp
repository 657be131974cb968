// corvane: the desktop companion of the handheld sound level meters.
#include <QApplication>
#include <QMainWindow>

#include "platform/locale.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Corvane");
  // Qt resets LC_NUMERIC to "C"; the program's own texts follow the user's locale.
  std::string savedLocale = platform::SetUserLocale();
  QMainWindow frame;
  frame.setWindowTitle("Corvane");
  frame.resize(1024, 720);
  frame.show();
  int rc = app.exec();
  platform::RestoreLocale(savedLocale);
  return rc;
}
