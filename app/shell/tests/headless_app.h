// The program as the window tests start it: the record document registered, no single-instance
// socket, the main frame built but not shown.
#pragma once
#include <gtest/gtest.h>

#include <QFileInfo>

#include "platform/ui/document.h"
#include "platform/ui/scripted_dialogs.h"
#include "platform/ui/ui_test_support.h"
#include "shell/application/corvane_app.h"
#include "shell/document/corvane_doc.h"
#include "shell/frame/main_frame.h"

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

// The program started headless with its main frame shown (1200 x 900) and the dialogs it asks
// answered by a script.
class ShownFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::uitest::TestApp();
    ASSERT_TRUE(StartHeadless(app));
    frame = app.MainFrame();
    ASSERT_NE(frame, nullptr);
    frame->resize(1200, 900);
    frame->show();
  }
  void TearDown() override { app.ExitInstance(); }

  platform::uitest::TempXdg xdg;
  platform::ScriptedDialogServices dialogs;
  platform::DialogServicesInstall install{&dialogs};
  CCorvaneApp app;
  CMainFrame* frame = nullptr;
};
