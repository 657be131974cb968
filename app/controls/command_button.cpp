/*
 * Draws the button face itself and keeps its pressed look in one flag of its own. Mouse events and
 * SetPressed change that flag, and a real change schedules a repaint that picks the pixmap. The
 * base handlers still run, so Qt's own click handling goes on.
 */
#include "controls/command_button.h"

#include <QMouseEvent>
#include <QPainter>

CCommandButton::CCommandButton(int id, QWidget* parent) : QToolButton(parent), m_nId(id) {
  setFixedSize(kSize, kSize);
  setAutoRaise(true);
  setFocusPolicy(Qt::NoFocus);
}

void CCommandButton::SetIcons(const QIcon& normal, const QIcon& pressed) {
  m_normal = normal;
  m_pressed = pressed;
  update();
}

void CCommandButton::SetPressed(bool pressed) {
  // An unchanged state returns early, so repeated calls cost no repaint.
  if (m_bPressed == pressed) return;
  m_bPressed = pressed;
  update();
}

void CCommandButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r(0, 0, kSize, kSize);
  if (!isEnabled()) {
    p.drawPixmap(r, m_normal.pixmap(kSize, kSize, QIcon::Disabled));
    const QPalette& pal = palette();
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(0, 23, 0, 0);
    p.drawLine(0, 0, 23, 0);
    p.setPen(pal.color(QPalette::Button));
    p.drawLine(24, 0, 24, 24);
    p.drawLine(24, 24, 0, 24);
    p.setPen(pal.color(QPalette::WindowText));
    p.drawLine(23, 0, 23, 23);
    p.drawLine(23, 23, 0, 23);
  } else if (m_bPressed) {
    p.drawPixmap(r, m_pressed.pixmap(kSize, kSize));
  } else {
    p.drawPixmap(r, m_normal.pixmap(kSize, kSize));
  }
}

void CCommandButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) SetPressed(true);
  QToolButton::mousePressEvent(event);
}

void CCommandButton::mouseReleaseEvent(QMouseEvent* event) {
  // Cleared before the base handler, which may emit clicked(): a slot that calls SetPressed then
  // has the last word.
  if (event->button() == Qt::LeftButton && (m_nId == 1831 || m_nId == 1832)) SetPressed(false);
  QToolButton::mouseReleaseEvent(event);
}
