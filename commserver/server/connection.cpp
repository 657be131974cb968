// Connect and disconnect: the ConnectionString builds the link, and the checks after a
// connect (readiness, the kinds of link the instrument allows).
#include "commserver/link/usb_comm.h"
#include "commserver/server/comm_errors.h"
#include "commserver/server/connection_string.h"
#include "commserver/server/link_factory.h"
#include "commserver/server/norvcomm.h"
#include "commserver/server/variant_values.h"
#include "platform/text.h"

namespace norv {

void Cnorvcomm::DropLink() {
  if (link_) {
    link_->Disconnect();
    link_.reset();
  }
  connected_ = false;
}

bool Cnorvcomm::ParseConnectionString(const std::string& text) {
  ConnectionSpec spec;
  bool parsed = norv::ParseConnectionString(text, &spec);
  bool built = false;
  if (parsed) {
    if (spec.mode == CONNECT_USB || spec.mode == CONNECT_IPSBC) {
      int wait = spec.mode == CONNECT_USB ? spec.wait : spec.timeout;
      waitTimeout_ = waitAfterConnect_ ? wait : 0;
    }
    if (spec.mode == CONNECT_USB) usbDevice_ = spec.device;
    link_ = MakeLink(spec);
    if (link_) {
      built = link_->Connect();
      if (built && spec.mode != CONNECT_USB && spec.mode != CONNECT_IPSBC) link_->SetNotifyWindow(notify_);
      // The caller's message can then say why (GetLastErrorText).
      if (!built) {
        connectFailure_ = link_->FailureText();
        StoreError(static_cast<int32_t>(kErrConnectFailed));
      }
    }
  }
  waitAfterConnect_ = waitTimeout_ > 0;
  mode_ = built ? spec.mode : CONNECT_NONE;
  return built;
}

HRESULT Cnorvcomm::Connect(LONG OperID, const VARIANT& value) {
  // A connect always starts from nothing; the notify window stays with the caller's object.
  HWND notify = notify_;
  DropLink();
  ResetMembers();
  notify_ = notify;
  const bool wait = OperID == kOpConnectWait;
  waitTimeout_ = wait ? 300 : 0;
  waitAfterConnect_ = wait;
  connected_ = false;

  std::string text;
  if (value.vt == VT_BSTR) {
    text = BstrText(value.bstrVal);
  } else if (value.vt == VT_I4 || value.vt == VT_UI4) {
    int32_t n = value.lVal;
    if (n < 0) n += 1000;
    text = platform::FormatA("USB;%d;%d", n, wait ? 300 : 0);
  }
  if (!ParseConnectionString(text)) {
    // A text that names no link fails without the link's reason.
    if (lastError_ == 0) StoreError(static_cast<int32_t>(kErrConnectFailed));
    DropLink();
    mode_ = CONNECT_NONE;
    return E_FAIL;
  }
  connected_ = true;
  if (wait && waitAfterConnect_ && !WaitForReady(waitTimeout_)) {
    if (unanswered_) return FailUnanswered();
    DropLink();
    mode_ = CONNECT_NONE;
    return E_FAIL;
  }
  const bool permissionTest = mode_ != CONNECT_USB && mode_ != CONNECT_IPSBC;
  const bool statusRead = permissionTest && !IsRomMode() && ReadStatusWords();
  if (unanswered_) return FailUnanswered();
  if (statusRead) {
    const uint32_t w0 = statusWords_[0];
    if (w0 & 0x70) {
      bool refused = ((mode_ == CONNECT_MODEM || mode_ == CONNECT_TAPI) && !(w0 & 0x10)) ||
                     (mode_ == CONNECT_RS232 && !(w0 & 0x20)) || (mode_ == CONNECT_TCPIP && !(w0 & 0x40));
      if (refused) {
        DropLink();
        mode_ = CONNECT_NONE;
        return kCommLinkRefused;
      }
    }
  }
  if (wait) EnsureIdentity();
  if (unanswered_) return FailUnanswered();
  return S_OK;
}

// A peer that answered what no request can have (another device, another rate, a stale line):
// every later exchange would be as far out of step, so the connect ends here instead of in a
// wait for readiness that cannot come.
HRESULT Cnorvcomm::FailUnanswered() {
  DropLink();
  mode_ = CONNECT_NONE;
  StoreError(kErrNotConnected);
  return E_FAIL;
}

}  // namespace norv
