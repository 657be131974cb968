// The main window's connection commands in each state of the link, reached as a user reaches
// them: connected over RS-232 (the Instrument Manager closed and opened again from the View
// menu), after Connection > Disconnect, and after a link that died while nobody was using it
// (the next View > Instrument Manager finds it gone and says so).
#include <QAction>
#include <QToolBar>
#include <QMdiSubWindow>

#include "comm/comm_mngr.h"
#include "platform/ui/command_registry.h"
#include "harness/program_fixture.h"
#include "instmgr/sheet/im_property_sheet.h"
#include "shell/frame/main_frame.h"

namespace acceptance {
namespace {

using CommandStates = ProgramFixture;

// What the menus and the toolbar's Connect button allow with a link up and with none.
struct Expected {
  QStringList path;  // {"Toolbar", "Connect"} is the toolbar's button
  bool connected, notConnected;
};
const Expected kConnectionCommands[] = {
    {{"Toolbar", "Connect"}, false, true},
    {{"Connection", "Direct", "USB"}, false, true},
    {{"Connection", "Direct", "RS232"}, false, true},
    {{"Connection", "Remote", "Wireless"}, false, true},
    {{"Connection", "Remote", "Modem"}, false, true},
    {{"Connection", "Remote", "Internet"}, false, true},
    {{"Connection", "Disconnect"}, true, false},
    {{"View", "Instrument Manager..."}, true, false},
    // RS-232 chosen: Change Instrument is for USB instruments alone.
    {{"Connection", "Change Instrument"}, false, false},
    {{"File", "Upgrade Instrument..."}, true, true},
    {{"File", "Import..."}, true, true},
};

QAction* Command(CMainFrame* frame, const QStringList& path) {
  if (path.front() != "Toolbar") return MenuAction(frame, path);
  frame->Commands().UpdateAll();
  for (QAction* a : frame->ToolBar()->actions())
    if (Plain(a->text()) == path.back()) return a;
  return nullptr;
}

void ExpectStates(CMainFrame* frame, bool connected, const char* state) {
  for (const Expected& e : kConnectionCommands) {
    QAction* a = Command(frame, e.path);
    ASSERT_NE(a, nullptr) << e.path.join(" > ").toStdString();
    EXPECT_EQ(a->isEnabled(), connected ? e.connected : e.notConnected)
        << state << ": " << e.path.join(" > ").toStdString();
  }
}

TEST_F(CommandStates, ConnectionCommandsFollowTheLink) {
  StartSerialSimulator();
  StartProgram({WriteSampleArchive("site.norvdl")});
  ConnectRs232([](CIMPropertySheet*) {});
  ExpectStates(Frame(), true, "connected");

  // The sheet closed opens again from the View menu, and again after that.
  for (int opening = 0; opening < 2; ++opening) {
    bool shown = false;
    answer.When("Instrument Manager", [&shown](QWidget* window) {
      shown = dynamic_cast<CIMPropertySheet*>(window) != nullptr;
      if (auto* sheet = dynamic_cast<CIMPropertySheet*>(window)) sheet->reject();
    });
    ASSERT_TRUE(ChooseMenu(Frame(), {"View", "Instrument Manager..."}));
    ASSERT_TRUE(WaitFor([this] { return answer.Pending().isEmpty(); })) << answer.Seen().join('\n').toStdString();
    EXPECT_TRUE(shown) << "opening " << opening;
    ExpectStates(Frame(), true, "sheet closed again");
  }

  Disconnect();
  EXPECT_EQ(g_pCommMngr, nullptr);
  ExpectStates(Frame(), false, "after Disconnect");

  // Connected again, the instrument goes while the sheet is closed: the next command that needs
  // it says that the link is lost, and the commands are those of no link.
  ConnectRs232([](CIMPropertySheet*) {});
  ExpectStates(Frame(), true, "connected again");
  sim.Stop();
  answer.Answer("Connection to instrument has been lost.", "OK");
  ASSERT_TRUE(ChooseMenu(Frame(), {"View", "Instrument Manager..."}));
  ASSERT_TRUE(WaitFor([this] { return answer.Pending().isEmpty(); })) << answer.Seen().join('\n').toStdString();
  Settle();
  EXPECT_EQ(g_pCommMngr, nullptr);
  ExpectStates(Frame(), false, "after the lost link");
}

}  // namespace
}  // namespace acceptance
