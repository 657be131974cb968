// The wireless modem link with call-back built from its connection fields: SMS mode ("EMAIL"
// or "EDGE"), e-mail address or telephone number, the PC's address as dotted text, the GSM
// modem's COM port, TCP port, password and time-out.
//
// Two settings of the program's profile (section "Wireless") adapt the link to the machine:
// "MailProgram", the sendmail-compatible program the wake-up mail goes through (default
// /usr/sbin/sendmail), and "ListenAddress", the local address the call-back is awaited on
// (default: every address, as an instrument calls from outside).
#include "commserver/link/wireless_comm.h"
#include "commserver/server/link_factory.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace norv {

std::unique_ptr<CBaseComm> MakeWirelessLink(const ConnectionSpec& spec) {
  auto link = std::make_unique<CWirelessComm>(spec.smsMode, spec.email, DottedAddress(spec.ip), spec.comPort,
                                              spec.tcpPort, spec.password, spec.timeout);
  const std::u16string mail = platform::Profile::GetString("Wireless", "MailProgram", u"");
  if (!mail.empty()) link->SetMailProgram(platform::ToUtf8(mail));
  const std::u16string listen = platform::Profile::GetString("Wireless", "ListenAddress", u"");
  if (!listen.empty()) link->SetListenAddress(platform::ToUtf8(listen));
  return link;
}

}  // namespace norv
