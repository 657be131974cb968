// The pieces of the connect command that need no window: the product name of an instrument
// family, the serial number of a serial text, the mode read from the extended status and the
// Instrument Manager's title. Widget-free.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include <QString>

#include "comm/comm_mngr.h"
#include "platform/text.h"

namespace shell {

// 1 "Tidewell Vyx®", 2 "Pellacord™ Vyx", 3 "Model Q47", anything else empty.
CString ProductName(int family);
// Vyx firmware below 1.117 is refused.
bool IsRefusedFirmware(const CString& model, float firmware);

struct InstrumentMode {
  int mode = 0;          // 0 NORV, 1 RT-60, 2 FFT
  CString name = u"NORV";
};
// Word 3 of the extended status, consulted only for a Q47 from firmware 2.0.
InstrumentMode ModeOf(int family, float firmware, const uint32_t* extendedStatus);
// "%s Instrument Manager - %s (%07d)".
CString ManagerTitle(const CString& productName, const CString& modeName, int serialNumber);

// The connect sequence after the link parameters are stored: build the string, create the
// facade and connect, identify the instrument, check the firmware floor and name the
// Instrument Manager. A failure leaves no facade behind. Widget-free: messages go through the
// dialog services.
struct ConnectOutcome {
  std::unique_ptr<CNorvCommMngr> facade;  // set only on success
  CString serialText, model, productName, managerTitle;
  int family = 0, serialNumber = 0;
  InstrumentMode mode;
};

// "Cannot connect to a %s." of the product name, and on a second line the link's reason when
// the server gave one.
QString FailedConnectText(const CString& productName, const CString& reason);

class ConnectSequence {
 public:
  using FacadeFactory = std::function<std::unique_ptr<CNorvCommMngr>()>;
  explicit ConnectSequence(FacadeFactory make) : make_(std::move(make)) {}
  // Asked once the link is made: true when the user cancelled meanwhile.
  std::function<bool()> cancelled;
  // Told when the instrument is asked who it is (no more cancelling from here).
  std::function<void()> communicating;
  // Runs on "Yes" to the firmware-upgrade question, while the refused link is still open.
  std::function<void(CNorvCommMngr&)> upgradeFirmware;
  // choice: USB, RS232, MODEM, TCPIP or IPSBC; model: the USB device's model text ("Q47"
  // for every other link). False after the message of the step that failed.
  bool Run(enumConnectMode choice, const CString& usbSerial, const CString& model, ConnectOutcome& out);

 private:
  FacadeFactory make_;
};

}  // namespace shell
