// CTitleTip: the small window that shows a cell's whole text over the cell when the text
// does not fit, or the fixed hint of a sound-recording cell. It never takes the focus or the
// mouse: the grid hides it when the mouse leaves the cell, on keys, scrolling and presses.
#pragma once
#include <QColor>
#include <QFont>
#include <QWidget>

class CTitleTip : public QWidget {
  Q_OBJECT

 public:
  explicit CTitleTip(QWidget* grid);

  // rect and hover are in the grid's viewport coordinates; a default (invalid) colour takes
  // the tool-tip colours. Shows nothing when the text fits the rectangle.
  void Show(QRect rect, const QString& text, int xOffset, const QRect* hover, const QFont* font,
            QColor textColour, QColor backColour);
  void Hide();
  QString Text() const { return text_; }
  QRect HoverRect() const { return hover_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QWidget* grid_;
  QString text_;
  QRect hover_;
  QFont font_;
  QColor textColour_, backColour_;
};
