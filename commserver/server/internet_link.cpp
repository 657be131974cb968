// The network link is built here from its connection fields: the instrument's address
// (DottedAddress(spec.ip)), TCP port, password text and the time-out class. This build has no
// network link class yet, so the connect fails as for a link that cannot be built.
#include "commserver/server/link_factory.h"

namespace norv {

std::unique_ptr<CBaseComm> MakeInternetLink(const ConnectionSpec& /*spec*/) { return nullptr; }

}  // namespace norv
