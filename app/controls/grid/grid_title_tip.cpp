/*
 * Shows a cell's text in a frameless top-level window placed over the cell, if the text is wider
 * than the cell. Show measures the text and stores it with its font and colours, and paintEvent
 * draws from that stored state. While the tip is visible further Show calls are ignored, so Hide
 * must come before a tip for another cell.
 */
#include "controls/grid/grid_title_tip.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

#include "controls/grid/grid_ctrl.h"

CTitleTip::CTitleTip(QWidget* grid)
    : QWidget(grid, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                        Qt::WindowDoesNotAcceptFocus),
      grid_(grid) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
}

void CTitleTip::Show(QRect rect, const QString& text, int xOffset, const QRect* hover,
                     const QFont* font, QColor textColour, QColor backColour) {
  if (rect.isEmpty() || isVisible()) return;
  // Stored before the remaining tests, so HoverRect changes even when no tip appears.
  hover_ = (hover ? *hover : rect).adjusted(0, 0, 1, 1);
  if (!QApplication::focusWidget() && !QApplication::activeWindow()) return;
  font_ = font ? *font : grid_->font();
  const QString padded = QLatin1Char(' ') + text + QLatin1Char(' ');
  const QFontMetrics fm(font_);
  const int width = fm.horizontalAdvance(padded) + 2;
  if (width <= rect.width()) return;  // the text fits: no tip
  text_ = padded;
  textColour_ = textColour.isValid() ? textColour : palette().color(QPalette::ToolTipText);
  backColour_ = backColour.isValid() ? backColour : palette().color(QPalette::ToolTipBase);
  // The cast requires that the widget given to the constructor is a CGridCtrl.
  QWidget* viewport = static_cast<CGridCtrl*>(grid_)->viewport();
  // The tip is a window of its own, so it needs screen coordinates.
  const QPoint origin = viewport->mapToGlobal(rect.topLeft() + QPoint(xOffset, 0));
  setGeometry(QRect(origin, QSize(width, rect.height())));
  show();
  raise();
}

void CTitleTip::Hide() {
  hide();
  text_.clear();
}

void CTitleTip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), backColour_);
  p.setPen(Qt::black);
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  p.setFont(font_);
  p.setPen(textColour_);
  p.drawText(rect().adjusted(1, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text_);
}
