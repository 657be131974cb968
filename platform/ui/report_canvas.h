// The drawing surface of reports: text at positions in device units, rules and boxes, the same
// on screen and on the printer. It keeps what text it drew, page by page, so report content can
// be checked as text lines and pagination as numbers.
#pragma once
#include <vector>

#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>

class QPainter;

namespace platform {

class ReportCanvas {
 public:
  struct DrawnText {
    int page;
    int x, y;  // top left, device units
    QString text;
    int width = 0;  // as drawn, in the font it was drawn in
  };

  explicit ReportCanvas(QPainter& painter);

  QPainter& Painter() { return painter_; }
  void SetFont(const QFont& font);
  const QFont& Font() const { return font_; }
  // Height of one report row in the current font, device units.
  int LineHeight() const;
  int TextWidth(const QString& text) const;

  void Text(int x, int y, const QString& text);
  // Text aligned in a rectangle (Qt::Alignment flags).
  void TextInRect(const QRect& rect, int flags, const QString& text);
  void Line(int x1, int y1, int x2, int y2);
  void Box(const QRect& rect);
  // Later text belongs to the next page.
  void NextPage() { ++page_; }
  int Page() const { return page_; }

  const std::vector<DrawnText>& Texts() const { return texts_; }
  // The rows of text drawn, top to bottom per page, pieces on one row left to right joined by
  // a tab; rows of different pages are separate.
  QStringList Lines() const;
  int RuleCount() const { return rules_; }
  // Texts drawn over one another on a row, one line each naming both: what the reader then
  // sees is neither. Blank texts cover nothing.
  QStringList Overlaps() const;

 private:
  QPainter& painter_;
  QFont font_;
  int page_ = 1;
  int rules_ = 0;
  std::vector<DrawnText> texts_;
};

}  // namespace platform
