#include "instmgr/sheet/pumped_wait.h"

#include <chrono>

#include <QEventLoop>
#include <QTimer>

void PumpedPause(int ms) {
  // The loop sleeps between events; the timer ends it.
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
