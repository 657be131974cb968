// The program as the window tests start it: the record document registered, no single-instance
// socket, the main frame built but not shown.
#pragma once
#include "shell/corvane_app.h"
#include "shell/corvane_doc.h"

inline bool StartHeadless(CCorvaneApp& app) {
  InstallRecordDocument(app);
  CCorvaneApp::StartOptions options;
  options.singleInstance = false;
  options.showFrame = false;
  return app.InitInstance(options);
}
