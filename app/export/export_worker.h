// The export worker: runs the context's export on its own thread while the calling (UI)
// thread pumps the wait window every 5 ms. Cancel in the wait window stops the export at the
// next step (between writers, between blocks); the call returns when the worker has ended, so
// the context outlives it.
#pragma once
#include "export/export_data.h"
#include "platform/ui/wait_poll.h"

namespace corvane_export {

// The export's result (1 success, 0 refusal, failure or cancel).
int RunExportWorker(CExportDataContext& context, platform::WaitWindow* window);

}  // namespace corvane_export
