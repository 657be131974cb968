// The row vocabulary of the record report: every report line has the same height, and each
// operation draws one line of a section at a line index. Lines are counted in one running
// space; the window says which of those lines are on the surface now (the scrolled part of the
// screen, or one printed page) and where the first of them stands. Rows outside the window
// are not drawn, so a section simply flows over a page edge without losing a line.
#pragma once
#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include "platform/text.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/report_canvas.h"

namespace shell {

// Column edges in device units, from the unit u: the printer width / 100 when printing, the
// client width less 20, / 100 on screen.
struct ReportColumns {
  int labelStart = 0, labelEnd = 0, valueStart = 0, valueEnd = 0, unitStart = 0, rightEdge = 0;
  float unit = 0;
  static ReportColumns FromUnit(float u);
  static ReportColumns ForScreen(int clientWidth) { return FromUnit(float(clientWidth - 20) / 100.0f); }
  static ReportColumns ForPrinter(int printerWidth) { return FromUnit(float(printerWidth) / 100.0f); }
};

// Which report lines are drawn and where: line `first` lands `topLines` lines below the top of
// the surface; lines from `first` up to (not including) `end` are drawn.
struct LineWindow {
  int first = 0;
  int end = 0x7fffffff;
  int topLines = 0;
};

class ReportRows {
 public:
  static constexpr char kMissing[] = " --- ";
  static constexpr float kFillValue = 99999.0f;

  ReportRows(platform::ReportCanvas& canvas, const ReportColumns& columns, LineWindow window);

  platform::ReportCanvas& Canvas() { return canvas_; }
  const ReportColumns& Columns() const { return cols_; }
  int LineHeight() const { return lineHeight_; }
  bool Visible(int line) const { return line >= window_.first && line < window_.end; }
  const LineWindow& Window() const { return window_; }
  // Top of a line on the surface.
  int Top(int line) const { return (line - window_.first + window_.topLines) * lineHeight_; }
  // Height of a text wrapped at words between two x positions.
  int WrappedHeight(const QString& text, int left, int right) const;
  QStringList WrapLines(const QString& text, int width) const;

  void DrawHeadingBar(int line, const QString& text);
  void DrawTextLine(int line, const QString& text);
  // A label and a value; with a unit (not null) the value stands in the value column and the
  // unit in the unit column, else the value spans to the value end.
  void DrawLabelValueRow(int line, const QString& label, const QString& value, const QString* unit,
                         const QColor& color = Qt::black);
  void DrawLabelIntRow(int line, const QString& label, int value, const QString& unit);
  void DrawLabelFloatRow(int line, const QString& label, const char* format, float value, const QString& unit);
  // The value with that many decimals, as every view shows it (FormatFixed).
  void DrawLabelFloatRow(int line, const QString& label, int decimals, float value, const QString& unit);
  void DrawLabelTextFloatRow(int line, const QString& label, const QString& text, float value, const QString& unit);
  void DrawValuePairRow(int line, const QString& label, float a, bool showA, float b, bool showB, int decimals,
                        const QString& unit);
  void DrawIntPairRow(int line, const QString& label, int a, bool showA, int b, bool showB, const QString& unit);
  void DrawLevelPairRow(int line, const QString& label, float a, bool showA, float b, bool showB,
                        const QString& unit);
  void DrawFiveTextRow(int line, const QString& label, const QStringList& texts);
  void DrawOctaveTextRow(int line, const QStringList& texts, bool shiftRight);
  void DrawNineColumnRow(int line, const QStringList& texts);
  void DrawSpectrumLevelRow(int line, const QString& label, const float levels[12]);
  void DrawSpectrumTextRow(int line, const QString& label, const QStringList& texts);
  // A text wrapped at words from `left` to `right`, starting at the line; its height.
  int DrawWrappedText(int line, const QString& text, int left, int right);

  // Texts of a list in the nine-column grid from column `first`, each left-aligned.
  void DrawNineColumnLeftRow(int line, const QStringList& texts, int first);
  // A left-aligned text over the nine-column grid's columns `first` to `last` as one cell.
  void DrawNineColumnSpan(int line, int first, int last, const QString& text);
  // A text in a cell of the line from left to right (device units), with a Qt alignment.
  void DrawTextAt(int line, int left, int right, int align, const QString& text);
  // The rectangle of a line between two x positions.
  QRect LineRect(int line, int left, int right) const { return Row(line, left, right); }
  // A text in a rectangle, single line, vertically centred.
  void DrawTextInRect(const QRect& r, int align, const QString& text) { Cell(r, align, text); }

  // Cell k (1..4) of the value grid.
  QRect ValueCell(int line, int k) const;
  QRect NineColumnCell(int line, int column) const;
  QRect ThirteenColumnCell(int line, int column) const;

 private:
  QRect Row(int line, int left, int right) const;
  QRect GridCell(int line, int column, double firstShare, int others, bool lastToEdge) const;
  void Cell(const QRect& r, int align, const QString& text);
  void PairRow(int line, const QString& label, const QString& a, bool showA, const QString& b, bool showB,
               const QString& unit);

  platform::ReportCanvas& canvas_;
  ReportColumns cols_;
  LineWindow window_;
  int lineHeight_;
};

}  // namespace shell
