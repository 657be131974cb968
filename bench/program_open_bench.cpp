// Opening a week of 1-second data as a user does, against the bare library load of the same
// archive. Each round starts two fresh processes of this program, in alternating order:
//  - the program started as main() starts it (offscreen, a fresh profile), which opens the
//    archive through the application's document open once its start-up has settled, timed
//    from the open until the report view's first paint has ended; its whole-process peak
//    (VmHWM) is read at that moment;
//  - the records library alone loading the same file into a record list.
// Printed: the ratio program / bare load per round (goal at most 1.1) and the program's peak
// against the archive's bytes (goal at most 1.5), each as median, lowest and highest of the
// rounds, with the archive's bytes they divide by and the times and peaks themselves.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/bench_rounds.h"
#include "bench/week_bench_support.h"
#include "records/record/record_list.h"
#include "shell/application/program.h"
#include "shell/report/report_view.h"

namespace {

constexpr const char* kProgramChild = "--program-open-child";
constexpr const char* kLoadChild = "--bare-load-child";
// Writes the week archive the rounds open, for profiling one child by hand.
constexpr const char* kWriteArchive = "--write-archive";
// Paired rounds. On a virtual machine a single load varies by a tenth or more, and the two
// children of a round meet memory the host hands in at its own pace: one round's ratio
// spreads from 0.85 to 1.34 (5th to 95th percentile of 384 rounds). The median of 24 rounds
// then moved by 0.07 between runs of the same code (the middle 90 % of 24-round medians drawn
// from those rounds: 1.02-1.14); of 48 rounds, 1.04-1.12.
constexpr int kRounds = 48;
// How long each child waits before it opens the archive (the program's start-up settles).
constexpr std::chrono::milliseconds kSettle{300};
// The pause before each child starts. On a virtual machine whose kernel hands free memory
// back to the host (free page reporting, two seconds after it is freed), memory a process gave
// back a moment before is faulted in two to three times as fast as memory given back earlier.
// Without the pause the side that opened sooner after the previous child's exit (the bare
// load, 0.3 s; the program, after its start-up, 0.6-0.9 s) more often met the faster kind.
// After the pause both meet memory as a program that has run a while does.
constexpr std::chrono::milliseconds kBetweenChildren{2500};

// What one child measured.
struct ChildResult {
  double seconds = 0;
  long peakKb = 0;
  int ok = 0;
};

void Report(int fd, const ChildResult& r) { (void)!write(fd, &r, sizeof r); }

double Since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The application, watching for the end of the report view's first paint once armed.
class WatchingApplication : public QApplication {
 public:
  using QApplication::QApplication;
  std::function<void()> onReportPainted;

  bool notify(QObject* receiver, QEvent* event) override {
    const bool paint = event->type() == QEvent::Paint;
    const bool result = QApplication::notify(receiver, event);
    if (paint && onReportPainted) {
      auto* widget = qobject_cast<QWidget*>(receiver);
      auto* view = widget ? dynamic_cast<shell::CCorvaneView*>(widget->parentWidget()) : nullptr;
      // On screen: a window drawn off screen beforehand (into an image) is not what the user sees.
      if (view && view->viewport() == widget && widget->isVisible()) std::exchange(onReportPainted, nullptr)();
    }
    return result;
  }
};

int ProgramChild(const char* archive, int fd) {
  int argc = 1;
  char name[] = "corvane";
  char* argv[] = {name, nullptr};
  WatchingApplication app(argc, argv);
  shell::CorvaneProgram program({});
  ChildResult r;
  if (!program.Running()) {
    Report(fd, r);
    return 1;
  }
  // Start-up settles (the frame shown and painted) before the open starts.
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < kSettle.count()) QApplication::processEvents(QEventLoop::AllEvents, 50);
  std::chrono::steady_clock::time_point t0;
  app.onReportPainted = [&] {
    r.seconds = Since(t0);
    r.peakKb = bench::StatusKb("VmHWM");
    r.ok = 1;
    QApplication::quit();
  };
  QTimer::singleShot(0, [&] {
    t0 = std::chrono::steady_clock::now();
    if (!program.App().OpenDocumentFile(QString::fromLocal8Bit(archive))) QApplication::quit();
  });
  QApplication::exec();
  Report(fd, r);
  std::fflush(nullptr);
  _exit(r.ok ? 0 : 1);  // the measurement is taken; the program's shutdown is not measured
}

int LoadChild(const char* archive, int fd) {
  // The same pause before the load as the program's: on a virtual machine, memory that the
  // previous round's process gave back a moment before is faster to fault in than memory
  // given back some time ago, and a load right at the start would meet the faster kind.
  std::this_thread::sleep_for(kSettle);
  ChildResult r;
  const auto t0 = std::chrono::steady_clock::now();
  CRecordList list;
  OpenRecordArchiveFile(archive, list);
  r.seconds = Since(t0);
  r.peakKb = bench::StatusKb("VmHWM");
  r.ok = list.GetCount() == 1 && list.GetRecordAt(0)->timeHistory.samples.GetSize() == int(bench::kSeconds);
  Report(fd, r);
  return r.ok ? 0 : 1;
}

// Runs this program as a child of the given kind on the archive, with a fresh profile of its
// own under `home`; what it measured (ok 0 when it failed or took more than two minutes).
ChildResult RunChild(const char* kind, const std::filesystem::path& archive, const std::filesystem::path& home) {
  // Both children meet memory the kernel has handed back to the host (see kBetweenChildren).
  std::this_thread::sleep_for(kBetweenChildren);
  std::filesystem::remove_all(home);
  for (const char* sub : {"config", "data", "documents", "runtime"}) std::filesystem::create_directories(home / sub);
  std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
  ChildResult r;
  const bool wrote = bench::RunInChild(
      [&](int fd) {
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        ::setenv("XDG_DOCUMENTS_DIR", (home / "documents").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
        if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        alarm(120);
        const std::string fdText = std::to_string(fd);
        execl("/proc/self/exe", "program_open_bench", kind, archive.c_str(), fdText.c_str(), static_cast<char*>(nullptr));
        _exit(127);
      },
      &r);
  if (!wrote) r.ok = 0;
  return r;
}

size_t WriteWeekArchive(const std::filesystem::path& archive) {
  const std::vector<uint8_t> bytes = bench::WeekArchiveBytes(*bench::WeekRecordList());
  platform::File out(archive, platform::File::kCreate);
  out.Write(bytes.data(), bytes.size());
  return bytes.size();
}

void BM_OpenWeekArchiveUntilReportPainted(benchmark::State& state) {
  char dirTemplate[] = "/tmp/program_open_bench_XXXXXX";
  const char* made = mkdtemp(dirTemplate);
  if (!made) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::filesystem::path dir(made);
  const std::filesystem::path archive = dir / "week.norvdl";
  const size_t archiveBytes = WriteWeekArchive(archive);
  std::vector<double> ratios, peaks, programSeconds, loadSeconds, programPeakMb, loadPeakMb;
  int round = 0;
  for (auto _ : state) {
    ChildResult program, load;
    // Alternating order, so that neither side always runs on a machine the other just warmed.
    if (round++ % 2 == 0) {
      program = RunChild(kProgramChild, archive, dir / "home");
      load = RunChild(kLoadChild, archive, dir / "home");
    } else {
      load = RunChild(kLoadChild, archive, dir / "home");
      program = RunChild(kProgramChild, archive, dir / "home");
    }
    if (!program.ok || !load.ok) {
      state.SkipWithError(program.ok ? "the bare load failed" : "the program did not paint the opened archive");
      break;
    }
    ratios.push_back(program.seconds / load.seconds);
    peaks.push_back(double(program.peakKb) * 1024.0 / double(archiveBytes));
    programSeconds.push_back(program.seconds * 1e3);
    loadSeconds.push_back(load.seconds * 1e3);
    programPeakMb.push_back(double(program.peakKb) / 1024.0);
    loadPeakMb.push_back(double(load.peakKb) / 1024.0);
  }
  std::filesystem::remove_all(dir);
  state.counters["archive_bytes"] = double(archiveBytes);
  bench::Spread(state, "open_vs_bare_load", ratios);
  // The two sides' medians over each other: less moved by a round whose bare load met memory
  // still in the guest (a bare load of 54 ms against 62-70), for reference beside the goal's
  // median of the rounds' ratios.
  state.counters["open_vs_bare_load_of_medians"] = bench::Median(programSeconds) / bench::Median(loadSeconds);
  bench::Spread(state, "peak_vs_archive", peaks);
  bench::Spread(state, "open_ms", programSeconds);
  bench::Spread(state, "bare_load_ms", loadSeconds);
  bench::Spread(state, "program_peak_mb", programPeakMb);
  bench::Spread(state, "bare_load_peak_mb", loadPeakMb);
}

BENCHMARK(BM_OpenWeekArchiveUntilReportPainted)->Iterations(kRounds)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], kWriteArchive) == 0) return WriteWeekArchive(argv[2]) > 0 ? 0 : 1;
  if (argc == 4 && (std::strcmp(argv[1], kProgramChild) == 0 || std::strcmp(argv[1], kLoadChild) == 0)) {
    const int fd = std::atoi(argv[3]);
    return std::strcmp(argv[1], kProgramChild) == 0 ? ProgramChild(argv[2], fd) : LoadChild(argv[2], fd);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
