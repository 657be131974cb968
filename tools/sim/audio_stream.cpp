/*
 * Computes each sample from its index and releases samples at the pace of the steady clock. Start
 * fixes the time origin and zeroes sent_, which is both the index of the next sample and the
 * measure of what has been delivered. NextBlock compares it with the elapsed time, sleeps while
 * too little has accumulated, then renders the samples and packs them low byte first. One mutex
 * guards the settings and the position.
 */
#include "tools/sim/audio_stream.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace sim {

void SimAudioStream::Configure(double silenceSeconds, int16_t amplitude, double markerSeconds) {
  std::lock_guard lock(mu_);
  silence_ = silenceSeconds;
  amplitude_ = amplitude;
  marker_ = markerSeconds;
}

void SimAudioStream::SetToneFrequency(double hz) {
  std::lock_guard lock(mu_);
  toneHz_ = hz;
}

void SimAudioStream::Start(uint32_t rate) {
  std::lock_guard lock(mu_);
  rate_ = rate ? rate : 8000;
  running_ = true;
  sent_ = 0;
  start_ = std::chrono::steady_clock::now();
}

void SimAudioStream::Stop() {
  std::lock_guard lock(mu_);
  running_ = false;
}

bool SimAudioStream::Running() const {
  std::lock_guard lock(mu_);
  return running_;
}

void SimAudioStream::SetCounting(bool on) {
  std::lock_guard lock(mu_);
  counting_ = on;
}

// Takes no lock, because NextBlock gets here through SampleAt with the non-recursive mu_ already
// held.
uint64_t SimAudioStream::MarkerSample() const { return uint64_t(marker_ * rate_); }

int16_t SimAudioStream::SampleAt(uint64_t i) const {
  if (counting_) return int16_t(uint16_t(i));
  // The four-sample pulse is tested before the silence, so it shows even inside it.
  if (i >= MarkerSample() && i < MarkerSample() + 4) return 32767;
  const double t = double(i) / rate_;
  if (t < silence_) return 0;
  return int16_t(std::lround(amplitude_ * std::sin(2 * M_PI * toneHz_ * t)));
}

uint64_t SimAudioStream::SamplesSent() const {
  std::lock_guard lock(mu_);
  return sent_;
}

void SimAudioStream::InjectEmptyReads(int count) {
  std::lock_guard lock(mu_);
  emptyReads_ = count;
}

void SimAudioStream::InjectShortReads(int count) {
  std::lock_guard lock(mu_);
  shortReads_ = count;
}

std::vector<uint8_t> SimAudioStream::NextBlock() {
  std::unique_lock lock(mu_);
  if (!running_) return {};
  // An empty read leaves sent_ alone, so its audio is delayed rather than lost.
  if (emptyReads_ > 0) {
    --emptyReads_;
    return {};
  }
  // Wait until a tenth of a second of new audio exists, as the instrument would.
  const uint64_t chunk = std::max<uint64_t>(1, rate_ / 10);
  for (;;) {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const uint64_t available = uint64_t(elapsed * rate_);
    if (available >= sent_ + chunk) break;
    const double wait = double(sent_ + chunk - available) / rate_;
    // Sleeping unlocked lets Stop get in. At 8000 Hz with 300 of 800 samples ready, the wait is
    // 62.5 ms.
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    lock.lock();
    if (!running_) return {};
  }
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  uint64_t count = std::min<uint64_t>(uint64_t(elapsed * rate_) - sent_, kMaxBlock / 2);
  if (shortReads_ > 0) {
    --shortReads_;
    // The half held back stays due, since sent_ grows by the returned count.
    count = std::max<uint64_t>(1, count / 2);
  }
  std::vector<uint8_t> out(size_t(count) * 2);
  for (uint64_t k = 0; k < count; ++k) {
    const uint16_t v = uint16_t(SampleAt(sent_ + k));
    out[size_t(2 * k)] = uint8_t(v);
    out[size_t(2 * k + 1)] = uint8_t(v >> 8);
  }
  sent_ += count;
  return out;
}

}  // namespace sim
