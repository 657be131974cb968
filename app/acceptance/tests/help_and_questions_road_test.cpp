// What the program says on two roads a user meets without asking for them, through its start-up
// against instrument-sim: connecting while the instrument's settings are being edited on its
// keypad asks whether to go on (No leaves no link and says so, Yes opens the Instrument Manager), and
// Help > Manuals in a tree without its documentation folder says where the manuals belong.
#include <QDir>
#include <QFileInfo>

#include "comm/comm_mngr.h"
#include "shell/frame/main_frame.h"
#include "harness/program_fixture.h"
#include "instmgr/sheet/im_property_sheet.h"

namespace acceptance {
namespace {

using HelpAndQuestionsRoad = ProgramFixture;

TEST_F(HelpAndQuestionsRoad, SettingsBeingEditedOnTheKeypadAskBeforeTheConnect) {
  StartSerialSimulator({"--settings-edited"});
  StartProgram();
  const QString question =
      "Instrument settings are being edited.\nAny setup or system changes could be lost.\n\nWould you like to "
      "continue?";
  QString asked;
  answer.When("Connect to RS232 Serial Port", [](QWidget* dialog) { ClickButton(dialog, "OK"); });
  answer.When("settings are being edited", [&](QWidget* box) {
    asked = VisibleText(box);
    ClickButton(box, "No");
  });
  // The connect the user declined ends with the usual message, and no link error under it.
  QString ended;
  answer.When("Cannot connect to a Model Q47.", [&](QWidget* box) {
    ended = VisibleText(box);
    ClickButton(box, "OK");
  });
  ASSERT_TRUE(ChooseMenu(Frame(), {"Connection", "Direct", "RS232"}));
  ASSERT_TRUE(WaitFor([&] { return !ended.isEmpty(); }, 60000)) << answer.Seen().join('\n').toStdString();
  EXPECT_TRUE(asked.contains(question)) << asked.toStdString();
  EXPECT_EQ(ended.trimmed(), "Cannot connect to a Model Q47.");
  // No: the link is closed and the Instrument Manager never opens.
  EXPECT_TRUE(g_pCommMngr == nullptr || !g_pCommMngr->IsConnected());
  EXPECT_FALSE(answer.Seen().join('\n').contains("Instrument Manager")) << answer.Seen().join('\n').toStdString();

  // Yes: the connect goes on into the Instrument Manager.
  answer.Answer("settings are being edited", "Yes");
  QString title;
  ConnectRs232([&](CIMPropertySheet* sheet) { title = sheet->windowTitle(); });
  EXPECT_TRUE(title.startsWith("Model Q47 Instrument Manager")) << title.toStdString();
  Disconnect();
}

// A build tree has no documentation folder beside the program: each manual's command says so,
// naming the folder where the manuals belong, and opens nothing.
TEST_F(HelpAndQuestionsRoad, ManualsWithoutTheirFolderSayWhereTheyBelong) {
  StartProgram();
  const QStringList manuals = {"Tidewell Vyx", "Model Q47", "Corvane", "Q47-NWX-KB", "Tidewell Vyx Release History",
                               "Model Q47 Release History", "Corvane Release History"};
  QStringList told;
  answer.When(
      "Unable to find Documents folder.",
      [&](QWidget* box) {
        told << VisibleText(box);
        ClickButton(box, "OK");
      },
      int(manuals.size()));
  for (const QString& manual : manuals) {
    SCOPED_TRACE(manual.toStdString());
    const qsizetype before = told.size();
    ASSERT_TRUE(ChooseMenu(Frame(), {"Help", "Manuals", manual}));
    EXPECT_TRUE(WaitFor([&] { return told.size() > before; }, 10000)) << answer.Seen().join('\n').toStdString();
  }
  ASSERT_EQ(told.size(), manuals.size());
  for (const QString& text : told) {
    const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2) << text.toStdString();
    EXPECT_EQ(lines[0], "Unable to find Documents folder.");
    // The folder named is a real place (absolute) meant for this program's manuals, and it is
    // indeed not there.
    EXPECT_TRUE(QFileInfo(lines[1]).isAbsolute()) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith("/share/doc/corvane")) << lines[1].toStdString();
    EXPECT_FALSE(QDir(lines[1]).exists()) << lines[1].toStdString();
  }
}

}  // namespace
}  // namespace acceptance
