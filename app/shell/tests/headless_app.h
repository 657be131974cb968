// The program as the window tests start it: the record document registered, no single-instance
// socket, the main frame built but not shown.
#pragma once
#include <QFileInfo>

#include "platform/ui/document.h"
#include "shell/corvane_app.h"
#include "shell/corvane_doc.h"

inline bool StartHeadless(CCorvaneApp& app) {
  InstallRecordDocument(app);
  CCorvaneApp::StartOptions options;
  options.singleInstance = false;
  options.showFrame = false;
  return app.InitInstance(options);
}

// Opens a file as File > Open does; the document that shows it, null when none does.
inline CCorvaneDoc* OpenRecordDocument(CCorvaneApp& app, const QString& path) {
  app.OpenDocumentFile(path);
  for (platform::Document* d : app.Documents().Documents())
    if (d->PathName() == QFileInfo(path).absoluteFilePath()) return dynamic_cast<CCorvaneDoc*>(d);
  return nullptr;
}
