/*
 * Runs a function on the application's thread and hands back its result, so that an export worker
 * can show a message box and wait for the answer.
 */
#include "export/export_message.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include "platform/ui/dialog_services.h"

namespace corvane_export {

int OnUiThread(const std::function<int()>& fn) {
  QCoreApplication* app = QCoreApplication::instance();
  // A blocking queued call from the application's own thread would deadlock, so fn runs directly.
  if (!app || QThread::currentThread() == app->thread()) return fn();
  int result = 0;
  QMetaObject::invokeMethod(app, [&] { result = fn(); }, Qt::BlockingQueuedConnection);
  return result;
}

int ExportMessage(const CString& text, unsigned type) {
  return OnUiThread([&] { return platform::MessageBoxText(QString::fromStdU16String(text), {}, type); });
}

}  // namespace corvane_export
