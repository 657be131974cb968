/*
 * Turns a connection text into a ConnectionSpec. The text is first cut into fields at each ";",
 * then the first field picks a branch and that branch reads the others by position, so what field
 * 3 means depends on the keyword. Missing or non-numeric numbers become 0 and missing texts stay
 * empty. A true result therefore means only that the keyword was known, not that the values make
 * sense.
 */
#include "commserver/server/connection_string.h"

#include <cstdio>
#include <cstdlib>

#include "commserver/server/norvcomm.h"

namespace norv {
namespace {

// Numbers that are not numbers read as 0.
long Number(const std::vector<std::string>& f, size_t i, int base = 10) {
  // Short texts are legal: plain "USB" has no field 2, so its wait reads as 0. strtol stops at the
  // first character that does not fit, so "300ms" gives 300.
  if (i >= f.size()) return 0;
  return std::strtol(f[i].c_str(), nullptr, base);
}
std::string Text(const std::vector<std::string>& f, size_t i, size_t max) {
  if (i >= f.size()) return {};
  return f[i].substr(0, max);
}

}  // namespace

std::vector<std::string> SplitConnectionFields(const std::string& text) {
  std::vector<std::string> fields;
  if (text.empty()) return fields;
  size_t start = 0;
  while (true) {
    size_t semi = text.find(';', start);
    if (semi == std::string::npos) {
      fields.push_back(text.substr(start));
      break;
    }
    fields.push_back(text.substr(start, semi - start));
    start = semi + 1;
  }
  // ";USB;1" splits into "", "USB", "1", and dropping the first puts the keyword at index 0. Only
  // one field is dropped, so ";;USB" still starts with an empty keyword and is refused later.
  if (!fields.empty() && text[0] == ';') fields.erase(fields.begin());
  return fields;
}

std::string DottedAddress(uint32_t ip) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", ip >> 24, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF, ip & 0xFF);
  return buf;
}

bool ParseConnectionString(const std::string& text, ConnectionSpec* out) {
  *out = ConnectionSpec{};
  std::vector<std::string> f = SplitConnectionFields(text);
  if (f.empty()) return false;
  const std::string& kw = f[0];
  ConnectionSpec& s = *out;
  if (kw == "USB") {
    s.mode = CONNECT_USB;
    if (f.size() >= 2 && !f[1].empty()) {
      // Tells "USB;0" from plain "USB"; both leave device at 0.
      s.hasDevice = true;
      const std::string& d = f[1];
      if (d[0] == 'S' || d[0] == 's') {
        // "S<serial>M<model>"
        size_t m = d.find_last_of("Mm");
        // The last M splits serial from model: "S1234MQ47" has it at 5, giving serial "1234" and
        // model "Q47", hence type 3. Without an M the split moves to the end, so all after the S
        // is the serial and the type is 1.
        if (m == std::string::npos || m == 0) m = d.size();
        s.bySerial = true;
        s.usbSerial = d.substr(1, m - 1);
        std::string model = m < d.size() ? d.substr(m + 1) : std::string();
        s.usbDeviceType = model == "Q47" ? 3 : 1;
      } else {
        s.device = static_cast<int>(Number(f, 1));
      }
    }
    s.wait = static_cast<int>(Number(f, 2));
  } else if (kw == "IPSBC") {
    s.mode = CONNECT_IPSBC;
    // The address is one decimal number; strtoul is needed because values from 2147483648 up do
    // not fit a signed 32-bit long.
    s.ip = static_cast<uint32_t>(std::strtoul(f.size() > 1 ? f[1].c_str() : "0", nullptr, 10));
    s.tcpPort = static_cast<int>(Number(f, 2));
    s.timeout = static_cast<int>(Number(f, 3));
    s.passwordText = Text(f, 4, std::string::npos);
  } else if (kw == "TCPIP") {
    s.mode = CONNECT_TCPIP;
    s.email = Text(f, 1, 127);
    s.smsMode = Text(f, 2, 7);
    s.comPort = static_cast<int>(Number(f, 3));
    s.tcpPort = static_cast<int>(Number(f, 4));
    s.timeout = static_cast<int>(Number(f, 5));
    s.ip = static_cast<uint32_t>(std::strtoul(f.size() > 6 ? f[6].c_str() : "0", nullptr, 10));
    s.password = static_cast<int>(Number(f, 7));
  } else if (kw == "MODEM") {
    s.mode = CONNECT_MODEM;
    s.comPort = static_cast<int>(Number(f, 1));
    s.baudRate = static_cast<int>(Number(f, 2));
    s.password = static_cast<int>(Number(f, 3));
    s.modemInit = Text(f, 4, 63);
    s.phone = Text(f, 5, 15);
  } else if (kw == "RS232") {
    s.mode = CONNECT_RS232;
    s.comPort = static_cast<int>(Number(f, 1));
    s.baudRate = static_cast<int>(Number(f, 2));
  } else if (kw == "TAPI") {
    s.mode = CONNECT_TAPI;
    // Unlike the other numbers, this field is read as hexadecimal.
    s.tapiLine = static_cast<intptr_t>(std::strtoll(f.size() > 1 ? f[1].c_str() : "0", nullptr, 16));
    s.password = static_cast<int>(Number(f, 2));
  } else if (kw == "TAPIEX") {
    s.mode = CONNECT_TAPI;
    // Shares its mode with "TAPI", so this flag is what tells the two apart.
    s.tapiEx = true;
    s.tapiDevice = static_cast<int>(Number(f, 1));
    s.baudRate = static_cast<int>(Number(f, 2));
    s.password = static_cast<int>(Number(f, 3));
    s.modemInit = Text(f, 4, 63);
    s.phone = Text(f, 5, 15);
  } else {
    return false;
  }
  return true;
}

}  // namespace norv
