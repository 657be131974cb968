// The live stream's CPU cost per second of audio: an hour of 48 ksps audio passes from an
// instrument that answers at once to a sound output that takes every buffer at once, with
// automatic gain off (the baseline) and on, in paired rounds of the same run. Goals: gain on at
// most 2x the baseline ("gain_ratio_median"), and the whole stream under 5 % of one core (CPU
// seconds per second of audio below 0.05). Past its start a stream costs a fraction of a
// millisecond of CPU per second of audio, so a short one (30 s took 30-50 ms of CPU, most of it
// the start) measures the start and the scheduler, not the gain.
#include <benchmark/benchmark.h>

#include <atomic>
#include <ctime>
#include <memory>
#include <utility>
#include <vector>

#include "bench/bench_rounds.h"
#include "comm/live_stream.h"

namespace {

using namespace livestream;

constexpr uint32_t kRate = 48000;
constexpr int kAudioSeconds = 3600;
constexpr size_t kAudioBytes = size_t(kRate) * 2 * kAudioSeconds;

// kAudioSeconds of a tone in whole blocks, then nothing (five empty reads end the stream).
class FastInstrument : public AudioInstrument {
 public:
  bool HasNetworkModule() override { return true; }
  std::optional<int> RateCode() override { return 0; }
  bool StartStream() override { return true; }
  bool StopStream() override { return true; }
  int ReadBlock(BYTE* block) override {
    if (sent_ >= kAudioBytes) return 0;
    const size_t n = std::min(kBlockBytes, kAudioBytes - sent_);
    for (size_t i = 0; i + 1 < n; i += 2) {
      const int16_t v = int16_t(((sent_ + i) / 2 % 48) * 600 - 14400);
      block[i] = BYTE(v);
      block[i + 1] = BYTE(uint16_t(v) >> 8);
    }
    sent_ += n;
    return int(n);
  }

 private:
  size_t sent_ = 0;
};

class InstantSink : public AudioSink {
 public:
  bool Open(uint32_t) override { return true; }
  int FreeBuffers() override { return int(kPlaybackBuffers); }
  bool Write(const BYTE*, size_t n) override { return played += n, true; }
  void SetVolume(uint32_t) override {}
  uint32_t Volume() override { return 65535; }
  void Close() override {}
  size_t played = 0;
};

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// A stream of the benchmark's rate, started once a second of audio is buffered.
StreamParams ParamsFor(std::shared_ptr<AudioInstrument> instrument, std::shared_ptr<AudioSink> sink) {
  StreamParams p;
  p.instrument = std::move(instrument);
  p.sink = std::move(sink);
  p.rate = kRate;
  p.threshold = StartThreshold(kRate, 1);
  return p;
}

// CPU seconds per second of audio of one whole stream.
double StreamCpu(bool gain) {
  auto instrument = std::make_shared<FastInstrument>();
  auto sink = std::make_shared<InstantSink>();
  const StreamParams p = ParamsFor(instrument, sink);
  CLiveStream stream;
  stream.SetAutoGain(gain);
  const double before = ProcessCpuSeconds();
  stream.Start(p);
  while (!stream.Finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  stream.RequestStop();
  stream.Join(std::chrono::seconds(40), std::chrono::seconds(3));
  return (ProcessCpuSeconds() - before) / kAudioSeconds;
}

// Paired rounds, gain off and on taking turns at going first.
void BM_LiveStreamCpuPerAudioSecond(benchmark::State& state) {
  double off = 0, on = 0;
  std::vector<double> ratios;
  int round = 0;
  for (auto _ : state) {
    const bool offFirst = round++ % 2 == 0;
    double a = offFirst ? StreamCpu(false) : 0;
    const double b = StreamCpu(true);
    if (!offFirst) a = StreamCpu(false);
    off += a;
    on += b;
    if (a > 0) ratios.push_back(b / a);
  }
  const double n = double(state.iterations());
  state.counters["cpu_per_audio_s_gain_off"] = off / n;
  state.counters["cpu_per_audio_s_gain_on"] = on / n;
  bench::Spread(state, "gain_ratio", ratios);
}
BENCHMARK(BM_LiveStreamCpuPerAudioSecond)->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace

namespace {

// End-to-end latency of a marker: an instrument that delivers 48 ksps audio at the real rate in
// reads of a tenth of a second, a buffer length of 1 s, the fake sink playing at the real rate.
// The marker's latency is the time from the read that delivered it to the end of the buffer
// that played it; goal: at most 1.2 x (buffer length + one read period).
class RealTimeInstrument : public AudioInstrument {
 public:
  static constexpr size_t kRead = kRate / 10 * 2;
  static constexpr size_t kMarkerByte = size_t(kRate) * 2 * 3;  // 3 s in
  bool HasNetworkModule() override { return true; }
  std::optional<int> RateCode() override { return 0; }
  bool StartStream() override { return true; }
  bool StopStream() override { return true; }
  int ReadBlock(BYTE* block) override {
    if (start_ == std::chrono::steady_clock::time_point{}) start_ = std::chrono::steady_clock::now();
    std::this_thread::sleep_until(start_ + std::chrono::microseconds(int64_t(sent_ + kRead) * 1000000 / (2 * kRate)));
    std::fill(block, block + kRead, BYTE(0));
    if (sent_ <= kMarkerByte && kMarkerByte < sent_ + kRead) markerRead = std::chrono::steady_clock::now();
    sent_ += kRead;
    return int(kRead);
  }
  std::chrono::steady_clock::time_point markerRead;

 private:
  std::chrono::steady_clock::time_point start_;
  size_t sent_ = 0;
};

void BM_LiveStreamMarkerLatency(benchmark::State& state) {
  double latency = 0;
  for (auto _ : state) {
    auto instrument = std::make_shared<RealTimeInstrument>();
    auto sink = std::make_shared<FakeAudioSink>();
    std::atomic<bool> heard{false};
    std::chrono::steady_clock::time_point playedAt;
    sink->onPlayed = [&](size_t played) {
      if (!heard && played > RealTimeInstrument::kMarkerByte) {
        playedAt = std::chrono::steady_clock::now();
        heard = true;
      }
    };
    const StreamParams p = ParamsFor(instrument, sink);
    CLiveStream stream;
    stream.Start(p);
    while (!heard) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stream.RequestStop();
    stream.Join(std::chrono::seconds(40), std::chrono::seconds(3));
    latency += std::chrono::duration<double>(playedAt - instrument->markerRead).count();
  }
  const double mean = latency / double(state.iterations());
  state.counters["marker_latency_s"] = mean;
  state.counters["goal_s"] = 1.2 * (1.0 + 0.1);
}
BENCHMARK(BM_LiveStreamMarkerLatency)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
