// Paired rounds for the benchmarks that print a ratio against a baseline of the same run:
// the time of one piece of work, and the median, lowest and highest of a figure over rounds.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace bench {

template <class F>
double Seconds(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Prints name_median, name_min and name_max of the rounds' figures.
inline void Spread(benchmark::State& state, const std::string& name, const std::vector<double>& v) {
  if (v.empty()) return;
  state.counters[name + "_median"] = Median(v);
  state.counters[name + "_min"] = *std::min_element(v.begin(), v.end());
  state.counters[name + "_max"] = *std::max_element(v.begin(), v.end());
}

}  // namespace bench
