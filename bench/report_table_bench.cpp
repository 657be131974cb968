// Report table speed: a record with a week of 1-second time history (604,800 rows, with a Run
// and a Resume row among them), shown as the report view's time-history table. Measures, in
// the same run, one screen drawn at row 600,000 against one drawn at row 0
// ("ratio_screen_end_vs_start"), and the last printed page against the first
// ("ratio_print_last_vs_first"); goal for both at most 1.5. "heap_growth_kB" is the heap
// that scrolling a thousand screens through the table leaves behind (goal: flat, near 0).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <memory>
#include <vector>

#include "platform/ui/fonts.h"
#include "platform/ui/report_canvas.h"
#include "records/histories/channel_table.h"
#include "records/record/record_list.h"
#include "records/measlog/run_record.h"
#include "shell/report/report_view.h"

namespace {

constexpr int kRows = 604800;
constexpr int64_t kStart = 1700000000;
constexpr QSize kScreen(1200, 800);

// QApplication keeps references to argc and argv for its whole life, so all of them are static.
// The environment must be set before the constructor runs, because Qt picks its platform plugin
// there.
QApplication& App() {
  static int argc = 1;
  static char name[] = "report_table_bench";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The view reads the user's profile: give it folders of its own.
  static char dir[] = "/tmp/report_table_bench.XXXXXX";
  // mkdtemp replaces the X's in place, which is why dir is a writable array. If it fails, the two
  // variables stay as they were.
  if (mkdtemp(dir)) {
    qputenv("XDG_CONFIG_HOME", dir);
    qputenv("XDG_DATA_HOME", dir);
  }
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Leq, Lmax and Lpeak every second; the Run entry opens the log, a Resume half-way.
std::unique_ptr<CRecordList> WeekRecord() {
  auto list = std::make_unique<CRecordList>();
  auto* r = new CNorvRecord;
  r->recordNumber = 1;
  r->headerTexts[CNorvRecord::kTextModel] = u"Q47 NORV";
  r->headerTexts[CNorvRecord::kTextFirmware] = u"1.6";
  r->SettingsWord(3) = 1;
  r->SettingsWord(4) = 2;
  r->SettingsWord(5) = 2;
  r->times[0] = kStart;
  r->times[1] = kStart + kRows;
  r->SetResultF(17, float(kRows));
  // The first three table entries supply the mask bits; they match the 3 passed to AddNew and the
  // three values written per row below.
  for (unsigned id : {0u, 1u, 2u}) {
    const TimeHistoryChannel& ch = TimeHistoryChannelTable[id];
    r->timeHistory.mask1 |= ch.bit;
  }
  r->timeHistory.CountSelectedMeasures();
  r->measLog.AddEntry(kLogRun, 0, kStart, -1, 0);
  r->measLog.AddEntry(kLogResume, 0, kStart + kRows / 2, -1, 0);
  // A log row carries no channels. Its value4 has only the top bit set, and value1 is the index of
  // the measLog entry added above: 0 for Run, 1 for Resume.
  auto logRow = [&](int entry) {
    CTimeHistoryRec& s = r->timeHistory.samples.AddNew(0, 0, 0);
    s.value4 = int32_t(0x80000000u);
    s.value1 = entry;
  };
  // Each log row goes in just before the data row of its second, so samples ends with 604,802
  // elements. The Resume row stands at index 302,401, after the Run row and 302,400 data rows.
  for (int i = 0; i < kRows; ++i) {
    if (i == 0) logRow(0);
    if (i == kRows / 2) logRow(1);
    CTimeHistoryRec& s = r->timeHistory.samples.AddNew(3, 0, 0);
    s.time = 0;
    // Levels run from 40.0 to 89.9 and repeat every 500 rows; row 0 holds 40.0, 41.3 and 42.6. The
    // largest product, 604,799 * 7, fits easily in an int.
    for (size_t c = 0; c < 3; ++c) s.channels[c] = 40.0f + float((i * 7 + int(c) * 13) % 500) * 0.1f;
  }
  list->AddRecord(r);
  return list;
}

// Filling the image and setting up the painter are timed too, and cost the same for any firstLine,
// so they pull the ratio a little towards 1.
double DrawScreen(shell::CCorvaneView& view, QImage& image, int firstLine) {
  const auto t0 = std::chrono::steady_clock::now();
  image.fill(Qt::white);
  QPainter painter(&image);
  platform::ReportCanvas canvas(painter);
  canvas.SetFont(platform::ReportFont(9));
  // The division drops a partly visible line and the 2 extra lines cover the edges: a line height
  // of 15 would give 53 + 2 = 55. The height must not be 0.
  const int lines = kScreen.height() / view.ScreenLineHeight() + 2;
  view.DrawReport(canvas, shell::ReportColumns::ForScreen(kScreen.width()), {firstLine, firstLine + lines, 0}, false);
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

// Call it only between BeginPrinting and EndPrinting, with the same info; only currentPage changes
// from call to call.
double PrintPage(shell::CCorvaneView& view, QImage& page, platform::PrintInfo& info, int number) {
  const auto t0 = std::chrono::steady_clock::now();
  page.fill(Qt::white);
  QPainter painter(&page);
  info.currentPage = number;
  view.PrintPage(painter, info);
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

// Sorts its own copy. An even count gives the upper of the two middle values (index 100 of 200),
// and an empty vector gives 0, which the callers check before dividing.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The view gets a bare pointer to the list, so list is declared first: it is built before the view
// and would be destroyed after it.
struct Fixture {
  std::unique_ptr<CRecordList> list = WeekRecord();
  shell::CCorvaneView view;
  Fixture() {
    view.resize(kScreen);
    view.SetRecordList(list.get());
    view.ToggleTable(shell::CCorvaneView::ID_TIME_HISTORY);
  }
};

// The application must exist before the view, which is a widget. The fixture is built once,
// outside the timed loops, and is never deleted, so no widget is torn down during static
// destruction.
Fixture& Shared() {
  App();
  static Fixture* f = new Fixture;
  return *f;
}

void BM_TableScreenEndAgainstStart(benchmark::State& state) {
  Fixture& f = Shared();
  QImage image(kScreen, QImage::Format_ARGB32_Premultiplied);
  std::vector<double> start, end;
  // Both draws happen in each iteration, so a slow drift of the machine touches both medians
  // alike.
  for (auto _ : state) {
    start.push_back(DrawScreen(f.view, image, 0));
    end.push_back(DrawScreen(f.view, image, 600000));
  }
  const double s = Median(start), e = Median(end);
  state.counters["screen_row0_us"] = s;
  state.counters["screen_row600000_us"] = e;
  state.counters["ratio_screen_end_vs_start"] = s > 0 ? e / s : 0;
}
BENCHMARK(BM_TableScreenEndAgainstStart)->Iterations(200)->Unit(benchmark::kMicrosecond);

void BM_TablePrintLastAgainstFirst(benchmark::State& state) {
  Fixture& f = Shared();
  // A letter page at 300 dpi with its margins.
  QImage page(2400, 3000, QImage::Format_ARGB32_Premultiplied);
  platform::PrintInfo info;
  info.pageRect = QRect(QPoint(0, 0), page.size());
  {
    // The painter's scope ends before PrintPage opens its own, since an image takes only one
    // active painter at a time.
    QPainter painter(&page);
    f.view.BeginPrinting(painter, info);
  }
  const int last = info.maxPage;
  std::vector<double> first, lastTimes;
  for (auto _ : state) {
    first.push_back(PrintPage(f.view, page, info, 1));
    lastTimes.push_back(PrintPage(f.view, page, info, last));
  }
  {
    QPainter painter(&page);
    f.view.EndPrinting(painter, info);
  }
  const double a = Median(first), b = Median(lastTimes);
  state.counters["pages"] = last;
  state.counters["print_first_us"] = a;
  state.counters["print_last_us"] = b;
  state.counters["ratio_print_last_vs_first"] = a > 0 ? b / a : 0;
}
BENCHMARK(BM_TablePrintLastAgainstFirst)->Iterations(50)->Unit(benchmark::kMicrosecond);

void BM_TableScrollHeap(benchmark::State& state) {
  Fixture& f = Shared();
  QImage image(kScreen, QImage::Format_ARGB32_Premultiplied);
  // One draw before the baseline lets first-use allocations, such as font caches, happen outside
  // the measured growth.
  DrawScreen(f.view, image, 0);
  double growth = 0;
  for (auto _ : state) {
    const size_t before = mallinfo2().uordblks;
    // First lines go from 0 to 599,400 in steps of 600, so the scroll crosses nearly the whole
    // table.
    for (int k = 0; k < 1000; ++k) DrawScreen(f.view, image, k * 600);
    // Both readings are converted before the subtraction: a shrinking heap gives a negative number
    // instead of an unsigned wrap. The value is assigned, not summed, so it describes the last
    // iteration.
    growth = double(mallinfo2().uordblks) - double(before);
  }
  state.counters["heap_growth_kB"] = growth / 1024;
}
BENCHMARK(BM_TableScrollHeap)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
