// The profile with many settings (a 26 MB file once cost 3.2 s per Get): a Get of an
// unchanged profile against a Get right after another process changed it (which must read the
// whole file again), in the same run. Goal: the unchanged Get at least 1000 times faster
// ("ratio_to_reread").
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "fixtures.h"
#include "platform/file.h"
#include "platform/registry.h"

namespace {

using platform::Hive;
using platform::Registry;

// A profile of about 26 MB: 200,000 values under 2,000 keys.
void WriteLargeProfile() {
  std::string text = "Corvane Registry 1\n";
  for (int k = 0; k < 2000; ++k) {
    text += "\n[HKEY_CURRENT_USER\\Software\\Trevik\\Corvane\\Section" + std::to_string(k) + "]\n";
    for (int v = 0; v < 100; ++v)
      text += "\"Value" + std::to_string(v) + "\"=\"" + std::string(100, char('a' + v % 26)) + "\"\n";
  }
  text += "\n[HKEY_CURRENT_USER\\Software\\Trevik\\Corvane\\Options]\n\"Count\"=dword:00000007\n";
  platform::WriteFileAtomically(Registry::FilePath(), text.data(), text.size());
}

double SecondsPerGet(bool changedBetween, int rounds) {
  double total = 0;
  for (int i = 0; i < rounds; ++i) {
    if (changedBetween) {
      // Another writer: the file is replaced (same bytes, new inode and times).
      const std::vector<uint8_t> bytes = platform::ReadWholeFile(Registry::FilePath());
      platform::WriteFileAtomically(Registry::FilePath(), bytes.data(), bytes.size());
    }
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(Registry::GetDword(Hive::CurrentUser, "Software\\Trevik\\Corvane\\Options", "Count"));
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  return total / rounds;
}

void BM_ProfileGet(benchmark::State& state) {
  fixtures::ScratchHome();  // a scratch home: the user's profile is never touched
  WriteLargeProfile();
  double reread = 0, cached = 0;
  for (auto _ : state) {
    reread = SecondsPerGet(true, 2);
    cached = SecondsPerGet(false, 200);
  }
  state.counters["reread_s"] = reread;
  state.counters["cached_s"] = cached;
  state.counters["ratio_to_reread"] = cached > 0 ? reread / cached : 0;
}
BENCHMARK(BM_ProfileGet)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
