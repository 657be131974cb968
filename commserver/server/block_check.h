// CRC-16/ARC (reflected 0xA001, initial 0, no final inversion), four bits at a time: the check
// of ROM blocks and of checked transfer blocks.
#pragma once
#include <cstddef>
#include <cstdint>

namespace norv {
uint16_t BlockCrc16(const uint8_t* data, size_t n);
}
