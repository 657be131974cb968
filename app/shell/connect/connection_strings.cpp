/*
 * Turns the stored connect choices into semicolon-separated strings whose first field names the
 * link, each paired with the connection type. BuildConnection picks the builder, and the builder
 * reads the profile at that moment, so choices must be stored before the call. A builder that
 * lacks data returns an empty text with CONNECT_NONE, which callers must test for before
 * connecting.
 */
#include "shell/connect/connection_strings.h"

#include "comm/connect_profile.h"
#include "platform/text.h"

namespace shell {
namespace cp = connect_profile;

using platform::Format;
using platform::ToUtf8;

BuiltConnection UsbConnection(std::u16string_view serial, int family) {
  if (serial.empty()) return {};
  std::string s = platform::ToUtf8(serial);
  // Family 3 with serial Q4700123 gives "USB;SQ4700123MQ47;300"; family 0 or any other value falls
  // to VYX.
  return {Format("USB;S%sM%s;%d", s.c_str(), family == 3 ? "Q47" : "VYX", 300), CONNECT_USB};
}

BuiltConnection Rs232Connection() {
  return {Format("RS232;%d;%d;%d;%s;%s", cp::kDirectPort.Read(), cp::kDirectBaudRate.Read(), 0, "", ""),
          CONNECT_RS232};
}

BuiltConnection ModemConnection() {
  std::u16string phone = cp::kAnalogPhoneNumber.Read();
  if (phone.empty()) return {};
  std::string init = ToUtf8(cp::kAnalogModemInit.Read());
  std::string number = ToUtf8(phone);
  int password = cp::kAnalogPassword.Read();
  int baud = cp::kAnalogBaudRate.Read();
  // The flag changes both the device field, a TAPI id instead of a COM port, and the returned
  // mode.
  if (cp::kAnalogUseTapi.Read() != 0)
    return {Format("TAPIEX;%d;%d;%d;%s;%s", cp::kAnalogTapiId.Read(), baud, password, init.c_str(),
                   number.c_str()),
            CONNECT_TAPI};
  return {Format("MODEM;%d;%d;%d;%s;%s", cp::kAnalogCommPort.Read(), baud, password, init.c_str(),
                 number.c_str()),
          CONNECT_MODEM};
}

BuiltConnection NetworkConnection() {
  std::string password = ToUtf8(cp::kSbcNetworkPassword.Read());
  return {Format("IPSBC;%u;%d;%d;%s", static_cast<uint32_t>(cp::kSbcIpAddress.Read()), cp::kSbcPort.Read(),
                 cp::kSbcTimeout.Read(), password.c_str()),
          CONNECT_IPSBC};
}

BuiltConnection WirelessConnection() {
  uint32_t address = static_cast<uint32_t>(cp::kWirelessAddress.Read());
  int port = cp::kWirelessPort.Read();
  if (address == 0 || port < 1000) return {};
  std::string email = ToUtf8(cp::kWirelessEmail.Read());
  std::string mode = ToUtf8(cp::kWirelessSmsMode.Read());
  return {Format("TCPIP;%s;%s;%d;%d;%d;%u;%d", email.c_str(), mode.c_str(), cp::kWirelessCommPort.Read(), port,
                 cp::kWirelessTimeout.Read(), address, cp::kWirelessPassword.Read()),
          CONNECT_TCPIP};
}

BuiltConnection BuildConnection(enumConnectMode choice, std::u16string_view usbSerial, int family) {
  switch (choice) {
    case CONNECT_USB: return UsbConnection(usbSerial, family);
    case CONNECT_RS232: return Rs232Connection();
    // The stored TAPI flag, not the choice passed in, decides between these two.
    case CONNECT_MODEM:
    case CONNECT_TAPI: return ModemConnection();
    case CONNECT_TCPIP: return WirelessConnection();
    case CONNECT_IPSBC: return NetworkConnection();
    default: return {};
  }
}

}  // namespace shell
