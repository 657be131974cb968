// The receive half of a ZMODEM download: after the instrument was told to send, the serial or
// wireless link receives the files into the folder. One function, so that the links' own
// receive entry points are reached in one place.
#pragma once
#include <cstdint>
#include <string>

#include "commserver/link/base_comm.h"
#include "platform/com.h"

namespace norv {

// The link's ZMODEM receive (mode: the connect mode of the link); its HRESULT. fileError: the
// system's error number when a file could not be written here, else 0.
HRESULT ReceiveZModemOnLink(CBaseComm& link, int mode, const std::string& folder, uint32_t mask,
                            int32_t fileCount, int* fileError);

}  // namespace norv
