#include "shell/fftgraph/fft_chart.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "platform/ui/fonts.h"

namespace shell {
namespace {

constexpr float kNoValue = -9999.0f;
constexpr int kDragPixels = 4;

bool HasValue(float v) { return v > kNoValue + 1.0f && std::isfinite(v); }

QFont TableFont(int pixelSize) {
  QFont f = platform::FixedFont(8);
  f.setPixelSize(std::max(7, pixelSize));
  return f;
}

}  // namespace

CFftChart::CFftChart(QWidget* parent) : QWidget(parent) {
  setBackgroundRole(QPalette::Base);
  setAutoFillBackground(true);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
}

void CFftChart::SetData(std::vector<Series> series, int lineCount, double hzPerLine) {
  series_ = std::move(series);
  if (lineCount != lineCount_) {
    lineCount_ = lineCount;
    zoomFirst_ = 0;
    zoomLast_ = std::max(0, lineCount - 1);
  }
  hzPerLine_ = hzPerLine > 0 ? hzPerLine : 1.0;
  update();
}

QString CFftChart::PointLabel(int line) const { return QString::asprintf("%.1f", line * hzPerLine_); }

std::pair<double, double> CFftChart::YRange() const {
  if (yRange_) return *yRange_;
  double lo = std::numeric_limits<double>::max(), hi = std::numeric_limits<double>::lowest();
  for (const Series& s : series_)
    for (int i = zoomFirst_; i <= zoomLast_ && i < int(s.values.size()); ++i)
      if (HasValue(s.values[size_t(i)])) {
        lo = std::min(lo, double(s.values[size_t(i)]));
        hi = std::max(hi, double(s.values[size_t(i)]));
      }
  if (lo > hi) return {0.0, 100.0};
  lo = std::floor(lo / 10.0) * 10.0;
  hi = std::ceil(hi / 10.0) * 10.0 + 10.0;
  return {lo, std::max(hi, lo + 10.0)};
}

void CFftChart::ZoomTo(int first, int last) {
  if (lineCount_ <= 1) return;
  first = std::clamp(first, 0, lineCount_ - 1);
  last = std::clamp(last, 0, lineCount_ - 1);
  if (last < first) std::swap(first, last);
  if (last == first) return;
  zoomFirst_ = first;
  zoomLast_ = last;
  update();
}

void CFftChart::UndoZoom() {
  zoomFirst_ = 0;
  zoomLast_ = std::max(0, lineCount_ - 1);
  update();
}

platform::Chart CFftChart::MakeChart() const {
  platform::Chart c;
  c.title = title_;
  c.legend = false;
  c.xAxis.min = zoomFirst_ * hzPerLine_;
  c.xAxis.max = std::max(zoomLast_, zoomFirst_ + 1) * hzPerLine_;
  c.xAxis.title = "Frequency (Hz)";
  c.xAxis.unit = "Hz";
  const auto [lo, hi] = YRange();
  c.yAxis.min = lo;
  c.yAxis.max = hi;
  c.yAxis.title = "dB";
  c.yAxis.unit = "dB";
  for (const Series& s : series_) {
    if (s.points) continue;
    platform::ChartSeries cs;
    cs.name = s.name;
    cs.color = s.color;
    const int last = std::min(zoomLast_, int(s.values.size()) - 1);
    for (int i = zoomFirst_; i <= last; ++i) {
      cs.x.push_back(i * hzPerLine_);
      const float v = s.values[size_t(i)];
      cs.y.push_back(HasValue(v) ? double(v) : std::numeric_limits<double>::quiet_NaN());
    }
    c.series.push_back(std::move(cs));
  }
  return c;
}

QRect CFftChart::TableRect(const QRect& plot, const QRect& bounds, const QPaintDevice* device, std::vector<int>* widths,
                           int* rowHeight) const {
  if (table_.empty()) return {};
  // Measured on the device that draws it: a printer's fonts are not the screen's, and a box
  // measured on the screen cut the read-out's texts on paper.
  const QFontMetrics fm(TableFont(std::max(7, plot.height() / 40)), device);
  size_t columns = 0;
  for (const TableRow& r : table_) columns = std::max(columns, size_t(r.cells.size()));
  std::vector<int> w(columns, 0);
  for (const TableRow& r : table_)
    for (int c = 0; c < r.cells.size(); ++c) w[size_t(c)] = std::max(w[size_t(c)], fm.horizontalAdvance(r.cells[c]) + 6);
  int total = 0;
  for (int x : w) total += x;
  const int h = fm.height() + 2;
  if (widths) *widths = w;
  if (rowHeight) *rowHeight = h;
  const int right = std::min(plot.right(), bounds.right()) - 4;
  return QRect(std::max(bounds.left(), right - total), plot.top() + 4, total, h * int(table_.size()));
}

int CFftChart::DrawPrintTable(QPainter* painter, const QPaintDevice* device, const QRect& area) const {
  if (printHeads_.isEmpty()) return 0;
  // The largest font (up to the read-out's) whose columns fit the width.
  std::vector<QStringList> lines;
  lines.push_back(printHeads_);
  lines.insert(lines.end(), printRows_.begin(), printRows_.end());
  size_t columns = 0;
  for (const QStringList& l : lines) columns = std::max(columns, size_t(l.size()));
  std::vector<int> w;
  QFont font;
  int rowHeight = 0;
  // The sizes tried, largest first, each about 5 % below the one before; the smallest is
  // taken when none fits.
  std::vector<int> sizes;
  for (int px = std::max(7, area.width() / 40); px >= 4; px = std::min(px - 1, px * 19 / 20)) sizes.push_back(px);
  auto measure = [&](int px) {
    font = TableFont(px);
    font.setPixelSize(px);
    const QFontMetrics fm(font, device);
    w.assign(columns, 0);
    for (const QStringList& l : lines)
      for (int c = 0; c < l.size(); ++c) w[size_t(c)] = std::max(w[size_t(c)], fm.horizontalAdvance(l[c]) + fm.averageCharWidth());
    rowHeight = fm.height() + 2;
    int total = 0;
    for (int x : w) total += x;
    return total <= area.width();
  };
  // Texts grow with the font: the first size that fits is found by halving the list, as each
  // size measured on a printer costs a font of its own.
  size_t lo = 0, hi = sizes.size() - 1;
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (measure(sizes[mid])) hi = mid;
    else lo = mid + 1;
  }
  measure(sizes[lo]);
  const int height = rowHeight * int(lines.size());
  if (!painter) return height;
  painter->save();
  painter->setFont(font);
  painter->setPen(Qt::black);
  for (size_t r = 0; r < lines.size(); ++r) {
    int x = area.left();
    const int y = area.top() + int(r) * rowHeight;
    if (y + rowHeight > area.bottom() + 1) break;  // no room left on the page
    if (r == 0) painter->fillRect(QRect(area.left(), y, area.width(), rowHeight), QColor(0xE8, 0xE8, 0xE8));
    for (int c = 0; c < lines[r].size(); ++c) {
      painter->drawText(QRect(x, y, w[size_t(c)], rowHeight), (c == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter,
                        lines[r][c]);
      x += w[size_t(c)];
    }
  }
  painter->restore();
  return height;
}

void CFftChart::Draw(QPainter& painter, const QRect& bounds) const {
  const platform::Chart chart = MakeChart();
  chart.Draw(painter, bounds);
  const QRect plot = chart.PlotRect(bounds);
  auto px = [&](int line) { return plot.left() + platform::Chart::Fraction(chart.xAxis, line * hzPerLine_) * plot.width(); };
  auto py = [&](double v) {
    return plot.bottom() - std::clamp(platform::Chart::Fraction(chart.yAxis, v), 0.0, 1.0) * plot.height();
  };
  painter.save();
  painter.setClipRect(plot);
  painter.setRenderHint(QPainter::Antialiasing, true);
  for (const Series& s : series_) {
    if (!s.points) continue;
    painter.setPen(QPen(s.color, 1));
    painter.setBrush(s.color);
    const int r = std::max(3, plot.height() / 80);
    for (int i = zoomFirst_; i <= zoomLast_ && i < int(s.values.size()); ++i) {
      if (!HasValue(s.values[size_t(i)])) continue;
      const QPointF at(px(i), py(s.values[size_t(i)]));
      painter.drawPolygon(QPolygonF({at + QPointF(-r, -2 * r), at + QPointF(r, -2 * r), at}));
    }
  }
  if (cursor_ && *cursor_ >= zoomFirst_ && *cursor_ <= zoomLast_) {
    painter.setPen(QPen(QColor(0, 0, 0xC6), 0, Qt::DashLine));
    painter.drawLine(QPointF(px(*cursor_), plot.top()), QPointF(px(*cursor_), plot.bottom()));
  }
  painter.restore();

  std::vector<int> widths;
  int rowHeight = 0;
  const QRect table = TableRect(plot, bounds, painter.device(), &widths, &rowHeight);
  if (!table.isEmpty()) {
    painter.save();
    painter.setFont(TableFont(std::max(7, plot.height() / 40) ));
    painter.fillRect(table, QColor(0xE8, 0xE8, 0xE8));
    painter.setPen(Qt::gray);
    painter.drawRect(table);
    for (size_t r = 0; r < table_.size(); ++r) {
      const TableRow& row = table_[r];
      int x = table.left();
      const QRect band(table.left(), table.top() + int(r) * rowHeight, table.width(), rowHeight);
      if (row.highlighted) painter.fillRect(band, QColor(0xC6, 0xC6, 0xFF));
      painter.setPen(row.color);
      for (int c = 0; c < row.cells.size(); ++c) {
        painter.drawText(QRect(x + 3, band.top(), widths[size_t(c)] - 3, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, row.cells[c]);
        x += widths[size_t(c)];
      }
    }
    painter.restore();
  }
}

std::optional<int> CFftChart::LineAt(QPoint p) const {
  const platform::Chart chart = MakeChart();
  const QRect plot = chart.PlotRect(rect());
  if (!plot.contains(p) || lineCount_ <= 0) return std::nullopt;
  const double f = double(p.x() - plot.left()) / std::max(1, plot.width());
  const double hz = platform::Chart::FromFraction(chart.xAxis, f);
  return std::clamp(int(std::lround(hz / hzPerLine_)), 0, lineCount_ - 1);
}

int CFftChart::TableRowAt(QPoint p) const {
  int rowHeight = 0;
  const QRect table = TableRect(MakeChart().PlotRect(rect()), rect(), this, nullptr, &rowHeight);
  if (table.isEmpty() || !table.contains(p) || rowHeight <= 0) return -1;
  return (p.y() - table.top()) / rowHeight;
}

QPoint CFftChart::PointOfLine(int line) const {
  const platform::Chart chart = MakeChart();
  const QRect plot = chart.PlotRect(rect());
  return QPoint(int(plot.left() + platform::Chart::Fraction(chart.xAxis, line * hzPerLine_) * plot.width()), plot.center().y());
}

void CFftChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  Draw(p, rect());
  if (pressAt_ && (dragTo_ - *pressAt_).manhattanLength() > kDragPixels) {
    p.setPen(QPen(Qt::black, 0, Qt::DotLine));
    p.setBrush(QColor(0, 0, 255, 30));
    p.drawRect(QRect(*pressAt_, dragTo_).normalized());
  }
}

void CFftChart::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  setFocus();
  pressAt_ = e->position().toPoint();
  dragTo_ = *pressAt_;
}

void CFftChart::mouseMoveEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  if (pressAt_) {
    dragTo_ = at;
    update();
  }
  const std::optional<int> line = LineAt(at);
  emit mouseMovedToLine(line ? *line : -1);
}

void CFftChart::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !pressAt_) return;
  const QPoint from = *pressAt_, to = e->position().toPoint();
  pressAt_.reset();
  if ((to - from).manhattanLength() > kDragPixels) {
    // A rubber band: the lines between its two edges.
    const std::optional<int> a = LineAt(QPoint(from.x(), MakeChart().PlotRect(rect()).center().y()));
    const std::optional<int> b = LineAt(QPoint(to.x(), MakeChart().PlotRect(rect()).center().y()));
    if (a && b) ZoomTo(*a, *b);
    update();
    return;
  }
  const int row = TableRowAt(to);
  if (row >= 0) {
    emit clickedTableRow(row);
    return;
  }
  if (const std::optional<int> line = LineAt(to)) emit clickedLine(*line);
}

void CFftChart::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Left: emit keyPressed(37); return;
    case Qt::Key_Up: emit keyPressed(38); return;
    case Qt::Key_Right: emit keyPressed(39); return;
    case Qt::Key_Down: emit keyPressed(40); return;
    default: QWidget::keyPressEvent(e);
  }
}

void CFftChart::BeginPrinting(QPainter&, platform::PrintInfo& info) { info.maxPage = 1; }

void CFftChart::PrintPage(QPainter& painter, platform::PrintInfo& info) {
  const QRect page = info.pageRect;
  // The tone list takes what it needs under the graph, up to half the page.
  const int gap = page.height() / 40;
  const int tableHeight = std::min(page.height() / 2, DrawPrintTable(nullptr, painter.device(), page));
  if (tableHeight == 0) {
    Draw(painter, page);
    return;
  }
  const QRect graph(page.left(), page.top(), page.width(), page.height() - tableHeight - gap);
  Draw(painter, graph);
  DrawPrintTable(&painter, painter.device(), QRect(page.left(), graph.bottom() + gap, page.width(), tableHeight));
}

}  // namespace shell
