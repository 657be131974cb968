// Tonality analysis of a full 6,400-line spectrum, set against one plain pass over the same
// lines (summing them), so the counter "x_one_pass" shows how far the search is from linear.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>

#include "records/measures/measure_fft.h"
#include "records/tonality/tone_1996_2.h"

namespace {

// Broadband noise with a random ripple of a few dB (many candidate ranges, as a real
// measurement has) and a handful of tones.
std::unique_ptr<CMeasureFft> MakeSpectrum() {
  auto m = std::make_unique<CMeasureFft>();
  const int n = CMeasureFft::kMaxLines;
  m->Header().lineCount = n;
  m->AllocSpectra(n);
  uint32_t seed = 2024;
  for (int i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const double ripple = static_cast<double>(seed >> 8) / static_cast<double>(1u << 24) * 4.0;
    double level = 50.0 - 0.002 * i + ripple;
    for (int tone : {160, 320, 1111, 2500, 4800}) {
      if (i == tone) level += 25.0;
      if (i == tone - 1 || i == tone + 1) level += 18.0;
    }
    m->AverageSpectrum()[i] = static_cast<float>(std::pow(10.0, level / 10.0));
    m->MaxSpectrum()[i] = m->AverageSpectrum()[i];
  }
  m->RecreateTonality(CMeasureFft::kStandardIso1996_2);
  return m;
}

double SecondsOfOnePass(const CMeasureFft& m) {
  const float* lines = m.GetAverageSpectrum();
  const int n = m.GetLineCount();
  constexpr int kRepeats = 20000;
  const auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < kRepeats; ++r) {
    float sum = 0.0f;
    for (int i = 0; i < n; ++i) sum += lines[i];
    benchmark::DoNotOptimize(sum);
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / kRepeats;
}

void BM_SumSpectrum(benchmark::State& state) {
  auto m = MakeSpectrum();
  const float* lines = m->GetAverageSpectrum();
  const int n = m->GetLineCount();
  for (auto _ : state) {
    float sum = 0.0f;
    for (int i = 0; i < n; ++i) sum += lines[i];
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_SumSpectrum);

void BM_TonalityAnalyze6400Lines(benchmark::State& state) {
  auto m = MakeSpectrum();
  CTone1996_2& engine = *m->GetTonality();
  const double onePass = SecondsOfOnePass(*m);
  int64_t iterations = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    engine.Analyze();
    benchmark::DoNotOptimize(engine.m_tones.data());
    ++iterations;
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  state.counters["tones"] = static_cast<double>(engine.m_tones.size());
  state.counters["ranges"] = static_cast<double>(engine.GetRanges().size());
  if (iterations > 0 && onePass > 0.0)
    state.counters["x_one_pass"] = elapsed.count() / static_cast<double>(iterations) / onePass;
}
BENCHMARK(BM_TonalityAnalyze6400Lines)->Unit(benchmark::kMillisecond);

}  // namespace
