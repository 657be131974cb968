// The RIFF header of a 16-bit PCM WAV file, built in one place for every WAV this program
// writes: "RIFF" and its size, "WAVE", the "fmt " chunk (16 bytes, or 18 with an empty
// extension field as the live stream's file has it), then "data" and the sample bytes' size.
// No widget code.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace wave {

constexpr size_t kHeaderBytes = 44;
constexpr size_t kExtendedHeaderBytes = 46;

// The header for `dataBytes` of samples; empty when a size the header states (the RIFF size or
// the bytes per second) would not fit its 32 bits.
std::vector<uint8_t> PcmHeader(uint32_t sampleRate, uint16_t channels, uint64_t dataBytes,
                               bool extendedFormat = false);

}  // namespace wave
