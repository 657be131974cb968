// The simulated instrument's live audio (data group 0: channel 12 starts it, 13 reads the
// next block, 14 stops it): 16-bit mono samples at the rate of the 'MS04' code, produced at
// the real rate from the start: silence, then a 1 kHz tone, with one full-scale marker pulse
// whose time the test chooses (or a counting pattern). A read waits until at least a tenth of
// a second of new audio exists and returns all that has accumulated, up to a block. Faults:
// empty reads (no audio for the next n reads) and short reads (half of what is there).
#pragma once
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

namespace sim {

class SimAudioStream {
 public:
  static constexpr size_t kMaxBlock = 102400;

  // Seconds of silence before the tone, the tone's amplitude and the time of the pulse.
  void Configure(double silenceSeconds, int16_t amplitude, double markerSeconds);
  // The tone's frequency in Hz (1 kHz unless set).
  void SetToneFrequency(double hz);
  // In place of silence, tone and pulse: sample i is i (modulo 2^16), so a sample dropped or
  // doubled anywhere, or bytes swapped, shows at once.
  void SetCounting(bool on);
  void Start(uint32_t rate);
  void Stop();
  bool Running() const;
  // The next block (empty when stopped or while an empty-read fault lasts).
  std::vector<uint8_t> NextBlock();
  void InjectEmptyReads(int count);
  void InjectShortReads(int count);
  // The sample value at a sample index (what the generator produces there).
  int16_t SampleAt(uint64_t index) const;
  uint64_t SamplesSent() const;
  // The sample index of the marker pulse.
  uint64_t MarkerSample() const;

 private:
  mutable std::mutex mu_;
  bool running_ = false;
  uint32_t rate_ = 8000;
  double silence_ = 0.5, marker_ = 1.0;
  int16_t amplitude_ = 8000;
  double toneHz_ = 1000.0;
  bool counting_ = false;
  std::chrono::steady_clock::time_point start_;
  uint64_t sent_ = 0;
  int emptyReads_ = 0, shortReads_ = 0;
};

}  // namespace sim
