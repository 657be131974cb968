/*
 * Draws text, lines and boxes through a QPainter and records the texts with their page, position
 * and width. Overlaps and Lines rebuild their rows from that record on each call and leave it
 * unchanged. SetFont has to come before the texts it is meant for, as drawing and measuring use
 * the current font.
 */
#include "platform/ui/report_canvas.h"

#include <algorithm>
#include <map>
#include <tuple>

#include <QFontMetrics>
#include <QPainter>

namespace platform {

ReportCanvas::ReportCanvas(QPainter& painter) : painter_(painter), font_(painter.font()) {}

void ReportCanvas::SetFont(const QFont& font) {
  // Kept in both places: a font set straight on the painter would be drawn, but measured as the
  // old one.
  font_ = font;
  painter_.setFont(font);
}

int ReportCanvas::LineHeight() const { return QFontMetrics(font_, painter_.device()).height(); }

int ReportCanvas::TextWidth(const QString& text) const {
  return QFontMetrics(font_, painter_.device()).horizontalAdvance(text);
}

void ReportCanvas::Text(int x, int y, const QString& text) {
  const QFontMetrics metrics(font_, painter_.device());
  // drawText takes the baseline: with y 100 and an ascent of 12 it draws at 112, while the record
  // keeps 100.
  painter_.drawText(QPoint(x, y + metrics.ascent()), text);
  texts_.push_back({page_, x, y, text, metrics.horizontalAdvance(text)});
}

void ReportCanvas::TextInRect(const QRect& rect, int flags, const QString& text) {
  QRect drawn;
  painter_.drawText(rect, flags, text, &drawn);
  // The rectangle's top is recorded, not the drawn text's, so pieces aligned differently in
  // rectangles with one top still share a row.
  texts_.push_back({page_, drawn.left(), rect.top(), text, drawn.width()});
}

void ReportCanvas::Line(int x1, int y1, int x2, int y2) {
  painter_.drawLine(x1, y1, x2, y2);
  ++rules_;
}

void ReportCanvas::Box(const QRect& rect) {
  painter_.drawRect(rect);
  ++rules_;
}

namespace {

using Row = std::vector<const ReportCanvas::DrawnText*>;

// The texts drawn, row by row (page, then top), each row left to right.
std::map<std::pair<int, int>, Row> RowsOf(const std::vector<ReportCanvas::DrawnText>& texts) {
  // A row needs exactly the same y: 100 and 101 make two rows. The pointers hold only while the
  // vector of texts is unchanged.
  std::map<std::pair<int, int>, Row> rows;
  for (const auto& t : texts) rows[{t.page, t.y}].push_back(&t);
  for (auto& [key, pieces] : rows)
    std::stable_sort(pieces.begin(), pieces.end(), [](auto* a, auto* b) { return a->x < b->x; });
  return rows;
}

}  // namespace

QStringList ReportCanvas::Overlaps() const {
  QStringList out;
  for (auto& [key, pieces] : RowsOf(texts_)) {
    std::erase_if(pieces, [](auto* p) { return p->text.trimmed().isEmpty(); });
    // A text at 10 that is 50 wide ends at 60: a neighbour at 55 is reported, one at 60 is not.
    for (size_t i = 0; i + 1 < pieces.size(); ++i)
      if (pieces[i + 1]->x < pieces[i]->x + pieces[i]->width)
        out << QString("page %1: \"%2\" (%3 to %4) runs into \"%5\" (from %6)")
                   .arg(key.first)
                   .arg(pieces[i]->text)
                   .arg(pieces[i]->x)
                   .arg(pieces[i]->x + pieces[i]->width)
                   .arg(pieces[i + 1]->text)
                   .arg(pieces[i + 1]->x);
  }
  return out;
}

QStringList ReportCanvas::Lines() const {
  QStringList out;
  for (const auto& [key, pieces] : RowsOf(texts_)) {
    QStringList parts;
    for (auto* p : pieces) parts << p->text;
    out << parts.join('\t');
  }
  return out;
}

}  // namespace platform
