/*
 * Builds the PCM header, then writes header and samples through one AtomicFileWriter and commits
 * only after both writes. The int16_t overload forwards to the void-pointer one.
 */
#include "shell/measlog/wave_file.h"

#include <vector>

#include "comm/wave_header.h"
#include "platform/file.h"

namespace shell {

bool WriteWaveFile(const std::filesystem::path& path, int sampleRate, int channels, int64_t sampleCount,
                   const void* samples, int /*bitsPerSample*/) {
  if (channels <= 0 || sampleRate <= 0 || sampleCount < 0 || (sampleCount > 0 && !samples)) return false;
  // The header takes the count as uint16_t, where 65536 would wrap to 0.
  if (channels > 0xFFFF) return false;
  // Two bytes a sample whatever depth is passed: 48000 stereo frames give 192000 bytes.
  const uint64_t dataBytes = uint64_t(sampleCount) * uint64_t(channels) * 2;
  const std::vector<uint8_t> h = wave::PcmHeader(uint32_t(sampleRate), uint16_t(channels), dataBytes);
  if (h.empty()) return false;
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
  // The sixth argument selects the other overload; without it this function would call itself.
  return WriteWaveFile(path, sampleRate, channels, sampleCount, samples, 16);
}

}  // namespace shell
