// The one QApplication of a controls test process (offscreen), created on first use and never
// destroyed: tearing Qt down among the static destructors at exit crashes.
#pragma once
#include <QApplication>

inline QApplication& ControlsTestApp() {
  static QApplication* app = [] {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return existing;
    static int argc = 1;
    static char name[] = "app_controls_tests";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *app;
}
