// Cnorvcomm: COM plumbing, the raw link access, error texts and the object's lifecycle.
#include "commserver/server/norvcomm.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "commserver/link/usb_comm.h"
#include "commserver/server/comm_errors.h"
#include "platform/text.h"

namespace norv {
namespace {

std::atomic<long> g_liveObjects{0};
thread_local uint32_t t_lastError = 0;

constexpr int kRawReadTimeoutMs = 10000;
constexpr int32_t kMaxReply = 102400;

constexpr std::u16string_view kMethodNames[] = {
    u"SetControl",     u"GetControl",         u"SetOperation",    u"SetOperationVal",
    u"GetSystemInfo",  u"GetData",            u"RawWrite",        u"RawRead",
    u"GetLastErrorText", u"ReadControlTEDS",  u"DownloadBinaryData", u"DownloadDataZModem",
    u"BeginTransaction", u"EndTransaction",   u"GetFilenames"};

}  // namespace

void SetThreadLastError(uint32_t code) { t_lastError = code; }
uint32_t GetThreadLastError() { return t_lastError; }

long Cnorvcomm::LiveObjects() { return g_liveObjects.load(); }

Cnorvcomm::Cnorvcomm() {
  ++g_liveObjects;
  ResetMembers();
}

Cnorvcomm::~Cnorvcomm() {
  // The last reference closes a link that is still open.
  if (link_) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_UI4;
    v.ulVal = 0;
    SetOperationVal(kOpDisconnect, v);
  }
  --g_liveObjects;
}

void Cnorvcomm::ResetMembers() {
  notify_ = nullptr;
  mode_ = CONNECT_NONE;
  connected_ = false;
  identityKnown_ = firmwareRead_ = systemBlockRead_ = false;
  waitAfterConnect_ = mirrorMode_ = mirrorStale_ = true;
  purgeBeforeWrite_ = true;
  firmwareVersion_ = 0.f;
  usbDevice_ = 0;
  waitTimeout_ = 300;
  lastReplySize_ = 0;
  lastError_ = 0;
  connectFailure_.clear();
  fileFailure_.clear();
  lastReadStatus_ = 0;
  unanswered_ = false;
  modelName_.clear();
  serialNumber_.clear();
  infoText_.clear();
  firmwareText_.clear();
  secondVersionText_.clear();
  systemBlock_.assign(kSystemBlockSize, 0);
  settings_.assign(kSettingsBlockSize, 0);
  preferences_.assign(kPreferencesBlockSize, 0);
  third_.assign(kThirdBlockSize, 0);
  statusWords_.fill(0);
}

// ---- IUnknown ----

HRESULT Cnorvcomm::QueryInterface(const IID& riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_Inorvcomm) {
    *ppv = static_cast<Inorvcomm*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG Cnorvcomm::AddRef() { return ++refs_; }

ULONG Cnorvcomm::Release() {
  ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

// ---- IDispatch: names map to the methods' DISPIDs 1..15 (Invoke in dispatch.cpp) ----

HRESULT Cnorvcomm::GetTypeInfoCount(UINT* pctinfo) {
  if (!pctinfo) return E_POINTER;
  *pctinfo = 0;
  return S_OK;
}

HRESULT Cnorvcomm::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
  if (ppTInfo) *ppTInfo = nullptr;
  return E_NOTIMPL;
}

HRESULT Cnorvcomm::GetIDsOfNames(const IID&, char16_t** names, UINT cNames, LCID, DISPID* ids) {
  if (!names || !ids) return E_POINTER;
  HRESULT hr = S_OK;
  for (UINT i = 0; i < cNames; ++i) {
    ids[i] = -1;
    if (!names[i]) {
      hr = DISP_E_UNKNOWNNAME;
      continue;
    }
    std::u16string_view name(names[i]);
    bool found = false;
    for (size_t k = 0; k < std::size(kMethodNames); ++k) {
      if (platform::EqualsNoCase(name, kMethodNames[k])) {
        ids[i] = static_cast<DISPID>(k + 1);
        found = true;
      }
    }
    if (!found) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}


// ---- raw link access ----

HRESULT Cnorvcomm::RawWrite(unsigned char* p_pbCmd, LONG p_lCmdLen, LONG* p_plAck) {
  if (p_plAck) *p_plAck = -32768;
  if (!link_) {
    StoreError(-32768);
    return E_FAIL;
  }
  if (p_lCmdLen < 0 || (p_lCmdLen > 0 && !p_pbCmd)) return E_INVALIDARG;
  if (purgeBeforeWrite_) link_->PurgeInput();
  int transferred = 0, error = 0;
  int r = link_->Write(p_pbCmd, p_lCmdLen, &transferred, &error);
  if (mode_ == CONNECT_IPSBC) {
    // The network link counts nothing: its result is the module's answer, 0 when the request
    // was taken, else the module's or the link's error code.
    error = r;
  } else if (error == 0 && (r < 0 || transferred < p_lCmdLen)) {
    // Links count differently (the serial link counts its frame's length word too): a write
    // failed when the link says so or fewer bytes than the request went out.
    error = r < 0 ? r : -1;
  }
  if (p_plAck) *p_plAck = error;
  if (error != 0) {
    StoreError(error);
    return E_FAIL;
  }
  return S_OK;
}

bool Cnorvcomm::ReadLinkBytes(void* buffer, int length, int timeoutMs, int* got) {
  int n = 0;
  if (link_) link_->Read(buffer, length, &n, timeoutMs);
  n = std::clamp(n, 0, length);
  if (got) *got = n;
  return n == length;
}

HRESULT Cnorvcomm::RawRead(unsigned char* p_pbData, LONG p_lMaxLen) {
  if (!link_) {
    StoreError(-32768);
    return E_FAIL;
  }
  if (!p_pbData || p_lMaxLen < 1) return E_INVALIDARG;
  try {
    return ReadRawReply(p_pbData, p_lMaxLen);
  } catch (const std::bad_alloc&) {
    StoreError(static_cast<int32_t>(kErrOutOfMemory));
    return E_FAIL;
  }
}

HRESULT Cnorvcomm::ReadRawReply(unsigned char* p_pbData, LONG p_lMaxLen) {
  int32_t length = 0;
  int got = 0;
  if (!ReadLinkBytes(&length, 4, kRawReadTimeoutMs, &got) || length < 1 || length > kMaxReply) {
    // The length word (or what came of it) is kept: -996 marks a transfer cancelled on the
    // instrument.
    lastReadStatus_ = got == 4 ? length : 0;
    if (got != 4 || length != kReplyCancelled) unanswered_ = true;
    StoreError(got == 4 ? length : -1);
    return E_FAIL;
  }
  lastReadStatus_ = length;
  std::vector<uint8_t> body(static_cast<size_t>(length));
  bool whole = ReadLinkBytes(body.data(), length, kRawReadTimeoutMs, &got);
  lastReplySize_ = got - 4;
  // Only a reply that arrived whole is good: a part of a block would be stored as data.
  if (!whole) {
    unanswered_ = true;
    StoreError(got);
    return E_FAIL;
  }
  std::memcpy(p_pbData, body.data(), std::min<size_t>(static_cast<size_t>(got), static_cast<size_t>(p_lMaxLen)));
  if (mode_ == CONNECT_USB && length % 64 == 0) {
    // The device ends a transfer of whole packets with one more byte.
    uint8_t extra = 0;
    if (!ReadLinkBytes(&extra, 1, kRawReadTimeoutMs, nullptr)) return E_FAIL;
  }
  return S_OK;
}

void Cnorvcomm::StoreError(int32_t code) {
  lastError_ = code;
  SetThreadLastError(static_cast<uint32_t>(code));
}

// ---- error texts ----

HRESULT Cnorvcomm::GetLastErrorText(VARIANT* p_ErrorMessage, LONG p_lErrorCode) {
  if (!p_ErrorMessage) return E_POINTER;
  try {
    uint32_t code = static_cast<uint32_t>(p_lErrorCode);
    if (code == 0) {
      // Requests run on worker threads: the object's own record of the last error is the
      // one that belongs to it; the calling thread's value stands in when it has none. A
      // request refused for want of a connection reads as such.
      code = lastError_ != 0 ? static_cast<uint32_t>(lastError_) : GetThreadLastError();
    }
    const std::string& model = modelName_;
    std::string text;
    switch (code) {
      case static_cast<uint32_t>(kErrNotConnected):
        text = platform::FormatA("Not Connected to an %s", model.c_str());
        break;
      case kErrConnectFailed: text = "Connection failed"; break;
      case kInstrCrcError: text = "CRC Error"; break;
      case kInstrInvalidRequest: text = "Invalid Request"; break;
      case kInstrDataModified: text = "Data has been Modified"; break;
      case kInstrBusy: text = platform::FormatA("%s is Busy", model.c_str()); break;
      case kInstrRebooted: text = platform::FormatA("%s was Rebooted", model.c_str()); break;
      default: text = "Unknown error occurred"; break;
    }
    std::u16string message = platform::FromCp1252(platform::FormatA("NORVComm Error = %x; %s", code, text.c_str()));
    // The link's reason is already text (it may name a file or a system error).
    if (code == kErrConnectFailed && !connectFailure_.empty())
      message = platform::FromCp1252(platform::FormatA("NORVComm Error = %x; ", code)) + connectFailure_;
    if (code == kErrFileFailed && !fileFailure_.empty())
      message = platform::FromCp1252(platform::FormatA("NORVComm Error = %x; ", code)) + fileFailure_;
    VariantClear(p_ErrorMessage);
    p_ErrorMessage->vt = VT_BSTR;
    p_ErrorMessage->bstrVal = SysAllocString(message.c_str());
    return S_OK;
  } catch (const std::bad_alloc&) {
    StoreError(static_cast<int32_t>(kErrOutOfMemory));
    return E_FAIL;
  }
}

HRESULT Cnorvcomm::ReadControlTEDS(unsigned char, unsigned char, VARIANT*) { return E_INVALIDARG; }

HRESULT Cnorvcomm::BeginTransaction() {
  if (link_) link_->BeginTransaction();
  return S_OK;
}

HRESULT Cnorvcomm::EndTransaction() {
  if (link_) link_->EndTransaction();
  return S_OK;
}

HRESULT Cnorvcomm::GetFilenames(LONG nGroupID, LONG nChannelID, VARIANT* pvarDataVal) {
  if (!link_) return S_FALSE;
  VARIANT saved;
  VariantInit(&saved);
  saved.vt = VT_I4;
  HRESULT hr = GetControl(static_cast<LONG>(MakeTag("FN02")), 0, &saved);
  if (FAILED(hr)) return hr;
  VARIANT zero;
  VariantInit(&zero);
  zero.vt = VT_I4;
  zero.lVal = 0;
  hr = SetControl(static_cast<LONG>(MakeTag("FN02")), zero, 0);
  if (SUCCEEDED(hr)) hr = GetData(nGroupID, nChannelID, pvarDataVal);
  // The selection is put back whatever happened.
  HRESULT restore = SetControl(static_cast<LONG>(MakeTag("FN02")), saved, 0);
  if (SUCCEEDED(hr) && FAILED(restore)) hr = restore;
  return hr;
}

}  // namespace norv
