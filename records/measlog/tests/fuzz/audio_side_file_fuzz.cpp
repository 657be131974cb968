// The audio side file and the recordings that point into it, with hostile positions and sizes:
// the input's first 16 bytes are a recording's size, offset, wrap and flags, the rest are the
// side file's bytes (and, read as an instrument data file, where the recording's samples lie).
// Reading must never crash nor allocate past what the file holds.
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>

#include "platform/file.h"
#include "records/measlog/audio_side_file.h"
#include "records/measlog/speech_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 16) return 0;
  int32_t words[4];
  std::memcpy(words, data, sizeof words);
  const uint8_t* body = data + 16;
  const size_t n = size - 16;

  CAudioSideFile side;
  if (n > 0) side.Append(body, n);
  CSpeechData rec;
  // (A recording that cannot be read plays as silence of its size: sizes stay below 16 MiB
  // here so that the silence is no finding.)
  rec.byteSize = words[0] < 0 ? words[0] : words[0] & 0xFFFFFF;
  rec.sideFileOffset = words[1];
  rec.wrapBytes = words[2];
  rec.inSideFile = words[3] & 1;
  rec.type = (words[3] & 2) ? CSpeechData::kTypeNormalised : CSpeechData::kTypeSound;
  rec.sampleCount = words[3] >> 8;
  rec.LoadSamples(side);
  rec.UsableSampleCount();

  // From an instrument data file: nothing is allocated past what the file holds.
  rec.byteSize = words[0];
  platform::SpanFile dataFile(body, n);
  rec.ReadFromDataFile(&dataFile);
  if (rec.samples && rec.samples->size() > n) std::abort();

  uint8_t probe[64];
  try {
    side.ReadAt(words[1], probe, std::min<size_t>(sizeof probe, static_cast<uint32_t>(words[2]) % 65));
  } catch (const SideFileError&) {
  }
  return 0;
}
