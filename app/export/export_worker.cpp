#include "export/export_worker.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <QCoreApplication>

namespace corvane_export {

int RunExportWorker(CExportDataContext& context, platform::WaitWindow* window) {
  std::atomic<bool> done{false};
  int result = 0;
  std::thread worker([&] {
    result = context.RunExport();
    done = true;
  });
  while (!done) {
    if (window && !window->QueryCancel()) context.Cancel();
    // Without a window the worker's questions still need this thread's events.
    if (!window && QCoreApplication::instance()) QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  worker.join();
  return result;
}

}  // namespace corvane_export
