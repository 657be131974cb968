// Record archive speed and memory: save and load a ".norvdl" archive of one record holding one
// week of 1-second time history (604,800 samples) and compare with memcpy of the same number
// of bytes in the same run. Reports the archive's MB/s against memcpy ("ratio_to_memcpy",
// goal at least 0.25) and the peak heap the operation added against the archive size
// ("peak_vs_archive", goal at most 2). BM_LoadWeekArchiveInChild loads the archive file in a
// fresh child process per round against a memcpy of the archive in that child, into freshly
// allocated memory and into memory written before, each reported as a ratio of its own, and
// reports the child's peak heap and resident growth against the archive (goal at most 1.5).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench/bench_rounds.h"
#include "bench/week_bench_support.h"
#include "platform/file.h"
#include "records/instrument/instrument_text.h"
#include "records/record/record_list.h"

// ---- heap accounting: every operator new of the process, so a phase's peak can be read ----

namespace {

std::atomic<int64_t> g_heapNow{0};
std::atomic<int64_t> g_heapPeak{0};

void Counted(void* p) {
  const int64_t now = g_heapNow.fetch_add(static_cast<int64_t>(malloc_usable_size(p))) +
                      static_cast<int64_t>(malloc_usable_size(p));
  int64_t peak = g_heapPeak.load();
  while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now)) {
  }
}

void* CountedAlloc(size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  Counted(p);
  return p;
}

// The sample store asks for over-aligned blocks: those come through the aligned forms, which
// must be counted as well or the store's whole heap goes unseen.
void* CountedAlignedAlloc(size_t n, std::align_val_t al) {
  const size_t align = std::max(static_cast<size_t>(al), sizeof(void*));
  void* p = nullptr;
  if (posix_memalign(&p, align, n ? n : 1) != 0) throw std::bad_alloc();
  Counted(p);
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
void* operator new(size_t n, std::align_val_t al) { return CountedAlignedAlloc(n, al); }
void* operator new[](size_t n, std::align_val_t al) { return CountedAlignedAlloc(n, al); }
void operator delete(void* p, std::align_val_t) noexcept { CountedFree(p); }
void operator delete[](void* p, std::align_val_t) noexcept { CountedFree(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { CountedFree(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { CountedFree(p); }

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

CRecordList& SharedList() {
  static std::unique_ptr<CRecordList> list = bench::WeekRecordList();
  return *list;
}

const std::vector<uint8_t>& ArchiveBytes() {
  static const std::vector<uint8_t> bytes = bench::WeekArchiveBytes(SharedList());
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

using bench::Median;
using bench::Seconds;
using bench::Spread;

// Saving in memory, paired per round with memcpy of the archive's bytes: into fresh memory
// (reserved, not yet touched; the first touch is paid by both) and into memory written before
// (the same output written again from its start, against memcpy into touched memory). The
// heap the save adds beyond the archive's own bytes is its overhead.
void BM_SaveWeekRecord(benchmark::State& state) {
  CRecordList& list = SharedList();
  const std::vector<uint8_t>& bytes = ArchiveBytes();
  const size_t size = bytes.size();
  std::vector<double> fresh, warm;
  int64_t peak = 0;
  for (auto _ : state) {
    platform::MemFile out;
    out.bytes().reserve(size);
    HeapPhase phase;
    const double save = Seconds([&] { bench::SaveArchive(list, out); });
    peak = std::max(peak, phase.PeakAdded());
    const double copy = Seconds([&] {
      auto* dst = static_cast<uint8_t*>(std::malloc(size));
      std::memcpy(dst, bytes.data(), size);
      benchmark::DoNotOptimize(dst);
      benchmark::ClobberMemory();
      std::free(dst);
    });
    out.Seek(0);
    const double again = Seconds([&] { bench::SaveArchive(list, out); });
    const double warmCopy = Seconds([&] {
      std::memcpy(out.bytes().data(), bytes.data(), size);
      benchmark::ClobberMemory();
    });
    if (out.bytes().size() != size) state.SkipWithError("the archive changed size");
    fresh.push_back(copy / save);
    warm.push_back(warmCopy / again);
  }
  state.counters["archive_bytes"] = static_cast<double>(size);
  Spread(state, "ratio_to_fresh_memcpy", fresh);
  Spread(state, "ratio_to_warm_memcpy", warm);
  state.counters["peak_vs_archive"] = static_cast<double>(peak) / static_cast<double>(size);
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

// What one child measured.
struct ChildRound {
  double freshMemcpySeconds = 0;    // into memory allocated just before, first touch included
  double touchedMemcpySeconds = 0;  // into memory written before: the copy's bandwidth alone
  double loadSeconds = 0;
  int64_t heapPeak = 0;   // heap the load added at its highest
  double residentKb = 0;  // resident set the load added at its highest (-1 when unknown)
  int ok = 0;
};

ChildRound RunChild(const std::filesystem::path& path) {
  ChildRound r;
  const bool wrote = bench::RunInChild(
      [&](int fd) {
        ChildRound c;
        const std::vector<uint8_t>& src = ArchiveBytes();
        {
          const auto t0 = std::chrono::steady_clock::now();
          auto* dst = static_cast<uint8_t*>(std::malloc(src.size()));
          std::memcpy(dst, src.data(), src.size());
          benchmark::DoNotOptimize(dst);
          benchmark::ClobberMemory();
          c.freshMemcpySeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
          std::free(dst);
        }
        {
          std::vector<uint8_t> dst(src.size(), 0);  // resident before the timing
          const auto t0 = std::chrono::steady_clock::now();
          std::memcpy(dst.data(), src.data(), src.size());
          benchmark::DoNotOptimize(dst.data());
          benchmark::ClobberMemory();
          c.touchedMemcpySeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
        {
          const bench::PeakAdded resident;
          HeapPhase phase;
          const auto t0 = std::chrono::steady_clock::now();
          auto list = std::make_unique<CRecordList>();
          platform::File in(path, platform::File::kRead);
          CArchive ar(in, CArchive::load);
          LoadRecordArchive(ar, *list);
          c.ok = list->GetCount() == 1 && list->GetRecordAt(0)->timeHistory.samples.GetSize() == kSeconds;
          c.loadSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
          c.heapPeak = phase.PeakAdded();
          c.residentKb = resident.Kb();
        }
        (void)!write(fd, &c, sizeof c);
      },
      &r);
  if (!wrote) r.ok = 0;
  return r;
}

// The archive file loaded in a child process of its own per round, as the program opens it,
// against two memcpys of the archive in the same child: into freshly allocated memory (first
// touch paid on both sides, so on a machine with slow page faults this compares fault counts)
// and into memory written before (the copy's bandwidth). Ratios are paired per round; median,
// lowest and highest are printed.
void BM_LoadWeekArchiveInChild(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = ArchiveBytes();
  char dirTemplate[] = "/tmp/record_bench_XXXXXX";
  const char* dir = mkdtemp(dirTemplate);
  if (!dir) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::filesystem::path path = std::filesystem::path(dir) / "week.norvdl";
  {
    platform::File out(path, platform::File::kCreate);
    out.Write(bytes.data(), bytes.size());
  }
  std::vector<double> fresh, touched, heap, resident;
  for (auto _ : state) {
    const ChildRound r = RunChild(path);
    if (!r.ok) {
      state.SkipWithError("the child could not load the archive");
      break;
    }
    fresh.push_back(r.freshMemcpySeconds / r.loadSeconds);
    touched.push_back(r.touchedMemcpySeconds / r.loadSeconds);
    heap.push_back(static_cast<double>(r.heapPeak) / static_cast<double>(bytes.size()));
    resident.push_back(r.residentKb * 1024.0 / static_cast<double>(bytes.size()));
  }
  std::filesystem::remove_all(dir);
  if (fresh.empty()) return;
  state.counters["archive_bytes"] = static_cast<double>(bytes.size());
  Spread(state, "ratio_to_fresh_memcpy", fresh);
  Spread(state, "ratio_to_touched_memcpy", touched);
  state.counters["heap_peak_vs_archive"] = Median(heap);
  state.counters["resident_peak_vs_archive"] = Median(resident);
}

// One round of the fresh process: what it printed.
struct ProbeRound {
  double loadSeconds = 0;
  double copySeconds = 0;
  double samples = 0;
};

bool RunProbe(const std::filesystem::path& archive, bool copyFirst, ProbeRound* out) {
  const std::string command = std::string("'") + CORVANE_BENCH_BIN_DIR + "/record_load_probe' '" + archive.string() +
                              "' " + (copyFirst ? "copy-first" : "load-first");
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  char line[256] = {};
  const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
  const int status = pclose(pipe);
  return read && status == 0 &&
         std::sscanf(line, "load_s=%lf copy_s=%lf bytes=%*s samples=%lf", &out->loadSeconds, &out->copySeconds,
                     &out->samples) == 3;
}

// The archive file opened through OpenRecordArchiveFile, as File > Open opens it, in a fresh
// process per round (record_load_probe: nothing loaded before, its heap untouched), against a
// memcpy of the archive's size into memory written before the timing, in the same process
// (the copy's bandwidth, best of three). The two go in alternating order from round to round.
// `ratio_to_touched_memcpy`: the copy's time over the load's, per round (goal at least 0.1).
void BM_OpenWeekArchiveFreshProcess(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = ArchiveBytes();
  char dirTemplate[] = "/tmp/record_bench_XXXXXX";
  const char* dir = mkdtemp(dirTemplate);
  if (!dir) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::filesystem::path path = std::filesystem::path(dir) / "week.norvdl";
  {
    platform::File out(path, platform::File::kCreate);
    out.Write(bytes.data(), bytes.size());
  }
  std::vector<double> ratio, loadMs, copyGbs;
  int round = 0;
  for (auto _ : state) {
    ProbeRound r;
    if (!RunProbe(path, round++ % 2 == 1, &r) || r.samples != kSeconds) {
      state.SkipWithError("the fresh process could not open the archive");
      break;
    }
    ratio.push_back(r.copySeconds / r.loadSeconds);
    loadMs.push_back(r.loadSeconds * 1e3);
    copyGbs.push_back(static_cast<double>(bytes.size()) / r.copySeconds / 1e9);
  }
  std::filesystem::remove_all(dir);
  if (ratio.empty()) return;
  state.counters["archive_bytes"] = static_cast<double>(bytes.size());
  Spread(state, "ratio_to_touched_memcpy", ratio);
  state.counters["load_ms_median"] = Median(loadMs);
  state.counters["memcpy_gb_per_s_median"] = Median(copyGbs);
}

}  // namespace

BENCHMARK(BM_OpenWeekArchiveFreshProcess)->Iterations(12)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadWeekArchiveInChild)->Iterations(12)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemcpyArchiveBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveWeekRecord)->Iterations(12)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadWeekRecord)->Unit(benchmark::kMillisecond)->UseRealTime();
