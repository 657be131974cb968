// Time-history export speed and memory: a week of 1-second rows (604,800) with V = 1, 60 and
// 250 value columns, to CSV and to a workbook, each against a baseline measured in the same
// run:
// - CSV: the same bytes (number, date, time, the "%.1f" values, the two "Yes"/"No" fields and
//   the marker text) written with std::to_chars and memcpy into a 1 MB buffer flushed with
//   write(); goal "ratio_to_baseline" <= 2 at V = 60 and 250 (V = 1 reported only);
// - workbook: a bare libxlsxwriter constant_memory loop writing the same cells (the values as
//   the instrument's floats) with the same formats; goal "ratio_to_baseline" <= 1.5. Cells that
//   hold the floats, not their shortest decimals, cost no more time and make a V = 60 file
//   about 5 % larger (its sheet's XML about 24 %: "51.26000213623047" for "51.26").
// Memory: the peak RSS an export adds above the built record ("mb_1e4", "mb_604800"), for 10^4
// and 604,800 rows, each in a child process of its own: the workbook at V = 1, 60 and 250 (goal
// "rss_ratio_to_1e4" <= 1.1 each), the CSV at V = 60.
// Split: 1,048,577 rows (V = 1) give sheets of 1,045,000 and 3,577 rows, none lost.
// FFT measurement history: see its section below.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bench/bench_rounds.h"
#include "export/export_data.h"
#include "export/soundlevel/sl_record_values.h"
#include "export/soundlevel/table_text.h"
#include "export/soundlevel/time_history_export.h"
#include "export/spectral/fft_history_export.h"
#include "records/measures/fft_measure_values.h"
#include "records/record/norv_record.h"

namespace {

constexpr int64_t kStart = 1700000000;
constexpr int kWeek = 7 * 24 * 3600;

// Private XDG folders, so the export's options never touch the user's profile; removed at the
// end of the run.
struct WorkDirHolder {
  std::filesystem::path dir;
  ~WorkDirHolder() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

const std::filesystem::path& WorkDir() {
  static const WorkDirHolder holder = [] {
    char name[] = "/tmp/export_bench.XXXXXX";
    std::filesystem::path d = mkdtemp(name);
    setenv("XDG_CONFIG_HOME", (d / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (d / "data").c_str(), 1);
    setenv("HOME", d.c_str(), 1);
    return WorkDirHolder{d};
  }();
  return holder.dir;
}

// V = 1: LAeq. V = 60: 24 single values and one third-octave spectrum. V = 250: 58 single
// values, four octave and four third-octave spectra.
std::unique_ptr<CNorvRecord> BuildRecord(int rows, int v) {
  auto r = std::make_unique<CNorvRecord>();
  r->headerTexts[CNorvRecord::kTextModel] = u"Q47";
  r->times[0] = kStart;
  r->SettingsWord(3) = 1;
  r->SettingsWord(6) = 5;  // 1 s
  CTimeHistoryManager& th = r->timeHistory;
  if (v == 1) {
    th.mask1 = 1;
  } else if (v == 60) {
    th.mask1 = 0x00FFFFFF;
    th.mask2 = 1u << 28;
  } else {
    th.mask1 = th.mask2 = 0xFFFFFFFF;
    th.mask3 = 0x3;
  }
  th.CountSelectedMeasures();
  uint32_t seed = 12345;
  const float duration = 1.0f;
  for (int i = 0; i < rows; ++i) {
    CTimeHistoryRec& s = th.samples.AddNew(th.levelCount, th.octaveCount, th.thirdOctaveCount);
    s.time = 0;  // no absolute time: the export counts from the start
    std::memcpy(&s.value3, &duration, sizeof duration);
    const std::span<float> arrays[] = {s.channels, s.octaves, s.thirds};
    for (std::span<float> a : arrays)
      for (float& x : a) {
        seed = seed * 1664525u + 1013904223u;
        x = 35.0f + static_cast<float>((seed >> 8) % 6000u) * 0.01f;
      }
  }
  return r;
}

double Seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::string PathOf(const char* name) { return (WorkDir() / name).string(); }

// ---------------------------------------------------------------- CSV

double ExportCsv(CNorvRecord& r, const std::string& path) {
  const auto t0 = std::chrono::steady_clock::now();
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  CExportDataContext c;
  c.SetExportRecord(&r);
  c.m_nExportFormat = kExportCsv;
  CExportTextFile file;
  file.SetSink([fd](std::string_view b) { benchmark::DoNotOptimize(::write(fd, b.data(), b.size())); });
  WriteTextTimeHistory(c, file);
  file.Flush();
  ::close(fd);
  return Seconds(t0);
}

// The same bytes with plain to_chars and memcpy.
double BaselineCsv(const CNorvRecord& r, const std::string& path) {
  const auto t0 = std::chrono::steady_clock::now();
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char> buf(1 << 20);
  size_t used = 0;
  auto flush = [&] {
    benchmark::DoNotOptimize(::write(fd, buf.data(), used));
    used = 0;
  };
  auto put = [&](const char* p, size_t n) {
    if (used + n > buf.size()) flush();
    std::memcpy(buf.data() + used, p, n);
    used += n;
  };
  const int64_t n = r.timeHistory.samples.GetSize();
  char line[16384];
  int64_t day = -1;
  char date[16];
  for (int64_t i = 0; i < n; ++i) {
    const CTimeHistoryRec* s = r.timeHistory.samples.GetAt(static_cast<int>(i));
    const int64_t t = kStart + i;
    char* p = line;
    p = std::to_chars(p, line + sizeof line, i + 1).ptr;
    *p++ = ',';
    if (t / 86400 != day) {
      day = t / 86400;
      const CivilTime ct = ToCivilTime(t);
      std::snprintf(date, sizeof date, "%04d/%02d/%02d", ct.year, ct.month, ct.day);
    }
    std::memcpy(p, date, 10);
    p += 10;
    const int sec = static_cast<int>(t % 86400);
    *p++ = ',';
    *p++ = char('0' + sec / 36000), *p++ = char('0' + sec / 3600 % 10), *p++ = ':';
    *p++ = char('0' + sec / 600 % 6), *p++ = char('0' + sec / 60 % 10), *p++ = ':';
    *p++ = char('0' + sec % 60 / 10), *p++ = char('0' + sec % 10);
    const std::span<const float> arrays[] = {s->channels, s->octaves, s->thirds};
    for (std::span<const float> a : arrays)
      for (float x : a) {
        *p++ = ',';
        p = std::to_chars(p, line + sizeof line, static_cast<double>(x), std::chars_format::fixed, 1).ptr;
      }
    std::memcpy(p, ",No,No,\r\n", 9);
    p += 9;
    put(line, static_cast<size_t>(p - line));
  }
  flush();
  ::close(fd);
  return Seconds(t0);
}

// One paired round: our export and its baseline, the one that goes first alternating from
// round to round (the first meets the page cache and the disk as the other one left them).
// Adds each one's seconds and returns ours over the baseline's.
template <class Ours, class Base>
double PairedRound(int round, double* oursSeconds, double* baseSeconds, Ours ours, Base base) {
  double o = 0, b = 0;
  if (round % 2 == 0) {
    o = ours();
    b = base();
  } else {
    b = base();
    o = ours();
  }
  *oursSeconds += o;
  *baseSeconds += b;
  return o / b;
}

// Prints the per-round ratios of ours to the baseline: "ratio_to_baseline" is their median.
void ReportRatios(benchmark::State& state, const std::vector<double>& ratios) {
  state.counters["ratio_to_baseline"] = bench::Median(ratios);
  state.counters["ratio_to_baseline_min"] = *std::min_element(ratios.begin(), ratios.end());
  state.counters["ratio_to_baseline_max"] = *std::max_element(ratios.begin(), ratios.end());
}

// Runs the export and its baseline on the same week of rows and reports both and their ratio.
template <class Ours, class Base>
void RunAgainstBaseline(benchmark::State& state, const char* extension, Ours ours, Base base) {
  auto r = BuildRecord(kWeek, static_cast<int>(state.range(0)));
  const std::string mine = PathOf((std::string("ours") + extension).c_str());
  const std::string plain = PathOf((std::string("base") + extension).c_str());
  double oursSeconds = 0, baseSeconds = 0;
  std::vector<double> ratios;
  for (auto _ : state)
    ratios.push_back(PairedRound(
        static_cast<int>(ratios.size()), &oursSeconds, &baseSeconds, [&] { return ours(*r, mine); },
        [&] { return base(*r, plain); }));
  const double runs = static_cast<double>(state.iterations());
  state.counters["rows_per_s"] = kWeek * runs / oursSeconds;
  state.counters["baseline_rows_per_s"] = kWeek * runs / baseSeconds;
  ReportRatios(state, ratios);
  state.counters["mb"] = static_cast<double>(std::filesystem::file_size(mine)) / 1e6;
  std::filesystem::remove(mine);
  std::filesystem::remove(plain);
}

void BM_TimeHistoryCsv(benchmark::State& state) { RunAgainstBaseline(state, ".csv", ExportCsv, BaselineCsv); }

// ---------------------------------------------------------------- workbook

// The seconds the program's workbook layer takes for what `write` puts into a one-record export.
double TimedWorkbookExport(CNorvRecord& r, const std::string& path, int64_t expectedCells,
                           const std::function<void(CExportDataContext&)>& write) {
  const auto t0 = std::chrono::steady_clock::now();
  CExportDataContext c;
  c.SetExportRecord(&r);
  c.m_pExcel = std::make_unique<CExcelAutomation>(platform::FromUtf8(path));
  c.m_pExcel->SetExpectedCells(expectedCells);
  c.m_nSheet = 1;
  write(c);
  if (!c.m_pExcel->FinishWorkbook(1, 1)) std::fprintf(stderr, "the workbook was not written\n");
  return Seconds(t0);
}

double ExportXlsx(CNorvRecord& r, const std::string& path) {
  return TimedWorkbookExport(r, path, r.timeHistory.samples.GetSize() * (CTimeHistoryRows(r).ValueCount() + 7),
                             [](CExportDataContext& c) { WriteExcelTimeHistory(c); });
}

// A baseline workbook streamed straight through the library, with the formats the program's
// sheets use.
struct BaselineBook {
  lxw_workbook* wb = nullptr;
  lxw_format *bold = nullptr, *date = nullptr, *time = nullptr, *duration = nullptr, *value = nullptr;
};

BaselineBook OpenBaselineBook(const std::string& path, int64_t cells) {
  lxw_workbook_options opt{};
  opt.constant_memory = LXW_TRUE;
  opt.use_zip64 = cells > CExcelAutomation::kZip64Cells ? LXW_TRUE : LXW_FALSE;
  const std::string dir = WorkDir().string();
  opt.tmpdir = const_cast<char*>(dir.c_str());
  BaselineBook b;
  b.wb = workbook_new_opt(path.c_str(), &opt);
  b.bold = workbook_add_format(b.wb);
  format_set_bold(b.bold);
  b.date = workbook_add_format(b.wb);
  format_set_num_format(b.date, "yyyy/mm/dd");
  b.time = workbook_add_format(b.wb);
  format_set_num_format(b.time, "hh:mm:ss");
  b.duration = workbook_add_format(b.wb);
  format_set_num_format(b.duration, "h:mm:ss.0");
  b.value = workbook_add_format(b.wb);
  format_set_num_format(b.value, "0.0");
  format_set_align(b.value, LXW_ALIGN_RIGHT);
  return b;
}

// The same cells with the same formats, straight through the library.
double BaselineXlsx(const CNorvRecord& r, const std::string& path) {
  const auto t0 = std::chrono::steady_clock::now();
  const int v = CTimeHistoryRows(r).ValueCount();
  const int64_t n = r.timeHistory.samples.GetSize();
  const BaselineBook book = OpenBaselineBook(path, n * (v + 7));
  lxw_workbook* wb = book.wb;
  lxw_worksheet* ws = workbook_add_worksheet(wb, "Time History");
  lxw_format *bold = book.bold, *date = book.date, *time = book.time, *value = book.value;
  for (int col = 0; col < v + 7; ++col) worksheet_write_string(ws, 0, static_cast<lxw_col_t>(col), "Heading", bold);
  for (int64_t i = 0; i < n; ++i) {
    const CTimeHistoryRec* s = r.timeHistory.samples.GetAt(static_cast<int>(i));
    const auto row = static_cast<lxw_row_t>(i + 1);
    const double serial = CExcelAutomation::DateSerial(kStart + i);
    worksheet_write_number(ws, row, 0, static_cast<double>(i + 1), bold);
    worksheet_write_number(ws, row, 2, serial, date);
    worksheet_write_number(ws, row, 3, serial, time);
    lxw_col_t col = 4;
    const std::span<const float> arrays[] = {s->channels, s->octaves, s->thirds};
    for (std::span<const float> a : arrays)
      for (float x : a) worksheet_write_number(ws, row, col++, slexport::StoredReal(x), value);
    worksheet_write_string(ws, row, col++, "No", nullptr);
    worksheet_write_string(ws, row, col++, "No", nullptr);
  }
  workbook_close(wb);
  return Seconds(t0);
}

void BM_TimeHistoryXlsx(benchmark::State& state) { RunAgainstBaseline(state, ".xlsx", ExportXlsx, BaselineXlsx); }

// ---------------------------------------------------------------- memory

int64_t StatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atoll(line.c_str() + std::strlen(key));
  return -1;
}

// The peak RSS (kB) an export adds above the built record, in a child process of its own:
// `prepare` builds the record and returns the export, which runs after the peak is reset.
int64_t ChildPeakAbove(const std::function<std::function<void()>()>& prepare) {
  WorkDir();  // made by this process, so the children never make (and leave) their own
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    ::close(fds[0]);
    const std::function<void()> run = prepare();
    // The heap this process freed (the parent's earlier work, which the child inherits, and
    // the building of the record) goes back to the system first: left resident, it would take
    // the export's allocations for nothing, so the peak would depend on what ran before.
    malloc_trim(0);
    const int64_t base = StatusKb("VmRSS:");
    // Resets the peak to the present size, so the peak counts the export only.
    std::ofstream("/proc/self/clear_refs") << "5";
    run();
    const int64_t added = StatusKb("VmHWM:") - base;
    benchmark::DoNotOptimize(::write(fds[1], &added, sizeof added));
    std::_Exit(0);
  }
  ::close(fds[1]);
  int64_t added = -1;
  if (::read(fds[0], &added, sizeof added) != sizeof added) added = -1;
  ::close(fds[0]);
  waitpid(pid, nullptr, 0);
  std::error_code ec;
  for (const char* name : {"rss.xlsx", "rss.csv"}) std::filesystem::remove(PathOf(name), ec);
  return added;
}

int64_t ChildPeakAboveRecord(int rows, int v, bool workbook) {
  return ChildPeakAbove([rows, v, workbook]() -> std::function<void()> {
    std::shared_ptr<CNorvRecord> r(BuildRecord(rows, v).release());
    return [r, workbook] { workbook ? ExportXlsx(*r, PathOf("rss.xlsx")) : ExportCsv(*r, PathOf("rss.csv")); };
  });
}

void BM_PeakRssAboveRecord(benchmark::State& state) {
  const bool workbook = state.range(0) != 0;
  const int v = static_cast<int>(state.range(1));
  int64_t kb[2] = {};
  const int rows[2] = {10000, kWeek};
  for (auto _ : state)
    for (int i = 0; i < 2; ++i) kb[i] = ChildPeakAboveRecord(rows[i], v, workbook);
  state.counters["mb_1e4"] = static_cast<double>(kb[0]) / 1024.0;
  state.counters["mb_604800"] = static_cast<double>(kb[1]) / 1024.0;
  state.counters["rss_ratio_to_1e4"] = static_cast<double>(kb[1]) / static_cast<double>(std::max<int64_t>(kb[0], 1));
}
BENCHMARK(BM_PeakRssAboveRecord)
    ->ArgNames({"workbook", "v"})
    ->Args({0, 60})
    ->Args({1, 1})
    ->Args({1, 60})
    ->Args({1, 250})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
// The timed exports run after the memory cases (benchmarks run in the order they are
// registered): a child shares the pages its parent has touched, so a parent that has already
// exported would make the first child's peak look small.
// Two paired rounds each, so ours and the baseline each go first once.
BENCHMARK(BM_TimeHistoryCsv)->Arg(1)->Arg(60)->Arg(250)->Iterations(2)->Unit(benchmark::kSecond);
BENCHMARK(BM_TimeHistoryXlsx)->Arg(1)->Arg(60)->Arg(250)->Iterations(2)->Unit(benchmark::kSecond);

// ---------------------------------------------------------------- split

// Rows of one sheet of the package (the heading row included).
int64_t SheetRows(const std::string& path, int sheet) {
  const std::string cmd = "unzip -p '" + path + "' xl/worksheets/sheet" + std::to_string(sheet) + ".xml 2>/dev/null | grep -o '<row ' | wc -l";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  long long n = -1;
  if (std::fscanf(p, "%lld", &n) != 1) n = -1;
  pclose(p);
  return n;
}

void BM_SheetSplitLosesNoRow(benchmark::State& state) {
  constexpr int kRows = 1048577;
  auto r = BuildRecord(kRows, 1);
  const std::string path = PathOf("split.xlsx");
  for (auto _ : state) ExportXlsx(*r, path);
  const int64_t first = SheetRows(path, 1) - 1, second = SheetRows(path, 2) - 1, third = SheetRows(path, 3);
  state.counters["sheet1_rows"] = static_cast<double>(first);
  state.counters["sheet2_rows"] = static_cast<double>(second);
  state.counters["sheet3_rows"] = static_cast<double>(std::max<int64_t>(third, 0));
  state.counters["rows_lost"] = static_cast<double>(kRows - first - second);
  std::filesystem::remove(path);
}
BENCHMARK(BM_SheetSplitLosesNoRow)->Iterations(1)->Unit(benchmark::kSecond);


// ---------------------------------------------------------------- FFT measurement history
// n = 100, 1000 and 5000 measurements of 6,400 lines, both history sheets against a bare
// libxlsxwriter constant_memory loop writing the same cells (goal "ratio_to_baseline" <= 1.5),
// the text section's cells/s, each sheet's XML size, and the peak RSS the workbook adds above
// the built record (goal "rss_ratio_to_100" <= 1.1 at n = 5000).

constexpr int kFftLines = 6400;

std::unique_ptr<CNorvRecord> BuildFftRecord(int n) {
  auto r = std::make_unique<CNorvRecord>();
  r->recordType = CNorvRecord::kFft;
  r->headerTexts[CNorvRecord::kTextModel] = u"Q47";
  r->fftWords = {0, 0, 0, 0, 1, 1, 0};  // 20 kHz over 6,400 lines
  r->times[0] = kStart;
  auto fill = [](CMeasureFft& m, int64_t start) {
    m.Header().lineCount = kFftLines;
    SetFftMeasureStart(m, start, 250000);
    SetFftMeasureDuration(m, 1.0f);
    m.AllocSpectra(kFftLines);
    for (int i = 0; i < kFftLines; ++i) {
      m.AverageSpectrum()[i] = 1e4f + float(i % 97) * 100.0f;
      m.MaxSpectrum()[i] = 1e5f + float(i % 89) * 1000.0f;
    }
  };
  fill(r->fft, kStart);
  for (int i = 0; i < n; ++i) {
    auto* m = new CMeasureFft;
    fill(*m, kStart + i);
    r->fftMeasures.Add(m);
  }
  return r;
}

double ExportFftXlsx(CNorvRecord& r, const std::string& path) {
  return TimedWorkbookExport(r, path, FftHistoryCells(r), [](CExportDataContext& c) {
    WriteExcelFftHistory(c, 0);
    WriteExcelFftHistory(c, 1);
  });
}

// The same data rows (record number, date, time, duration, overloads, overload duration,
// count, level, the empty frequency field and the lines) with the same formats, straight
// through the library; no head rows.
double BaselineFftXlsx(const CNorvRecord& r, const std::string& path) {
  const auto t0 = std::chrono::steady_clock::now();
  const BaselineBook book = OpenBaselineBook(path, FftHistoryCells(r));
  lxw_workbook* wb = book.wb;
  lxw_format *bold = book.bold, *date = book.date, *time = book.time, *duration = book.duration, *value = book.value;
  const int64_t n = r.fftMeasures.GetSize();
  for (int spectrum = 0; spectrum < 2; ++spectrum) {
    lxw_worksheet* ws = workbook_add_worksheet(wb, spectrum ? "Max" : "Avg");
    for (int64_t i = 0; i < n; ++i) {
      const auto* m = static_cast<const CMeasureFft*>(r.fftMeasures.GetAt(i));
      const auto row = static_cast<lxw_row_t>(i + 30);
      const double serial = CExcelAutomation::DateSerial(FftMeasureStartTime(*m));
      worksheet_write_number(ws, row, 0, double(i + 1), bold);
      worksheet_write_number(ws, row, 1, serial, date);
      worksheet_write_number(ws, row, 2, serial, time);
      worksheet_write_number(ws, row, 3, 1.0 / 86400.0, duration);
      worksheet_write_number(ws, row, 4, 0, nullptr);
      worksheet_write_number(ws, row, 5, 0, duration);
      worksheet_write_number(ws, row, 6, 0, nullptr);
      worksheet_write_number(ws, row, 7, m->GetOverallAverage(1), value);
      for (int j = 0; j < kFftLines; ++j)
        worksheet_write_number(ws, row, lxw_col_t(9 + j), m->GetSpectrumValue(spectrum, j, 1), value);
    }
  }
  workbook_close(wb);
  return Seconds(t0);
}

// The uncompressed size of a part of the package, in MB.
double PartMb(const std::string& path, const char* part) {
  const std::string cmd = "unzip -l '" + path + "' " + part + " 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
  char line[512];
  double bytes = 0;
  while (p && std::fgets(line, sizeof line, p.get()))
    if (std::strstr(line, part)) bytes = std::atof(line);
  return bytes / 1e6;
}

void BM_FftHistoryXlsx(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto r = BuildFftRecord(n);
  const std::string mine = PathOf("fft_ours.xlsx"), plain = PathOf("fft_base.xlsx");
  double oursSeconds = 0, baseSeconds = 0;
  std::vector<double> ratios;
  for (auto _ : state)
    ratios.push_back(PairedRound(
        static_cast<int>(ratios.size()), &oursSeconds, &baseSeconds, [&] { return ExportFftXlsx(*r, mine); },
        [&] { return BaselineFftXlsx(*r, plain); }));
  const double cells = 2.0 * n * (9 + kFftLines) * double(state.iterations());
  state.counters["cells_per_s"] = cells / oursSeconds;
  state.counters["baseline_cells_per_s"] = cells / baseSeconds;
  ReportRatios(state, ratios);
  state.counters["avg_sheet_xml_mb"] = PartMb(mine, "xl/worksheets/sheet1.xml");
  state.counters["max_sheet_xml_mb"] = PartMb(mine, "xl/worksheets/sheet2.xml");
  std::filesystem::remove(mine);
  std::filesystem::remove(plain);
}
BENCHMARK(BM_FftHistoryXlsx)->Arg(100)->Arg(1000)->Arg(5000)->Iterations(2)->Unit(benchmark::kSecond);

void BM_FftHistoryText(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto r = BuildFftRecord(n);
  const std::string path = PathOf("fft.csv");
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    CExportDataContext c;
    c.SetExportRecord(r.get());
    c.m_nExportFormat = kExportCsv;
    CExportTextFile file;
    file.SetSink([fd](std::string_view b) { benchmark::DoNotOptimize(::write(fd, b.data(), b.size())); });
    WriteTextFftHistory(c, file);
    file.Flush();
    ::close(fd);
    seconds += Seconds(t0);
  }
  state.counters["cells_per_s"] = 2.0 * n * (9 + kFftLines) * double(state.iterations()) / seconds;
  state.counters["mb"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  std::filesystem::remove(path);
}
BENCHMARK(BM_FftHistoryText)->Arg(100)->Arg(1000)->Arg(5000)->Iterations(1)->Unit(benchmark::kSecond);

// The peak RSS (kB) the history workbook adds above the built record.
int64_t FftChildPeakAboveRecord(int n) {
  return ChildPeakAbove([n]() -> std::function<void()> {
    std::shared_ptr<CNorvRecord> r(BuildFftRecord(n).release());
    return [r] { ExportFftXlsx(*r, PathOf("rss.xlsx")); };
  });
}

void BM_FftPeakRssAboveRecord(benchmark::State& state) {
  int64_t kb[2] = {};
  for (auto _ : state) {
    kb[0] = FftChildPeakAboveRecord(100);
    kb[1] = FftChildPeakAboveRecord(5000);
  }
  state.counters["mb_100"] = static_cast<double>(kb[0]) / 1024.0;
  state.counters["mb_5000"] = static_cast<double>(kb[1]) / 1024.0;
  state.counters["rss_ratio_to_100"] = static_cast<double>(kb[1]) / static_cast<double>(std::max<int64_t>(kb[0], 1));
}
BENCHMARK(BM_FftPeakRssAboveRecord)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
