// Opening a container of a week of 1-second time history (604,800 samples) the way File >
// Open does: through the translation manager, its progress window and the section
// conversion into a record list. Timed against the library's own section walk of the same
// file in the same run (the goal: at most 1.5 times the walk), with the peak memory the
// opening adds compared with the size of the record archive of its records (goal: at most 2).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <QApplication>

#include "bench/week_bench_support.h"
#include "comm/translate/section_convert.h"
#include "comm/translate_mngr.h"
#include "fixtures.h"
#include "records/record/record_list.h"
#include "translator/api/norv_translator.h"

namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "translate_mngr_bench";
  static char* argv[] = {name, nullptr};
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

const std::filesystem::path& WeekFile() {
  static fixtures::TempDir dir;
  static const std::filesystem::path path = [] {
    const std::filesystem::path p = dir / "week.hvbin";
    fixtures::WriteFile(p, bench::WeekContainer());
    return p;
  }();
  return path;
}

// The library's walk of the record with nothing done with the sections but freeing their
// blocks: best of three, in this run.
double WalkSeconds() {
  static const double seconds = [] {
    double best = 1e30;
    std::vector<uint8_t> buf(NORV_SECTION_EX_SIZE, 0);
    for (int i = 0; i < 3; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      StartNorvTranslation(WeekFile().c_str(), 1);
      size_t n = 0;
      while (GetNextNorvRecordEx(buf.data(), NORV_NEXT_SECTION)) {
        ReleaseSectionBlocks(buf.data(), buf.size());
        std::memset(buf.data(), 0, NORV_SECTION_CLEARED_BYTES);
        ++n;
      }
      EndNorvTranslation();
      benchmark::DoNotOptimize(n);
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
  }();
  return seconds;
}

void BM_OpenWeekThroughTranslationManager(benchmark::State& state) {
  App();
  const CString path = platform::FromUtf8(WeekFile().string());
  const double walk = WalkSeconds();
  double best = 1e30, peakKb = 0;
  size_t archiveBytes = 0;
  for (auto _ : state) {
    CRecordList list;
    std::vector<CString> failed;
    const bench::PeakAdded peak;
    const auto t0 = std::chrono::steady_clock::now();
    CTranslateMngr mngr;
    const int added = mngr.TranslateFile(path, &list, FALSE, 0, &failed);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    peakKb = std::max(peakKb, peak.Kb());
    if (added != 1 || list.GetRecordAt(0)->timeHistory.samples.GetSize() != int(bench::kSeconds)) {
      state.SkipWithError("the week did not open whole");
      return;
    }
    if (!archiveBytes) {
      state.PauseTiming();
      const auto archive = WeekFile().parent_path() / "week.norvdl";
      SaveRecordArchiveFile(archive, list, 0);
      archiveBytes = std::filesystem::file_size(archive);
      state.ResumeTiming();
    }
  }
  // Best of the runs, as the walk's time is.
  const double each = best;
  state.counters["walk_s"] = walk;
  state.counters["open_s"] = each;
  state.counters["ratio_to_walk"] = each / walk;  // goal: at most 1.5
  state.counters["archive_bytes"] = double(archiveBytes);
  state.counters["peak_added_kb"] = peakKb;
  state.counters["peak_to_archive"] = peakKb * 1024.0 / double(archiveBytes);  // goal: at most 2
}
BENCHMARK(BM_OpenWeekThroughTranslationManager)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace
