// The request/reply exchange with the instrument: request forms, the length-prefixed reply,
// operations, the identity and firmware reads and the readiness tests.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "commserver/link/internet_comm.h"
#include "commserver/link/port_frames.h"
#include "commserver/link/upload_dialogs.h"
#include "commserver/server/block_check.h"
#include "commserver/server/comm_errors.h"
#include "commserver/server/norvcomm.h"
#include "commserver/server/variant_values.h"
#include "platform/text.h"

namespace norv {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kReplyTimeoutMs = 30000;
// Upper bound for a length word from the link; it also caps the buffer allocated for the body.
constexpr int32_t kMaxReply = 102400;
// File and setup names: the instrument's name field is 16 bytes with its terminating zero
// (as its file list shows), so a longer name, such as a 16-character setup name, is cut.
constexpr int kNameMax = 15;
constexpr int kFirmwareNumbers = 12;  // major, minor, build

// Module commands of the network link that only the server sends.
constexpr int kNetRomModeQuery = 26;  // answers above 0 while the instrument's boot loader runs
constexpr int kNetCmdOp520 = 15;      // operation 520; the module drops the link after it
constexpr int kNetCmdOp37142 = 28;    // operation 37142; the link disconnects after it

// Low byte first: 264 (0x0108) goes out as 08 01.
void PutU16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Copies in host byte order, so it undoes PutU32 on a little-endian machine; p needs four readable
// bytes but no alignment.
uint32_t GetU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
// The header of the operation-with-value form: 0x01, 0x00, selector, uint16 OperID.
std::vector<uint8_t> OperationHeader(uint8_t selector, uint16_t oper) {
  std::vector<uint8_t> b{0x01, 0x00, selector};
  PutU16(b, oper);
  return b;
}
// Adds the terminating zero. Where a form also carries a length byte, the caller pushes it first,
// without counting the zero.
void PutName(std::vector<uint8_t>& b, const std::string& name) {
  b.insert(b.end(), name.begin(), name.end());
  b.push_back(0);
}
// A NUL-terminated name inside the caller's array, never past its end, cut to 15.
std::string NameAt(const ArrayBytes& a, size_t offset, size_t* next) {
  std::string name;
  size_t i = offset;
  while (i < a.size && a.data[i] != 0) name.push_back(static_cast<char>(a.data[i++]));
  // Taken from the uncut name, so a second name is found even when the first is longer than 15.
  // Without a terminator it lies past the array's end, and a further NameAt from there gives an
  // empty name.
  if (next) *next = i + 1;
  return name.substr(0, kNameMax);
}

// The network link's own error codes (0xA0000001..0xA000000E): no answer of the instrument.
bool IsNetLinkError(int32_t code) {
  // These codes are negative as int32_t; the range test works on the unsigned value.
  const uint32_t c = static_cast<uint32_t>(code);
  return c >= 0xA0000001u && c <= 0xA000000Eu;
}

}  // namespace

// Serves as both test and accessor: null in every mode but CONNECT_IPSBC, so callers branch on the
// result.
CInternetComm* Cnorvcomm::Net() const {
  return mode_ == CONNECT_IPSBC ? dynamic_cast<CInternetComm*>(link_.get()) : nullptr;
}

int Cnorvcomm::NetExchange(const uint8_t* request, int length, void* reply, int size) {
  CInternetComm* net = Net();
  if (!net) return -1;
  int n = net->Exchange(request, length, reply, size);
  // The link's negative code is kept as the last error; the caller sees just -1.
  if (n < 0) {
    StoreError(n);
    return -1;
  }
  return n;
}

bool Cnorvcomm::IsSerialMode() const {
  return mode_ == CONNECT_RS232 || mode_ == CONNECT_MODEM || mode_ == CONNECT_TAPI;
}

// Applies to the wait for the length word in ExchangeCommand; the body is read with
// kReplyTimeoutMs.
int Cnorvcomm::ReplyTimeout() const { return IsSerialMode() ? -399 : -30000; }

// True means the exchange completed, not that the instrument agreed: that is in *status.
// ResultOfStatus turns the pair, together with statusReceived_, into an HRESULT.
bool Cnorvcomm::ExchangeCommand(const uint8_t* request, int length, int32_t* status) {
  *status = 0;
  statusReceived_ = false;
  if (!link_) return false;
  if (CInternetComm* net = Net()) {
    // The module exchanges the request with the instrument and answers its status.
    const int32_t r = net->ExchangeStatus(request, length);
    *status = r;
    // An instrument code such as 0xFFFF0002 is negative too, so this call returns false for it;
    // the flag lets ResultOfStatus still tell a refusal from a failed link.
    statusReceived_ = !IsNetLinkError(r);
    if (r < 0) {
      StoreError(r);
      return false;
    }
    if (r != 0) StoreError(r);
    return true;
  }
  LONG ack = 0;
  if (FAILED(RawWrite(const_cast<uint8_t*>(request), length, &ack))) {
    *status = ack;
    return false;
  }
  int32_t replyLength = 0;
  int got = 0;
  bool ok = false;
  int32_t code = 0;
  // A reply is a 4-byte length, then that many bytes, of which the first four are the status.
  if (!ReadLinkBytes(&replyLength, 4, ReplyTimeout(), &got)) {
    code = got;
    unanswered_ = true;
  } else if (replyLength < 1 || replyLength > kMaxReply) {
    code = replyLength;
    lastReadStatus_ = replyLength;
    // A cancel on the instrument is a real answer, so it does not set unanswered_, which makes
    // WaitForReady give up.
    if (replyLength != kReplyCancelled) unanswered_ = true;
  } else if (replyLength > 4) {
    std::vector<uint8_t> body(static_cast<size_t>(replyLength));
    ok = ReadLinkBytes(body.data(), replyLength, kReplyTimeoutMs, &got);
    // The status is taken before ok is looked at, so a refusal whose remaining bytes did not
    // arrive is still reported as the instrument's.
    if (got >= 4) {
      *status = static_cast<int32_t>(GetU32(body.data()));
      statusReceived_ = true;
    }
    if (!ok) {
      code = got;
      unanswered_ = true;
    }
    // After a USB body of 64, 128, ... bytes one more byte is read and dropped, so that it cannot
    // be taken for the start of the next length word. Whether a byte came makes no difference to
    // the result.
    if (ok && mode_ == CONNECT_USB && replyLength % 64 == 0) {
      uint8_t extra;
      ReadLinkBytes(&extra, 1, kReplyTimeoutMs, nullptr);
    }
  } else {
    // Zeroed first because a body may be shorter than a status word: the single byte 05 gives
    // status 5.
    uint8_t word[4] = {0, 0, 0, 0};
    ok = ReadLinkBytes(word, replyLength, kReplyTimeoutMs, &got);
    *status = static_cast<int32_t>(GetU32(word));
    statusReceived_ = ok;
    if (!ok) {
      code = got;
      unanswered_ = true;
    }
  }
  if (!ok) {
    StoreError(code);
    // Gives the caller the link's code when the instrument supplied none.
    if (*status == 0) *status = code;
  } else if (*status != 0) {
    StoreError(*status);  // the instrument's code, for GetLastErrorText
  }
  return ok;
}

bool Cnorvcomm::ExchangeShort(uint8_t code, uint8_t p1, uint8_t p2, int32_t* status) {
  uint8_t req[3] = {code, p1, p2};
  return ExchangeCommand(req, 3, status);
}

// Sends without reading a reply; a caller that expects one must read it next, as ReadStatusWords
// does. ack starts at -1, so success needs RawWrite to have set it to 0.
bool Cnorvcomm::WriteShort(uint8_t code, uint8_t p1, uint8_t p2) {
  uint8_t req[3] = {code, p1, p2};
  LONG ack = -1;
  return SUCCEEDED(RawWrite(req, 3, &ack)) && ack == 0;
}

HRESULT Cnorvcomm::ResultOfStatus(bool ok, int32_t status) const {
  if (ok && status == 0) return S_OK;
  // A non-zero word from the instrument gives kCommStatus even when the exchange returned false.
  // On the network link 0xFFFF0010 therefore ends as kCommStatus, but the link's own 0xA0000005 as
  // E_FAIL.
  if ((ok && status != 0) || (!ok && statusReceived_ && status != 0)) return kCommStatus;
  return E_FAIL;
}

// Reads one length-prefixed reply and returns the number of bytes copied, or -1. With raw false
// the leading status word is skipped. A body of 52 bytes and a size of 20 then copies bytes 4 to
// 23 and returns 20.
int Cnorvcomm::ReadReply(uint8_t* buffer, int size, bool raw) {
  if (!link_ || size < 0) return -1;
  int32_t length = 0;
  int got = 0;
  if (!ReadLinkBytes(&length, 4, kReplyTimeoutMs, &got)) {
    unanswered_ = true;
    StoreError(got);
    return -1;
  }
  // Kept before the range check, so a refused length such as -996 can be looked up afterwards.
  lastReadStatus_ = length;
  if (length < 1 || length > kMaxReply) {
    if (length != kReplyCancelled) unanswered_ = true;
    StoreError(length);
    return -1;
  }
  // The whole body is read even when the caller's buffer is smaller; otherwise its tail would be
  // read as the next reply's length.
  std::vector<uint8_t> body(static_cast<size_t>(length));
  if (!ReadLinkBytes(body.data(), length, kReplyTimeoutMs, &got)) {
    unanswered_ = true;
    StoreError(got);
    return -1;
  }
  // Counts what followed the status word, not what was copied; it is negative for a body under
  // four bytes.
  lastReplySize_ = length - 4;
  if (mode_ == CONNECT_USB && length % 64 == 0) {
    uint8_t extra;
    ReadLinkBytes(&extra, 1, kReplyTimeoutMs, nullptr);
  }
  size_t from = raw ? 0 : 4;
  if (static_cast<size_t>(length) <= from) return 0;
  size_t n = std::min(static_cast<size_t>(length) - from, static_cast<size_t>(size));
  if (n) std::memcpy(buffer, body.data() + from, n);
  return static_cast<int>(n);
}

int Cnorvcomm::ReadControlRaw(uint32_t tag, int group, int selector, uint8_t* buffer, int size) {
  std::vector<uint8_t> req{0x9F, static_cast<uint8_t>(group), static_cast<uint8_t>(selector)};
  PutU32(req, tag);
  LONG ack = -1;
  if (FAILED(RawWrite(req.data(), static_cast<LONG>(req.size()), &ack)) || ack != 0) return -1;
  return ReadReply(buffer, size, false);
}

// Sends the same tag and value as phases 1, 2 and 3, in that order. An exchange that returns false
// ends the sequence, and *status holds the answer to the last phase sent.
bool Cnorvcomm::WriteControlThreePhase(uint32_t tag, int selector, int32_t value, int32_t* status) {
  bool ok = false;
  for (uint8_t phase = 1; phase <= 3; ++phase) {
    std::vector<uint8_t> req{0x1F, phase, static_cast<uint8_t>(selector)};
    // The byte count of what follows: four for the tag and four for the value.
    PutU32(req, 8);
    PutU32(req, tag);
    PutU32(req, static_cast<uint32_t>(value));
    ok = ExchangeCommand(req.data(), static_cast<int>(req.size()), status);
    if (!ok) return false;
  }
  return ok;
}

// The notify window cancels by answering 0; without a window nothing is ever cancelled.
bool Cnorvcomm::IsCancelled() {
  return notify_ && SendMessage(notify_, kMsgQueryContinue, 0, 0) == 0;
}

// Recognises the boot loader by its kInstrInvalidRequest answer to operation 262. ExchangeCommand
// would not do here: the code can arrive bare, in place of the length word, and would be rejected
// there as a bad length.
bool Cnorvcomm::IsRomMode() {
  if (!link_) return false;
  if (CInternetComm* net = Net()) return net->SendCommand(kNetRomModeQuery) > 0;
  std::vector<uint8_t> req{0x01, 0x00, 0x00};
  PutU32(req, 262);
  LONG ack = 0;
  int32_t status = 0;
  if (FAILED(RawWrite(req.data(), static_cast<LONG>(req.size()), &ack))) {
    status = ack;
  } else {
    int32_t word = 0;
    int got = 0;
    if (!ReadLinkBytes(&word, 4, kReplyTimeoutMs, &got)) {
      // Silence is not taken as ROM mode by itself; unanswered_ records it for WaitForReady.
      status = ack;
      unanswered_ = true;
    } else if (word == 4) {
      int32_t next = 0;
      if (!ReadLinkBytes(&next, 4, kReplyTimeoutMs, nullptr)) unanswered_ = true;
      status = next;
    } else {
      status = word;  // a bare answer
    }
  }
  return static_cast<uint32_t>(status) == kInstrInvalidRequest;
}

// Asks for raw bytes, since the first status word is itself one of the three wanted. The zeroed
// buffer makes words missing from a short answer read as 0.
bool Cnorvcomm::ReadStatusWords() {
  uint8_t buf[12] = {};
  int n = -1;
  if (CInternetComm* net = Net()) {
    const uint8_t req[3] = {130, 0, 0};
    n = net->ExchangeEx(req, 3, buf, sizeof buf, true);
  } else if (WriteShort(130, 0, 0)) {
    n = ReadReply(buf, sizeof buf, true);
  }
  if (n < 1) return false;
  for (int i = 0; i < 3; ++i) statusWords_[i] = GetU32(buf + 4 * i);
  return true;
}

// Waits in two stages under one deadline: first for the boot loader to end, then for the status
// words to show readiness. An instrument not in ROM mode returns true at once, without the second
// stage.
bool Cnorvcomm::WaitForReady(int seconds) {
  if (!IsRomMode()) return true;
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  // A USB instrument unplugged meanwhile will not become ready on this link.
  auto gone = [this] { return !link_ || (mode_ == CONNECT_USB && !link_->IsConnected()); };
  bool left = false;
  while (Clock::now() < deadline) {
    // A peer whose answers are no answers will not leave ROM mode either.
    if (unanswered_ || gone() || IsCancelled()) return false;
    SleepMs(500);
    if (!IsRomMode()) {
      left = true;
      break;
    }
  }
  if (!left) return false;
  while (Clock::now() < deadline) {
    // Needed here as well: IsRomMode also answers false when nothing came back, and that silence
    // ends the first loop as if ROM mode had been left.
    if (unanswered_ || gone() || IsCancelled()) return false;
    // Ready takes 0x80000 set in the second word, 0x80 set in the third and 0x1000000 clear in the
    // third.
    if (ReadStatusWords() && (statusWords_[1] & 0x80000) && (statusWords_[2] & 0x80) &&
        !(statusWords_[2] & 0x1000000))
      return true;
    SleepMs(1000);
  }
  return false;
}

// Returns how many bytes the reply had, capped at size, so that callers can refuse a short one.
int Cnorvcomm::IdentityReply(uint8_t code, uint8_t* reply, int size) {
  if (Net()) {
    const uint8_t req[3] = {code, 0, 0};
    return NetExchange(req, 3, reply, size);
  }
  if (!WriteShort(code, 0, 0) || FAILED(RawRead(reply, size))) return -1;
  // lastReplySize_ leaves out the first four bytes of the body; adding them back gives the full
  // length.
  return std::min(lastReplySize_ + 4, size);
}

HRESULT Cnorvcomm::ReadFirmwareVersion() {
  // Set before anything can fail, so a failed read does not leave an earlier number standing.
  firmwareVersion_ = -1.f;
  if (IsRomMode()) return kCommRomMode;
  uint8_t reply[48] = {};
  // A reply too short to hold the three numbers (a bare status) is no version.
  if (IdentityReply(135, reply, sizeof reply) < kFirmwareNumbers) return kCommSendFailed;
  int32_t major = static_cast<int32_t>(GetU32(reply));
  int32_t minor = static_cast<int32_t>(GetU32(reply + 4));
  int32_t build = static_cast<int32_t>(GetU32(reply + 8));
  // Major 3, minor 2, build 5 give about 3.205 here and "3.205" as text. The two forms agree while
  // minor stays below 10 and build below 100.
  firmwareVersion_ = static_cast<float>(major) + static_cast<float>(minor) / 10.f +
                     static_cast<float>(build) / 1000.f;
  char text[64];
  std::snprintf(text, sizeof text, "%d.%d%02d", major, minor, build);
  firmwareText_ = text;
  secondVersionText_ = FieldText(reply + 33, sizeof reply - 33);
  firmwareRead_ = true;
  return S_OK;
}

HRESULT Cnorvcomm::ReadSystemBlock() {
  modelName_.clear();
  serialNumber_.clear();
  infoText_.clear();
  // Sized and zeroed up front, so the block has its full length even when the read fails.
  systemBlock_.assign(kSystemBlockSize, 0);
  uint8_t reply[4 + kSystemBlockSize] = {};
  // Only a whole block counts as read: it may be written back to the instrument's ROM.
  if (IdentityReply(179, reply, sizeof reply) < static_cast<int>(sizeof reply)) return kCommSendFailed;
  std::memcpy(systemBlock_.data(), reply + 4, kSystemBlockSize);
  // Offsets count from the block's start, after the reply's four leading bytes: model in bytes 4
  // to 11, serial number in 12 to 27, info text from 596 to the end.
  modelName_ = FieldText(systemBlock_.data() + 4, 8);
  serialNumber_ = FieldText(systemBlock_.data() + 12, 16);
  infoText_ = FieldText(systemBlock_.data() + 596, kSystemBlockSize - 596);
  // WriteSystemBlock refuses to run until this is set.
  systemBlockRead_ = true;
  return S_OK;
}

bool Cnorvcomm::EnsureIdentity() {
  // Once known, the identity is answered from memory without traffic; without a connection the
  // stored answer is returned as it is.
  if (identityKnown_ || !link_ || !connected_) return identityKnown_;
  if (IsRomMode()) return false;
  HRESULT fw = ReadFirmwareVersion();
  // Read even if the firmware read failed, so each part is filled where possible; both must
  // succeed before the identity counts as known.
  HRESULT sb = ReadSystemBlock();
  identityKnown_ = SUCCEEDED(fw) && SUCCEEDED(sb);
  return identityKnown_;
}

// ---- operations ----

HRESULT Cnorvcomm::SetOperation(LONG OperID) {
  try {
    // The work sits in a separate method so that running out of memory becomes an HRESULT instead
    // of an exception leaving the interface call.
    return Operation(OperID);
  } catch (const std::bad_alloc&) {
    StoreError(static_cast<int32_t>(kErrOutOfMemory));
    return E_FAIL;
  }
}

// Tries the special routes first: module commands, then three codes sent without waiting for a
// reply, then the boot loader's handshake. What remains is an ordinary exchange.
HRESULT Cnorvcomm::Operation(LONG OperID) {
  if (!link_ || !connected_) return E_FAIL;
  if (OperID == 520 || OperID == 37142) {
    // Commands of the network module itself; no other link has them.
    CInternetComm* net = Net();
    if (!net) return E_FAIL;
    if (OperID == 520) {
      const int r = net->SendCommand(kNetCmdOp520);
      // net points to the object held by link_ and must not be used after this; the result was
      // taken beforehand.
      link_.reset();  // the module restarts: later requests fail for want of a link
      return r == 0 ? S_OK : E_FAIL;
    }
    const int r = net->SendCommand(kNetCmdOp37142);
    net->Disconnect();
    return r == 0 ? S_OK : E_FAIL;
  }
  if (OperID >= 37143 && OperID <= 37145) {
    // Indexed by OperID - 37143, so the order matters: 37143 sends 167, 37144 sends 165 and 37145
    // sends 166.
    static const uint8_t kCodes[] = {167, 165, 166};
    return WriteShort(kCodes[OperID - 37143], 0, 0) ? S_OK : E_FAIL;
  }
  std::vector<uint8_t> req{0x01, 0x00, 0x00};
  PutU32(req, static_cast<uint32_t>(OperID));
  // In ROM mode the acknowledgement is any four bytes, without a length word and with their value
  // ignored, so ExchangeCommand cannot be used.
  if (IsRomMode()) {
    LONG ack = 0;
    bool written = SUCCEEDED(RawWrite(req.data(), static_cast<LONG>(req.size()), &ack));
    if (OperID == 33185) SleepMs(1500);
    // Success here means the request was written; no acknowledgement is read.
    if (OperID == 33186) return written ? S_OK : E_FAIL;
    const bool slow = OperID == 33185;
    // Operation 33185 gets 40 tries a second apart, the others 10 tries 100 ms apart, each pause
    // coming on top of the read's own wait.
    const int rounds = slow ? 40 : 10;
    bool acked = false;
    for (int i = 0; written && i < rounds && !acked; ++i) {
      if (IsCancelled()) break;
      uint8_t word[4];
      acked = ReadLinkBytes(word, 4, -30000, nullptr);
      if (!acked) SleepMs(slow ? 1000 : 100);
    }
    return written && acked ? S_OK : E_FAIL;
  }
  int32_t status = 0;
  bool ok = ExchangeCommand(req.data(), static_cast<int>(req.size()), &status);
  if (OperID == 33699) SleepMs(1000);
  return ResultOfStatus(ok, status);
}

HRESULT Cnorvcomm::SetOperationVal(LONG OperID, VARIANT OperVal) {
  try {
    // Connect and disconnect come before the link test below, as both must work without a link.
    if (OperID == kOpConnect || OperID == kOpConnectWait) return Connect(OperID, OperVal);
    if (OperID == kOpDisconnect) {
      // Callers drop the link after a failed request and then ask why it failed: the drop
      // keeps the record of the last error.
      const int32_t lastError = lastError_;
      std::u16string connectFailure = std::move(connectFailure_);
      std::u16string fileFailure = std::move(fileFailure_);
      DropLink();
      ResetMembers();
      lastError_ = lastError;
      connectFailure_ = std::move(connectFailure);
      fileFailure_ = std::move(fileFailure);
      return S_OK;
    }
    if (!link_ || !connected_) return E_FAIL;
    return OperationWithValue(OperID, OperVal);
  } catch (const std::bad_alloc&) {
    StoreError(static_cast<int32_t>(kErrOutOfMemory));
    return E_FAIL;
  }
}

// Most cases just build req and share the exchange at the end; ROM blocks and network operations
// return through their own methods. Where an array carries names, byte 0 is the selector and the
// names start at byte 4.
HRESULT Cnorvcomm::OperationWithValue(LONG OperID, const VARIANT& v) {
  std::vector<uint8_t> req;
  ArrayBytes a;
  switch (OperID) {
    case 1:
      req = OperationHeader(0, 1);
      req.push_back(v.bVal);
      break;
    case 263:
    case 266: {
      std::string name = VariantText(v, kNameMax);
      req = OperationHeader(0, static_cast<uint16_t>(OperID));
      // The count leaves out the zero: "ABC" goes out as 03, the three letters, 00.
      req.push_back(static_cast<uint8_t>(name.size()));
      PutName(req, name);
      break;
    }
    case 264:
      if (!GetArrayBytes(&v, &a)) return E_INVALIDARG;
      if (!a.data) return S_OK;  // nothing to send
      // A short block is refused rather than padded; bytes beyond kSettingsBlockSize are not sent.
      if (a.size < kSettingsBlockSize) return E_INVALIDARG;
      req = OperationHeader(0, 264);
      req.insert(req.end(), a.data, a.data + kSettingsBlockSize);
      break;
    case 265: {
      if (!GetArrayBytes(&v, &a) || a.size < 4) return E_INVALIDARG;
      std::string name = NameAt(a, 4, nullptr);
      req = OperationHeader(a.data[0], 265);
      req.push_back(static_cast<uint8_t>(name.size()));
      PutName(req, name);
      req.insert(req.end(), 3, 0);
      break;
    }
    case 32894:
    case 32895:
      req = OperationHeader(0, static_cast<uint16_t>(OperID));
      PutU16(req, static_cast<uint16_t>(v.ulVal & 0xFFFF));
      break;
    case 37138: {
      if (!GetArrayBytes(&v, &a) || a.size < 4) return E_INVALIDARG;
      req = OperationHeader(a.data[0], 37138);
      PutName(req, NameAt(a, 4, nullptr));
      break;
    }
    case 37139: {
      if (!GetArrayBytes(&v, &a) || a.size < 4) return E_INVALIDARG;
      size_t next = 0;
      std::string from = NameAt(a, 4, &next);
      // With "A", 0, "B", 0 from byte 4 on, the first name ends at byte 5, next is 6 and the
      // second name is "B".
      std::string to = NameAt(a, next, nullptr);
      req = OperationHeader(a.data[0], 37139);
      PutName(req, from);
      PutName(req, to);
      break;
    }
    case 37140:
      req = OperationHeader(v.bVal, 37140);
      break;
    case 43520:
      if (v.bVal > 127) return E_INVALIDARG;
      // The value becomes the low byte of the operation number: 43520 is 0xAA00, so 5 sends 0xAA05
      // as 05 AA.
      req = {0x01, 0x00, 0x00, v.bVal, 0xAA};
      break;
    case kOpRomBlock:
      return WriteRomBlock(v);
    case kOpRemoteFlag:
      req = {0x83, 0x00, 0x00, v.bVal};
      break;
    case 517:
    case 518:
    case 519:
    case 521:
    case 522:
    case 523:
      return NetworkOperation(OperID, v);
    default:
      if (OperID == static_cast<LONG>(MakeTag("DT01"))) {
        req = {0x1F, 0x00, 0x00};
        PutU32(req, 8);
        PutU32(req, MakeTag("DT01"));
        PutU32(req, v.ulVal);
      } else if (OperID == static_cast<LONG>(MakeTag("DT02"))) {
        if (!GetArrayBytes(&v, &a)) return E_INVALIDARG;
        req = {0x1F, 0x00, 0x00};
        // The length includes the tag: ten data bytes give 14.
        PutU32(req, static_cast<uint32_t>(a.size + 4));
        PutU32(req, MakeTag("DT02"));
        if (a.size) req.insert(req.end(), a.data, a.data + a.size);
      } else {
        return E_FAIL;
      }
      break;
  }
  int32_t status = 0;
  bool ok = ExchangeCommand(req.data(), static_cast<int>(req.size()), &status);
  return ResultOfStatus(ok, status);
}

HRESULT Cnorvcomm::NetworkOperation(LONG OperID, const VARIANT& v) {
  CInternetComm* net = Net();
  if (!net || v.vt != VT_BSTR) return E_FAIL;
  // Paths name local files (opened as the system spells them); names and command texts go to
  // the module as 8-bit text, whole: they are length-counted there, and a ROM file must be
  // programmed under the name it was uploaded with.
  const std::string path = v.bstrVal ? platform::ToUtf8(std::u16string_view(v.bstrVal, SysStringLen(v.bstrVal)))
                                     : std::string();
  const std::string text = VariantText(v);
  // Non-zero at the start, which also lets the retry loop of operation 519 make its first attempt.
  int r = -1;
  switch (OperID) {
    case 517: {
      CUploadRomFileDlg dlg;
      dlg.Create(CUploadRomFileDlg::kTemplateId, nullptr);
      r = net->UploadRomFile(path, dlg.handle());
      dlg.Destroy();
      break;
    }
    case 518:
      r = net->SendStringCommand(text.c_str(), CInternetComm::kCmdString13);
      break;
    case 519: {
      CUploadRomFileDlg dlg;
      dlg.Create(CUploadRomFileDlg::kTemplateId, nullptr);
      // A second attempt follows only if the first failed.
      for (int attempt = 0; attempt < 2 && r != 0; ++attempt) r = net->ApplyRomFile(text.c_str(), dlg.handle());
      dlg.Destroy();
      break;
    }
    case 521: {
      CUploadVAVIrizazFileDlg dlg;
      dlg.Create(CUploadVAVIrizazFileDlg::kTemplateId, nullptr);
      r = net->UploadDaemonFile(path, dlg.handle());
      dlg.Destroy();
      break;
    }
    case 522:
      r = net->SendStringCommand(text.c_str(), CInternetComm::kCmdString32);
      break;
    case 523:
      r = net->SendDaemonCommand(text.c_str());
      break;
    default:
      return E_FAIL;
  }
  if (r != 0) StoreError(r);
  return r == 0 ? S_OK : E_FAIL;
}

// The array holds the block length (1024), a word passed on unchanged, then the data, so at least
// 1032 bytes. The request is 1033 bytes: three of header, the word, the data and its CRC.
HRESULT Cnorvcomm::WriteRomBlock(const VARIANT& v) {
  ArrayBytes a;
  if (!GetArrayBytes(&v, &a) || a.size < 8) return E_INVALIDARG;
  int32_t blockLength = static_cast<int32_t>(GetU32(a.data));
  if (blockLength != 1024 || a.size < 8 + 1024) return E_FAIL;
  std::vector<uint8_t> req{0x30, 0x00, 0x00};
  PutU32(req, GetU32(a.data + 4));
  req.insert(req.end(), a.data + 8, a.data + 8 + 1024);
  PutU16(req, BlockCrc16(a.data + 8, 1024));
  const bool savedPurge = purgeBeforeWrite_;
  // Purging is off for this one USB write; the caller's setting returns before the answer is read,
  // whether or not the write succeeded.
  if (mode_ == CONNECT_USB) purgeBeforeWrite_ = false;
  LONG ack = 0;
  bool written = SUCCEEDED(RawWrite(req.data(), static_cast<LONG>(req.size()), &ack));
  purgeBeforeWrite_ = savedPurge;
  uint8_t word[4];
  // Four bytes of any value count as the acknowledgement; after a failed write nothing is read.
  return written && ReadLinkBytes(word, 4, -30000, nullptr) ? S_OK : E_FAIL;
}

HRESULT Cnorvcomm::WriteSystemBlock(int32_t value) {
  // The block goes to the instrument's ROM: never write one that was not read from this
  // instrument in this connection, nor settings that were never loaded.
  if (!systemBlockRead_) return E_FAIL;
  if (mirrorStale_) ReloadMirror();
  // Still stale means the reload did not succeed, so there are no settings fit to write.
  if (mirrorStale_) return E_FAIL;
  // Changes the cached block itself, so later writes carry the value too.
  std::memcpy(systemBlock_.data() + 236, &value, 4);
  std::vector<uint8_t> data(1024);
  std::memcpy(data.data(), systemBlock_.data(), kSystemBlockSize);
  // The 1024-byte block is the system block followed by the beginning of the settings; settings_
  // must hold enough bytes to fill the rest.
  std::memcpy(data.data() + kSystemBlockSize, settings_.data(), 1024 - kSystemBlockSize);
  std::vector<uint8_t> req{0x30, 0x00, 0x00};
  PutU32(req, 8191);
  req.insert(req.end(), data.begin(), data.end());
  // Covers the 1024 data bytes alone, not the header or the word before them, as in WriteRomBlock.
  PutU16(req, BlockCrc16(data.data(), data.size()));
  int32_t status = 0;
  bool ok = ExchangeCommand(req.data(), static_cast<int>(req.size()), &status);
  return ResultOfStatus(ok, status);
}

}  // namespace norv
