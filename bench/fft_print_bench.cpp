// Printing an FFT record to PDF as File > Print does: the FFT graph window's print against the
// report view's print of the same record, in paired rounds whose first side alternates.
// The record is what the instrument stores at its finest resolution (6,401 lines) with three
// history measurements; the graph shows every average spectrum, outside tonality mode
// (tonality:0) and in it (tonality:1, the tone list printed under the graph). Printed: `ratio_graph_to_report` per round (goal: median at most 2), with the times
// of both and the size of the graph's PDF.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/bench_rounds.h"
#include "bench/fft_bench_record.h"
#include "records/measures/fft_measure_values.h"
#include "records/record/record_list.h"
#include "shell/fftgraph/fft_dialog_bars.h"
#include "shell/fftgraph/fft_graph_frame.h"
#include "shell/fftgraph/fft_graph_view.h"
#include "shell/report/report_view.h"

namespace {

constexpr int kRounds = 12;

QApplication& App() { return bench::FftBenchApp("fft_print_bench"); }

std::unique_ptr<CRecordList> FftRecordList() {
  auto list = std::make_unique<CRecordList>();
  std::unique_ptr<CNorvRecord> r = bench::FftBenchRecord();
  r->recordNumber = 1;
  r->headerTexts[CNorvRecord::kTextModel] = u"Q47 NORV";
  r->headerTexts[CNorvRecord::kTextFirmware] = u"2.1";
  for (int n = 1; n <= 3; ++n) bench::AddFftHistory(*r, 3.0 * n, bench::kFftStart + 100 * n, 100.0f);
  list->AddRecord(r.release());
  return list;
}

void BM_FftGraphPrintAgainstReport(benchmark::State& state) {
  App();
  QTemporaryDir dir;
  auto list = FftRecordList();
  shell::CCorvaneView report;
  report.resize(1200, 800);
  report.SetRecordList(list.get());
  shell::CFFTGraphFrame frame;
  frame.resize(1200, 800);
  frame.show();
  frame.Show(list->GetRecordAt(0), "fft.norvdl");
  if (state.range(0) == 1) {
    // Tonality mode: the ticked averages analysed for tones, the tone list printed under the
    // graph.
    frame.View()->m_runTonalityDialog = [](shell::FftTonalityValues&) { return true; };
    frame.View()->OnToggleTonality();
  }
  // Every average curve: the overall one and each history measurement's.
  frame.View()->OnShowLavg();
  QCoreApplication::processEvents();
  const QString graphPdf = dir.filePath("graph.pdf"), reportPdf = dir.filePath("report.pdf");
  std::vector<double> ratios, graphMs, reportMs;
  int round = 0;
  for (auto _ : state) {
    double g = 0, r = 0;
    bool ok = true;
    auto graph = [&] { g = bench::Seconds([&] { ok &= frame.View()->PrintToPdf(graphPdf); }); };
    auto rep = [&] { r = bench::Seconds([&] { ok &= report.PrintToPdf(reportPdf); }); };
    if (round++ % 2 == 0) {
      graph();
      rep();
    } else {
      rep();
      graph();
    }
    if (!ok) {
      state.SkipWithError("a print failed");
      return;
    }
    ratios.push_back(g / r);
    graphMs.push_back(g * 1e3);
    reportMs.push_back(r * 1e3);
  }
  bench::Spread(state, "ratio_graph_to_report", ratios);
  bench::Spread(state, "graph_ms", graphMs);
  bench::Spread(state, "report_ms", reportMs);
  // FFT_PRINT_BENCH_KEEP=<folder>: the last round's PDFs are kept there (graph-tonality<N>.pdf,
  // report.pdf), to compare pages and fonts before and after a change.
  if (const QString keep = qEnvironmentVariable("FFT_PRINT_BENCH_KEEP"); !keep.isEmpty()) {
    const QDir to(keep);
    const QString graphCopy = to.filePath(QStringLiteral("graph-tonality%1.pdf").arg(state.range(0)));
    QFile::remove(graphCopy);
    QFile::remove(to.filePath("report.pdf"));
    QFile::copy(graphPdf, graphCopy);
    QFile::copy(reportPdf, to.filePath("report.pdf"));
  }
  state.counters["graph_pdf_kB"] = double(QFileInfo(graphPdf).size()) / 1024;
  state.counters["report_pdf_kB"] = double(QFileInfo(reportPdf).size()) / 1024;
}
BENCHMARK(BM_FftGraphPrintAgainstReport)->ArgName("tonality")->Arg(0)->Arg(1)->Iterations(kRounds)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
