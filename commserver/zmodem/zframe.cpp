#include "commserver/zmodem/zframe.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "commserver/zmodem/zcrc.h"

namespace zmodem {
namespace {

constexpr size_t kBufSize = 64 * 1024;
constexpr int kSliceMs = 50;  // how soon a wait notices an abort
constexpr int kGotOr = 0x100;  // ZdlRead: a subpacket end, as 0x100 | end character

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return ms < 0 ? 0 : static_cast<int>(ms);
}

void PutHex(std::vector<uint8_t>& v, uint8_t b) {
  static const char kDigits[] = "0123456789abcdef";
  v.push_back(static_cast<uint8_t>(kDigits[b >> 4]));
  v.push_back(static_cast<uint8_t>(kDigits[b & 15]));
}

}  // namespace

std::vector<uint8_t> EncodeHexHeader(int type, const uint8_t p[4]) {
  std::vector<uint8_t> v = {ZPAD, ZPAD, ZDLE, ZHEX};
  uint8_t raw[5] = {static_cast<uint8_t>(type), p[0], p[1], p[2], p[3]};
  for (uint8_t b : raw) PutHex(v, b);
  uint16_t crc = Crc16(raw, 5);
  PutHex(v, static_cast<uint8_t>(crc >> 8));
  PutHex(v, static_cast<uint8_t>(crc));
  v.push_back(0x0D);
  v.push_back(0x8A);
  if (type != ZFIN && type != ZACK) v.push_back(XON);
  return v;
}

std::vector<uint8_t> EncodeHexHeader(int type, uint32_t position) {
  uint8_t p[4] = {static_cast<uint8_t>(position), static_cast<uint8_t>(position >> 8),
                  static_cast<uint8_t>(position >> 16), static_cast<uint8_t>(position >> 24)};
  return EncodeHexHeader(type, p);
}

std::vector<uint8_t> EncodeHexHeaderFlags(int type, uint8_t f0, uint8_t f1, uint8_t f2, uint8_t f3) {
  uint8_t p[4] = {f3, f2, f1, f0};
  return EncodeHexHeader(type, p);
}

ZFrameReader::ZFrameReader(ZStream& stream, std::function<bool()> shouldStop)
    : stream_(stream),
      shouldStop_(std::move(shouldStop)),
      buf_(kBufSize + 1),
      subpacket_(new uint8_t[kMaxSubpacket]) {}

int ZFrameReader::Get(int timeoutMs) {
  if (pos_ < end_) return buf_[pos_++];
  // Keep the last byte so that one Unget stays possible after a refill.
  if (end_ > 0) buf_[0] = buf_[end_ - 1];
  pos_ = end_ = 1;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  bool napped = false;
  for (;;) {
    if (shouldStop_ && shouldStop_()) return kAbort;
    int left = MsLeft(deadline);
    int n;
    const auto nap = napped ? std::chrono::microseconds(0) : NapTime();
    if (nap.count() > 0) {
      napped = true;
      n = stream_.Read(buf_.data() + 1, static_cast<int>(kBufSize), 0);
      if (n == 0) {
        std::this_thread::sleep_for(nap);
        continue;
      }
    } else {
      n = stream_.Read(buf_.data() + 1, static_cast<int>(kBufSize), std::min(left, kSliceMs));
    }
    if (n < 0) return kClosed;
    if (n > 0) {
      end_ = 1 + static_cast<size_t>(n);
      lastByte_ = Clock::now();
      NoteRefill(static_cast<size_t>(n), lastByte_);
      return buf_[pos_++];
    }
    if (left == 0) return kTimeout;
  }
}

// Inside a data subpacket the sender streams. Waiting for the first byte of every write costs
// the sender a wake-up of the receiver per write (about one per kilobyte), and where both
// share a processor the receiver takes it from the sender each time: the sender, not the
// receiver, is what the transfer waits for. So when the sender is fast and the stream holds
// more than a few of its writes, the reader sleeps about as long as the sender takes to send
// kNapBytes and then takes them in one read. A slow line, or a stream that holds little (a
// terminal's line discipline passes at most 4 KB at a time, and a sleep there only stalls the
// sender), is waited on byte by byte as before. Whether the stream holds more is found out by
// the reads themselves: a sleep now and then tries it, and a read above kRoomyRead shows it.
std::chrono::microseconds ZFrameReader::NapTime() {
  if (!inSubpacket_ || bytesPerSecond_ <= 0) return std::chrono::microseconds(0);
  const double us = static_cast<double>(kNapBytes) / bytesPerSecond_ * 1e6;
  if (us > static_cast<double>(kMaxNap.count())) return std::chrono::microseconds(0);
  if (largestRead_ <= kRoomyRead) {
    // A terminal is known to hold little: no sleep to find that out (each one stalled the
    // sender, and the woken reader took the sender's processor from it).
    if (stream_.PassesLittleAtOnce()) return std::chrono::microseconds(0);
    if (++refillsSinceProbe_ < kProbeEvery) return std::chrono::microseconds(0);
    refillsSinceProbe_ = 0;
  }
  return std::chrono::microseconds(static_cast<int64_t>(us) + 1);
}

// The sender's rate, from reads that follow each other inside subpackets (a wait for a
// header in between says nothing about it).
void ZFrameReader::NoteRefill(size_t n, Clock::time_point now) {
  if (inSubpacket_) {
    if (lastRefillInSubpacket_) {
      const double dt = std::chrono::duration<double>(now - lastRefill_).count();
      if (dt > 0) {
        const double rate = static_cast<double>(n) / dt;
        bytesPerSecond_ = bytesPerSecond_ > 0 ? (3 * bytesPerSecond_ + rate) / 4 : rate;
      }
    }
    largestRead_ = std::max(largestRead_, n);
  }
  lastRefillInSubpacket_ = inSubpacket_;
  lastRefill_ = now;
}

int64_t ZFrameReader::SilentMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastByte_).count();
}

int ZFrameReader::ReadRaw(int timeoutMs) { return Get(timeoutMs); }

int ZFrameReader::ZdlRead(int timeoutMs) {
  int c;
  for (;;) {
    c = Get(timeoutMs);
    if (c < 0) return c;
    if (c & 0x60) return c;
    if (c == ZDLE) break;
    if (c == XON || c == (XON | 0x80) || c == XOFF || c == (XOFF | 0x80)) continue;
    if (dropControls_ && !(c & 0x60)) continue;
    return c;
  }
  for (;;) {
    c = Get(timeoutMs);
    if (c < 0) return c;
    // ZDLE followed by four CAN: five CAN in a row, the cancel sequence.
    for (int k = 0; k < 3 && c == CAN; ++k) {
      c = Get(timeoutMs);
      if (c < 0) return c;
    }
    switch (c) {
      case CAN: return kCancelled;
      case ZCRCE: case ZCRCG: case ZCRCQ: case ZCRCW: return kGotOr | c;
      case ZRUB0: return 0x7F;
      case ZRUB1: return 0xFF;
      case XON: case XON | 0x80: case XOFF: case XOFF | 0x80: continue;
      default:
        if (dropControls_ && !(c & 0x60)) continue;
        if ((c & 0x60) == 0x40) return c ^ 0x40;
        return kBadFrame;
    }
  }
}

int ZFrameReader::ReadHex(int timeoutMs) {
  int v = 0;
  for (int i = 0; i < 2; ++i) {
    int c = Get(timeoutMs);
    if (c < 0) return c;
    c &= 0x7F;
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else return kBadFrame;
    v = v << 4 | d;
  }
  return v;
}

int ZFrameReader::ReadHexHeader(Header& h, int timeoutMs) {
  uint8_t raw[7];
  for (uint8_t& b : raw) {
    int c = ReadHex(timeoutMs);
    if (c < 0) return c;
    b = static_cast<uint8_t>(c);
  }
  if (Crc16(raw, 5) != (uint16_t(raw[5]) << 8 | raw[6])) return kBadCrc;
  // A CR (and the LF after it) may end the header; data of a following subpacket may not be
  // mistaken for it, so only a CR is taken away together with its partner.
  int c = Get(100);
  if (c == 0x0D || c == 0x8D) {
    c = Get(100);
    if (c >= 0 && c != 0x0A && c != 0x8A) Unget();
  } else if (c >= 0) {
    Unget();
  } else if (c == kAbort || c == kClosed) {
    return c;
  }
  h.type = raw[0];
  std::copy(raw + 1, raw + 5, h.p);
  lastCrc32_ = false;
  return h.type;
}

int ZFrameReader::ReadBinHeader(Header& h, bool crc32, int timeoutMs) {
  uint8_t raw[9];
  const int n = crc32 ? 9 : 7;
  for (int i = 0; i < n; ++i) {
    int c = ZdlRead(timeoutMs);
    if (c < 0) return c;
    if (c & kGotOr) return kBadFrame;
    raw[i] = static_cast<uint8_t>(c);
  }
  if (crc32) {
    uint32_t got = uint32_t(raw[5]) | uint32_t(raw[6]) << 8 | uint32_t(raw[7]) << 16 | uint32_t(raw[8]) << 24;
    if (Crc32(raw, 5) != got) return kBadCrc;
  } else if (Crc16(raw, 5) != (uint16_t(raw[5]) << 8 | raw[6])) {
    return kBadCrc;
  }
  h.type = raw[0];
  std::copy(raw + 1, raw + 5, h.p);
  lastCrc32_ = crc32;
  return h.type;
}

int ZFrameReader::ReadHeader(Header& h, int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  int cans = 0;
  for (;;) {
    int left = MsLeft(deadline);
    int c = Get(left);
    if (c < 0) return c;
    if (c == CAN) {
      if (++cans >= 5) return kCancelled;
      continue;
    }
    cans = 0;
    if ((c & 0x7F) != ZPAD) continue;
    do c = Get(MsLeft(deadline));
    while (c >= 0 && (c & 0x7F) == ZPAD);
    if (c < 0) return c;
    if (c != ZDLE) continue;
    cans = 1;
    c = Get(MsLeft(deadline));
    if (c < 0) return c;
    int r;
    switch (c & 0x7F) {
      case ZHEX: r = ReadHexHeader(h, MsLeft(deadline) + 100); break;
      case ZBIN: r = ReadBinHeader(h, false, MsLeft(deadline) + 100); break;
      case ZBIN32: r = ReadBinHeader(h, true, MsLeft(deadline) + 100); break;
      default:
        if (c == CAN) ++cans;
        if (cans >= 5) return kCancelled;
        continue;
    }
    // A damaged header is reported so the caller can ask again; other results end the wait.
    return r;
  }
}

namespace {
// Bytes that stand for themselves inside a subpacket: everything but ZDLE, the flow-control
// characters and (when the sender escapes them all) other control characters.
struct PlainTable {
  bool byte[2][256];
  PlainTable() {
    for (int drop = 0; drop < 2; ++drop)
      for (int c = 0; c < 256; ++c) {
        bool control = (c & 0x60) == 0;
        bool flow = c == XON || c == (XON | 0x80) || c == XOFF || c == (XOFF | 0x80);
        byte[drop][c] = !control || (c != ZDLE && !flow && !drop);
      }
  }
};
}  // namespace

const bool* ZFrameReader::PlainBytes(bool dropControls) {
  static const PlainTable table;
  return table.byte[dropControls ? 1 : 0];
}

int ZFrameReader::ReadSubpacket(std::vector<uint8_t>& out, bool crc32, int timeoutMs) {
  struct InSubpacket {
    bool& flag;
    explicit InSubpacket(bool& f) : flag(f) { flag = true; }
    ~InSubpacket() { flag = false; }
  } inSubpacket(inSubpacket_);
  // Decoded into the reader's own block and copied out once: growing out to the largest
  // subpacket first would clear up to 8 KB for every kilobyte received.
  out.clear();
  uint8_t* dst = subpacket_.get();
  size_t n = 0;
  int end;
  for (;;) {
    // Fast path: plain bytes straight from the buffer.
    size_t avail = std::min(end_ - pos_, static_cast<size_t>(kMaxSubpacket) - n);
    const uint8_t* src = buf_.data() + pos_;
    const bool* plain = PlainBytes(dropControls_);
    size_t k = 0;
    while (k < avail && plain[src[k]]) ++k;
    std::copy(src, src + k, dst + n);
    n += k;
    pos_ += k;
    int c = ZdlRead(timeoutMs);
    if (c < 0) {
      out.clear();
      return c;
    }
    if (c & kGotOr) {
      end = c & 0xFF;
      break;
    }
    if (n >= static_cast<size_t>(kMaxSubpacket)) {
      out.clear();
      return kBadFrame;
    }
    dst[n++] = static_cast<uint8_t>(c);
  }
  out.assign(dst, dst + n);
  uint8_t endByte = static_cast<uint8_t>(end);
  if (crc32) {
    uint8_t got[4];
    for (uint8_t& b : got) {
      int c = ZdlRead(timeoutMs);
      if (c < 0) return c;
      if (c & kGotOr) return kBadFrame;
      b = static_cast<uint8_t>(c);
    }
    uint32_t crc = ~Crc32Update(Crc32Update(0xFFFFFFFFu, out.data(), n), &endByte, 1);
    if (crc != (uint32_t(got[0]) | uint32_t(got[1]) << 8 | uint32_t(got[2]) << 16 | uint32_t(got[3]) << 24))
      return kBadCrc;
  } else {
    uint8_t got[2];
    for (uint8_t& b : got) {
      int c = ZdlRead(timeoutMs);
      if (c < 0) return c;
      if (c & kGotOr) return kBadFrame;
      b = static_cast<uint8_t>(c);
    }
    uint16_t crc = Crc16Update(Crc16Update(0, out.data(), n), &endByte, 1);
    if (crc != (uint16_t(got[0]) << 8 | got[1])) return kBadCrc;
  }
  return end;
}

}  // namespace zmodem
