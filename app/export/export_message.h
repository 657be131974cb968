// Messages and questions of an export. The export runs on a worker; a box it shows is put to
// the application's thread, and the worker waits there until the user has answered.
#pragma once
#include <functional>

#include "platform/text.h"

namespace corvane_export {

int ExportMessage(const CString& text, unsigned type);
// Runs fn on the application's thread (at once when already there) and returns its result.
int OnUiThread(const std::function<int()>& fn);

}  // namespace corvane_export
