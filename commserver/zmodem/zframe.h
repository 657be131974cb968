// Frames of the file-transfer protocol as the receiving side sees them: the frame types and
// flag bits, headers (hex, binary with CRC-16, binary with CRC-32), ZDLE escaping and data
// subpackets. ZFrameReader reads them from a ZStream through its own buffer; headers that the
// receiver sends are always hex headers, which every sender understands.
#pragma once
#include <cstdint>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commserver/zmodem/zstream.h"

namespace zmodem {

constexpr uint8_t ZPAD = '*';
constexpr uint8_t ZDLE = 0x18;  // also CAN
constexpr uint8_t CAN = 0x18;
constexpr uint8_t ZBIN = 'A';
constexpr uint8_t ZHEX = 'B';
constexpr uint8_t ZBIN32 = 'C';
constexpr uint8_t XON = 0x11;
constexpr uint8_t XOFF = 0x13;

enum FrameType : int {
  ZRQINIT = 0, ZRINIT = 1, ZSINIT = 2, ZACK = 3, ZFILE = 4, ZSKIP = 5, ZNAK = 6, ZABORT = 7,
  ZFIN = 8, ZRPOS = 9, ZDATA = 10, ZEOF = 11, ZFERR = 12, ZCRC = 13, ZCHALLENGE = 14,
  ZCOMPL = 15, ZCAN = 16, ZFREECNT = 17, ZCOMMAND = 18, ZSTDERR = 19,
};

// Subpacket ends (after ZDLE).
constexpr uint8_t ZCRCE = 'h';  // end of frame, header follows
constexpr uint8_t ZCRCG = 'i';  // frame goes on nonstop
constexpr uint8_t ZCRCQ = 'j';  // frame goes on, ZACK expected
constexpr uint8_t ZCRCW = 'k';  // end of frame, ZACK expected
constexpr uint8_t ZRUB0 = 'l';  // 0x7F
constexpr uint8_t ZRUB1 = 'm';  // 0xFF

// ZRINIT capabilities (ZF0).
constexpr uint8_t CANFDX = 0x01, CANOVIO = 0x02, CANBRK = 0x04, CANFC32 = 0x20, ESCCTL = 0x40;
// ZSINIT flags (ZF0).
constexpr uint8_t TESCCTL = 0x40;
// ZFILE conversion option (ZF0).
constexpr uint8_t ZCRESUM = 3;

// Largest data subpacket accepted (the 8K-block extension).
constexpr int kMaxSubpacket = 8192;

// Results of reads besides a byte or a frame type.
enum ReadResult : int {
  kTimeout = -101,
  kClosed = -102,
  kAbort = -103,      // the owner asked to stop
  kCancelled = -104,  // the peer sent the cancel sequence (five CAN)
  kBadCrc = -105,
  kBadFrame = -106,   // malformed header or subpacket, overlong subpacket
};

struct Header {
  int type = -1;
  uint8_t p[4] = {0, 0, 0, 0};  // ZP0..ZP3; ZF0 is p[3]
  uint32_t Position() const { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
  uint8_t F0() const { return p[3]; }
  uint8_t F1() const { return p[2]; }
};

// "**ZDLE B" type, four bytes and CRC-16 as lowercase hex, CR, LF|0x80, and XON except
// after ZACK and ZFIN.
std::vector<uint8_t> EncodeHexHeader(int type, const uint8_t p[4]);
std::vector<uint8_t> EncodeHexHeader(int type, uint32_t position);
std::vector<uint8_t> EncodeHexHeaderFlags(int type, uint8_t f0, uint8_t f1, uint8_t f2, uint8_t f3);

class ZFrameReader {
 public:
  using Clock = std::chrono::steady_clock;

  // shouldStop is asked whenever the reader waits; true ends the wait with kAbort.
  ZFrameReader(ZStream& stream, std::function<bool()> shouldStop);

  // Waits for a header; returns its type (>= 0) or a ReadResult. Bytes that are no header are
  // skipped until timeoutMs has passed; five CAN in a row give kCancelled.
  int ReadHeader(Header& h, int timeoutMs);
  // Reads one data subpacket into out (cleared first); returns its end (ZCRCE, ZCRCG, ZCRCQ,
  // ZCRCW) or a ReadResult. timeoutMs bounds each wait for a byte.
  int ReadSubpacket(std::vector<uint8_t>& out, bool crc32, int timeoutMs);
  // Reads raw bytes (the "OO" after the last ZFIN).
  int ReadRaw(int timeoutMs);
  // Puts the byte that ReadRaw just returned back.
  void UnreadRaw() { Unget(); }
  // Hands out the bytes read from the stream and not consumed (what follows the session).
  std::vector<uint8_t> TakeUnread() {
    std::vector<uint8_t> rest(buf_.begin() + static_cast<std::ptrdiff_t>(pos_), buf_.begin() + static_cast<std::ptrdiff_t>(end_));
    pos_ = end_;
    return rest;
  }

  // Drop raw control characters that arrive unescaped (the sender escapes them all).
  void SetDropControls(bool on) { dropControls_ = on; }
  // Whether the last header was sent with CRC-32 (the data that follows uses the same).
  bool lastHeaderCrc32() const { return lastCrc32_; }
  // Milliseconds since the stream last gave a byte (or since the reader was made).
  int64_t SilentMs() const;

 private:
  int Get(int timeoutMs);
  std::chrono::microseconds NapTime();
  void NoteRefill(size_t n, Clock::time_point now);
  void Unget() { --pos_; }
  static const bool* PlainBytes(bool dropControls);
  int ZdlRead(int timeoutMs);
  int ReadHex(int timeoutMs);
  int ReadHexHeader(Header& h, int timeoutMs);
  int ReadBinHeader(Header& h, bool crc32, int timeoutMs);

  ZStream& stream_;
  std::function<bool()> shouldStop_;
  std::vector<uint8_t> buf_;
  std::unique_ptr<uint8_t[]> subpacket_;
  size_t pos_ = 0;
  size_t end_ = 0;
  bool dropControls_ = false;
  bool lastCrc32_ = false;
  Clock::time_point lastByte_ = Clock::now();

  // How the reader waits inside a data subpacket (NapTime in zframe.cpp).
  static constexpr size_t kNapBytes = 16 * 1024;
  static constexpr std::chrono::microseconds kMaxNap{2000};  // so only above 8 MB/s
  static constexpr size_t kRoomyRead = 8 * 1024;
  static constexpr unsigned kProbeEvery = 64;
  bool inSubpacket_ = false;
  bool lastRefillInSubpacket_ = false;
  double bytesPerSecond_ = 0;
  size_t largestRead_ = 0;
  unsigned refillsSinceProbe_ = 0;
  Clock::time_point lastRefill_ = Clock::now();
};

}  // namespace zmodem
