/*
 * Fetches a system-information text through the facade in a BSTR variant that is cleared whether
 * or not the request succeeds.
 */
#include "shell/connect/comm_mngr_link.h"

#include "platform/com.h"
#include "records/instrument/instrument_text.h"

bool CommMngrLink::GetSystemInfoText(int32_t infoId, CString& text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  bool ok = m_facade->Request(comm::REQ_GET_SYSTEM_INFO, infoId, 0, &v) != 0;
  // A request that succeeds without a string still returns true, leaving this empty.
  text.clear();
  if (ok && v.vt == VT_BSTR && v.bstrVal) {
    DeviceToUnicodeBstr(v.bstrVal);
    if (v.bstrVal) text.assign(v.bstrVal, SysStringLen(v.bstrVal));
  }
  VariantClear(&v);
  return ok;
}
