/*
 * Folds each byte into a 16-bit remainder, low nibble first, with one table lookup per nibble;
 * with n of 0 the result is 0.
 */
#include "commserver/server/block_check.h"

namespace norv {

uint16_t BlockCrc16(const uint8_t* data, size_t n) {
  static const uint16_t kTable[16] = {0x0000, 0xCC01, 0xD801, 0x1400, 0xF001, 0x3C00,
                                      0x2800, 0xE401, 0xA001, 0x6C00, 0x7800, 0xB401,
                                      0x5000, 0x9C01, 0x8801, 0x4400};
  uint16_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = data[i];
    crc = static_cast<uint16_t>((crc >> 4) ^ kTable[(crc ^ b) & 0xF]);
    // Uses the remainder already updated by the low nibble.
    crc = static_cast<uint16_t>((crc >> 4) ^ kTable[(crc ^ (b >> 4)) & 0xF]);
  }
  return crc;
}

}  // namespace norv
