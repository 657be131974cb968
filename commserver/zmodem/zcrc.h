// The two checksums of the file-transfer protocol: CRC-16 (CCITT polynomial 0x1021, no
// reflection, start 0) over headers and subpackets, and CRC-32 (reflected 0xEDB88320, start
// and final complement ~0) for the 32-bit variants.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zmodem {

uint16_t Crc16Update(uint16_t crc, const uint8_t* data, size_t n);
inline uint16_t Crc16(const uint8_t* data, size_t n) { return Crc16Update(0, data, n); }

// Running CRC-32 without the final complement; start with 0xFFFFFFFF and complement at the end.
uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t n);
inline uint32_t Crc32(const uint8_t* data, size_t n) { return ~Crc32Update(0xFFFFFFFFu, data, n); }

}  // namespace zmodem
