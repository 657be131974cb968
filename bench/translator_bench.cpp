// Translator speed on what a user waits for: a container holding one week of 1-second time
// history (built by the fixtures), parsed with every time-history item read, and taken through
// the library's C interface into the caller's item array. Each path reports the bytes it read
// and delivered, its speed as a ratio to memcpy of the larger of the two (measured in the same
// run), and the peak memory it added to the process.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/week_bench_support.h"
#include "fixtures.h"
#include "records/instrument/settings_block.h"
#include "translator/api/norv_translator.h"
#include "translator/core/binary_container.h"
#include "translator/core/block_parser.h"
#include "translator/core/record_builder.h"

namespace {

using bench::kMask1;
using bench::kMask2;
using bench::kSeconds;
using bench::PeakAdded;
using bench::WeekContainer;

// The one baseline: memcpy of `bytes` bytes (the larger of what a path reads and what it
// delivers), timed in this run. The copy goes from the container into a destination of that
// size, the container repeated as often as needed.
double MemcpySeconds(size_t bytes) {
  static std::map<size_t, double> measured;
  if (auto it = measured.find(bytes); it != measured.end()) return it->second;
  const fixtures::Bytes& c = WeekContainer();
  std::vector<uint8_t> out(bytes);
  std::memset(out.data(), 0, out.size());  // resident before the timing, like the caller's array
  double best = 1e30;
  for (int i = 0; i < 5; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    for (size_t at = 0; at < bytes; at += c.size()) std::memcpy(out.data() + at, c.data(), std::min(c.size(), bytes - at));
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return measured[bytes] = best;
}

// What the path read and delivered, and its speed as a ratio to the memcpy of the larger of
// the two (the goal is at least 0.25).
void ReportRatio(benchmark::State& state, size_t readBytes, size_t deliveredBytes, double seconds) {
  const size_t baseline = std::max(readBytes, deliveredBytes);
  state.counters["read_bytes"] = double(readBytes);
  state.counters["delivered_bytes"] = double(deliveredBytes);
  state.counters["ratio_to_memcpy"] = MemcpySeconds(baseline) / (seconds / double(state.iterations()));
}

// The week's container read from memory and its one stored file parsed into a record.
struct ParsedWeek {
  norv::CBinaryFile file;
  CNorvRecord record;
  norv::RecordBuilder builder{record, file};
  int result = 0;

  explicit ParsedWeek(const fixtures::Bytes& c) {
    file.Attach(std::make_unique<platform::SpanFile>(c.data(), c.size()));
    norv::ContainerIndex index;
    index.Read(file, 1);
    uint64_t start;
    uint32_t size;
    index.Locate(file, 1, &start, &size);
    norv::ParserState st;
    file.Seek(start);
    result = norv::ParseBinaryRecord(st, file, size, &builder, {});
  }
};

// The parse followed by reading every time-history item in runs, as the section walk and the
// bulk read do. Delivered: each item's four head words and its channel values.
void BM_ParseAndReadAllItems(benchmark::State& state) {
  const fixtures::Bytes& c = WeekContainer();
  const uint32_t masks[3] = {kMask1, kMask2, 0};
  constexpr uint32_t kRun = 4096;
  uint64_t items = 0, delivered = 0;
  const PeakAdded peak;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    ParsedWeek week(c);
    norv::CBinaryFile& f = week.file;
    const norv::TimeHistoryStretch& s = week.builder.timeHistory();
    f.Seek(s.firstItemPosition);
    norv::TimeHistoryItems run;
    for (uint32_t i = 0; i < s.itemCount; i += kRun) {
      const uint32_t got = norv::ReadBulkItems(f, s.blockVersion, s.headSize, masks, masks, std::min(kRun, s.itemCount - i), &run);
      benchmark::DoNotOptimize(run.values.data());
      delivered += got * (16 + 4 * uint64_t(run.layout.values));
    }
    items += s.itemCount;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  state.counters["peak_added_kb"] = peak.Kb();
  state.counters["container_kb"] = double(c.size()) / 1024.0;
  state.counters["items"] = double(items) / double(state.iterations());
  ReportRatio(state, c.size(), size_t(delivered / state.iterations()), seconds);
}

// The bytes the interface writes into one 1816-byte time-history item that carries values: an
// item is its section from byte 4 on (the kind word is not part of it), so the four head words
// (time, flag, two values), each stored value as an f32 and the final word. The rest of the
// item is left as the caller's array had it.
constexpr size_t WrittenPerSampleItem(uint32_t storedValues) { return 4 * 4 + 4 * size_t(storedValues) + 4; }

// The bytes of the caller's array one GetBulkData changes, found with two untimed calls into
// the array filled with two different marker bytes: a byte the call writes differs from at
// least one of them.
size_t BytesWrittenByBulkData(const char* path, uint8_t* request, std::vector<uint8_t>& items) {
  std::vector<bool> written(items.size(), false);
  for (const uint8_t marker : {uint8_t(0xA5), uint8_t(0x5A)}) {
    std::memset(items.data(), marker, items.size());
    if (!StartNorvTranslation(path, 1)) return 0;
    GetBulkData(request);
    EndNorvTranslation();
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i] != marker) written[i] = true;
  }
  return size_t(std::count(written.begin(), written.end(), true));
}

// The whole road through the C interface: StartNorvTranslation on the container file, the bulk
// counts, and one GetBulkData of every time-history sample (1816-byte items, as the interface
// lays them out: the item array of a week takes about 1.1 GB, is the caller's, and is reused).
// Delivered is what the call writes into that array, not the array's size: of each item only
// the head and the stored values are written.
void BM_InterfaceWeekBulk(benchmark::State& state) {
  const fixtures::Bytes& c = WeekContainer();
  fixtures::TempDir dir;
  const auto path = dir / "week.hvbin";
  fixtures::WriteFile(path, c);
  SetNotifyWnd(nullptr, 0);
  std::vector<uint8_t> items(size_t(kSeconds) * 1816);
  std::memset(items.data(), 0, items.size());  // the caller's array exists before the call
  uint8_t request[NORV_BULK_REQUEST_SIZE];
  const uint32_t kind = NORV_BULK_SAMPLES;
  void* array = items.data();
  std::memcpy(request, &kind, 4);
  std::memcpy(request + 4, &array, sizeof array);
  // Leq, Lmax and Lpeak and one 12-band octave spectrum per second, as the container stores.
  const size_t written = size_t(kSeconds) * WrittenPerSampleItem(3 + 12);
  static const size_t seen = BytesWrittenByBulkData(path.c_str(), request, items);  // once, not every repetition
  if (seen != written)
    state.SkipWithError("the interface writes another number of bytes than counted");
  MemcpySeconds(std::max(c.size(), written));
  const PeakAdded peak;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!StartNorvTranslation(path.c_str(), 1)) state.SkipWithError("translation failed");
    unsigned counts[6];
    GetBulkCounts(counts);
    if (counts[NORV_COUNT_SAMPLES] != kSeconds) state.SkipWithError("wrong sample count");
    benchmark::DoNotOptimize(GetBulkData(request));
    benchmark::ClobberMemory();
    EndNorvTranslation();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  state.counters["peak_added_kb"] = peak.Kb();
  state.counters["container_kb"] = double(c.size()) / 1024.0;
  state.counters["item_array_bytes"] = double(items.size());
  ReportRatio(state, c.size(), written, seconds);
}

// Twelve rounds each; the median, lowest and highest of every figure are printed.
double Lowest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double Highest(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

void TwelveRounds(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)
      ->Repetitions(12)
      ->ComputeStatistics("min", Lowest)
      ->ComputeStatistics("max", Highest)
      ->ReportAggregatesOnly(true);
}

BENCHMARK(BM_ParseAndReadAllItems)->Apply(TwelveRounds);
BENCHMARK(BM_InterfaceWeekBulk)->Apply(TwelveRounds);

}  // namespace
