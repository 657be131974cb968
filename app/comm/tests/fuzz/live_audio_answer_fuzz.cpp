// Arbitrary bytes as the instrument's live-audio answers: the first byte is the 'MS04' rate
// code, then answers, each [flags][count, 4 bytes][reply length, 3 bytes][reply bytes] (flag
// 1: the count could be read; flag 2: automatic gain on). Each answer is decoded as the
// facade decodes it and goes the receive thread's way: through the gain, into the ring, out
// to the player in 1024-byte buffers. Nothing may read or write out of bounds, no count past
// the block or half a sample may come out, and the ring never holds more than it has room for.
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "comm/live_audio_buffers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace livestream;
  if (size < 1) return 0;
  const int code = static_cast<int8_t>(data[0]);
  const uint32_t rate = RateOfCode(code);
  (void)RateLabel(code);
  if (rate != 0 && (RingBytes(rate) == 0 || StartThreshold(rate, 1) > RingBytes(rate))) __builtin_trap();
  // The ring of 120 s is made once per rate: the next input starts with it empty.
  static CRingBuffer ring;
  static uint32_t ringRate = 0;
  if (rate != 0 && rate != ringRate) {
    if (!ring.Create(RingBytes(rate))) return 0;
    ringRate = rate;
  }
  ring.Reset();
  AutoGainState gain;
  std::vector<BYTE> block(kBlockBytes);
  BYTE played[kPlaybackBufferBytes];
  size_t i = 1;
  while (i + 8 <= size) {
    const uint8_t flags = data[i];
    uint32_t count;
    std::memcpy(&count, data + i + 1, 4);
    const size_t said = size_t(data[i + 5]) | size_t(data[i + 6]) << 8 | size_t(data[i + 7]) << 16;
    const size_t len = std::min(said, size - (i + 8));
    // The reply is copied so that reading past its end is a bound violation, not the input's next answer.
    const std::vector<uint8_t> reply(data + i + 8, data + i + 8 + len);
    i += 8 + len;
    const int n = DecodeAudioBlock(reply.data(), reply.size(), (flags & 1) ? std::optional<uint32_t>(count) : std::nullopt,
                                   block.data());
    if (n > static_cast<int>(kBlockBytes) || (n > 0 && (n & 1))) __builtin_trap();
    if (n <= 0 || rate == 0) continue;
    if (flags & 2) ApplyAutoGain(gain, reinterpret_cast<int16_t*>(block.data()), static_cast<size_t>(n), rate);
    if (ring.GetFree() > static_cast<UINT>(n)) ring.Write(block.data(), static_cast<UINT>(n));
    while (ring.GetUsed() > kPlaybackReserve && ring.Read(played, kPlaybackBufferBytes)) {
    }
    if (ring.GetUsed() + ring.GetFree() != ring.Size()) __builtin_trap();
  }
  return 0;
}
