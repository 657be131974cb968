// Record archive speed and memory: save and load a ".norvdl" archive of one record holding one
// week of 1-second time history (604,800 samples) and compare with memcpy of the same number
// of bytes in the same run. Reports the archive's MB/s against memcpy ("ratio_to_memcpy",
// goal at least 0.25) and the peak heap the operation added against the archive size
// ("peak_vs_archive", goal at most 2).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/file.h"
#include "records/instrument_text.h"
#include "records/record_list.h"

// ---- heap accounting: every operator new of the process, so a phase's peak can be read ----

namespace {

std::atomic<int64_t> g_heapNow{0};
std::atomic<int64_t> g_heapPeak{0};

void* CountedAlloc(size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  const int64_t now = g_heapNow.fetch_add(static_cast<int64_t>(malloc_usable_size(p))) +
                      static_cast<int64_t>(malloc_usable_size(p));
  int64_t peak = g_heapPeak.load();
  while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now)) {
  }
  return p;
}

void CountedFree(void* p) {
  if (!p) return;
  g_heapNow.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)));
  std::free(p);
}

}  // namespace

void* operator new(size_t n) { return CountedAlloc(n); }
void* operator new[](size_t n) { return CountedAlloc(n); }
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, size_t) noexcept { CountedFree(p); }

namespace {

// The heap a phase added at its highest, from its start.
class HeapPhase {
 public:
  HeapPhase() : base_(g_heapNow.load()) { g_heapPeak.store(base_); }
  int64_t PeakAdded() const { return g_heapPeak.load() - base_; }

 private:
  int64_t base_;
};

constexpr int kSeconds = 7 * 24 * 3600;
constexpr int64_t kStart = 1700000000;

// What a week-long 1-second logging stores per second, as the translator benchmark has it:
// Leq, Lmax and Lpeak (mask1 bits 0-2) and one octave spectrum (mask2 bit 24).
std::unique_ptr<CRecordList> WeekList() {
  auto list = std::make_unique<CRecordList>();
  auto* r = new CNorvRecord;
  r->headerTexts[CNorvRecord::kTextModel] = u"Q47";
  CTimeHistoryManager& th = r->timeHistory;
  th.mask1 = 0x7;
  th.mask2 = 0x01000000;
  th.CountSelectedMeasures();
  for (int i = 0; i < kSeconds; ++i) {
    auto* s = new CTimeHistoryRec(th.levelCount, th.octaveCount, th.thirdOctaveCount);
    s->time = kStart + i;
    s->value1 = i;
    for (size_t k = 0; k < s->channels.size(); ++k) s->channels[k] = 60.0f + static_cast<float>(k);
    for (size_t k = 0; k < s->octaves.size(); ++k) s->octaves[k] = 40.0f + static_cast<float>(k);
    th.samples.Add(s);
  }
  list->AddRecord(r);
  return list;
}

CRecordList& SharedList() {
  static std::unique_ptr<CRecordList> list = WeekList();
  return *list;
}

void Save(CRecordList& list, platform::MemFile& out) {
  CArchive ar(out, CArchive::store);
  StoreRecordArchive(ar, list, kFamilyQ47);
  ar.Close();
}

const std::vector<uint8_t>& ArchiveBytes() {
  static const std::vector<uint8_t> bytes = [] {
    platform::MemFile out;
    Save(SharedList(), out);
    return out.bytes();
  }();
  return bytes;
}

// memcpy of the archive's size, best of a few runs in this process.
double MemcpyBytesPerSecond() {
  static const double rate = [] {
    const std::vector<uint8_t>& src = ArchiveBytes();
    std::vector<uint8_t> dst(src.size());
    double best = 1e30;
    for (int i = 0; i < 20; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      std::memcpy(dst.data(), src.data(), src.size());
      benchmark::DoNotOptimize(dst.data());
      benchmark::ClobberMemory();
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return static_cast<double>(src.size()) / best;
  }();
  return rate;
}

void Report(benchmark::State& state, double seconds, int64_t peakAdded) {
  const double bytes = static_cast<double>(ArchiveBytes().size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
  state.counters["archive_mb"] = bytes / 1e6;
  state.counters["ratio_to_memcpy"] = bytes * static_cast<double>(state.iterations()) / seconds / MemcpyBytesPerSecond();
  state.counters["peak_vs_archive"] = static_cast<double>(peakAdded) / bytes;
}

void BM_MemcpyArchiveBytes(benchmark::State& state) {
  const std::vector<uint8_t>& src = ArchiveBytes();
  std::vector<uint8_t> dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(src.size()));
}

// Saving into memory that already holds room for the archive: the heap it adds beyond the
// archive's own bytes is the save's overhead.
void BM_SaveWeekRecord(benchmark::State& state) {
  CRecordList& list = SharedList();
  const size_t size = ArchiveBytes().size();
  MemcpyBytesPerSecond();
  double seconds = 0.0;
  int64_t peak = 0;
  for (auto _ : state) {
    platform::MemFile out;
    out.bytes().reserve(size);
    HeapPhase phase;
    const auto t0 = std::chrono::steady_clock::now();
    Save(list, out);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    peak = std::max(peak, phase.PeakAdded());
    benchmark::DoNotOptimize(out.bytes().data());
  }
  Report(state, seconds, peak);
}

// Loading the archive from memory into a new list: the peak is the record as it is built
// plus the archive's buffers.
void BM_LoadWeekRecord(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = ArchiveBytes();
  MemcpyBytesPerSecond();
  double seconds = 0.0;
  int64_t peak = 0;
  for (auto _ : state) {
    HeapPhase phase;
    const auto t0 = std::chrono::steady_clock::now();
    auto list = std::make_unique<CRecordList>();
    {
      platform::SpanFile in(bytes.data(), bytes.size());
      CArchive ar(in, CArchive::load);
      LoadRecordArchive(ar, *list);
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    peak = std::max(peak, phase.PeakAdded());
    benchmark::DoNotOptimize(list->GetRecordAt(0));
    state.PauseTiming();
    list.reset();
    state.ResumeTiming();
  }
  state.counters["samples"] = kSeconds;
  Report(state, seconds, peak);
}

}  // namespace

BENCHMARK(BM_MemcpyArchiveBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveWeekRecord)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadWeekRecord)->Unit(benchmark::kMillisecond)->UseRealTime();
