// Connection > Direct > RS232 to a line whose peer answers random bytes (another device, another
// rate, a stale line): the program says it cannot connect, and to which instrument, as soon as
// the answers show they are none, and leaves no link behind.
#include <gtest/gtest.h>

#include <memory>

#include "comm/comm_mngr.h"
#include "harness/program_fixture.h"
#include "shell/frame/main_frame.h"

namespace acceptance {
namespace {

using WrongPeerConnect = ProgramFixture;

TEST_F(WrongPeerConnect, GarbageAtConnectNamesTheInstrumentItCouldNotReach) {
  StartSerialSimulator({"--fault", "garbage", "--fault-count", "-1"});
  StartProgram();
  answer.When("Connect to RS232 Serial Port", [](QWidget* dialog) { ClickButton(dialog, "OK"); });
  auto text = std::make_shared<QString>();
  answer.When("Cannot connect to a Model Q47.", [text](QWidget* box) {
    *text = VisibleText(box);
    ClickButton(box, "OK");
  });
  ASSERT_TRUE(ChooseMenu(Frame(), {"Connection", "Direct", "RS232"}));
  // A guard against a hang only: the readiness wait this once ran took 300 s.
  ASSERT_TRUE(WaitFor([text] { return !text->isEmpty(); }, 120000)) << answer.Seen().join('\n').toStdString();
  Settle();
  EXPECT_EQ(text->split('\n'), (QStringList{"Cannot connect to a Model Q47.",
                                            "NORVComm Error = fffffffe; Not Connected to an Model Q47"}))
      << text->toStdString();
  EXPECT_EQ(g_pCommMngr, nullptr);
}

}  // namespace
}  // namespace acceptance
