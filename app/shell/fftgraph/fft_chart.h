// The FFT graph's chart: named, coloured spectra over the frequency lines, drawn by the
// platform's chart on screen and on paper, with what the FFT window needs around it: point
// markers (the tones), a cursor line at a line, a table of texts in the plot's corner (the
// read-out), rubber-band zoom and its undo. It reports the mouse and keys by line so that the
// view decides what they mean.
#pragma once
#include <optional>
#include <vector>

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <QImage>
#include <QWidget>

#include "platform/ui/chart.h"
#include "platform/ui/print_driver.h"

namespace shell {

class CFftChart : public QWidget, public platform::Printable {
  Q_OBJECT

 public:
  struct Series {
    QString name;
    QColor color;
    std::vector<float> values;  // one per line; -9999.0 is no value
    bool points = false;        // drawn as marks at its values instead of a line
    bool bold = false;
  };
  struct TableRow {
    QStringList cells;  // one text per column
    QColor color = Qt::black;
    bool highlighted = false;  // the chosen row (drawn on a light band)
  };

  explicit CFftChart(QWidget* parent = nullptr);

  // The curves and the x scale: line i is at i x hzPerLine Hz. Keeps the zoom while the line
  // count stays.
  void SetData(std::vector<Series> series, int lineCount, double hzPerLine);
  const std::vector<Series>& GetSeries() const { return series_; }
  int LineCount() const { return lineCount_; }
  // i x hzPerLine with one decimal (FormatFixed); more decimals when lines are closer than 0.1 Hz.
  QString PointLabel(int line) const;

  void SetTitle(const QString& title) {
    title_ = title;
    Restyle();
  }
  const QString& Title() const { return title_; }
  // The cursor line (0-based), none when empty.
  void SetCursorLine(std::optional<int> line) { cursor_ = line; update(); }
  std::optional<int> CursorLine() const { return cursor_; }
  void SetTable(std::vector<TableRow> rows) { table_ = std::move(rows); update(); }
  const std::vector<TableRow>& Table() const { return table_; }
  // A table printed under the graph (the tone list in tonality mode): heads and rows of
  // texts; empty prints the graph alone.
  void SetPrintTable(QStringList heads, std::vector<QStringList> rows) {
    printHeads_ = std::move(heads);
    printRows_ = std::move(rows);
  }
  // Y range from the Graph Properties dialog; none: from the data.
  void SetYRange(std::optional<std::pair<double, double>> range) {
    yRange_ = range;
    Restyle();
  }
  std::pair<double, double> YRange() const;

  // Zoom: the lines shown (first, last); UndoZoom shows all.
  void ZoomTo(int first, int last);
  void UndoZoom();
  std::pair<int, int> Zoom() const { return {zoomFirst_, zoomLast_}; }
  bool IsZoomed() const { return zoomFirst_ > 0 || (lineCount_ > 0 && zoomLast_ < lineCount_ - 1); }

  // The line at a widget position; none outside the plot.
  std::optional<int> LineAt(QPoint position) const;
  // The table row at a widget position; -1 none.
  int TableRowAt(QPoint position) const;
  QPoint PointOfLine(int line) const;  // at the plot's vertical middle

  // The whole graph: the curves with their axes (DrawCurves), then the cursor and the read-out
  // box over them (DrawOverlay).
  void Draw(QPainter& painter, const QRect& bounds) const;
  // How often the window has drawn its curves (a cursor or read-out change draws none).
  int CurvesDrawn() const { return curvesDrawn_; }

  void BeginPrinting(QPainter& painter, platform::PrintInfo& info) override;
  void PrintPage(QPainter& painter, platform::PrintInfo& info) override;

 signals:
  // The mouse is over this line of the plot (-1: outside the plot).
  void mouseMovedToLine(int line);
  // A click (no drag) on a line of the plot, or on a row of the table.
  void clickedLine(int line);
  void clickedTableRow(int row);
  // A key, as the key codes 37 left, 38 up, 39 right, 40 down (others as Qt keys).
  void keyPressed(int key);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // The chart of the shown lines; without the series when only the axes are asked (where a
  // position falls), which spares copying every curve on each mouse move.
  platform::Chart MakeChart(bool withSeries = true) const;
  void DrawCurves(QPainter& painter, const QRect& bounds) const;
  void DrawOverlay(QPainter& painter, const QRect& bounds) const;
  // The curves changed: the window's picture of them is drawn again at the next paint.
  void Restyle() {
    curvesImage_ = QImage();
    update();
  }
  // The read-out box in the plot's top right corner, measured on the device drawn on and
  // kept inside the bounds.
  QRect TableRect(const QRect& plot, const QRect& bounds, const QPaintDevice* device, std::vector<int>* columnWidths = nullptr,
                  int* rowHeight = nullptr) const;
  // The print table as laid out on a device for a width: each distinct text once with its
  // advance in the chosen font, the lines (heads first) as indexes into them, the column
  // widths and the rows' height (0 when there is no table).
  struct PrintTableLayout {
    QFont font;
    std::vector<QString> texts;
    std::vector<qreal> advances;
    std::vector<std::vector<int>> lines;
    std::vector<int> widths;
    int rowHeight = 0;
    qreal ascent = 0, descent = 0;
    int Height() const { return rowHeight * int(lines.size()); }
  };
  PrintTableLayout LayOutPrintTable(const QPaintDevice* device, int width) const;
  // The heading and the rows [first, end) of the laid-out list (row 0 is the heading).
  void DrawPrintTable(QPainter& painter, const PrintTableLayout& layout, const QRect& area, int first, int end) const;

  std::vector<Series> series_;
  int lineCount_ = 0;
  double hzPerLine_ = 1.0;
  int zoomFirst_ = 0, zoomLast_ = 0;
  QString title_;
  std::optional<int> cursor_;
  std::vector<TableRow> table_;
  QStringList printHeads_;
  std::vector<QStringList> printRows_;
  // The print job's list, laid out once, and the first row of each page.
  PrintTableLayout printLayout_;
  std::vector<int> printFirstRows_;
  std::optional<std::pair<double, double>> yRange_;
  // The window's picture of its curves and axes, drawn once and kept while only the cursor or
  // the read-out change: with hundreds of spectra checked, each mouse move drew them all.
  QImage curvesImage_;
  int curvesDrawn_ = 0;
  std::optional<QPoint> pressAt_;
  QPoint dragTo_;
};

}  // namespace shell
