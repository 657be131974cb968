/*
 * Turns report line indices into rectangles on the canvas and draws texts in them. Row is the base
 * of the cells: Top places the line by the window, while ValueCell and GridCell divide the width
 * into columns. The draw methods that take a line index draw nothing outside the window, so a
 * section can run through all its lines and advance its counter regardless. WrapLines serves both
 * measuring and drawing, so a wrapped text takes the counted lines as long as both use the same
 * width and font.
 */
#include "shell/report/report_rows.h"

#include <algorithm>
#include <cmath>

#include <QFontMetrics>
#include <QPainter>

#include "records/levels/power_level.h"
#include "shell/report/report_sections.h"
#include "shell/report/report_texts.h"

namespace shell {

// The edges are hundredths of the width, cut to whole device units: u = 50 puts labels at 100 to
// 1750, values at 1850 to 4400, units from 4550 and the right edge at 4950.
ReportColumns ReportColumns::FromUnit(float u) {
  ReportColumns c;
  c.unit = u;
  c.labelStart = int(u * 2);
  c.labelEnd = int(u * 35);
  c.valueStart = int(u * 37);
  c.valueEnd = int(u * 88);
  c.unitStart = int(u * 91);
  c.rightEdge = int(u * 99);
  return c;
}

ReportRows::ReportRows(platform::ReportCanvas& canvas, const ReportColumns& columns, LineWindow window)
    : canvas_(canvas), cols_(columns), window_(window) {
  // Measured for the painter's device, so the height is in that device's units. It is taken once
  // here; a font set on the canvas later would not change it.
  QFontMetrics fm(canvas_.Font(), canvas_.Painter().device());
  lineHeight_ = fm.height() + fm.leading() + 1;
}

QRect ReportRows::Row(int line, int left, int right) const {
  // QRect's corner points are inclusive, hence the two -1: left 10 and right 20 give a width of
  // 10, and neighbouring lines do not overlap.
  return QRect(QPoint(left, Top(line)), QPoint(right - 1, Top(line) + lineHeight_ - 1));
}

void ReportRows::Cell(const QRect& r, int align, const QString& text) {
  if (text.isEmpty()) return;
  canvas_.TextInRect(r, align | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

QStringList ReportRows::WrapLines(const QString& text, int width) const {
  QStringList out;
  if (text.isEmpty()) return out;
  QFontMetrics fm(canvas_.Font(), canvas_.Painter().device());
  for (const QString& paragraph : text.split('\n')) {
    // An empty paragraph keeps its line, so a newline at the end of the text adds a blank one. An
    // empty text as a whole has no lines.
    if (paragraph.isEmpty()) out << QString();
    for (qsizetype at = 0; at < paragraph.size();) {
      const QStringView rest = QStringView(paragraph).mid(at);
      auto fits = [&](qsizetype n) { return fm.horizontalAdvance(rest.left(n).toString()) <= width; };
      // The longest head that fits (at least one character), cut after a space where one is.
      // Found by doubling and halving, so that a note of a whole page in one paragraph measures
      // a few heads of about a line each per line, not every head of the paragraph.
      qsizetype good = 0, bad = std::min<qsizetype>(rest.size(), 64);
      // good is a length that fits, bad the one being tried. Where 150 of 1000 characters fit, 64
      // and 128 pass and 256 fails, and the halving below searches between 128 and 256. If the
      // whole rest fits, good reaches its size and the halving is skipped.
      while (fits(bad)) {
        good = bad;
        if (bad == rest.size()) break;
        bad = std::min(rest.size(), bad * 2);
      }
      qsizetype n = good;
      if (n < rest.size()) {
        // Takes one character even where none fits; otherwise at would stand still and the loop
        // would not end.
        good = std::max<qsizetype>(good, 1);
        while (bad - good > 1) {
          const qsizetype mid = good + (bad - good) / 2;
          (fits(mid) ? good : bad) = mid;
        }
        n = good;
        // The search starts at index n, just past the head, so a word that ends exactly at the
        // width stays whole. If 5 characters of "hello world" fit, the space at 5 is found, n
        // becomes 6 and the line is "hello". With no space after index 0 the word itself is cut.
        const qsizetype space = rest.lastIndexOf(u' ', n);
        if (space > 0) n = space + 1;
      }
      out << rest.left(n).trimmed().toString();
      // Advances by the untrimmed length, so spaces trimmed from the line are not read again.
      at += n;
    }
  }
  return out;
}

int ReportRows::WrappedHeight(const QString& text, int left, int right) const {
  return int(WrapLines(text, right - left).size()) * lineHeight_;
}

void ReportRows::DrawHeadingBar(int line, const QString& text) {
  if (!Visible(line)) return;
  const QRect r = Row(line, cols_.labelStart, cols_.rightEdge);
  QPainter& p = canvas_.Painter();
  p.fillRect(r, QColor(64, 137, 206));
  // The painter is shared by all rows; a pen left white would stay in force for what is drawn
  // next.
  const QPen old = p.pen();
  p.setPen(Qt::white);
  Cell(r, Qt::AlignLeft, text);
  p.setPen(old);
}

void ReportRows::DrawTextLine(int line, const QString& text) {
  if (Visible(line)) Cell(Row(line, cols_.labelStart, cols_.rightEdge), Qt::AlignLeft, text);
}

void ReportRows::DrawLabelValueRow(int line, const QString& label, const QString& value, const QString* unit,
                                   const QColor& color) {
  if (!Visible(line)) return;
  const float u = cols_.unit;
  QRect labelCell, valueCell;
  if (unit) {
    labelCell = Row(line, cols_.labelStart, cols_.labelEnd);
    valueCell = Row(line, cols_.valueStart, cols_.valueEnd);
  } else {
    // Without a unit the label gets two thirds of the span. With u = 10 that is 20 to 593, and the
    // value runs from 613 to 880.
    const int labelRight = cols_.labelStart + (cols_.valueEnd - cols_.labelStart) * 2 / 3;
    labelCell = Row(line, cols_.labelStart, labelRight);
    valueCell = Row(line, labelRight + int(2 * u), cols_.valueEnd);
  }
  // A label too wide for its cell gets about three fifths of the full width. With u = 10 and a
  // unit, its cell ends at 596 instead of 350, and the value starts at 616 with its right edge
  // unchanged.
  if (canvas_.TextWidth(label) > labelCell.width()) {
    const int width = cols_.rightEdge - cols_.labelStart;
    const int right = cols_.labelStart + 3 * (width / 5 - 2);
    labelCell = Row(line, cols_.labelStart, right);
    valueCell.setLeft(right + int(2 * u));
  }
  Cell(labelCell, Qt::AlignLeft, label);
  QPainter& p = canvas_.Painter();
  const QPen old = p.pen();
  p.setPen(color);
  // Measured only now, since a long label may just have narrowed the value cell.
  const bool wide = canvas_.TextWidth(value) > valueCell.width();
  // No clipping without a unit, nor where the unit column holds only a blank (the start and
  // stop times): nothing stands there, and a date cut off there would read as another time.
  if (wide && (!unit || unit->trimmed().isEmpty())) {
    valueCell.setRight(cols_.rightEdge);
    // Still too wide (a long user or location text): it moves left towards its label, ending
    // at the right edge, rather than being cut there.
    const int labelRight = labelCell.left() + std::min(canvas_.TextWidth(label), labelCell.width());
    // Takes the larger of two left edges. With u = 10 and label text ending at 120, a value 700
    // wide starts at 990 - 700 = 290; one 900 wide would need 90 and stops at 140, clear of the
    // label.
    const int left = std::max(labelRight + int(2 * u), cols_.rightEdge - canvas_.TextWidth(value));
    if (left < valueCell.left()) valueCell.setLeft(left);
  }
  // A wide value starts at its cell's left edge, so that what does not fit is its end and not its
  // beginning.
  Cell(valueCell, wide ? Qt::AlignLeft : Qt::AlignRight, value);
  p.setPen(old);
  if (unit) Cell(Row(line, cols_.unitStart, cols_.rightEdge), Qt::AlignLeft, *unit);
}

void ReportRows::DrawLabelIntRow(int line, const QString& label, int value, const QString& unit) {
  // The text "NA" stands for no unit and is passed on as null, which selects the wider layout. An
  // empty string still counts as a unit and keeps the unit column.
  const bool hasUnit = unit != "NA";
  DrawLabelValueRow(line, label, QString::number(value), hasUnit ? &unit : nullptr);
}

void ReportRows::DrawLabelFloatRow(int line, const QString& label, const char* format, float value,
                                   const QString& unit) {
  const bool hasUnit = unit != "NA";
  // What is no number never reaches the page as "inf" or "nan".
  const QString text = std::isfinite(value) ? Q(FormatFixedLike(format, value)) : QString("---");
  DrawLabelValueRow(line, label, text, hasUnit ? &unit : nullptr);
}

void ReportRows::DrawLabelFloatRow(int line, const QString& label, int decimals, float value, const QString& unit) {
  const bool hasUnit = unit != "NA";
  const QString text = std::isfinite(value) ? Q(FormatFixed(value, decimals)) : QString("---");
  DrawLabelValueRow(line, label, text, hasUnit ? &unit : nullptr);
}

void ReportRows::DrawLabelTextFloatRow(int line, const QString& label, const QString& text, float value,
                                       const QString& unit) {
  if (!Visible(line)) return;
  Cell(Row(line, cols_.labelStart, cols_.labelEnd), Qt::AlignLeft, label);
  const int span = cols_.valueEnd - cols_.valueStart;
  // The text gets two thirds of the value column and the level the rest: with u = 10 the column
  // from 370 to 880 splits at 710.
  const int split = cols_.valueStart + span * 2 / 3;
  Cell(Row(line, cols_.valueStart, split), Qt::AlignRight, text);
  Cell(Row(line, split, cols_.valueEnd), Qt::AlignRight, ReportLevelText(value));
  Cell(Row(line, cols_.unitStart, cols_.rightEdge), Qt::AlignLeft, unit);
}

// Each edge is rounded from the exact quarter, so rounding errors do not add up and cell 4 ends at
// valueEnd. With u = 10, q is 127.5: cell 1 runs from 370 to 498 and cell 2 from 518 to 625, after
// a gap of two units.
QRect ReportRows::ValueCell(int line, int k) const {
  const double q = double(cols_.valueEnd - cols_.valueStart) / 4.0;
  const int end = cols_.valueStart + int(std::lround(k * q));
  const int start = k == 1 ? cols_.valueStart : cols_.valueStart + int(std::lround((k - 1) * q)) + int(2 * cols_.unit);
  return Row(line, start, end);
}

// Does not test Visible itself; the three pair rows that call it do so first. With neither value
// shown, the label and the unit are still drawn.
void ReportRows::PairRow(int line, const QString& label, const QString& a, bool showA, const QString& b, bool showB,
                         const QString& unit) {
  Cell(Row(line, cols_.labelStart, cols_.labelEnd), Qt::AlignLeft, label);
  // The shown values fill the last cells.
  if (showA && showB) {
    Cell(ValueCell(line, 3), Qt::AlignRight, a);
    Cell(ValueCell(line, 4), Qt::AlignRight, b);
  } else if (showA) {
    Cell(ValueCell(line, 4), Qt::AlignRight, a);
  } else if (showB) {
    Cell(ValueCell(line, 4), Qt::AlignRight, b);
  }
  Cell(Row(line, cols_.unitStart, cols_.rightEdge), Qt::AlignLeft, unit);
}

void ReportRows::DrawValuePairRow(int line, const QString& label, float a, bool showA, float b, bool showB,
                                  int decimals, const QString& unit) {
  if (!Visible(line)) return;
  auto text = [decimals](float v) {
    // Only these exact markers become dashes; -99.9 is printed as a number. The f suffix matters,
    // because no float equals the double -99.94.
    if (v == kFillValue || v == -99.94f) return QString(kMissing);
    return Q(FormatFixed(v, decimals));
  };
  PairRow(line, label, text(a), showA, text(b), showB, unit);
}

void ReportRows::DrawIntPairRow(int line, const QString& label, int a, bool showA, int b, bool showB,
                                const QString& unit) {
  if (Visible(line)) PairRow(line, label, QString::number(a), showA, QString::number(b), showB, unit);
}

void ReportRows::DrawLevelPairRow(int line, const QString& label, float a, bool showA, float b, bool showB,
                                  const QString& unit) {
  if (!Visible(line)) return;
  // A level the record marks missing (a dose threshold switched off) is no level: "None", as
  // the workbook says, never -99.9.
  auto text = [](float v) {
    if (v == kFillValue || v == kMissingLevel) return ReportText(IDS_NONE);
    return Q(FormatFixed(v, 1));
  };
  PairRow(line, label, text(a), showA, text(b), showB, unit);
}

void ReportRows::DrawFiveTextRow(int line, const QString& label, const QStringList& texts) {
  if (!Visible(line)) return;
  Cell(Row(line, cols_.labelStart, cols_.labelEnd), Qt::AlignLeft, label);
  // The first four texts fill the value cells and a fifth goes to the unit column; further ones
  // are dropped.
  for (int k = 1; k <= 4 && k <= texts.size(); ++k) Cell(ValueCell(line, k), Qt::AlignRight, texts[k - 1]);
  if (texts.size() > 4) Cell(Row(line, cols_.unitStart, cols_.rightEdge), Qt::AlignRight, texts[4]);
}

QRect ReportRows::GridCell(int line, int column, double firstShare, int others, bool lastToEdge) const {
  const int width = cols_.rightEdge - cols_.labelStart;
  // For a width of 970 in nine columns, the first is 144 wide and the others (970 - 144) / 8 - 2 =
  // 101, each starting 103 after the one before.
  const int first = int(std::lround(firstShare * width));
  if (column == 0) return Row(line, cols_.labelStart, cols_.labelStart + first);
  // Each column is two device units narrower than its share and starts two device units after
  // the previous one, so the grid ends at the right edge.
  const int other = (width - first) / others - 2;
  const int gap = 2;
  const int start = cols_.labelStart + first + gap + (column - 1) * (other + gap);
  // Integer division can leave a few units over: in that example the last column ends 2 units
  // before the right edge. With lastToEdge the last column takes them up.
  return Row(line, start, lastToEdge && column == others ? cols_.rightEdge : start + other);
}

// The first column 1.333 ninths wide, then eight.
QRect ReportRows::NineColumnCell(int line, int column) const { return GridCell(line, column, 1.333 / 9.0, 8, false); }

// The first column 1.5 thirteenths wide, then eleven, and a twelfth to the right edge.
QRect ReportRows::ThirteenColumnCell(int line, int column) const {
  return GridCell(line, column, 1.5 / 13.0, 12, true);
}

void ReportRows::DrawOctaveTextRow(int line, const QStringList& texts, bool shiftRight) {
  if (!Visible(line)) return;
  // With the shift, text 0 goes to column 1 and a ninth text finds no column. The alignment
  // follows the column reached, not the text's index: 0 to 2 left, the rest right.
  const int shift = shiftRight ? 1 : 0;
  for (int i = 0; i < texts.size() && i + shift < 9; ++i)
    Cell(NineColumnCell(line, i + shift), i + shift < 3 ? Qt::AlignLeft : Qt::AlignRight, texts[i]);
}

void ReportRows::DrawNineColumnLeftRow(int line, const QStringList& texts, int first) {
  if (!Visible(line)) return;
  for (int i = 0; i < texts.size() && first + i < 9; ++i) Cell(NineColumnCell(line, first + i), Qt::AlignLeft, texts[i]);
}

void ReportRows::DrawNineColumnSpan(int line, int first, int last, const QString& text) {
  // The united rectangle also covers the gaps and columns between the two cells.
  if (Visible(line)) Cell(NineColumnCell(line, first).united(NineColumnCell(line, last)), Qt::AlignLeft, text);
}

void ReportRows::DrawTextAt(int line, int left, int right, int align, const QString& text) {
  if (Visible(line)) Cell(Row(line, left, right), align, text);
}

void ReportRows::DrawNineColumnRow(int line, const QStringList& texts) {
  if (!Visible(line)) return;
  for (int i = 0; i < texts.size() && i < 9; ++i)
    Cell(NineColumnCell(line, i), i < 3 ? Qt::AlignLeft : Qt::AlignRight, texts[i]);
}

void ReportRows::DrawSpectrumLevelRow(int line, const QString& label, const float levels[12]) {
  QStringList texts;
  // Reads 12 values, as the array parameter is a plain pointer. The negated comparison also holds
  // for NaN, so NaN, infinities and levels at or below -99.94 all become dashes.
  for (int i = 0; i < 12; ++i)
    texts << (!(levels[i] > -99.94f) || !std::isfinite(levels[i]) ? QString(kMissing)
                                                                 : Q(FormatFixed(levels[i], 1)));
  DrawSpectrumTextRow(line, label, texts);
}

void ReportRows::DrawSpectrumTextRow(int line, const QString& label, const QStringList& texts) {
  if (!Visible(line)) return;
  Cell(ThirteenColumnCell(line, 0), Qt::AlignLeft, label);
  // Column 0 holds the label, so text i stands in column i + 1.
  for (int i = 0; i < texts.size() && i < 12; ++i) Cell(ThirteenColumnCell(line, i + 1), Qt::AlignRight, texts[i]);
}

int ReportRows::DrawWrappedText(int line, const QString& text, int left, int right) {
  const QStringList lines = WrapLines(text, right - left);
  for (int i = 0; i < lines.size(); ++i)
    if (Visible(line + i)) Cell(Row(line + i, left, right), Qt::AlignLeft, lines[i]);
  // The height of all wrapped lines in device units, drawn or not; a caller that advances a line
  // counter has to divide it by LineHeight.
  return int(lines.size()) * lineHeight_;
}

}  // namespace shell
