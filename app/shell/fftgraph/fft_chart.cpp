#include "shell/fftgraph/fft_chart.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QPainter>

#include "platform/ui/qt_text.h"
#include "platform/ui/fonts.h"
#include "records/levels/level_format.h"
#include "shell/fftgraph/fft_graph_model.h"

namespace shell {
namespace {

constexpr float kNoValue = -9999.0f;
constexpr int kDragPixels = 4;

// A line has a value to draw when it holds a level: not the curves' "no value" and not the
// record's no-level mark (-99.94 dB, a line without energy or past the overload limit), which
// would draw as a dip to -100 dB and pull the level axis down with it.
bool HasValue(float v) { return v > kNoValue + 1.0f && std::isfinite(v) && IsLevelPresent(v); }

QFont TableFont(int pixelSize) {
  QFont f = platform::FixedFont(8);
  f.setPixelSize(std::max(7, pixelSize));
  return f;
}

// The printed tone list's font at a size (below the read-out's smallest too). Its texts are
// measured at several sizes and drawn glyph by glyph on the printer: a fixed-pitch font puts
// its Latin letters, figures and signs side by side without kerning or ligatures, so they are
// not shaped (shaping was about half of what measuring and drawing the list cost).
QFont PrintTableFont(int pixelSize) {
  QFont f = TableFont(pixelSize);
  f.setPixelSize(pixelSize);
  f.setStyleStrategy(QFont::PreferNoShaping);
  return f;
}

// A tone list text's glyphs in its fixed-pitch font, one a character; none where the text
// holds line breaks, tabs or surrogates or the font lacks one of its characters (the text
// layout places those, with another font where need be).
QList<quint32> OwnGlyphs(const QRawFont& raw, const QString& text) {
  if (!raw.isValid() || std::any_of(text.begin(), text.end(), [](QChar ch) { return ch.unicode() < 0x20 || ch.isSurrogate(); }))
    return {};
  QList<quint32> glyphs = raw.glyphIndexesForString(text);
  if (glyphs.size() != text.size() || glyphs.contains(0u)) glyphs.clear();
  return glyphs;
}

// A tone list text's advance: the sum of its glyphs' advances as a text layout adds them up
// (whole 1/64 pixels, so the sum is exact), without laying the text out.
qreal ListTextAdvance(const QRawFont& raw, const QFontMetricsF& metrics, const QString& text) {
  const QList<quint32> glyphs = OwnGlyphs(raw, text);
  if (glyphs.isEmpty()) return metrics.horizontalAdvance(text);
  qreal sum = 0;
  for (const QPointF& a : raw.advancesForGlyphIndexes(glyphs)) sum += a.x();
  return sum;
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
  Restyle();
}

// printf in the C locale the program set: the user's decimal symbol. One decimal, or as many
// more as lines closer than 0.1 Hz need to read apart (100 Hz over 6400 lines would otherwise
// show "0.0" for its first four lines).
QString CFftChart::PointLabel(int line) const {
  int decimals = 1;
  while (decimals < 6 && hzPerLine_ * std::pow(10.0, decimals) < 1.0) ++decimals;
  return Q(FormatFixed(line * hzPerLine_, decimals));
}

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
  Restyle();
}

void CFftChart::UndoZoom() {
  zoomFirst_ = 0;
  zoomLast_ = std::max(0, lineCount_ - 1);
  Restyle();
}

platform::Chart CFftChart::MakeChart(bool withSeries) const {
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
    if (s.points || !withSeries) continue;
    platform::ChartSeries cs;
    cs.name = s.name;
    cs.color = s.color;
    // The lines without a value before the first and after the last value draw nothing (a
    // tone's curves hold a value over its critical band only).
    int first = zoomFirst_, last = std::min(zoomLast_, int(s.values.size()) - 1);
    while (first <= last && !HasValue(s.values[size_t(first)])) ++first;
    while (last >= first && !HasValue(s.values[size_t(last)])) --last;
    const size_t n = size_t(std::max(0, last - first + 1));
    cs.x.resize(n);
    cs.y.resize(n);
    for (size_t j = 0; j < n; ++j) {
      const int i = first + int(j);
      cs.x[j] = i * hzPerLine_;
      const float v = s.values[size_t(i)];
      cs.y[j] = HasValue(v) ? double(v) : std::numeric_limits<double>::quiet_NaN();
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

CFftChart::PrintTableLayout CFftChart::LayOutPrintTable(const QPaintDevice* device, int width) const {
  if (printHeads_.isEmpty()) return {};
  // The largest font (up to the read-out's) whose columns fit the width. Each text is measured
  // once per size however often it stands in the list (names, flags and times repeat down the
  // columns), and a column is as wide as its widest text.
  PrintTableLayout table;
  {
    QHash<QString, int> index;
    auto add = [&](const QStringList& line) {
      std::vector<int>& ids = table.lines.emplace_back();
      for (const QString& text : line) {
        auto it = index.constFind(text);
        if (it == index.constEnd()) {
          it = index.insert(text, int(table.texts.size()));
          table.texts.push_back(text);
        }
        ids.push_back(*it);
      }
    };
    add(printHeads_);
    for (const QStringList& row : printRows_) add(row);
  }
  size_t columns = 0;
  for (const std::vector<int>& line : table.lines) columns = std::max(columns, line.size());
  struct Measured {
    QFont font;
    std::vector<qreal> advances;
    std::vector<int> widths;
    int rowHeight = 0, total = 0;
    qreal ascent = 0, descent = 0;
  };
  auto measure = [&](int px) {
    Measured m;
    m.font = PrintTableFont(px);
    const QFontMetrics fm(m.font, device);
    const QFontMetricsF fmf(m.font, device);
    const QRawFont raw = QRawFont::fromFont(QFont(m.font, device));
    m.advances.resize(table.texts.size());
    for (size_t t = 0; t < table.texts.size(); ++t) m.advances[t] = ListTextAdvance(raw, fmf, table.texts[t]);
    // Whole device pixels as the integer metrics round them.
    m.widths.assign(columns, 0);
    for (const std::vector<int>& line : table.lines)
      for (size_t c = 0; c < line.size(); ++c) m.widths[c] = std::max(m.widths[c], qRound(m.advances[size_t(line[c])]));
    for (int& w : m.widths) {
      w += fm.averageCharWidth();
      m.total += w;
    }
    m.rowHeight = fm.height() + 2;
    m.ascent = fmf.ascent();
    m.descent = fmf.descent();
    return m;
  };
  // The sizes tried, largest first, each about 5 % below the one before; the smallest is
  // taken when none fits.
  std::vector<int> sizes;
  for (int px = std::max(7, width / 40); px >= 4; px = std::min(px - 1, px * 19 / 20)) sizes.push_back(px);
  std::vector<std::optional<Measured>> measured(sizes.size());
  // A column's likely widest text: at first its longest, then the widest at a size measured.
  std::vector<int> widest(columns, -1);
  for (const std::vector<int>& line : table.lines)
    for (size_t c = 0; c < line.size(); ++c)
      if (widest[c] < 0 || table.texts[size_t(line[c])].size() > table.texts[size_t(widest[c])].size()) widest[c] = line[c];
  auto at = [&](size_t i) -> Measured& {
    if (!measured[i]) {
      measured[i] = measure(sizes[i]);
      const Measured& m = *measured[i];
      for (const std::vector<int>& line : table.lines)
        for (size_t c = 0; c < line.size(); ++c)
          if (m.advances[size_t(line[c])] > m.advances[size_t(widest[c])]) widest[c] = line[c];
    }
    return *measured[i];
  };
  // Without measuring every text: the likely widest text of each column at the size.
  auto lowerBound = [&](size_t i) {
    if (measured[i]) return measured[i]->total;
    const QFont font = PrintTableFont(sizes[i]);
    const QFontMetrics fm(font, device);
    const QFontMetricsF fmf(font, device);
    const QRawFont raw = QRawFont::fromFont(QFont(font, device));
    int total = 0;
    for (int t : widest) total += qRound(ListTextAdvance(raw, fmf, table.texts[size_t(t)])) + fm.averageCharWidth();
    return total;
  };
  const size_t k = FirstFittingSize(sizes, width, [&](size_t i) { return at(i).total; }, lowerBound);
  Measured& chosen = at(k);
  table.font = chosen.font;
  table.advances = std::move(chosen.advances);
  table.widths = std::move(chosen.widths);
  table.rowHeight = chosen.rowHeight;
  table.ascent = chosen.ascent;
  table.descent = chosen.descent;
  return table;
}

void CFftChart::DrawPrintTable(QPainter& painter, const PrintTableLayout& table, const QRect& area, int first, int end) const {
  if (table.rowHeight <= 0) return;
  const int rowHeight = table.rowHeight;
  painter.save();
  painter.setFont(table.font);
  painter.setPen(Qt::black);
  // Each text stands on its baseline where a one-line text centred in its cell (right-aligned
  // but in the first column) stands, at the 1/64 pixel a text layout keeps. A line's texts go
  // to the printer as one run of glyphs, each where drawing the text alone would put it: the
  // fixed-pitch font maps each character to one glyph and advances by the glyph, and a run
  // costs the PDF writer one text object a line instead of one a cell.
  const QRawFont raw = QRawFont::fromFont(QFont(table.font, painter.device()));
  const qreal lineHeight = table.ascent + table.descent;
  QList<quint32> glyphs;
  QList<QPointF> positions;
  QList<QPointF> advances;
  // The heading, then the rows from `first` up to `end`.
  std::vector<size_t> shown{0};
  for (int r = std::max(1, first); r < std::min(end, int(table.lines.size())); ++r) shown.push_back(size_t(r));
  for (size_t k = 0; k < shown.size(); ++k) {
    const size_t r = shown[k];
    const std::vector<int>& line = table.lines[r];
    int x = area.left();
    const int y = area.top() + int(k) * rowHeight;
    if (y + rowHeight > area.bottom() + 1) break;  // no room left on the page
    if (r == 0) painter.fillRect(QRect(area.left(), y, area.width(), rowHeight), QColor(0xE8, 0xE8, 0xE8));
    const qreal top = std::trunc((y + (rowHeight - lineHeight) / 2) * 64) / 64;
    glyphs.clear();
    positions.clear();
    for (size_t c = 0; c < line.size(); ++c) {
      const int w = table.widths[c];
      const QString& text = table.texts[size_t(line[c])];
      const qreal advance = table.advances[size_t(line[c])];
      const QList<quint32> textGlyphs = OwnGlyphs(raw, text);
      if (textGlyphs.isEmpty() || advance > w) {
        // Line breaks and tabs, what would not fit, and characters the font lacks, as the text
        // layout has them.
        painter.drawText(QRect(x, y, w, rowHeight), (c == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, text);
      } else {
        advances = raw.advancesForGlyphIndexes(textGlyphs);
        qreal at = c == 0 ? x : x + w - advance;
        for (qsizetype g = 0; g < textGlyphs.size(); ++g) {
          glyphs.push_back(textGlyphs[g]);
          positions.push_back(QPointF(at, top + table.ascent));
          at += advances[g].x();
        }
      }
      x += w;
    }
    if (!glyphs.isEmpty()) {
      QGlyphRun run;
      run.setRawFont(raw);
      run.setGlyphIndexes(glyphs);
      run.setPositions(positions);
      painter.drawGlyphRun(QPointF(0, 0), run);
    }
  }
  painter.restore();
}

void CFftChart::Draw(QPainter& painter, const QRect& bounds) const {
  DrawCurves(painter, bounds);
  DrawOverlay(painter, bounds);
}

void CFftChart::DrawCurves(QPainter& painter, const QRect& bounds) const {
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
  painter.restore();
}

void CFftChart::DrawOverlay(QPainter& painter, const QRect& bounds) const {
  const platform::Chart chart = MakeChart(false);
  const QRect plot = chart.PlotRect(bounds);
  auto px = [&](int line) { return plot.left() + platform::Chart::Fraction(chart.xAxis, line * hzPerLine_) * plot.width(); };
  painter.save();
  painter.setClipRect(plot);
  painter.setRenderHint(QPainter::Antialiasing, true);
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
  const platform::Chart chart = MakeChart(false);
  const QRect plot = chart.PlotRect(rect());
  // The last line shown is drawn on the plot's right border, one pixel past its inside: the
  // border counts, or the last lines could never be pointed at.
  const QRect lines(plot.left(), plot.top(), plot.width() + 1, plot.height());
  if (!lines.contains(p) || lineCount_ <= 0) return std::nullopt;
  const double f = double(p.x() - plot.left()) / std::max(1, plot.width());
  const double hz = platform::Chart::FromFraction(chart.xAxis, f);
  return std::clamp(int(std::lround(hz / hzPerLine_)), 0, lineCount_ - 1);
}

int CFftChart::TableRowAt(QPoint p) const {
  int rowHeight = 0;
  const QRect table = TableRect(MakeChart(false).PlotRect(rect()), rect(), this, nullptr, &rowHeight);
  if (table.isEmpty() || !table.contains(p) || rowHeight <= 0) return -1;
  return (p.y() - table.top()) / rowHeight;
}

QPoint CFftChart::PointOfLine(int line) const {
  const platform::Chart chart = MakeChart(false);
  const QRect plot = chart.PlotRect(rect());
  return QPoint(int(plot.left() + platform::Chart::Fraction(chart.xAxis, line * hzPerLine_) * plot.width()), plot.center().y());
}

void CFftChart::paintEvent(QPaintEvent*) {
  // The curves come from the kept picture, drawn again only when they, the axes or the size
  // changed; the cursor and the read-out are drawn over it each time.
  const qreal ratio = devicePixelRatioF();
  const QSize pixels = (QSizeF(size()) * ratio).toSize();
  if (curvesImage_.size() != pixels || curvesImage_.devicePixelRatio() != ratio) {
    curvesImage_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    curvesImage_.setDevicePixelRatio(ratio);
    // The graph's own paper, as on the printed page: its axes and texts are black and its
    // curves keep their colours whatever the desktop's palette, and on a dark desktop's window
    // colour they vanished.
    curvesImage_.fill(Qt::white);
    QPainter curves(&curvesImage_);
    curves.setFont(font());
    DrawCurves(curves, rect());
    ++curvesDrawn_;
  }
  QPainter p(this);
  p.drawImage(QPointF(0, 0), curvesImage_);
  DrawOverlay(p, rect());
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
    // A rubber band: the lines between its two edges; an edge dragged past the plot's side
    // takes the line on that side, so that a band reaches the spectrum's first and last lines.
    const QRect plot = MakeChart(false).PlotRect(rect());
    auto edge = [&](int x) { return QPoint(std::clamp(x, plot.left(), plot.left() + plot.width()), plot.center().y()); };
    const std::optional<int> a = LineAt(edge(from.x()));
    const std::optional<int> b = LineAt(edge(to.x()));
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

// The tone list takes what it needs under the graph, up to half the page; what does not fit
// there goes on to pages of its own, each under the list's heading, so that no tone is lost.
void CFftChart::BeginPrinting(QPainter& painter, platform::PrintInfo& info) {
  printLayout_ = LayOutPrintTable(painter.device(), info.pageRect.width());
  printFirstRows_.assign(1, 1);
  info.maxPage = 1;
  const int rows = int(printLayout_.lines.size());
  const int h = printLayout_.rowHeight;
  if (h <= 0 || rows <= 1) return;
  // Data rows under the heading: on the first page in its lower half, then a whole page each.
  const int underGraph = std::max(1, std::min(info.pageRect.height() / 2, printLayout_.Height()) / h - 1);
  const int perPage = std::max(1, info.pageRect.height() / h - 1);
  for (int next = 1 + underGraph; next < rows; next += perPage) printFirstRows_.push_back(next);
  info.maxPage = int(printFirstRows_.size());
}

void CFftChart::PrintPage(QPainter& painter, platform::PrintInfo& info) {
  const QRect page = info.pageRect;
  const int gap = page.height() / 40;
  const PrintTableLayout& layout = printLayout_;
  const size_t index = size_t(std::max(1, info.currentPage) - 1);
  if (index >= printFirstRows_.size()) return;
  const int first = printFirstRows_[index];
  const int end = index + 1 < printFirstRows_.size() ? printFirstRows_[index + 1] : int(layout.lines.size());
  if (index > 0) {
    DrawPrintTable(painter, layout, page, first, end);
    return;
  }
  const int tableHeight = layout.rowHeight * (end > first ? 1 + end - first : 0);
  if (tableHeight == 0) {
    Draw(painter, page);
    return;
  }
  const QRect graph(page.left(), page.top(), page.width(), page.height() - tableHeight - gap);
  Draw(painter, graph);
  DrawPrintTable(painter, layout, QRect(page.left(), graph.bottom() + gap, page.width(), tableHeight), first, end);
}

}  // namespace shell
