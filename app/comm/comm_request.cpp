/*
 * Turns one CommRequest into calls on the server interface and hands back the server's HRESULT.
 * RunCommRequest picks one of two paths by the request's connected flag: a switch over the request
 * kinds, or a short list of requests that make sense before a link exists. Values travel both ways
 * in the request block, while `called` reports apart from the HRESULT whether a server call was
 * made. The file also registers the message texts of the comm module and shows its message boxes.
 */
#include "comm/comm_request.h"

#include <algorithm>
#include <iterator>

#include "commserver/server/comm_errors.h"
#include "records/instrument/instrument_text.h"

namespace comm {
namespace {

// The result owns its contents, so the caller has to run VariantClear on it once the server call
// is over.
VARIANT Copy(const VARIANT& v) {
  VARIANT c;
  VariantInit(&c);
  VariantCopy(&c, &v);
  return c;
}

// Frees the string when the scope ends, whichever way a download returns. Do not copy an object of
// this type: both copies would free the same string.
struct OwnedBstr {
  BSTR s;
  explicit OwnedBstr(const CString& t) : s(SysAllocString(t)) {}
  ~OwnedBstr() { SysFreeString(s); }
};

// The server's reason when the download's file could not be written: its last error text
// carries the file-failure code and the system's words.
CString FileFailure(norv::Inorvcomm* c) {
  VARIANT v;
  VariantInit(&v);
  CString reason;
  if (SUCCEEDED(c->GetLastErrorText(&v, 0)) && v.vt == VT_BSTR && v.bstrVal) {
    const CString text = v.bstrVal;
    const CString head = platform::FromUtf8(platform::FormatA("NORVComm Error = %x; ", norv::kErrFileFailed));
    // Text that carries another error code, or nothing after the head, leaves the reason empty,
    // which the request block defines as "not the file's failure".
    if (text.size() > head.size() && text.starts_with(head)) reason = text.substr(head.size());
  }
  VariantClear(&v);
  return reason;
}

// `called` starts as true, and the paths that make no server call set it back before they return
// E_FAIL.
HRESULT Connected(CommRequest& r, bool* called) {
  auto* c = r.comm;
  *called = true;
  switch (r.kind) {
    case REQ_GET_CONTROL: {
      HRESULT hr = c->GetControl(r.code, r.index, &r.value);
      if (r.value.vt == VT_BSTR) DeviceToUnicodeBstr(r.value.bstrVal);
      return hr;
    }
    case REQ_SET_CONTROL: {
      // The block's value is the worker's own copy: the caller's text stays as it was.
      if (r.value.vt == VT_BSTR) UnicodeToDeviceBstr(r.value.bstrVal);
      // The copy must follow the conversion above, so that the server receives the device's
      // characters.
      VARIANT v = Copy(r.value);
      HRESULT hr = c->SetControl(r.code, v, r.index);
      VariantClear(&v);
      return hr;
    }
    case REQ_OPERATION: {
      bool withValue = false;
      // The code table both filters the operation and picks the call. kOpOpen and kOpOpenWait are
      // in neither list, so opening is refused while connected.
      if (!IsPassedOperation(r.code, &withValue)) {
        *called = false;
        return E_FAIL;
      }
      if (!withValue) return c->SetOperation(r.code);
      VARIANT v = Copy(r.value);
      HRESULT hr = c->SetOperationVal(r.code, v);
      VariantClear(&v);
      return hr;
    }
    case REQ_GET_SYSTEM_INFO: {
      // This tag takes a call of its own. Its code is 0x4C473031, so the second argument is the
      // last byte, 0x31.
      if (r.code == Tag("LG01"))
        return c->ReadControlTEDS(static_cast<uint8_t>(r.index), static_cast<uint8_t>(r.code), &r.value);
      HRESULT hr = c->GetSystemInfo(r.code, SystemInfoChannel(r.code, r.index), &r.value);
      if (SUCCEEDED(hr) && r.value.vt == VT_BSTR && r.value.bstrVal) DeviceToUnicodeBstr(r.value.bstrVal);
      return hr;
    }
    case REQ_GET_DATA:
      return c->GetData(r.code, r.index, &r.value);
    case REQ_DOWNLOAD_BINARY: {
      OwnedBstr name(r.fileName);
      c->BeginTransaction();
      HRESULT hr = c->DownloadBinaryData(name.s, &r.value, &r.sizes, r.fileIndex);
      // The transaction is closed whether or not the download succeeded, so that a failed file
      // does not leave it open.
      c->EndTransaction();
      if (FAILED(hr)) r.fileFailure = FileFailure(c);
      return hr;
    }
    case REQ_DOWNLOAD_ZMODEM: {
      OwnedBstr name(r.fileName);
      HRESULT hr = c->DownloadDataZModem(name.s, &r.value, &r.sizes, r.fileIndex, r.mask);
      if (FAILED(hr)) r.fileFailure = FileFailure(c);
      return hr;
    }
    case REQ_BEGIN_TRANSACTION:
      return c->BeginTransaction();
    case REQ_END_TRANSACTION:
      return c->EndTransaction();
    case REQ_GET_FILENAMES:
      return c->GetFilenames(r.code, r.index, &r.value);
  }
  *called = false;
  // Reached by a kind the switch does not know; the server has not been touched.
  return E_FAIL;
}

// Lets through the link type query, the two open operations and the progress window control. Other
// requests fail without a server call.
HRESULT NotConnected(CommRequest& r, bool* called) {
  auto* c = r.comm;
  *called = true;
  if (r.kind == REQ_GET_SYSTEM_INFO && r.code == kInfoLinkType) return c->GetSystemInfo(kInfoLinkType, 0, &r.value);
  if (r.kind == REQ_OPERATION && (r.code == kOpOpen || r.code == kOpOpenWait)) {
    VARIANT v = Copy(r.value);
    HRESULT hr = c->SetOperationVal(r.code, v);
    VariantClear(&v);
    return hr;
  }
  if (r.kind == REQ_SET_CONTROL && r.code == kCtlProgressWindow) {
    VARIANT v = Copy(r.value);
    HRESULT hr = c->SetControl(r.code, v, r.index);
    VariantClear(&v);
    return hr;
  }
  *called = false;
  return E_FAIL;
}

}  // namespace

// `withValue` is written only when the code is found; on false it keeps what the caller put there.
bool IsPassedOperation(int32_t code, bool* withValue) {
  static const int32_t kPlain[] = {256, 257, 262, 267, 268, 269, 270, 271, 515, 516, 33185, 33442, 33699,
                                   37136, 37142, 37143, 37144, 37145};
  static const int32_t kValued[] = {1,     263,     264,     265,          266,         37138,       37139,
                                    37140, 43520,   kOpDrop, 0x30003,      kOpRemoteFlag, Tag("DT01"), Tag("DT02")};
  if (std::find(std::begin(kPlain), std::end(kPlain), code) != std::end(kPlain)) {
    *withValue = false;
    return true;
  }
  if (std::find(std::begin(kValued), std::end(kValued), code) != std::end(kValued)) {
    *withValue = true;
    return true;
  }
  return false;
}

// Four codes take the channel from the low byte of the index, so 0x105 gives 5. The rest have a
// fixed channel and ignore the index.
int32_t SystemInfoChannel(int32_t infoId, int32_t index) {
  switch (infoId) {
    case 0x20000:
    case 0x20005:
    case 0x20007:
    case 0x20015:
      return index & 0xFF;
    case 0x20004:
    case 0x20010:
      return 1;
    case 0x20006:
      return 2;
    case 0x20A05:
      return 105;
    default:
      return 0;
  }
}

// `called` is cleared before the null test, so the caller can read it after every return.
HRESULT RunCommRequest(CommRequest& r, bool* called) {
  *called = false;
  if (!r.comm) return E_FAIL;
  return r.connected ? Connected(r, called) : NotConnected(r, called);
}

}  // namespace comm

#include <QCoreApplication>

#include "comm/comm_texts.h"
#include "platform/resources.h"

namespace {
const platform::StringResource kCommStrings[] = {
    {comm::IDS_COMM_REMOTE_EXISTS,
     "A remote connection to the instrument already exists.\nPlease close the existing connection and try again."},
    {comm::IDS_COMM_NO_AGGREGATION, "Instrument control class cannot be created as part of an aggregate"},
    {comm::IDS_COMM_NO_INTERFACE, "The Instrument Control class does not implement the requested interface"},
    {comm::IDS_COMM_UNSAVED_DATA,
     "There is unsaved data in the %s which will be lost.\nEither click Cancel and store the data or click OK to "
     "continue."},
    {comm::IDS_COMM_SETTINGS_EDITED,
     "%s settings are being edited.\nAny setup or system changes could be lost.\n\nWould you like to continue?"},
    {comm::IDS_LOG_RUN, "Run"},
    {comm::IDS_COMM_MUST_STOP_FORMAT, "Must stop %s before formatting %s data file system."},
    {comm::IDS_LOG_STOP, "Stop"},
    {comm::IDS_COMM_RUNNING_RESET, "Instrument is Running.\n Must stop before reset."},
    {comm::IDS_LOG_DATA_RESET, "Data Reset"},
    {comm::IDS_PREAMP_DIRECT, "Direct"},
    {comm::IDS_PREAMP_OTHER, "Other"},
    {comm::IDS_COMM_INSTRUMENT, "Instrument"},
};
// Keep this below the table: objects at file level are initialised in the order they are written.
const platform::StringTableRegistrar kRegisterCommStrings(kCommStrings, std::size(kCommStrings));
}  // namespace

int comm::ShowCommMessage(const QString& text, unsigned type, int stringId) {
  // Qt dialogs need an application object. Without one the message goes to platform::ShowMessage,
  // which is not given stringId; a dialog service of another type is used even then.
  if (!QCoreApplication::instance() && dynamic_cast<platform::QtDialogServices*>(&platform::Dialogs()))
    return platform::ShowMessage(text.toStdU16String(), u"", type);
  platform::MessageRequest r;
  r.text = text;
  r.type = type;
  r.stringId = stringId;
  return platform::Dialogs().Message(r);
}
