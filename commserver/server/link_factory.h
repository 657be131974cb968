// Builds the link a ConnectionSpec names (not yet connected). The network link and the
// wireless call-back link are built in their own files.
#pragma once
#include <memory>

#include "commserver/link/base_comm.h"
#include "commserver/server/connection_string.h"

namespace norv {

std::unique_ptr<CBaseComm> MakeLink(const ConnectionSpec& spec);
// The network link with TLS ("IPSBC"); null when it cannot be built.
std::unique_ptr<CBaseComm> MakeInternetLink(const ConnectionSpec& spec);
// The wireless modem link with call-back ("TCPIP"); null when it cannot be built.
std::unique_ptr<CBaseComm> MakeWirelessLink(const ConnectionSpec& spec);

}  // namespace norv
