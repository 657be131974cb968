// The serial link's and the wireless link's ZMODEM receive are called here. This build's links
// have no receive entry point yet, so the transfer is reported as failed.
#include "commserver/server/zmodem_download.h"

#include "commserver/server/comm_errors.h"

namespace norv {

HRESULT ReceiveZModemOnLink(CBaseComm& /*link*/, int /*mode*/, const std::string& /*folder*/,
                            uint32_t /*mask*/, int32_t /*fileCount*/) {
  return kCommTransfer;
}

}  // namespace norv
