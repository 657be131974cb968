// The main frame's commands that act on what is shown, reached as a user reaches them: with a
// record window open, Options > General Info in its real dialog, View > FFT History for the FFT
// record, File > Export and View > Meas. Log while its FFT graph window is active; and File >
// Upgrade Instrument with no connection and no USB instrument attached.
#include <QAbstractButton>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

#include "comm/comm_mngr.h"
#include "harness/program_fixture.h"
#include "platform/resources.h"
#include "shell/fftgraph/fft_graph_frame.h"
#include "shell/frame/main_frame.h"

namespace acceptance {
namespace {

using FrameCommands = ProgramFixture;

TEST_F(FrameCommands, RecordWindowCommandsAndUpgradeWithoutAConnection) {
  StartProgram({WriteSampleArchive("site.norvdl")});
  ASSERT_EQ(Windows().size(), 1u);
  QMdiSubWindow* record = Windows()[0];

  // Options > General Info: the dialog takes a user, and the report shows it.
  answer.When("General Record Information", [](QWidget* dialog) {
    TypeInto(FieldLabelled(dialog, "User"), "Ada Lovelace");
    ClickButton(dialog, "OK");
  });
  ASSERT_TRUE(ChooseMenu(Frame(), {"Options", "General Info"}));
  EXPECT_TRUE(ReportText(record, false).contains("Ada Lovelace")) << ReportText(record, false).toStdString();

  // View > FFT History: off for the sound-level record, on and checkable for the FFT record
  // (the last in the archive, chosen in the record window's list).
  QAction* history = MenuAction(Frame(), {"View", "FFT History"});
  ASSERT_NE(history, nullptr);
  EXPECT_FALSE(history->isEnabled());
  auto* records = Find<QComboBox>(record, "recordCombo");
  ASSERT_NE(records, nullptr);
  QTest::keyClick(records, Qt::Key_End);
  ASSERT_TRUE(ChooseMenu(Frame(), {"View", "FFT History"}));
  EXPECT_TRUE(history->isCheckable());
  MenuAction(Frame(), {"View", "FFT History"});
  EXPECT_TRUE(history->isChecked());

  // The record window's Graph button opens the FFT graph; while it is active its record is the
  // one File > Export and View > Meas. Log act on.
  QAbstractButton* graph = nullptr;
  for (QAbstractButton* b : FindAll<QAbstractButton>(record, "Graph"))
    if (b->isVisible()) graph = b;
  ASSERT_NE(graph, nullptr) << "no Graph button on the FFT record's toolbar";
  ASSERT_TRUE(Click(graph));
  ASSERT_TRUE(WaitFor([this] { return dynamic_cast<shell::CFFTGraphFrame*>(Frame()->WorkArea()->activeSubWindow()); }));
  QAction* exportData = MenuAction(Frame(), {"File", "Export"});
  QAction* measLog = MenuAction(Frame(), {"View", "Meas. Log ..."});
  ASSERT_TRUE(exportData && measLog);
  EXPECT_TRUE(exportData->isEnabled());
  EXPECT_TRUE(measLog->isEnabled());

  // File > Upgrade Instrument with no connection and no USB instrument attached: the program
  // says so and leaves no link behind. (One simulated USB instrument needs the test build of
  // the server registered in place of the real one, an injection this suite does not make:
  // ConnectRemote.UpgradeWithoutAConnectionOpensTheOneUsbInstrument covers that road.)
  ASSERT_EQ(g_pCommMngr, nullptr);
  answer.Answer(QString::fromStdU16String(platform::LoadResString(CMainFrame::IDS_NO_INSTRUMENTS)), "OK");
  ASSERT_TRUE(ChooseMenu(Frame(), {"File", "Upgrade Instrument..."}));
  ASSERT_TRUE(WaitFor([this] { return answer.Pending().isEmpty(); })) << answer.Seen().join('\n').toStdString();
  Settle();
  EXPECT_EQ(g_pCommMngr, nullptr);
}

}  // namespace
}  // namespace acceptance
