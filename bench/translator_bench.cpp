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

#include "fixtures.h"
#include "records/settings_block.h"
#include "translator/api/norv_translator.h"
#include "translator/core/binary_container.h"
#include "translator/core/block_parser.h"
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
    // Energies as an instrument logs them: every value differs from second to second (levels
    // between 35 and 95 dB in steps of 0.01 dB), so no conversion can be reused.
    const uint32_t values = 3 + 12;
    fixtures::ByteWriter items;
    uint32_t seed = 12345;
    for (uint32_t t = 0; t < kSeconds; ++t) {
      items.u32(t).i32(0).i32(0);
      for (uint32_t v = 0; v < values; ++v) {
        seed = seed * 1664525u + 1013904223u;
        items.f32(std::pow(10.0f, (35.0f + float((seed >> 8) % 6000u) * 0.01f) / 10.0f));
      }
    }
    fixtures::InfoHeader h;
    const fixtures::Bytes stored = fixtures::Join({fixtures::InfoHeaderBytes(h), fixtures::SettingsDataBlock(settings),
                                                   fixtures::Block(15, 2, items.take())});
    return fixtures::Container({stored});
  }();
  return bytes;
}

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

long StatusKb(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string key = field + ":";
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
  return -1;
}

// The peak memory the measured work adds to what the process already holds: the kernel's
// peak mark is set back to the present resident set before the work (5 into clear_refs), so
// the peak that building the test data left behind does not count. -1 when it cannot be reset.
class PeakAdded {
 public:
  PeakAdded() {
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5";
    reset.flush();
    ok_ = bool(reset);
    before_ = StatusKb("VmRSS");
  }
  double Kb() const { return ok_ ? double(StatusKb("VmHWM") - before_) : -1.0; }

 private:
  bool ok_ = false;
  long before_ = 0;
};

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

// The parse followed by reading every time-history item, as the section walk does. Delivered:
// each item's four head words and its channel values.
void BM_ParseAndReadAllItems(benchmark::State& state) {
  const fixtures::Bytes& c = WeekContainer();
  const uint32_t masks[3] = {kMask1, kMask2, 0};
  uint64_t items = 0, delivered = 0;
  const PeakAdded peak;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    ParsedWeek week(c);
    norv::CBinaryFile& f = week.file;
    const norv::TimeHistoryStretch& s = week.builder.timeHistory();
    f.Seek(s.firstItemPosition);
    norv::TimeHistoryItem item;
    for (uint32_t i = 0; i < s.itemCount; ++i) {
      norv::ReadBulkItem(f, s.blockVersion, s.headSize, masks, masks, &item);
      benchmark::DoNotOptimize(item.values.data());
      delivered += sizeof item.head + 4 * item.values.size();
    }
    items += s.itemCount;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  state.counters["peak_added_kb"] = peak.Kb();
  state.counters["container_kb"] = double(c.size()) / 1024.0;
  state.counters["items"] = double(items) / double(state.iterations());
  ReportRatio(state, c.size(), size_t(delivered / state.iterations()), seconds);
}

// The whole road through the C interface: StartNorvTranslation on the container file, the bulk
// counts, and one GetBulkData of every time-history sample (1816-byte items, as the interface
// lays them out: the item array of a week takes about 1.1 GB, is the caller's, and is reused).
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
  MemcpySeconds(items.size());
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
  ReportRatio(state, c.size(), items.size(), seconds);
}

}  // namespace

BENCHMARK(BM_ParseAndReadAllItems)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InterfaceWeekBulk)->Unit(benchmark::kMillisecond);
