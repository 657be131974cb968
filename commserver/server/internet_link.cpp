// The network link built from its connection fields: the instrument's address number (first
// octet in the most significant byte), TCP port, password and the time-out class.
#include "commserver/link/internet_comm.h"
#include "commserver/server/link_factory.h"
#include "platform/text.h"

namespace norv {

std::unique_ptr<CBaseComm> MakeInternetLink(const ConnectionSpec& spec) {
  // The connection string's texts arrive in the 8-bit code page.
  return std::make_unique<CInternetComm>(spec.ip, spec.tcpPort, platform::FromCp1252(spec.passwordText),
                                         spec.timeout);
}

}  // namespace norv
