// GetSystemInfo and GetData: identity, firmware, status words, memory and power figures, and
// the data groups (file lists, stored files, calibration and other blocks).
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "commserver/link/internet_comm.h"
#include "commserver/link/port_frames.h"
#include "commserver/server/block_check.h"
#include "commserver/server/comm_errors.h"
#include "commserver/server/norvcomm.h"
#include "commserver/server/variant_values.h"

namespace norv {
namespace {

using Clock = std::chrono::steady_clock;

// Clearing first frees a string or array the variant already held, so the variant must have been
// initialised by its owner.
void SetBstr(VARIANT* v, const std::string& text) {
  VariantClear(v);
  v->vt = VT_BSTR;
  v->bstrVal = AnsiToBstr(text);
}
using platform::StartsWith;
// The copy avoids an unaligned read, since callers pass addresses inside byte buffers.
uint32_t WordOf(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

constexpr LONG kInfoFirmware = 0x20000;
constexpr int32_t kPrepareReady = 2468;
constexpr int kStartReplySeconds = 1800;
constexpr int kPrepareSeconds = 600;

}  // namespace

// Questions that need no link are answered first: 0x20011 succeeds even with a null InfoVal, and
// two others come from members. The rest require an open, connected link. Running out of memory is
// turned into a stored error here, because no C++ exception may cross the COM boundary.
HRESULT Cnorvcomm::GetSystemInfo(LONG InfoID, LONG Channel, VARIANT* InfoVal) {
  try {
    if (InfoID == 0x20011) return S_OK;
    if (!InfoVal) {
      StoreError(kErrNotConnected);
      return E_FAIL;
    }
    if (InfoID == 0x20012) {
      SetValueWord(InfoVal, static_cast<uint32_t>(usbDevice_));
      return S_OK;
    }
    if (InfoID == 0x20014) {
      // This is the last reply's body without its leading status word: a body of 100 bytes is
      // reported as 96.
      SetValueWord(InfoVal, static_cast<uint32_t>(lastReplySize_));
      return S_OK;
    }
    if (!link_ || !connected_) {
      StoreError(kErrNotConnected);
      return E_FAIL;
    }
    return SystemInfoRequest(InfoID, Channel, InfoVal);
  } catch (const std::bad_alloc&) {
    StoreError(static_cast<int32_t>(kErrOutOfMemory));
    return E_FAIL;
  }
}

// An array answer is the reply body from its start: element 0 is the instrument's status
// word, the values follow it.
bool Cnorvcomm::ReadArrayReply(VARIANT* value) {
  ArrayBytes a;
  if (!GetArrayBytes(value, &a)) return false;
  return ReadReply(a.data, static_cast<int>(a.size), true) >= 0;
}

namespace {

// The network link answers a short request in one exchange (command 18): the reply body from
// its start into the caller's array, at most its size.
bool NetArray(CInternetComm& net, uint8_t code, uint8_t p1, uint8_t p2, VARIANT* value) {
  ArrayBytes a;
  if (!GetArrayBytes(value, &a)) return false;
  const uint8_t req[3] = {code, p1, p2};
  return net.ExchangeEx(req, 3, a.data, static_cast<int>(a.size), true) >= 0;
}

// A stored file downloaded into the caller's array, piece by piece: what fits is kept (the
// array may ask for the file's start only), the rest passes by without being held; a file
// that cannot fill the array is refused before its body.
class ArraySink : public CInternetComm::DownloadSink {
 public:
  // The sink borrows the caller's array memory and must not outlive it.
  ArraySink(uint8_t* data, size_t size) : data_(data), size_(size) {}
  // A shorter file than the array asks for would leave the array's end as it was.
  bool Accept(int total) override { return static_cast<size_t>(total) >= size_; }
  // Each piece carries its absolute position, so a restarted download simply overwrites what was
  // stored before.
  bool Restart(int) override { return true; }
  bool Put(int pos, const uint8_t* data, int n) override {
    const size_t at = static_cast<size_t>(pos);
    // With an array of 10 bytes, a piece of 4 bytes at position 8 stores 2 and drops 2, and a
    // piece at position 12 stores nothing.
    if (at < size_) std::memcpy(data_ + at, data, std::min(size_ - at, static_cast<size_t>(n)));
    return true;
  }

 private:
  uint8_t* data_;
  size_t size_;
};

}  // namespace

// The lambdas hide the difference between the links: the network link sends a request and gets its
// answer in one exchange, while the others write first and then read. GetData also calls this
// directly while polling, without passing through the link check in GetSystemInfo.
HRESULT Cnorvcomm::SystemInfoRequest(LONG InfoID, LONG Channel, VARIANT* v) {
  const uint8_t ch = static_cast<uint8_t>(Channel);
  auto ok = [](bool b) { return b ? S_OK : E_FAIL; };
  // An empty text means the value was never learned, so it is reported as a failure rather than as
  // an empty string.
  auto text = [&](const std::string& t) {
    if (t.empty()) return E_FAIL;
    SetBstr(v, t);
    return S_OK;
  };
  CInternetComm* net = Net();
  auto shortArray = [&](uint8_t code, uint8_t p1, uint8_t p2) {
    if (!IsArray(v)) return E_FAIL;
    if (net) return ok(NetArray(*net, code, p1, p2, v));
    return ok(WriteShort(code, p1, p2) && ReadArrayReply(v));
  };
  // The buffer starts as zeros, so bytes that a short reply does not deliver read as zero.
  auto word4 = [&](uint8_t code) {
    uint8_t buf[4] = {};
    if (net) {
      const uint8_t req[3] = {code, 0, ch};
      if (NetExchange(req, 3, buf, 4) < 1) return E_FAIL;
    } else {
      if (!WriteShort(code, 0, ch)) return E_FAIL;
      if (FAILED(RawRead(buf, 4))) return E_FAIL;
    }
    SetValueWord(v, WordOf(buf));
    return S_OK;
  };
  switch (InfoID) {
    case 0x20013:
      // Over USB the link's own word is not enough: operation 262 must succeed as well.
      return ok(link_->IsConnected() && (mode_ != CONNECT_USB || SUCCEEDED(SetOperation(262))));
    case kInfoFirmware:
      // The version is fetched on first need. The call's result can be ignored because an empty
      // text or a version of zero fails below.
      if (!firmwareRead_) ReadFirmwareVersion();
      if (Channel == 0) return text(firmwareText_);
      if (Channel == 1) {
        if (!(firmwareVersion_ > 0.f)) return E_FAIL;
        uint32_t bits;
        std::memcpy(&bits, &firmwareVersion_, 4);
        // The float's bit pattern travels unchanged in the word and VT_R4 tells how to read it:
        // 1.5 is passed as 0x3FC00000.
        SetValueWord(v, bits, VT_R4);
        return S_OK;
      }
      return E_FAIL;
    case 0x20001:
    case 0x20002:
    case 0x2000F:
      if (!systemBlockRead_) ReadSystemBlock();
      return text(InfoID == 0x20001 ? modelName_ : InfoID == 0x20002 ? serialNumber_ : infoText_);
    case 0x20008:
      // No request is sent for this. ResetMembers fills the block with zeros, so the answer is 0
      // until a block has been read.
      SetValueWord(v, WordOf(systemBlock_.data() + 236));
      return S_OK;
    case 0x20016: {
      ArrayBytes a;
      if (!GetArrayBytes(v, &a)) return E_FAIL;
      // A smaller array gets the start of the block; a larger one keeps its own bytes behind the
      // copied part.
      size_t n = std::min(a.size, systemBlock_.size());
      if (n) std::memcpy(a.data, systemBlock_.data(), n);
      return S_OK;
    }
    case 0x20A01:
      if (!firmwareRead_) ReadFirmwareVersion();
      SetBstr(v, secondVersionText_);
      return S_OK;
    case 0x20A03: {
      // The network module's own version; no other link has a module.
      if (!net) return E_FAIL;
      CString version;
      if (net->GetFirmwareVersion(version) < 0 || version.empty()) return E_FAIL;
      SetBstr(v, platform::ToCp1252(version));
      return S_OK;
    }
    case 0x20A04:
      SetValueWord(v, IsRomMode() ? 1 : 0);
      return S_OK;
    case 0x20004:
    case 0x20006:
    case 0x20A05:
      return shortArray(128, 0, ch);
    case 0x20005:
      return shortArray(156, 0, ch);
    case 0x20015:
      return shortArray(130, 0, 1);
    case 0x9000123:
      return shortArray(171, 0, ch);
    case 0x20007:
    case 0x2000A: {
      const uint8_t code = InfoID == 0x20007 ? 130 : 180;
      if (net && InfoID == 0x20007 && Channel == 1) {
        // Request bytes 130, channel, 0 as the module's int16 and uint8.
        uint8_t word[4] = {};
        // Code 130 (0x82) and channel 1 combine to 0x0182, whose low byte is the code and whose
        // high byte is the channel.
        const int r = net->QueryShort(static_cast<int16_t>(code | (ch << 8)), 0, word);
        if (r < 0) return E_FAIL;
        SetValueWord(v, WordOf(word));
        return S_OK;
      }
      if (Channel != 1) return shortArray(code, ch, 0);
      if (!WriteShort(code, ch, 0)) return E_FAIL;
      uint8_t buf[8] = {};
      if (!ReadLinkBytes(buf, 8, 1000, nullptr)) return E_FAIL;
      SetValueWord(v, WordOf(buf));
      // After any first word other than 4096, up to 12 further bytes are read and dropped, so that
      // they are not mistaken for the start of a later reply. Whether they arrive does not change
      // the answer.
      if (InfoID == 0x20007 && WordOf(buf) != 4096) {
        uint8_t rest[12];
        ReadLinkBytes(rest, 12, 1000, nullptr);
      }
      return S_OK;
    }
    case 0x2000B:
      return word4(168);
    case 0x20010:
      return word4(164);
    case 0x2000C:
      if (net) return shortArray(169, ch, 0);
      // Off the network link, a nonzero channel is a bare command: no reply is read and the
      // caller's variant stays untouched.
      if (Channel != 0) return ok(WriteShort(169, ch, 0));
      return shortArray(169, ch, 0);
    default:
      break;
  }
  const uint32_t tag = static_cast<uint32_t>(InfoID);
  if (tag == MakeTag("CT00")) {
    SetValueWord(v, WordOf(systemBlock_.data() + 272));
    return S_OK;
  }
  if (tag >= MakeTag("CTS1") && tag <= MakeTag("CTS5")) {
    // The texts lie in 64-byte fields one after another: a tag two above the first gives offset
    // 276 + 128 = 404.
    size_t off = 276 + 64 * (tag - MakeTag("CTS1"));
    SetBstr(v, FieldText(systemBlock_.data() + off, 64));
    return S_OK;
  }
  // The caller's array serves both ways: it brings the file name, cut at a zero byte or after 15
  // characters, and takes back the flag.
  if (tag == MakeTag("FN04")) {
    ArrayBytes a;
    if (!GetArrayBytes(v, &a) || a.size < 1) return E_FAIL;
    std::string name;
    for (size_t i = 0; i < a.size && a.data[i] && name.size() < 15; ++i)
      name.push_back(static_cast<char>(a.data[i]));
    // The request is three command bytes, the tag with its low byte first, the name's length, the
    // name and a closing zero; a name of 5 characters makes 14 bytes.
    std::vector<uint8_t> req{0x9F, 0, 0};
    for (int i = 0; i < 4; ++i) req.push_back(static_cast<uint8_t>(tag >> (8 * i)));
    req.push_back(static_cast<uint8_t>(name.size()));
    req.insert(req.end(), name.begin(), name.end());
    req.push_back(0);
    LONG ack = -1;
    uint8_t reply[16] = {};
    // The flag is at offset 4, behind the status word, so the network exchange must deliver both
    // words, 8 bytes, to count as an answer.
    bool good = net ? NetExchange(req.data(), static_cast<int>(req.size()), reply, sizeof reply) >= 8
                    : SUCCEEDED(RawWrite(req.data(), static_cast<LONG>(req.size()), &ack)) && ack == 0 &&
                          SUCCEEDED(RawRead(reply, sizeof reply));
    // The answer is the array's whole first word: callers read it as a 32-bit flag, so the
    // name's characters behind the flag byte must not read as "exists".
    a.data[0] = good ? reply[4] : 0;
    // An array of 10 bytes has bytes 1 to 3 cleared, and an array of one byte has none. The size
    // check above keeps the subtraction from wrapping.
    std::memset(a.data + 1, 0, std::min<size_t>(a.size, 4) - 1);
    return ok(good);
  }
  return E_FAIL;
}

// Waits for the reply that announces a block transfer. A RawRead gives up after ten seconds
// without a length word, so it is repeated until the half-hour deadline, a lost link or a
// cancellation. Only a status word of 0 lets the transfer begin.
bool Cnorvcomm::ReadStartReply() {
  const auto deadline = Clock::now() + std::chrono::seconds(kStartReplySeconds);
  uint8_t reply[12] = {};
  while (true) {
    std::memset(reply, 0, sizeof reply);
    if (SUCCEEDED(RawRead(reply, sizeof reply))) break;
    int32_t first;
    std::memcpy(&first, reply, 4);
    if (first >= 100 || Clock::now() >= deadline || !link_ || !link_->IsConnected() || IsCancelled() ||
        lastReadStatus_ == kReplyCancelled)
      return false;
  }
  int32_t status;
  std::memcpy(&status, reply, 4);
  return status == 0;
}

// The caller's array size decides how much is fetched: 250000 bytes in blocks of 102400 come as
// 102400, 102400 and 45200. Each block has three attempts, and a failed write uses one up. The
// closing requests go out after a failure too.
HRESULT Cnorvcomm::BlockTransferIntoArray(int channel, int B, bool check, VARIANT* value) {
  ArrayBytes a;
  bool good = GetArrayBytes(value, &a);
  const size_t S = good ? a.size : 0;
  std::vector<uint8_t> block(static_cast<size_t>(B));
  size_t pos = 0;
  bool failed = !good;
  while (!failed && pos < S) {
    const size_t len = std::min<size_t>(B, S - pos);
    // Only a shortened final block counts as last. Its checksum leaves out the final 4 bytes, so
    // 45200 bytes are checked over 45196, whereas a final block of full length is checked whole.
    const bool last = pos + len >= S && len < static_cast<size_t>(B);
    bool done = false;
    for (int attempt = 0; attempt < 3 && !done; ++attempt) {
      if (!WriteShort(160, 0, static_cast<uint8_t>(channel))) continue;
      // RawRead stores the body's length less 4, so adding 4 restores it; a block of any other
      // length than expected is asked for again.
      if (FAILED(RawRead(block.data(), B)) || static_cast<size_t>(lastReplySize_ + 4) != len) {
        if (lastReadStatus_ == kReplyCancelled) break;  // the user stopped it on the instrument
        continue;
      }
      if (check) {
        uint32_t crc = 0;
        size_t covered = last ? len - std::min<size_t>(len, 4) : len;
        // The checksum follows the block as four separate bytes outside its counted length, so it
        // has to be read from the link directly. A mismatch is reported with 51 before the next
        // attempt.
        if (!ReadLinkBytes(&crc, 4, 30000, nullptr) || crc != BlockCrc16(block.data(), covered)) {
          int32_t status;
          ExchangeShort(162, 0, 51, &status);
          continue;
        }
      }
      done = true;
    }
    if (!done) {
      failed = true;
      break;
    }
    std::memcpy(a.data + pos, block.data(), len);
    pos += len;
    // Progress is sent once the block is stored, and a false answer ends the transfer with the
    // earlier blocks left in the array.
    if (!SendProgress(0, static_cast<intptr_t>(pos))) failed = true;
  }
  int32_t status;
  // USB and network links only write the closing request; the others also take its status, which
  // no longer affects the result.
  if (mode_ == CONNECT_USB || mode_ == CONNECT_IPSBC) WriteShort(161, 0, 2);
  else ExchangeShort(161, 0, 2, &status);
  if (check) ExchangeShort(162, 0, 34, &status);
  return failed ? E_FAIL : S_OK;
}

// Works in four steps: refuse unknown groups, choose the request code from firmware and file
// selection, send it unless the network link will send it along with the read, then collect the
// answer in the form the group needs.
HRESULT Cnorvcomm::GetData(LONG GroupId, LONG ChannelID, VARIANT* DataVal) {
  try {
    if (firmwareVersion_ < 0.f) return kCommIndexRange;
    const bool q47 = StartsWith(modelName_, "Q47"), vyx = StartsWith(modelName_, "Vyx");
    const float fw = firmwareVersion_;
    int blockLength = 102400;
    // A Q47 at version 1.05 gets blocks of 20480 bytes, one at 1.2 gets 102400.
    if ((q47 && fw < 1.102f) || (vyx && fw <= 1.299f)) blockLength = 20480;
    const bool check = IsSerialMode() || (vyx && fw > 1.306f && fw < 1.499f);

    const bool arrayGroup0 = GroupId == 0 && ((ChannelID >= 0 && ChannelID <= 4) || ChannelID == 10 ||
                                              ChannelID == 11);
    const bool rawGroup0 = GroupId == 0 && (ChannelID == 7 || ChannelID == 8 || (ChannelID >= 12 && ChannelID <= 14));
    const bool wordGroup = GroupId >= 1 && GroupId <= 3;
    const bool arrayGroup = GroupId == 6 || GroupId == 7 || GroupId == 25;
    // A request whose answer nobody would read is not sent.
    if (!arrayGroup0 && !rawGroup0 && !wordGroup && !arrayGroup) return E_FAIL;
    if (!DataVal) return E_FAIL;

    uint8_t code = 128;
    // Only channel 0 asks for the selected file; channels 1 and 2 keep 0 and so end at code 163. A
    // Q47 at version 1.0 with file 3 selected uses block transfer, code 161, while the same
    // selection at 0.9 falls back to 158.
    if (GroupId == 0 && ChannelID >= 0 && ChannelID <= 2) {
      int32_t selected = 0;
      if (ChannelID == 0) {
        uint8_t buf[4] = {};
        int n = ReadControlRaw(MakeTag("FN02"), 0, 0, buf, 4);
        std::memcpy(&selected, buf, 4);
        if (n < 1 || selected < 0) return kCommSelectFile;
      }
      const bool single = selected == 0 || (q47 && fw < 0.927999f) || (vyx && fw <= 1.13f);
      if (single) {
        if (ChannelID == 0)
          code = ((q47 && fw >= 1.199f) || (vyx && fw >= 1.305f)) ? 170 : 158;
        else
          code = 163;
      } else {
        code = 161;
      }
    }
    // Cleared so that a cancellation left from an earlier request is not taken for one of this
    // request.
    lastReadStatus_ = 0;
    if (code == 161) {
      int32_t status = 0;
      if (!ExchangeShort(162, 0, check ? 17 : 34, &status) || status != 0) return E_FAIL;
    }
    uint8_t req[3] = {code, static_cast<uint8_t>(GroupId), static_cast<uint8_t>(ChannelID)};
    bool sent = false;
    const bool modern = fw >= 2.f;
    CInternetComm* net = Net();
    if (net && code != 170) {
      sent = true;  // the request travels with its answer: one exchange of the module below
    } else if (code == 161 && !modern && mode_ != CONNECT_USB) {
      req[2] = 0;
      int32_t status = 0;
      sent = ExchangeCommand(req, 3, &status) && status == 0;
    } else if (code == 170) {
      int32_t status = 0;
      sent = ExchangeCommand(req, 3, &status) && status == 0;
    } else {
      LONG ack = -1;
      sent = SUCCEEDED(RawWrite(req, 3, &ack)) && ack == 0;
    }
    // Firmware from 2.0 on announces the transfer with its own reply, which must be consumed
    // before the first block is requested.
    if (sent && code == 161 && modern && !net) sent = ReadStartReply();
    if (!sent) return lastReadStatus_ == kReplyCancelled ? kCommCancelled : E_FAIL;

    bool good = false;
    ArrayBytes a;
    // One reply into the caller's array: a module exchange on the network link, else a read.
    auto readArray = [&](const uint8_t* request, int length) {
      if (!GetArrayBytes(DataVal, &a) || a.size == 0) return false;
      if (net) {
        const int n = NetExchange(request, length, a.data, static_cast<int>(a.size));
        // Stored the way RawRead does it, so that 0x20014 gives the same kind of answer on the
        // network link.
        if (n >= 0) lastReplySize_ = n - 4;
        return n >= 1;
      }
      return SUCCEEDED(RawRead(a.data, static_cast<LONG>(a.size)));
    };
    if (arrayGroup0) {
      if (code == 161 && net) {
        good = GetArrayBytes(DataVal, &a) && a.size > 0 && a.size <= INT32_MAX;
        if (good) {
          // The file goes straight into the caller's array, never whole into memory.
          ArraySink sink(a.data, a.size);
          int size = 0;
          const int r = net->DownloadFile(static_cast<int>(a.size), blockLength, sink, &size, nullptr, 0, 0, 0);
          good = r >= 0;
          if (!good) {
            StoreError(r);
            net->ResetSession();
          }
        }
      } else if (code == 161) {
        HRESULT hr = BlockTransferIntoArray(static_cast<int>(ChannelID), blockLength, check, DataVal);
        good = SUCCEEDED(hr);
      } else if (code == 170) {
        // Request 170 starts a preparation. Request 171 is then repeated after pauses of half a
        // second, for ten minutes at most, until its first word equals kPrepareReady; only then
        // does 172 fetch the data.
        const auto deadline = Clock::now() + std::chrono::seconds(kPrepareSeconds);
        bool ready = false;
        while (!ready && Clock::now() < deadline) {
          if (IsCancelled()) break;
          SleepMs(500);
          SAFEARRAY* sa = SafeArrayCreateVector(VT_UI1, 0, 8);
          VARIANT probe;
          VariantInit(&probe);
          probe.vt = VT_ARRAY | VT_UI1;
          probe.parray = sa;
          if (SUCCEEDED(SystemInfoRequest(0x9000123, 0, &probe))) {
            int32_t word;
            std::memcpy(&word, sa->pvData, 4);
            ready = word == kPrepareReady;
          }
          // This frees the probe's array on each pass, so the word has to be copied out
          // beforehand.
          VariantClear(&probe);
        }
        // Waiting out the time leaves the caller's array as it was: that is no answer.
        const uint8_t fetch[3] = {172, 0, 0};
        if (ready && (net || WriteShort(172, 0, 0))) good = readArray(fetch, 3);
      } else {
        if (code == 158) SleepMs(2500);
        good = readArray(req, 3);
      }
    } else if (rawGroup0 || arrayGroup) {
      good = readArray(req, 3);
    } else if (wordGroup) {
      uint8_t buf[4] = {};
      good = net ? NetExchange(req, 3, buf, 4) >= 1 : SUCCEEDED(RawRead(buf, 4));
      if (good) SetValueWord(DataVal, WordOf(buf));
    }
    // A cancellation on the instrument outranks the result, even when some data was stored.
    if (lastReadStatus_ == kReplyCancelled) return kCommCancelled;
    return good ? S_OK : E_FAIL;
  } catch (const std::bad_alloc&) {
    StoreError(static_cast<int32_t>(kErrOutOfMemory));
    return E_FAIL;
  }
}

}  // namespace norv
