/*
 * Builds the header bytes of a 16-bit PCM WAV file, writing each number low byte first as RIFF
 * asks.
 */
#include "comm/wave_header.h"

#include <cstring>

namespace wave {

namespace {

void Put16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

}  // namespace

std::vector<uint8_t> PcmHeader(uint32_t sampleRate, uint16_t channels, uint64_t dataBytes, bool extendedFormat) {
  const size_t size = extendedFormat ? kExtendedHeaderBytes : kHeaderBytes;
  const uint64_t bytesPerSecond = uint64_t(sampleRate) * channels * 2;
  // The RIFF size leaves out its own first 8 bytes: with the 44-byte header, 1,000 bytes of
  // samples give 1,036, and 4,294,967,259 is the most that fits.
  if (dataBytes + size - 8 > 0xFFFFFFFFull || bytesPerSecond > 0xFFFFFFFFull) return {};
  std::vector<uint8_t> h(size);
  std::memcpy(&h[0], "RIFF", 4);
  Put32(&h[4], uint32_t(dataBytes + size - 8));
  std::memcpy(&h[8], "WAVEfmt ", 8);
  Put32(&h[16], extendedFormat ? 18 : 16);
  Put16(&h[20], 1);  // PCM
  Put16(&h[22], channels);
  Put32(&h[24], sampleRate);
  Put32(&h[28], uint32_t(bytesPerSecond));
  Put16(&h[32], uint32_t(channels) * 2);
  Put16(&h[34], 16);
  // The extension field (18-byte form) stays 0.
  std::memcpy(&h[size - 8], "data", 4);
  // Counted from the end, since the data chunk starts 2 bytes later in the extended form.
  Put32(&h[size - 4], uint32_t(dataBytes));
  return h;
}

}  // namespace wave
