// The wireless modem link with call-back is built here from its connection fields: SMS mode,
// e-mail address, the address as dotted text (DottedAddress(spec.ip)), the GSM modem's COM
// port, TCP port, password and time-out. This build has no wireless link class yet, so the
// connect fails as for a link that cannot be built.
#include "commserver/server/link_factory.h"

namespace norv {

std::unique_ptr<CBaseComm> MakeWirelessLink(const ConnectionSpec& /*spec*/) { return nullptr; }

}  // namespace norv
