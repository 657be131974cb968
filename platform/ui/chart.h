// Charts drawn with QPainter, one code path for screen and paper: a title, an x and a y axis
// (linear, or logarithmic for frequencies), line and bar series, a legend and a cursor whose
// read-out names the nearest point of every series.
#pragma once
#include <optional>
#include <vector>

#include <QColor>
#include <QRect>
#include <QString>
#include <QWidget>

#include "platform/ui/print_driver.h"

class QFontMetricsF;
class QPainter;

namespace platform {

struct ChartAxis {
  double min = 0, max = 1;
  bool log = false;  // min must then be > 0
  QString title;
  QString unit;      // shown in the cursor read-out
};

struct ChartSeries {
  enum Kind { Line, Bars };
  QString name;
  QColor color = Qt::blue;
  Kind kind = Line;
  std::vector<double> x, y;  // same length; y values below the axis are drawn at its bottom, NaN is a gap
};

struct Chart {
  QString title;
  ChartAxis xAxis, yAxis;
  std::vector<ChartSeries> series;
  bool legend = true;
  std::optional<double> cursorX;  // in x-axis units

  // Tick values: linear axes step by 1, 2 or 5 times a power of ten (at most about maxTicks);
  // log axes have the decades, and 2 and 5 times them when the axis spans 3 decades or fewer.
  static std::vector<double> Ticks(const ChartAxis& axis, int maxTicks = 10);
  // The ticks of a linear axis whose labels, in `metrics`, stand at least `gap` apart over
  // `width` pixels (Ticks' own where they do); a log axis's ticks as they are.
  static std::vector<double> TicksThatFit(const ChartAxis& axis, const QFontMetricsF& metrics, double width, double gap);
  // "500", "1k", "12.5k", "0.2".
  static QString TickLabel(double value);

  // The area inside the axes for a chart drawn into bounds.
  QRect PlotRect(const QRect& bounds) const;
  // Position along an axis: 0 at min, 1 at max (log axes in log10).
  static double Fraction(const ChartAxis& axis, double value);
  static double FromFraction(const ChartAxis& axis, double fraction);

  void Draw(QPainter& painter, const QRect& bounds) const;
  // "1000 Hz: Leq 45.2 dB, Lmax 52.0 dB" for the cursor, empty without one.
  QString CursorReadout() const;
};

// A widget showing a chart; a click puts the cursor there. It prints one page.
class ChartWidget : public QWidget, public Printable {
 public:
  explicit ChartWidget(QWidget* parent = nullptr);
  Chart& GetChart() { return chart_; }
  void SetChart(const Chart& chart);
  // Moves the cursor to the x value at this widget position.
  void SetCursorAt(int xPixel);
  QString CursorReadout() const { return chart_.CursorReadout(); }

  void BeginPrinting(QPainter& painter, PrintInfo& info) override;
  void PrintPage(QPainter& painter, PrintInfo& info) override;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  Chart chart_;
};

}  // namespace platform
