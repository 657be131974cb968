/*
 * Computes both checksums from lookup tables built at compile time; an update takes the previous
 * value and returns the next, so data fed in pieces gives the same result as in one call.
 */
#include "commserver/zmodem/zcrc.h"

#include <array>

namespace zmodem {
namespace {

constexpr std::array<uint16_t, 256> MakeCrc16Table() {
  std::array<uint16_t, 256> t{};
  for (unsigned i = 0; i < 256; ++i) {
    uint16_t c = static_cast<uint16_t>(i << 8);
    // Highest bit first: entry 1 starts as 0x0100, reaches 0x8000 after seven shifts, and the
    // eighth gives 0x1021.
    for (int k = 0; k < 8; ++k) c = (c & 0x8000) ? static_cast<uint16_t>((c << 1) ^ 0x1021) : static_cast<uint16_t>(c << 1);
    t[i] = c;
  }
  return t;
}

// Slicing-by-8 tables: the receiver checks every data byte, so this is on the hot path.
struct Crc32Tables {
  uint32_t t[8][256];
};

constexpr Crc32Tables MakeCrc32Tables() {
  Crc32Tables s{};
  for (unsigned i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    s.t[0][i] = c;
  }
  // Row k holds the effect of byte i followed by k zero bytes, so it needs row k-1 and a complete
  // row 0.
  for (unsigned i = 0; i < 256; ++i)
    for (int k = 1; k < 8; ++k) s.t[k][i] = (s.t[k - 1][i] >> 8) ^ s.t[0][s.t[k - 1][i] & 0xFF];
  return s;
}

constexpr auto kCrc16 = MakeCrc16Table();
constexpr Crc32Tables kCrc32 = MakeCrc32Tables();

}  // namespace

uint16_t Crc16Update(uint16_t crc, const uint8_t* data, size_t n) {
  for (size_t i = 0; i < n; ++i)
    crc = static_cast<uint16_t>((crc << 8) ^ kCrc16[((crc >> 8) ^ data[i]) & 0xFF]);
  return crc;
}

uint32_t Crc32Update(uint32_t crc, const uint8_t* p, size_t n) {
  while (n >= 8) {
    // Joining bytes by shifts makes the machine's byte order and alignment irrelevant. Seven bytes
    // follow p[0], so it uses row 7; p[7] uses row 0.
    uint32_t lo = crc ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    uint32_t hi = uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24;
    crc = kCrc32.t[7][lo & 0xFF] ^ kCrc32.t[6][(lo >> 8) & 0xFF] ^ kCrc32.t[5][(lo >> 16) & 0xFF] ^
          kCrc32.t[4][lo >> 24] ^ kCrc32.t[3][hi & 0xFF] ^ kCrc32.t[2][(hi >> 8) & 0xFF] ^
          kCrc32.t[1][(hi >> 16) & 0xFF] ^ kCrc32.t[0][hi >> 24];
    p += 8;
    n -= 8;
  }
  while (n--) crc = (crc >> 8) ^ kCrc32.t[0][(crc ^ *p++) & 0xFF];
  return crc;
}

}  // namespace zmodem
