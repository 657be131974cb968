// Translator speed: parse a container holding one week of 1-second time history (built from
// the file layouts by the fixtures library), and take it through the library's C interface,
// and compare with memcpy of the same bytes in the same run. Reports bytes/s of each, their ratio and the peak memory the parse added.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstring>

#include "fixtures.h"
#include "translator/api/norv_translator.h"
#include "translator/core/binary_container.h"
#include "translator/core/block_parser.h"
#include "records/settings_block.h"
#include "translator/core/data_file_layout.h"
#include "translator/core/record_builder.h"

namespace {

constexpr uint32_t kSeconds = 7 * 24 * 3600;
// Leq, Lmax and Lpeak plus one octave spectrum per second: 15 values, 72-byte items.
constexpr uint32_t kMask1 = 0x7;
constexpr uint32_t kMask2 = 0x01000000;

const fixtures::Bytes& WeekContainer() {
  static const fixtures::Bytes bytes = [] {
    namespace S = norv::settings_block;
    fixtures::Bytes settings = fixtures::DistinctSettings();
    norv::blocks::PutUInt(settings, S::THACZFlags, kMask1);
    norv::blocks::PutUInt(settings, S::THMiscFlags, kMask2);
    norv::blocks::PutInt(settings, S::OBABandWidth, 1);
    const uint32_t values = 3 + 12;
    fixtures::ByteWriter items;
    for (uint32_t t = 0; t < kSeconds; ++t) {
      items.u32(t).i32(0).i32(0);
      for (uint32_t v = 0; v < values; ++v) items.f32(1e5f + float(v));
    }
    fixtures::InfoHeader h;
    const fixtures::Bytes stored = fixtures::Join({fixtures::InfoHeaderBytes(h), fixtures::SettingsDataBlock(settings),
                                                   fixtures::Block(15, 2, items.take())});
    return fixtures::Container({stored});
  }();
  return bytes;
}

// memcpy of the container's bytes, timed in this run, for the ratios.
double MemcpyBytesPerSecond() {
  static const double rate = [] {
    const fixtures::Bytes& c = WeekContainer();
    std::vector<uint8_t> out(c.size());
    double best = 1e30;
    for (int i = 0; i < 20; ++i) {
      auto t0 = std::chrono::steady_clock::now();
      std::memcpy(out.data(), c.data(), c.size());
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return double(c.size()) / best;
  }();
  return rate;
}

// Parse bandwidth over memcpy bandwidth of the same bytes; the goal is at least 0.25.
void ReportRatio(benchmark::State& state, size_t bytes, std::chrono::steady_clock::time_point t0) {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  state.counters["ratio_to_memcpy"] = double(bytes) * double(state.iterations()) / seconds / MemcpyBytesPerSecond();
}

long PeakRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

void BM_Memcpy(benchmark::State& state) {
  const fixtures::Bytes& c = WeekContainer();
  std::vector<uint8_t> out(c.size());
  for (auto _ : state) {
    std::memcpy(out.data(), c.data(), c.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.size()));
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

// The parse of the stored file into a record: the time-history items stay in the file.
void BM_ParseContainer(benchmark::State& state) {
  const fixtures::Bytes& c = WeekContainer();
  const long before = PeakRssKb();
  MemcpyBytesPerSecond();
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    ParsedWeek week(c);
    benchmark::DoNotOptimize(week.result);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.size()));
  state.counters["peak_rss_added_kb"] = double(PeakRssKb() - before);
  ReportRatio(state, c.size(), t0);
}

// The parse followed by reading every time-history item on demand, as the section walk does.
void BM_ParseAndReadAllItems(benchmark::State& state) {
  const fixtures::Bytes& c = WeekContainer();
  const uint32_t masks[3] = {kMask1, kMask2, 0};
  const long before = PeakRssKb();
  uint64_t items = 0;
  MemcpyBytesPerSecond();
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    ParsedWeek week(c);
    norv::CBinaryFile& f = week.file;
    const norv::TimeHistoryStretch& s = week.builder.timeHistory();
    f.Seek(s.firstItemPosition);
    norv::TimeHistoryItem item;
    for (uint32_t i = 0; i < s.itemCount; ++i) {
      norv::ReadBulkItem(f, s.blockVersion, s.headSize, masks, masks, &item);
      ++items;
    }
    benchmark::DoNotOptimize(item.values.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.size()));
  state.counters["items"] = double(items) / double(state.iterations());
  state.counters["peak_rss_added_kb"] = double(PeakRssKb() - before);
  ReportRatio(state, c.size(), t0);
}

// The whole road through the C interface: StartNorvTranslation on the container file, the bulk
// counts, and one GetBulkData of every time-history sample (1816-byte items, as the interface
// lays them out: the item array of a week takes about 1.1 GB and is reused across iterations).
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
  MemcpyBytesPerSecond();
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!StartNorvTranslation(path.c_str(), 1)) state.SkipWithError("translation failed");
    unsigned counts[6];
    GetBulkCounts(counts);
    if (counts[1] != kSeconds) state.SkipWithError("wrong sample count");
    benchmark::DoNotOptimize(GetBulkData(request));
    benchmark::ClobberMemory();
    EndNorvTranslation();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.size()));
  ReportRatio(state, c.size(), t0);
}

}  // namespace

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseContainer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndReadAllItems)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InterfaceWeekBulk)->Unit(benchmark::kMillisecond);
