/*
 * Writes 16-bit PCM samples as a WAVE file: arguments and sizes are checked first, then a 44-byte
 * header is built in memory and written ahead of the caller's samples, which go out as they lie in
 * memory. Bad arguments and file errors both return false.
 */
#include "shell/wave_file.h"

#include <array>
#include <cstring>

#include "platform/file.h"

namespace shell {

namespace {

void Put16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
// Put16 keeps only the low 16 bits, low byte first whatever the host's order, so 0x12345678
// becomes 78 56 34 12.
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

}  // namespace

bool WriteWaveFile(const std::filesystem::path& path, int sampleRate, int channels, int64_t sampleCount,
                   const void* samples, int /*bitsPerSample*/) {
  if (channels <= 0 || sampleRate <= 0 || sampleCount < 0 || (sampleCount > 0 && !samples)) return false;
  const uint64_t dataBytes = uint64_t(sampleCount) * uint64_t(channels) * 2;
  // Both limits guard 32-bit header fields. With 2 channels, a sampleCount of 48,000 gives 192,000
  // data bytes and a RIFF size of 192,036, the 36 being the header after its first 8 bytes.
  if (dataBytes + 36 > 0xFFFFFFFFull || uint64_t(channels) * uint64_t(sampleRate) * 2 > 0xFFFFFFFFull) return false;
  std::array<uint8_t, 44> h{};
  std::memcpy(&h[0], "RIFF", 4);
  Put32(&h[4], uint32_t(dataBytes + 36));
  std::memcpy(&h[8], "WAVE", 4);
  std::memcpy(&h[12], "fmt ", 4);
  Put32(&h[16], 16);
  Put16(&h[20], 1);
  Put16(&h[22], uint32_t(channels));
  Put32(&h[24], uint32_t(sampleRate));
  Put32(&h[28], uint32_t(channels) * uint32_t(sampleRate) * 2);
  Put16(&h[32], uint32_t(channels) * 2);
  Put16(&h[34], 16);
  std::memcpy(&h[36], "data", 4);
  Put32(&h[40], uint32_t(dataBytes));
  try {
    platform::AtomicFileWriter writer(path);
    writer.file().Write(h.data(), h.size());
    if (dataBytes) writer.file().Write(samples, size_t(dataBytes));
    writer.Commit();
    return true;
  } catch (const platform::FileError&) {
    return false;  // the writer removes its temporary file
  }
}

bool WriteWaveFile(const std::filesystem::path& path, int sampleRate, int channels, int64_t sampleCount,
                   const int16_t* samples) {
  return WriteWaveFile(path, sampleRate, channels, sampleCount, samples, 16);
}

}  // namespace shell
