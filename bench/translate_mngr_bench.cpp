// Opening a container of a week of 1-second time history (604,800 samples) the way File >
// Open does: through the translation manager, its progress window and the section
// conversion into a record list. Timed against the library's own section walk of the same
// file in paired rounds of the same run (the goal: at most 1.5 times the walk), with the peak
// memory the opening adds compared with the size of the record archive of its records (goal:
// at most 2).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include <QApplication>

#include "bench/bench_rounds.h"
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

// The library's walk of the record with nothing done with the sections but what the caller
// must do between two calls (free their blocks, clear the buffer's head), in this run.
double WalkSeconds() {
  std::vector<uint8_t> buf(NORV_SECTION_EX_SIZE, 0);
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
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The open through the translation manager and the library's walk of the same file in
// paired rounds, the one that goes first alternating. `ratio_to_walk`: the open's time over
// the walk's, per round (goal: median at most 1.5). The peak memory the open adds is compared
// with the size of the record archive of its records (goal: at most 2).
void BM_OpenWeekThroughTranslationManager(benchmark::State& state) {
  App();
  const CString path = platform::FromUtf8(WeekFile().string());
  std::vector<double> ratios, opens, walks;
  double peakKb = 0;
  size_t archiveBytes = 0;
  int round = 0;
  for (auto _ : state) {
    const bool walkFirst = round++ % 2 == 1;
    double walk = walkFirst ? WalkSeconds() : 0;
    double open = 0;
    {
      CRecordList list;
      std::vector<CString> failed;
      const bench::PeakAdded peak;
      const auto t0 = std::chrono::steady_clock::now();
      CTranslateMngr mngr;
      const int added = mngr.TranslateFile(path, &list, FALSE, 0, &failed);
      open = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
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
    if (!walkFirst) walk = WalkSeconds();
    ratios.push_back(open / walk);
    opens.push_back(open);
    walks.push_back(walk);
  }
  state.counters["walk_s_median"] = bench::Median(walks);
  state.counters["open_s_median"] = bench::Median(opens);
  bench::Spread(state, "ratio_to_walk", ratios);  // goal: median at most 1.5
  state.counters["archive_bytes"] = double(archiveBytes);
  state.counters["peak_added_kb"] = peakKb;
  state.counters["peak_to_archive"] = peakKb * 1024.0 / double(archiveBytes);  // goal: at most 2
}
BENCHMARK(BM_OpenWeekThroughTranslationManager)->Unit(benchmark::kMillisecond)->Iterations(12)->UseRealTime();

}  // namespace
