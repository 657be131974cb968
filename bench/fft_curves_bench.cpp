// Checking every history spectrum of an FFT record in the FFT graph window: the graph drawn
// as the window draws it (each wide line a strip of the plot at a time) against the same
// graph with each line stroked whole, as a picture records and plays it back, in paired rounds
// whose first side alternates. The record holds N history measurements of 6,401 lines, their
// average and maximum spectra all checked (2 N + 2 curves). Printed: `ratio_to_whole` per
// round (median, lowest, highest), `check_ms` (the check as the window takes it: the tree's
// toggle, the data sets and one paint) and `identical` (1 when both images are the same).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QTreeWidgetItem>
#include <cmath>
#include <memory>

#include "bench/bench_rounds.h"
#include "bench/fft_bench_record.h"
#include "controls/hv_tree_ctrl.h"
#include "records/measures/fft_measure_values.h"
#include "records/record/norv_record.h"
#include "shell/fftgraph/fft_dialog_bars.h"
#include "shell/fftgraph/fft_graph_frame.h"
#include "shell/fftgraph/fft_graph_view.h"

namespace {

QApplication& App() { return bench::FftBenchApp("fft_curves_bench"); }

// Second-long history measurements whose ripple moves with their level, so the curves cross.
std::unique_ptr<CNorvRecord> Record(int history) {
  auto r = bench::FftBenchRecord();
  for (int n = 1; n <= history; ++n) {
    const double offset = 0.01 * (n % 300);
    bench::AddFftHistory(*r, offset, bench::kFftStart + n, 1.0f, offset);
  }
  return r;
}

void BM_CheckEveryHistorySpectrum(benchmark::State& state) {
  App();
  auto record = Record(int(state.range(0)));
  shell::CFFTGraphFrame frame;
  frame.resize(1200, 800);
  frame.show();
  frame.Show(record.get(), "fft.norvdl");
  QCoreApplication::processEvents();
  controls::CHVTreeCtrl* tree = frame.Bar()->Tree();
  QTreeWidgetItem* measurements = nullptr;
  for (QTreeWidgetItem* i = tree->GetRootItem(); i; i = tree->GetNextTreeItem(i))
    if (i->text(0) == "Measurements") measurements = i;
  shell::CFftChart* graph = frame.View()->Graph();
  const double checkMs = 1e3 * bench::Seconds([&] {
    tree->ToggleItem(measurements);
    QCoreApplication::processEvents();
    graph->repaint();
  });
  // The read-out (a row a curve) left out: the picture lays its texts out anew.
  graph->SetTable({});
  const QRect bounds = graph->rect();
  QImage strips(bounds.size(), QImage::Format_ARGB32_Premultiplied), whole(strips.size(), strips.format());
  QPicture picture;
  {
    QPainter recorder(&picture);
    graph->Draw(recorder, bounds);
  }
  std::vector<double> ratios;
  int round = 0;
  for (auto _ : state) {
    double s = 0, w = 0;
    auto drawStrips = [&] {
      strips.fill(Qt::white);
      s = bench::Seconds([&] {
        QPainter p(&strips);
        graph->Draw(p, bounds);
      });
    };
    auto drawWhole = [&] {
      whole.fill(Qt::white);
      w = bench::Seconds([&] {
        QPainter p(&whole);
        p.drawPicture(0, 0, picture);
      });
    };
    if (round++ % 2 == 0) {
      drawStrips();
      drawWhole();
    } else {
      drawWhole();
      drawStrips();
    }
    ratios.push_back(s / w);
  }
  bench::Spread(state, "ratio_to_whole", ratios);
  state.counters["check_ms"] = checkMs;
  state.counters["curves"] = double(graph->GetSeries().size());
  // The plot's pixels (the title and the axes' texts left out).
  platform::Chart layout;
  layout.title = graph->Title();
  layout.legend = false;
  const QRect plot = layout.PlotRect(bounds);
  state.counters["identical"] = strips.copy(plot) == whole.copy(plot) ? 1 : 0;
}
BENCHMARK(BM_CheckEveryHistorySpectrum)->ArgName("spectra")->Arg(100)->Arg(500)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
