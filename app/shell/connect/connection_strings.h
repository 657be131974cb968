// The connection strings handed to the facade's Connect: one builder per link, reading the
// stored choices of the connect dialogs (comm/connect_profile.h). Widget-free.
#pragma once
#include <cstdint>
#include <string>

#include "comm/comm_mngr.h"

namespace shell {

struct BuiltConnection {
  std::u16string text;          // empty: not enough stored data to connect
  enumConnectMode mode = CONNECT_NONE;  // the type the facade keeps after a success
};

// USB: the chosen device's serial text, "Q47" for family 3 else "VYX", time-out 300.
BuiltConnection UsbConnection(std::u16string_view serial, int family);
BuiltConnection Rs232Connection();
// "TAPIEX" when "Analog Use TAPI" is set, else "MODEM"; nothing without a phone number.
BuiltConnection ModemConnection();
BuiltConnection NetworkConnection();
// Nothing while the instrument's address is 0 or its port below 1000.
BuiltConnection WirelessConnection();

// The builder for one connect choice (USB, RS232, MODEM, TCPIP or IPSBC).
BuiltConnection BuildConnection(enumConnectMode choice, std::u16string_view usbSerial, int family);

}  // namespace shell
