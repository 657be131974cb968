// The built connection strings open the simulator through the real server.
#include <gtest/gtest.h>

#include "../../comm/tests/comm_test_support.h"
#include "platform/registry.h"
#include "platform/ui/ui_test_support.h"
#include "shell/connection_strings.h"

namespace {
using commtest::Instrument;
using commtest::Link;
using platform::Profile;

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
