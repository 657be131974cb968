// WAV files of the sound and voice recordings of a record: 16-bit PCM samples held in memory
// written behind the 44-byte RIFF header. No window code.
#pragma once
#include <cstdint>
#include <filesystem>

namespace shell {

// Writes `sampleCount` frames (one 16-bit sample per channel each) at `sampleRate` to `path`
// through a temporary file that is renamed into place. True when the whole file was written;
// false (and no file left behind, an existing one untouched) on any create, write, flush or
// rename error, and for sizes the format's 32-bit fields cannot state.
bool WriteWaveFile(const std::filesystem::path& path, int sampleRate, int channels, int64_t sampleCount,
                   const int16_t* samples);
// The inner form: the bit depth is taken as given, but the header always states 16 bits and
// the samples are written as 16-bit frames.
bool WriteWaveFile(const std::filesystem::path& path, int sampleRate, int channels, int64_t sampleCount,
                   const void* samples, int bitsPerSample);

}  // namespace shell
