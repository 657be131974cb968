/*
 * Picks the concrete link class from the spec's mode and hands the new object's ownership to the
 * caller, who must expect null for an unknown mode or a USB spec without a device.
 */
#include "commserver/server/link_factory.h"

#include "commserver/link/serial_comm.h"
#include "commserver/link/usb_comm.h"
#include "commserver/server/norvcomm.h"
#include "platform/text.h"

namespace norv {

std::unique_ptr<CBaseComm> MakeLink(const ConnectionSpec& s) {
  switch (s.mode) {
    case CONNECT_USB: {
      if (!s.hasDevice) return nullptr;
      // Matching by serial number passes device 0 here and gives the search values separately.
      auto usb = std::make_unique<CUsbComm>(s.bySerial ? 0 : s.device);
      if (s.bySerial) usb->SetMatchBySerial(s.usbSerial, s.usbDeviceType);
      return usb;
    }
    case CONNECT_RS232:
      return std::make_unique<CSerialComm>(s.comPort, s.baudRate, 0, std::string(), std::string());
    case CONNECT_MODEM:
      return std::make_unique<CSerialComm>(s.comPort, s.baudRate, s.password, s.modemInit, s.phone);
    case CONNECT_TAPI:
      // With tapiEx, device 3 becomes the port name "TAPI:3".
      if (s.tapiEx)
        return std::make_unique<CSerialComm>(platform::FormatA("TAPI:%d", s.tapiDevice), s.baudRate,
                                             s.password, s.modemInit, s.phone);
      return std::make_unique<CSerialComm>(s.tapiLine, s.password);
    case CONNECT_IPSBC:
      return MakeInternetLink(s);
    case CONNECT_TCPIP:
      return MakeWirelessLink(s);
    default:
      return nullptr;
  }
}

}  // namespace norv
