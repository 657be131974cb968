// File > Export end to end: a translated instrument container opened in its record window,
// exported to a workbook through the export dialog and its worker, and read back with openpyxl.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMdiArea>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <cmath>

#include "export/export_data_dlg.h"
#include "export/tests/workbook_readback.h"
#include "fixtures.h"
#include "platform/ui/scripted_dialogs.h"
#include "platform/ui/ui_test_support.h"
#include "records/record/record_list.h"
#include "shell/document/child_frame.h"
#include "shell/application/corvane_app.h"
#include "shell/document/corvane_doc.h"
#include "shell/tests/headless_app.h"
#include "shell/frame/main_frame.h"

namespace {

namespace fs = std::filesystem;
using platform::uitest::QPath;

class ExportFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::uitest::TestApp();
    ASSERT_TRUE(StartHeadless(app));
  }
  void TearDown() override { app.ExitInstance(); }

  platform::uitest::TempXdg xdg;
  fixtures::TempDir dir;
  platform::ScriptedDialogServices dialogs;
  platform::DialogServicesInstall install{&dialogs};
  CCorvaneApp app;
};

// The user picks the workbook with Browse, turns the viewer off and presses OK.
TEST_F(ExportFlow, DownloadedRecordExportsToAWorkbookThatReadsBack) {
  const fs::path container = dir / "norv.hvbin";
  fixtures::Measurement m;
  m.identifier = "SLM0042";
  fixtures::WriteFile(container, fixtures::Container({fixtures::SoundLevelDataFile(m)}));
  app.OpenDocumentFile(QPath(container));
  CMainFrame* frame = app.MainFrame();
  ASSERT_NE(frame, nullptr);
  frame->show();
  ASSERT_EQ(frame->WorkArea()->subWindowList().size(), 1);
  frame->WorkArea()->setActiveSubWindow(frame->WorkArea()->subWindowList()[0]);
  CNorvRecord* record = frame->GetActiveRecord();
  ASSERT_NE(record, nullptr);

  const fs::path target = dir / "report.xlsx";
  fixtures::WriteFile(target, fixtures::Bytes{'o', 'l', 'd'});
  dialogs.AnswerFile(QPath(target));
  bool seen = false;
  QTimer driver;
  driver.setInterval(5);
  QObject::connect(&driver, &QTimer::timeout, [&] {
    auto* dlg = dynamic_cast<CExportDataDlg*>(QApplication::activeModalWidget());
    if (!dlg || seen) return;
    seen = true;
    dlg->m_radioExcel->click();
    if (dlg->m_checkLaunchViewer->isChecked()) dlg->m_checkLaunchViewer->click();
    dlg->m_buttonBrowseOutput->click();
    dlg->OnOK();
  });
  driver.start();
  ASSERT_TRUE(frame->Commands().Trigger(CMainFrame::ID_FILE_EXPORT));
  driver.stop();
  ASSERT_TRUE(seen);
  EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join("|").toStdString();

  const QJsonObject book = export_test::Dump(target.string());
  const QJsonArray sheets = book["sheets"].toArray();
  ASSERT_GE(sheets.size(), 1);
  const QJsonObject summary = sheets[0].toObject();
  EXPECT_EQ(summary["name"], "Summary");
  const QJsonObject cells = summary["cells"].toObject();
  EXPECT_EQ(cells["A2"].toObject()["v"], "Filename");
  EXPECT_EQ(cells["B2"].toObject()["v"], QString::fromStdU16String(record->headerTexts[CNorvRecord::kTextIdentifier]));
  EXPECT_EQ(cells["B4"].toObject()["v"], "Model Q47");
  // The run time of the instrument's record as a duration, its Leq (the first result) as a number.
  auto rowOf = [&](const QString& label) {
    for (int row = 1; row < 300; ++row)
      if (cells[QString("A%1").arg(row)].toObject()["v"] == label) return row;
    return 0;
  };
  const int run = rowOf("Run Time"), results = rowOf("Results");
  ASSERT_GT(run, 0);
  ASSERT_GT(results, run);
  EXPECT_EQ(cells[QString("B%1").arg(run)].toObject()["v"], "00:01:00");
  EXPECT_EQ(cells[QString("B%1").arg(run)].toObject()["fmt"], "h:mm:ss.0");
  // The Leq: the mean of the seconds' energies, 1e7 x 5.5.
  EXPECT_NEAR(cells[QString("B%1").arg(results + 1)].toObject()["v"].toDouble(), 10.0 * std::log10(5.5e7), 0.01);
}

}  // namespace
