// The connection strings built from stored choices, written under the names the profile
// holds (value names compare without case).
#include <gtest/gtest.h>

#include <functional>

#include "platform/registry.h"
#include "platform/ui/ui_test_support.h"
#include "shell/connect/connection_strings.h"

namespace {

using platform::Profile;

// Writes under the "RecordDefaults" section, as Text does. A case's store function calls these
// before BuildConnection runs, so the values are in the profile when the string is built.
void Int(const char* key, int v) { Profile::WriteInt("RecordDefaults", key, v); }
void Text(const char* key, const char16_t* v) { Profile::WriteString("RecordDefaults", key, v); }

// One row: store fills the profile, choice, serial and family go to BuildConnection, and expected
// and mode are what must come back. mode can differ from choice: a modem link through TAPI yields
// CONNECT_TAPI, and a link that cannot be built yields CONNECT_NONE with empty text.
struct Case {
  const char* name;
  std::function<void()> store;
  enumConnectMode choice;
  const char16_t* serial;
  int family;
  const char16_t* expected;
  enumConnectMode mode;
};

TEST(ConnectionStrings, BuildsEveryLinkFromTheStoredChoices) {
  const Case cases[] = {
      {"usb vyx", [] {}, CONNECT_USB, u"AB01234", 1, u"USB;SAB01234MVYX;300", CONNECT_USB},
      {"usb q47", [] {}, CONNECT_USB, u"AB01234", 3, u"USB;SAB01234MQ47;300", CONNECT_USB},
      {"usb without a device", [] {}, CONNECT_USB, u"", 3, u"", CONNECT_NONE},
      {"rs232 defaults", [] {}, CONNECT_RS232, u"", 0, u"RS232;1;115200;0;;", CONNECT_RS232},
      {"rs232 stored", [] { Int("Direct Port", 7); Int("Direct BaudRate", 9600); }, CONNECT_RS232, u"", 0,
       u"RS232;7;9600;0;;", CONNECT_RS232},
      {"network", [] {
         // The address exceeds the largest int, so it is stored as the negative -1062731510; the
         // string must still show it unsigned, as 3232235786.
         Int("SBC IP Address", static_cast<int>(3232235786u));
         Int("SBC Port", 2001);
         Int("SBC Timeout", 1);
         Text("SBC NETWORK PASSWORD", u"pw");
       }, CONNECT_IPSBC, u"", 0, u"IPSBC;3232235786;2001;1;pw", CONNECT_IPSBC},
      {"modem by port", [] {
         // Zero selects the port form. The TAPI row leaves this value unset and still expects
         // TAPIEX, so TAPI is the default.
         Int("Analog Use TAPI", 0);
         Int("Analog Comm Port", 1);
         // The odd capital is deliberate input: the number must be found although the next row
         // spells the name differently.
         Text("Analog Phone NUmber", u"5551234");
       }, CONNECT_MODEM, u"", 0, u"MODEM;1;57600;52960374;X4V0E0Q0M1S0=0S10=100;5551234", CONNECT_MODEM},
      {"modem through tapi", [] {
         Int("Analog TAPI Id", 2);
         Int("Analog BaudRate", 9600);
         Text("Analog Phone Number", u"5551234");
       }, CONNECT_MODEM, u"", 0, u"TAPIEX;2;9600;52960374;X4V0E0Q0M1S0=0S10=100;5551234", CONNECT_TAPI},
      {"modem without phone", [] { Int("Analog Use TAPI", 0); }, CONNECT_MODEM, u"", 0, u"", CONNECT_NONE},
      {"wireless", [] {
         Int("Wireless Address", static_cast<int>(0x7F000001u));
         Text("Wireless Email", u"meter@sms.example.invalid");
       }, CONNECT_TCPIP, u"", 0, u"TCPIP;meter@sms.example.invalid;UNKNOWN;0;19576;600;2130706433;52960374",
       CONNECT_TCPIP},
      {"wireless edge", [] {
         // 0xC0000201 is 3221225985 in the expected text, again above the int range.
         Int("Wireless Address", static_cast<int>(0xC0000201u));
         Text("Wireless SMS Mode", u"EDGE");
         Int("Wireless Comm Port", 3);
         Int("Wireless Port", 20000);
         Int("Wireless Timeout", 30);
         Int("Wireless Password", 1234);
       }, CONNECT_TCPIP, u"", 0, u"TCPIP;sms@example.invalid;EDGE;3;20000;30;3221225985;1234", CONNECT_TCPIP},
      {"wireless without address", [] {}, CONNECT_TCPIP, u"", 0, u"", CONNECT_NONE},
      {"wireless port below 1000", [] {
         // A non-zero address leaves the port, 999, as the reason for the empty result.
         Int("Wireless Address", 1);
         Int("Wireless Port", 999);
       }, CONNECT_TCPIP, u"", 0, u"", CONNECT_NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case and before store, so that one row's settings cannot reach the next;
    // a leftover "Analog Use TAPI" of 0 would spoil the TAPI row.
    platform::uitest::TempXdg xdg;
    c.store();
    shell::BuiltConnection built = shell::BuildConnection(c.choice, c.serial, c.family);
    EXPECT_EQ(built.text, std::u16string(c.expected));
    EXPECT_EQ(built.mode, c.mode);
  }
}

}  // namespace
