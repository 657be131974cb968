// The main road, as a new user walks it on a fresh profile: start with an archive named on the
// command line, open another through File > Open, a second start hands a third over, connect
// over RS-232 to the simulated instrument, see the Instrument Manager's six pages, download and
// translate the instrument's files, read the report, print it to PDF, export it, Save As,
// close, reopen, disconnect.
#include <QAbstractButton>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QTreeWidget>

#include "comm/comm_mngr.h"
#include "harness/program_fixture.h"
#include "instmgr/sheet/im_property_sheet.h"
#include "shell/document/corvane_doc.h"
#include "shell/frame/main_frame.h"

namespace acceptance {
namespace {

using MainRoad = ProgramFixture;

QMdiSubWindow* WindowTitled(const std::vector<QMdiSubWindow*>& windows, const QString& title) {
  for (QMdiSubWindow* w : windows)
    if (w->windowTitle() == title) return w;
  return nullptr;
}

TEST_F(MainRoad, FromStartToDisconnect) {
  // Start: an archive named on the command line opens in a record window.
  const QString atStart = WriteSampleArchive("site.norvdl");
  StartSerialSimulator();
  StartProgram({atStart});
  ASSERT_EQ(Windows().size(), 1u);
  EXPECT_EQ(Windows()[0]->windowTitle(), "site.norvdl");
  EXPECT_TRUE(ReportText(Windows()[0]).contains("General Information"));

  // Help > About: the server the profile registers at this start is the one beside the program.
  QString server;
  answer.When("All rights reserved.", [&](QWidget* about) {
    if (auto* list = about->findChild<QTreeWidget*>())
      for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0) == "libNorvServer.so") server = list->topLevelItem(i)->text(2);
    ClickButton(about, "OK");
  });
  ASSERT_TRUE(ChooseMenu(Frame(), {"Help", "About Corvane..."}));
  EXPECT_EQ(QFileInfo(server).canonicalFilePath(), QFileInfo(CORVANE_BIN_DIR "/libNorvServer.so").canonicalFilePath())
      << server.toStdString();

  // File > Open.
  OpenThroughFileMenu(WriteSampleArchive("second.norvdl"));
  ASSERT_EQ(Documents().size(), 2u);
  EXPECT_NE(WindowTitled(Windows(), "second.norvdl"), nullptr);

  // A second start hands its file over and ends; this program opens it and keeps the others.
  EXPECT_EQ(SecondStart({WriteSampleArchive("handed.norvdl")}), 0);
  ASSERT_TRUE(WaitFor([this] { return Documents().size() == 3; }));
  EXPECT_NE(WindowTitled(Windows(), "handed.norvdl"), nullptr);
  EXPECT_NE(WindowTitled(Windows(), "site.norvdl"), nullptr);
  Settle(1500);  // the hand-over's socket is gone by now: the program is still here
  ASSERT_NE(Frame(), nullptr);
  EXPECT_EQ(Documents().size(), 3u);

  // Connection > Direct > RS232 > OK: the Instrument Manager with its six pages; the Download
  // page lists the instrument's files and each becomes a record window.
  const size_t before = Documents().size();
  QStringList pages, downloaded;
  ConnectRs232([&](CIMPropertySheet* sheet) {
    auto* tabs = sheet->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    for (int i = 0; i < tabs->count(); ++i) pages << Plain(tabs->tabText(i));
    downloaded = DownloadEveryFile(sheet);
  });
  EXPECT_EQ(pages, (QStringList{"Instrument Status", "Settings", "Manual Control", "Download", "Calibrate", "System"}));
  // The simulator's sound-level, RT-60 and FFT files ("Show All Files" offers them all).
  EXPECT_EQ(downloaded.size(), 3) << downloaded.join(", ").toStdString();
  ASSERT_GT(Documents().size(), before);
  ASSERT_NE(g_pCommMngr, nullptr);

  // Each file's record window reports it by its name.
  QString reports;
  for (QMdiSubWindow* w : Windows()) reports += ReportText(w);
  for (const QString& name : downloaded) EXPECT_TRUE(reports.contains(name.section('.', 0, 0))) << name.toStdString();
  // The RT-60 record shows the counts its file keeps: 3 decays at each of 3 positions.
  QString rt60;
  for (QMdiSubWindow* w : Windows())
    if (const QString text = ReportText(w); text.contains("RT60001")) rt60 = text;
  EXPECT_TRUE(rt60.contains("Ensemble of 9 Decays")) << rt60.toStdString();
  EXPECT_TRUE(rt60.contains("Total Positions\t3")) << rt60.toStdString();
  EXPECT_TRUE(rt60.contains("Decay Count\t3")) << rt60.toStdString();

  // The report of the newest record window shows what was downloaded.
  QMdiSubWindow* record = Windows().back();
  Frame()->WorkArea()->setActiveSubWindow(record);
  const QString report = ReportText(record);
  EXPECT_TRUE(report.contains("General Information")) << report.toStdString();

  // File > Print, into a PDF that reads back.
  const QString pdf = xdg.Path("report.pdf");
  files.NextPrint(pdf);
  ASSERT_TRUE(ChooseMenu(Frame(), {"File", "Print..."}));
  EXPECT_TRUE(PdfText(pdf).contains("General Information"));

  // File > Export, as a workbook and as CSV (dates in the recommended form).
  answer.Always("Localized dates may not convert correctly", "Yes");
  for (const char* kind : {"xlsx", "csv"}) {
    const QString out = xdg.Path(QStringLiteral("export.%1").arg(kind));
    AnswerExportInto(QString(kind) == "xlsx" ? "Excel Workbook" : "Comma Delimited File (csv)", out);
    ASSERT_TRUE(ChooseMenu(Frame(), {"File", "Export"}));
    ASSERT_TRUE(WaitFor([&] { return QFileInfo(out).size() > 0; }, 60000)) << kind << ": " << answer.Seen().join('\n').toStdString();
    Settle(300);
    EXPECT_FALSE(WorkbookText(out).trimmed().isEmpty()) << kind;
  }

  // Save As takes the new name into the caption; closed and opened again, the same report.
  const QString saved = xdg.Path("documents/saved road.norvdl");
  files.NextFile(saved);
  ASSERT_TRUE(ChooseMenu(Frame(), {"File", "Save As..."}));
  EXPECT_EQ(record->windowTitle(), "saved road.norvdl");
  const size_t open = Documents().size();
  record->close();
  ASSERT_TRUE(WaitFor([&] { return Documents().size() == open - 1; })) << "closing the window kept its document";
  OpenThroughFileMenu(saved);
  QMdiSubWindow* reopened = WindowTitled(Windows(), "saved road.norvdl");
  ASSERT_NE(reopened, nullptr) << "the closed file did not open again";
  EXPECT_EQ(ReportText(reopened), report);

  // Connection > Disconnect.
  Disconnect();
  EXPECT_EQ(g_pCommMngr, nullptr);
}

}  // namespace
}  // namespace acceptance
