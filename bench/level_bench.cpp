// The level function on a week's worth of logged energies (15 values a second): its array
// form, and its speed against the C library's log10f loop over the same values in the same
// round ("speed_vs_log10f", above 1 is faster). Each round converts the 36 MB of values once.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/bench_rounds.h"
#include "records/levels/power_level.h"

namespace {

const std::vector<float>& Energies() {
  static const std::vector<float> v = [] {
    std::vector<float> e(size_t(7 * 24 * 3600) * 15);
    uint32_t seed = 12345;
    for (float& x : e) {
      seed = seed * 1664525u + 1013904223u;
      x = std::pow(10.0f, (35.0f + float((seed >> 8) % 6000u) * 0.01f) / 10.0f);
    }
    return e;
  }();
  return v;
}

void BM_PowersToLevels(benchmark::State& state) {
  const std::vector<float>& in = Energies();
  std::vector<float> out(in.size(), 0.0f), ref(in.size(), 0.0f);
  std::vector<double> ratios;
  double ours = 0;
  for (auto _ : state) {
    const double a = bench::Seconds([&] { PowersToLevels(in.data(), out.data(), in.size()); });
    const double b = bench::Seconds([&] {
      for (size_t i = 0; i < in.size(); ++i) ref[i] = 10.0f * std::log10(in[i]);
    });
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(ref.data());
    ratios.push_back(b / a);
    ours += a;
  }
  state.counters["values"] = double(in.size());
  state.counters["bytes_in"] = double(in.size() * sizeof(float));
  state.counters["ns_per_value"] = ours / double(state.iterations()) / double(in.size()) * 1e9;
  bench::Spread(state, "speed_vs_log10f", ratios);
}

}  // namespace

BENCHMARK(BM_PowersToLevels)->Iterations(12)->Unit(benchmark::kMillisecond);
