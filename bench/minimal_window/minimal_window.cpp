// The start-up benchmark's baseline: a minimal Qt Widgets program (a main window with a menu,
// a text and a status bar), marking its first paint as the program does.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>

#include "platform/ui/first_paint_mark.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle("Minimal");
  window.menuBar()->addMenu("&File")->addAction("E&xit", &app, &QApplication::quit);
  window.setCentralWidget(new QLabel("A minimal Qt Widgets program"));
  window.statusBar()->showMessage("Ready");
  window.resize(800, 600);
  platform::FirstPaintMark::Watch(&window);
  window.show();
  return app.exec();
}
