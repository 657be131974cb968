#include "instmgr/sheet/pumped_wait.h"

#include <chrono>
#include <thread>

#include <QCoreApplication>
#include <QElapsedTimer>

void PumpedPause(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
