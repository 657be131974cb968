// The ConnectionString: ";"-separated fields whose first names the kind of link
// ("USB", "IPSBC", "TCPIP", "MODEM", "RS232", "TAPI", "TAPIEX"), and what each kind reads
// from the fields after it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace norv {

struct ConnectionSpec {
  int mode = 0;  // enumConnectMode; 0 for an unknown keyword
  bool tapiEx = false;
  // USB
  bool hasDevice = false;
  int device = 0;
  bool bySerial = false;
  std::string usbSerial;
  int usbDeviceType = 1;  // 3 for a "Q47"
  int wait = 0;
  // serial, modem, TAPI
  int comPort = 0;
  int baudRate = 0;
  int password = 0;
  std::string modemInit;  // at most 63 characters
  std::string phone;      // at most 15 characters
  intptr_t tapiLine = 0;
  int tapiDevice = 0;
  // wireless (TCPIP) and network (IPSBC)
  std::string email;    // at most 127 characters
  std::string smsMode;  // at most 7 characters
  int tcpPort = 0;
  int timeout = 0;
  uint32_t ip = 0;
  std::string passwordText;
};

// Fields cut at ";": empty fields between two ";" are kept, the end adds one empty field, a
// leading ";" loses its empty field.
std::vector<std::string> SplitConnectionFields(const std::string& text);
// False for no field or an unknown keyword (compared case-sensitively).
bool ParseConnectionString(const std::string& text, ConnectionSpec* out);
// Most significant byte first: 0x7F000001 -> "127.0.0.1".
std::string DottedAddress(uint32_t ip);

}  // namespace norv
