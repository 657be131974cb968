// The built connection strings open the simulator through the real server.
#include <gtest/gtest.h>

#include "../../comm/tests/comm_test_support.h"
#include "platform/registry.h"
#include "platform/ui/ui_test_support.h"
#include "shell/connect_flow.h"
#include "shell/connection_strings.h"

namespace {
using commtest::Instrument;
using commtest::Link;
using platform::Profile;

// The profile values have to be written before BuildConnection runs, because the text is built
// from them: port 1 and baud rate 115200 become the second and third fields of
// "RS232;1;115200;0;;".
TEST(ConnectLink, SerialStringOpensTheSimulatorOnCom1) {
  platform::uitest::TestApp();
  Instrument in(Link::kSerial);
  Profile::WriteInt("RecordDefaults", "Direct Port", 1);
  Profile::WriteInt("RecordDefaults", "Direct BaudRate", 115200);
  shell::BuiltConnection built = shell::BuildConnection(CONNECT_RS232, u"", 0);
  ASSERT_EQ(built.text, u"RS232;1;115200;0;;");
  ASSERT_EQ(in.facade->Connect(built.text), 1) << std::hex << in.facade->LastResult();
  in.facade->Disconnect(TRUE);
}

TEST(ConnectLink, NetworkStringOpensTheSimulatorsNetworkModule) {
  platform::uitest::TestApp();
  Instrument in(Link::kNetwork);
  Profile::WriteInt("RecordDefaults", "SBC IP Address", 0x7F000001);
  Profile::WriteInt("RecordDefaults", "SBC Port", static_cast<int>(in.module->port()));
  Profile::WriteInt("RecordDefaults", "SBC Timeout", 0);
  Profile::WriteString("RecordDefaults", "SBC Network Password", u"secret");
  shell::BuiltConnection built = shell::BuildConnection(CONNECT_IPSBC, u"", 0);
  ASSERT_EQ(built.mode, CONNECT_IPSBC);
  ASSERT_EQ(in.facade->Connect(built.text), 1) << std::hex << in.facade->LastResult();
  in.facade->Disconnect(TRUE);
}

}  // namespace

namespace {

TEST(ConnectLink, SequenceNamesTheManagerOrLeavesNothing) {
  platform::uitest::TestApp();
  Instrument in(Link::kSerial);
  Profile::WriteInt("RecordDefaults", "Direct Port", 1);
  // The factory moves the facade out of the fixture, so it can deliver only once; from here on the
  // link is reached, and closed, through out.facade.
  shell::ConnectSequence seq([&] { return std::move(in.facade); });
  shell::ConnectOutcome out;
  ASSERT_TRUE(seq.Run(CONNECT_RS232, u"", u"", out)) << in.dialogs.MessageTexts().join("|").toStdString();
  ASSERT_NE(out.facade, nullptr);
  EXPECT_EQ(out.facade->GetConnectionType(), CONNECT_RS232);
  EXPECT_EQ(out.serialText, u"Q4700123");
  EXPECT_EQ(out.managerTitle, u"Model Q47 Instrument Manager - NORV (4700123)");
  out.facade->Disconnect(TRUE);

  // Stored choices that reach nothing: the message before any link, no facade.
  bool made = false;
  // This factory records that it was called and returns null, so the test can tell a refusal made
  // before any facade was requested from one made after.
  shell::ConnectSequence none([&] { made = true; return std::unique_ptr<CNorvCommMngr>(); });
  Profile::WriteInt("RecordDefaults", "Wireless Port", 999);
  Profile::WriteInt("RecordDefaults", "Analog Use TAPI", 0);
  // The same out is passed in again while it still holds the facade of the successful run, so the
  // null check below also proves that a failed Run clears the earlier result.
  EXPECT_FALSE(none.Run(CONNECT_TCPIP, u"", u"", out));
  EXPECT_FALSE(none.Run(CONNECT_MODEM, u"", u"", out));
  EXPECT_FALSE(made);
  EXPECT_EQ(out.facade, nullptr);
  // The whole list is compared: one message for each failed Run, and none left by the successful
  // sequence before them.
  EXPECT_EQ(in.dialogs.MessageTexts(),
            (QStringList{"No data available for Remote Connect. Use the Connection Menu.",
                         "No data available for Remote Connect. Use the Connection Menu."}));
}

}  // namespace
