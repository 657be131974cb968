// Grid painting speed: 100,000 rows x 20 columns in virtual mode, scrolled a page at a time,
// against a QTableView over a QAbstractTableModel with the same texts, in the same run.
// Reports per-frame paint time (median and 95th percentile) of both and their ratios
// ("ratio_median", "ratio_p95"; goal at most 1.5), the heap the virtual grid holds at
// 10,000 and at 100,000 rows (it must not grow with the rows beyond the row-height array),
// and the build time and heap of the same grid with stored cells.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "controls/grid/grid_ctrl.h"

namespace {

// Both sides of the comparison take their texts from CellText, the grid through its callback and
// the table view through Model, and both go through Frame, so scrolling, clearing and painting are
// timed alike. The timing benchmark collects one sample a side per iteration and reduces them with
// Percentile. The two heap figures are differences of HeapInUse readings taken around a live grid.
// Each benchmark calls App first, because widgets need an application object.
constexpr int kRows = 100000;
constexpr int kCols = 20;
constexpr QSize kWindow(1200, 800);

// QApplication keeps a reference to argc and uses argv for its whole life, hence the statics. The
// platform variable must be set before the constructor runs, which is when Qt picks its platform
// plugin.
QApplication& App() {
  static int argc = 1;
  static char name[] = "grid_bench";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Row 12, column 3 gives (372 + 21) % 1000 = 393, so "R12 C3 393".
QString CellText(int row, int col) {
  return QStringLiteral("R%1 C%2 %3").arg(row).arg(col).arg((row * 31 + col * 7) % 1000);
}

class Model : public QAbstractTableModel {
 public:
  int rowCount(const QModelIndex& = {}) const override { return kRows; }
  int columnCount(const QModelIndex& = {}) const override { return kCols; }
  // Roles other than the display text get an invalid QVariant, which leaves fonts, colours and
  // alignment to the view's defaults.
  QVariant data(const QModelIndex& i, int role) const override {
    return role == Qt::DisplayRole ? QVariant(CellText(i.row(), i.column())) : QVariant();
  }
};

// The count covers the whole process, so only the difference between two readings says anything
// about a grid.
std::size_t HeapInUse() { return mallinfo2().uordblks; }

struct VirtualGrid {
  std::unique_ptr<CGridCtrl> grid = std::make_unique<CGridCtrl>();
  explicit VirtualGrid(int rows) {
    grid->SetVirtualMode(true);
    grid->SetCallbackFunc([](GridDisplayInfo& d, std::intptr_t) {
      d.item.text = CellText(d.item.row, d.item.col);
      return true;
    }, 0);
    grid->SetRowCount(rows);
    grid->SetColumnCount(kCols);
    grid->SetFixedRowCount(1);
    grid->SetFixedColumnCount(1);
    grid->resize(kWindow);
    grid->show();
    // Handles the events queued by showing the grid now, so they fall outside the timed frames.
    QApplication::processEvents();
  }
};

// One frame: scroll one page down (back to the top at the end), then paint the viewport.
template <class ScrollPage>
double Frame(QWidget* viewport, QImage& target, ScrollPage scroll) {
  const auto t0 = std::chrono::steady_clock::now();
  scroll();
  target.fill(Qt::white);
  // render() paints synchronously into the image, so the sample doesn't depend on when a paint
  // event would arrive.
  viewport->render(&target);
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

// Nearest rank on a sorted copy, so the caller's order stays. With 400 samples, p = 0.5 picks
// index 200 and p = 0.95 index 379 (379.05 + 0.5, truncated).
double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5))];
}

void BM_VirtualGridAgainstTableView(benchmark::State& state) {
  App();
  VirtualGrid g(kRows);
  Model model;
  QTableView view;
  view.setModel(&model);
  view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // The view takes its row height and column width from the grid's first row and column, so that a
  // page holds a similar number of cells on both sides.
  view.verticalHeader()->setDefaultSectionSize(int(g.grid->GetRowHeight(0)));
  view.horizontalHeader()->setDefaultSectionSize(int(g.grid->GetColumnWidth(0)));
  view.resize(kWindow);
  view.show();
  QApplication::processEvents();

  QImage gridImage(g.grid->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  QImage viewImage(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  QScrollBar* gridBar = g.grid->verticalScrollBar();
  QScrollBar* viewBar = view.verticalScrollBar();
  std::vector<double> gridTimes, viewTimes;
  // The sides alternate frame by frame, so a slow spell of the machine tends to touch both.
  for (auto _ : state) {
    gridTimes.push_back(Frame(g.grid->viewport(), gridImage, [&] {
      if (gridBar->value() >= gridBar->maximum()) g.grid->OnVScroll(QAbstractSlider::SliderToMinimum);
      else g.grid->OnVScroll(QAbstractSlider::SliderPageStepAdd);
    }));
    viewTimes.push_back(Frame(view.viewport(), viewImage, [&] {
      if (viewBar->value() >= viewBar->maximum()) viewBar->triggerAction(QAbstractSlider::SliderToMinimum);
      else viewBar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    }));
  }
  const double gm = Percentile(gridTimes, 0.5), g95 = Percentile(gridTimes, 0.95);
  const double vm = Percentile(viewTimes, 0.5), v95 = Percentile(viewTimes, 0.95);
  state.counters["grid_median_us"] = gm;
  state.counters["grid_p95_us"] = g95;
  state.counters["tableview_median_us"] = vm;
  state.counters["tableview_p95_us"] = v95;
  state.counters["ratio_median"] = vm > 0 ? gm / vm : 0;
  state.counters["ratio_p95"] = v95 > 0 ? g95 / v95 : 0;
}
BENCHMARK(BM_VirtualGridAgainstTableView)->Iterations(400)->Unit(benchmark::kMicrosecond);

void BM_VirtualGridHeap(benchmark::State& state) {
  App();
  double small = 0, large = 0;
  for (auto _ : state) {
    std::size_t before = HeapInUse();
    {
      // The reading is taken while the grid is alive; the block then destroys it before the next
      // baseline.
      VirtualGrid g(kRows / 10);
      small = double(HeapInUse() - before);
    }
    before = HeapInUse();
    {
      VirtualGrid g(kRows);
      large = double(HeapInUse() - before);
    }
  }
  state.counters["heap_10k_rows_kB"] = small / 1024;
  state.counters["heap_100k_rows_kB"] = large / 1024;
  // Subtracting the two sizes cancels the cost that any grid has: 360,000 bytes more over the
  // 90,000 extra rows would be 4 bytes a row.
  state.counters["heap_per_extra_row_B"] = (large - small) / double(kRows - kRows / 10);
}
BENCHMARK(BM_VirtualGridHeap)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_StoredGridBuild(benchmark::State& state) {
  App();
  double heap = 0;
  for (auto _ : state) {
    const std::size_t before = HeapInUse();
    CGridCtrl grid;
    grid.SetRowCount(kRows);
    grid.SetColumnCount(kCols);
    grid.SetFixedRowCount(1);
    grid.SetFixedColumnCount(1);
    // Two million cells are set, and the time includes making each text.
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) grid.SetItemText(r, c, CellText(r, c));
    heap = double(HeapInUse() - before);
    // Emptying the grid is kept out of the build time; the heap was read before it, with every
    // cell still stored.
    state.PauseTiming();
    grid.DeleteAllItems();
    state.ResumeTiming();
  }
  state.counters["heap_MB"] = heap / (1024 * 1024);
}
BENCHMARK(BM_StoredGridBuild)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
