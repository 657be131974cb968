#include "platform/ui/chart.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>

#include "platform/locale.h"
#include "platform/ui/fonts.h"
#include "platform/ui/qt_text.h"

namespace platform {
namespace {

double Log(double v) { return std::log10(std::max(v, 1e-300)); }

// std::round (halves away from zero) without the library call, for the many points of a line.
double Round(double v) {
  if (!(std::abs(v) < 4503599627370496.0)) return v;  // 2^52 and above (and NaN) are whole
  double r = double(int64_t(v));
  const double rest = v - r;  // exact
  if (rest >= 0.5) r += 1;
  else if (rest <= -0.5) r -= 1;
  return std::copysign(r, v);  // -0.3 rounds to -0, as std::round has it
}

// A step of 1, 2 or 5 times a power of ten, about span / maxTicks.
double NiceStep(double span, int maxTicks) {
  double raw = span / std::max(1, maxTicks);
  double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * power >= raw * (1 - 1e-9)) return m * power;
  return 10 * power;
}

// Collects a polyline's points into `out`, keeping of each run of points whose x lies within
// one bucket (measured from the run's first point) its lowest and highest, in their order; the
// line's own first and last points are kept too, so that it starts and ends where it did.
// Every point left out lies at a height its run's two extremes span, so the line between them
// passes it less than a bucket away along x; the step from one run to the next passes the
// heights between within a bucket and one point's spacing. Points must come in ascending x.
class ThinnedLine {
 public:
  ThinnedLine(QPolygonF& out, double bucket) : out_(out), bucket_(bucket) {}
  void Add(QPointF p) {
    if (count_ > 0 && p.x() - first_.x() < bucket_) {
      // Screen y grows downwards: the lowest level has the largest y.
      if (p.y() < high_.y()) {
        high_ = p;
        highIndex_ = count_;
      }
      if (p.y() > low_.y()) {
        low_ = p;
        lowIndex_ = count_;
      }
      last_ = p;
      ++count_;
      return;
    }
    EndRun(false);
    first_ = high_ = low_ = last_ = p;
    highIndex_ = lowIndex_ = 0;
    count_ = 1;
  }
  // Ends the line (before a gap and at the end).
  void Finish() {
    EndRun(true);
    lineStarted_ = false;
  }

 private:
  void EndRun(bool lineEnds) {
    if (count_ == 0) return;
    const bool highFirst = highIndex_ < lowIndex_;
    const QPointF& a = highFirst ? high_ : low_;
    const QPointF& b = highFirst ? low_ : high_;
    const int ai = highFirst ? highIndex_ : lowIndex_, bi = highFirst ? lowIndex_ : highIndex_;
    if (!lineStarted_ && ai > 0) out_ << first_;
    out_ << a;
    if (bi != ai) out_ << b;
    if (lineEnds && bi < count_ - 1) out_ << last_;
    lineStarted_ = true;
    count_ = 0;
  }

  QPolygonF& out_;
  double bucket_;
  QPointF first_, high_, low_, last_;
  int highIndex_ = 0, lowIndex_ = 0, count_ = 0;
  bool lineStarted_ = false;
};

// Strokes a wide polyline (points in ascending x) one strip of the plot at a time, each strip
// clipped to itself and given only the points whose stroke can reach it. The raster engine
// keeps the cells of a wide line's outline in one sorted list per pixel row and walks that
// list for every cell it adds, so a spectrum whose outline crosses a row hundreds of times
// took some 100 ms; a strip's list is a few dozen cells long. The pixels are the same as from one stroke: inside a strip
// the cut line's outline has the same edges as the whole line's, and what differs (the ends'
// caps and the joins and segments beyond them) lies wholly outside the strip's side, whose
// winding and coverage it therefore leaves as they were.
void StrokeInStrips(QPainter& painter, const QPolygonF& line, const QRect& plot, int penWidth) {
  constexpr int kStrip = 16;
  // Beyond a square cap's corner and a join's bevel, with a pixel of antialiasing to spare.
  const double reach = penWidth + 2.0;
  const qsizetype n = line.size();
  qsizetype from = 0, to = 0;  // the points whose stroke can reach the strip: [from, to]
  for (int left = plot.left(); left <= plot.right(); left += kStrip) {
    const int right = std::min(left + kStrip, plot.right() + 1);  // exclusive
    // The last point at least `reach` left of the strip starts the cut line, the first point at
    // least `reach` right of it ends it; the line's own ends where there is none.
    while (from + 1 < n && line[from + 1].x() <= left - reach) ++from;
    to = std::max(to, from);
    while (to + 1 < n && line[to].x() < right + reach) ++to;
    if (to == from) continue;  // the whole line lies beyond this strip's reach
    painter.setClipRect(QRect(left, plot.top(), right - left, plot.height()));
    painter.drawPolyline(line.constData() + from, int(to - from + 1));
  }
  painter.setClipRect(plot);
}

}  // namespace

std::vector<double> Chart::Ticks(const ChartAxis& axis, int maxTicks) {
  std::vector<double> out;
  if (!(axis.max > axis.min)) return out;
  if (axis.log) {
    if (axis.min <= 0) return out;
    const int lo = static_cast<int>(std::floor(Log(axis.min) + 1e-9));
    const int hi = static_cast<int>(std::ceil(Log(axis.max) - 1e-9));
    const bool minor = Log(axis.max) - Log(axis.min) <= 3 + 1e-9;
    for (int e = lo; e <= hi; ++e)
      for (double m : {1.0, 2.0, 5.0}) {
        if (m != 1.0 && !minor) continue;
        double v = m * std::pow(10.0, e);
        if (v >= axis.min * (1 - 1e-9) && v <= axis.max * (1 + 1e-9)) out.push_back(v);
      }
    return out;
  }
  double step = NiceStep(axis.max - axis.min, maxTicks);
  for (double v = std::ceil(axis.min / step - 1e-9) * step; v <= axis.max + step * 1e-9; v += step)
    out.push_back(std::abs(v) < step * 1e-9 ? 0.0 : v);
  return out;
}

std::vector<double> Chart::TicksThatFit(const ChartAxis& axis, const QFontMetricsF& metrics, double width, double gap) {
  // Fewer ticks where the labels would run into one another ("1.2k1.4k" on a narrow chart).
  std::vector<double> ticks = Ticks(axis);
  if (axis.log) return ticks;
  for (int most = 9; most >= 1 && ticks.size() > 2; --most) {
    double widest = 0;
    for (double t : ticks) widest = std::max(widest, metrics.horizontalAdvance(TickLabel(t)));
    if ((Fraction(axis, ticks[1]) - Fraction(axis, ticks[0])) * width >= widest + gap) break;
    ticks = Ticks(axis, most);
  }
  return ticks;
}

QString Chart::TickLabel(double value) {
  // printf in the C locale the program set: the user's decimal symbol, as in every other
  // number the user reads ("12,5k" for a German user).
  const bool kilo = std::abs(value) >= 1000;
  return Q(platform::Format("%.6g", kilo ? value / 1000 : value)) + (kilo ? "k" : "");
}

double Chart::Fraction(const ChartAxis& axis, double value) {
  if (axis.log) return (Log(value) - Log(axis.min)) / (Log(axis.max) - Log(axis.min));
  return (value - axis.min) / (axis.max - axis.min);
}

double Chart::FromFraction(const ChartAxis& axis, double f) {
  if (axis.log) return std::pow(10.0, Log(axis.min) + f * (Log(axis.max) - Log(axis.min)));
  return axis.min + f * (axis.max - axis.min);
}

QRect Chart::PlotRect(const QRect& bounds) const {
  // Margins in proportion to the surface, so screen and paper look alike.
  int unit = std::max(1, std::min(bounds.width(), bounds.height()) / 40);
  int left = 6 * unit, right = legend ? 10 * unit : 2 * unit, top = (title.isEmpty() ? 2 : 4) * unit, bottom = 5 * unit;
  return bounds.adjusted(left, top, -right, -bottom);
}

void Chart::Draw(QPainter& painter, const QRect& bounds) const {
  painter.save();
  const QRect plot = PlotRect(bounds);
  const int unit = std::max(1, std::min(bounds.width(), bounds.height()) / 40);
  QFont font = ReportFont(8);
  font.setPixelSize(std::max(6, unit * 3 / 2));
  painter.setFont(font);
  painter.setRenderHint(QPainter::Antialiasing, true);
  auto px = [&](double x) { return plot.left() + Fraction(xAxis, x) * plot.width(); };
  auto py = [&](double y) {
    double f = std::clamp(Fraction(yAxis, y), 0.0, 1.0);
    return plot.bottom() - f * plot.height();
  };

  if (!title.isEmpty())
    painter.drawText(QRect(bounds.left(), bounds.top(), bounds.width(), plot.top() - bounds.top()), Qt::AlignCenter, title);

  // Grid and tick labels.
  const std::vector<double> xTicks = TicksThatFit(xAxis, QFontMetricsF(font, painter.device()), plot.width(), unit);
  painter.setPen(QPen(QColor(210, 210, 210), 0));
  for (double t : xTicks) painter.drawLine(QPointF(px(t), plot.top()), QPointF(px(t), plot.bottom()));
  for (double t : Ticks(yAxis)) painter.drawLine(QPointF(plot.left(), py(t)), QPointF(plot.right(), py(t)));
  painter.setPen(QPen(Qt::black, 0));
  painter.drawRect(plot);
  for (double t : xTicks)
    painter.drawText(QRectF(px(t) - 4 * unit, plot.bottom() + unit / 2, 8 * unit, 2 * unit), Qt::AlignHCenter | Qt::AlignTop,
                     TickLabel(t));
  for (double t : Ticks(yAxis))
    painter.drawText(QRectF(bounds.left(), py(t) - unit, plot.left() - bounds.left() - unit / 2, 2 * unit),
                     Qt::AlignRight | Qt::AlignVCenter, TickLabel(t));
  painter.drawText(QRect(plot.left(), plot.bottom() + 5 * unit / 2, plot.width(), 2 * unit), Qt::AlignCenter, xAxis.title);
  painter.save();
  painter.translate(bounds.left() + unit, plot.center().y());
  painter.rotate(-90);
  painter.drawText(QRect(-plot.height() / 2, -unit, plot.height(), 2 * unit), Qt::AlignCenter, yAxis.title);
  painter.restore();

  // Series, clipped to the plot.
  painter.save();
  painter.setClipRect(plot);
  // On screen a wide line is drawn a strip of the plot at a time (see StrokeInStrips): only
  // where a strip's edge falls on a device pixel's edge (whole offsets and scales). A thin
  // line is drawn pixel by pixel already, and paper gets each line whole.
  const QTransform toDevice = painter.deviceTransform();
  auto whole = [](double v) { return v == std::trunc(v); };
  const bool strips = painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Raster &&
                      toDevice.type() <= QTransform::TxScale && toDevice.m11() >= 1 && toDevice.m22() >= 1 &&
                      whole(toDevice.m11()) && whole(toDevice.m22()) && whole(toDevice.dx()) && whole(toDevice.dy());
  // The device's area in the painter's coordinates (a widget's own rectangle on screen).
  const QPaintDevice* target = painter.device();
  const QRectF device = !strips || !target ? QRectF()
                                           : painter.worldTransform().inverted().mapRect(
                                                 QRectF(0, 0, target->width() / target->devicePixelRatioF(),
                                                        target->height() / target->devicePixelRatioF()));
  for (const auto& s : series) {
    const size_t n = std::min(s.x.size(), s.y.size());
    if (s.kind == ChartSeries::Bars) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(s.color);
      for (size_t i = 0; i < n; ++i) {
        // Each bar reaches halfway to its neighbours (in axis units, so log axes stay even).
        double f = Fraction(xAxis, s.x[i]);
        double prev = i > 0 ? Fraction(xAxis, s.x[i - 1]) : f - (n > 1 ? Fraction(xAxis, s.x[1]) - f : 0.02);
        double next = i + 1 < n ? Fraction(xAxis, s.x[i + 1]) : f + (f - prev);
        double l = plot.left() + (f - (f - prev) * 0.4) * plot.width();
        double r = plot.left() + (f + (next - f) * 0.4) * plot.width();
        painter.drawRect(QRectF(QPointF(l, py(s.y[i])), QPointF(r, plot.bottom())));
      }
    } else {
      const int penWidth = std::max(1, unit / 4);
      painter.setPen(QPen(s.color, penWidth));
      // A value that is not a number is a gap: the line stops and starts again after it.
      QPolygonF line;
      // A sample with no neighbour to join (the only one, or one between two gaps) is a dot
      // where it lies, round and wide enough to be seen.
      auto flush = [&] {
        if (line.size() > 1) {
          // A line reaching beyond the device is cut to it first, which changes its pixels at
          // the cuts: it is drawn whole, as it always was.
          if (strips && penWidth > 1 && device.contains(line.boundingRect().adjusted(-penWidth, -penWidth, penWidth, penWidth)))
            StrokeInStrips(painter, line, plot, penWidth);
          else painter.drawPolyline(line);
        } else if (line.size() == 1) {
          painter.save();
          painter.setPen(QPen(s.color, std::max(3, penWidth), Qt::SolidLine, Qt::RoundCap));
          painter.drawPoint(line.front());
          painter.restore();
        }
        line.clear();
      };
      // Points closer together along x than half the pen's width draw one blot of ink: of each
      // such run only its lowest and highest point are drawn, in their order, so peaks, floors
      // and gaps stay where they were (a flank moves by less than half the pen and one line).
      // A spectrum has more lines than the paper has pen widths, and a PDF writer pays for
      // every point (a 6,401-line graph printed several times slower than the report of the
      // same record).
      // On paper the points also fall on whole device pixels (1/300 inch or finer), which
      // nobody sees and which halves what the PDF writer formats.
      const double bucket = std::max(1.0, penWidth / 2.0);
      const bool snap = painter.device() && painter.device()->logicalDpiX() >= 300;
      ThinnedLine thin(line, bucket);
      // Every point of a spectrum passes here: the axes' linear fractions are worked out in
      // place, as Fraction does.
      auto fraction = [](const ChartAxis& axis, double v) {
        return axis.log ? Fraction(axis, v) : (v - axis.min) / (axis.max - axis.min);
      };
      for (size_t i = 0; i < n; ++i) {
        if (std::isnan(s.y[i])) {
          thin.Finish();
          flush();
        } else {
          const QPointF p(plot.left() + fraction(xAxis, s.x[i]) * plot.width(),
                          plot.bottom() - std::clamp(fraction(yAxis, s.y[i]), 0.0, 1.0) * plot.height());
          thin.Add(snap ? QPointF(Round(p.x()), Round(p.y())) : p);
        }
      }
      thin.Finish();
      flush();
    }
  }
  if (cursorX) {
    painter.setPen(QPen(Qt::red, 0, Qt::DashLine));
    painter.drawLine(QPointF(px(*cursorX), plot.top()), QPointF(px(*cursorX), plot.bottom()));
  }
  painter.restore();

  if (legend) {
    int y = plot.top();
    for (const auto& s : series) {
      painter.fillRect(QRect(plot.right() + unit, y + unit / 2, unit * 2, unit), s.color);
      painter.drawText(QRect(plot.right() + 4 * unit, y, bounds.right() - plot.right() - 4 * unit, 2 * unit),
                       Qt::AlignLeft | Qt::AlignVCenter, s.name);
      y += 2 * unit;
    }
  }
  if (!CursorReadout().isEmpty())
    painter.drawText(QRect(plot.left(), bounds.top(), plot.width(), plot.top() - bounds.top()), Qt::AlignRight | Qt::AlignVCenter,
                     CursorReadout());
  painter.restore();
}

QString Chart::CursorReadout() const {
  if (!cursorX) return {};
  QStringList parts;
  double at = *cursorX;
  bool first = true;
  for (const auto& s : series) {
    const size_t n = std::min(s.x.size(), s.y.size());
    if (n == 0) continue;
    // The nearest point along the axis as drawn.
    size_t best = 0;
    for (size_t i = 1; i < n; ++i)
      if (std::abs(Fraction(xAxis, s.x[i]) - Fraction(xAxis, at)) < std::abs(Fraction(xAxis, s.x[best]) - Fraction(xAxis, at)))
        best = i;
    if (first) {
      at = s.x[best];
      first = false;
    }
    QString unit = yAxis.unit.isEmpty() ? QString() : " " + yAxis.unit;
    // The user's decimal symbol, as on the axes; a gap in the line has no value to read.
    const QString value = std::isnan(s.y[best]) ? QStringLiteral("---")
                                                 : QString::number(s.y[best], 'f', 1).replace('.', QChar(DecimalSeparator()));
    parts << QString("%1 %2%3").arg(s.name, value, unit);
  }
  QString x = TickLabel(at) + (xAxis.unit.isEmpty() ? QString() : " " + xAxis.unit);
  return parts.isEmpty() ? x : x + ": " + parts.join(", ");
}

ChartWidget::ChartWidget(QWidget* parent) : QWidget(parent) {
  setBackgroundRole(QPalette::Base);
  setAutoFillBackground(true);
}

void ChartWidget::SetChart(const Chart& chart) {
  chart_ = chart;
  update();
}

void ChartWidget::SetCursorAt(int xPixel) {
  QRect plot = chart_.PlotRect(rect());
  double f = std::clamp(double(xPixel - plot.left()) / std::max(1, plot.width()), 0.0, 1.0);
  chart_.cursorX = Chart::FromFraction(chart_.xAxis, f);
  update();
}

void ChartWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  chart_.Draw(p, rect());
}

void ChartWidget::mousePressEvent(QMouseEvent* e) { SetCursorAt(static_cast<int>(e->position().x())); }

void ChartWidget::BeginPrinting(QPainter&, PrintInfo& info) { info.maxPage = 1; }

void ChartWidget::PrintPage(QPainter& painter, PrintInfo& info) { chart_.Draw(painter, info.pageRect); }

}  // namespace platform
