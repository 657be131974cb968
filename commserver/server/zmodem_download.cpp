// The receive half of a ZMODEM download, on the link that the connection built: the serial
// link for RS232, MODEM and TAPI connections, the wireless link for TCPIP ones.
#include "commserver/server/zmodem_download.h"

#include "commserver/link/serial_comm.h"
#include "commserver/link/wireless_comm.h"
#include "commserver/server/comm_errors.h"
#include "commserver/server/norvcomm.h"

namespace norv {

HRESULT ReceiveZModemOnLink(CBaseComm& link, int mode, const std::string& folder, uint32_t mask,
                            int32_t fileCount, int* fileError) {
  *fileError = 0;
  switch (mode) {
    case CONNECT_RS232:
    case CONNECT_MODEM:
    case CONNECT_TAPI:
      if (auto* serial = dynamic_cast<CSerialComm*>(&link)) {
        const HRESULT hr = serial->ReceiveZModem(folder, mask, fileCount);
        *fileError = serial->transfer().fileError();
        return hr;
      }
      break;
    case CONNECT_TCPIP:
      if (auto* wireless = dynamic_cast<CWirelessComm*>(&link)) {
        const HRESULT hr = wireless->ReceiveZModem(folder, mask, fileCount);
        *fileError = wireless->transfer().fileError();
        return hr;
      }
      break;
    default:
      break;
  }
  return kCommArgument;  // no link of this kind receives files by ZMODEM
}

}  // namespace norv
