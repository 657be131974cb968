// Clicks for window tests that go the road a user's click goes: into the window through the
// platform, so a window that a modal window blocks, a disabled control or a hidden window never
// receives it (a click sent straight to the widget would pass by all three).
#pragma once
#include <algorithm>

#include <QAbstractButton>
#include <QCheckBox>
#include <QRadioButton>
#include <QTest>
#include <QWindow>

namespace platform::uitest {

// True when `target` took the click (for a button: it reported being clicked).
inline bool ClickThroughWindow(QWidget* target) {
  if (!target || !target->isVisible()) return false;
  QWidget* top = target->window();
  QWindow* handle = top->windowHandle();
  if (!handle) return false;
  bool clicked = false;
  QMetaObject::Connection watch;
  auto* button = qobject_cast<QAbstractButton*>(target);
  if (button) watch = QObject::connect(button, &QAbstractButton::clicked, [&clicked] { clicked = true; });
  // A check box or radio button stretched by its layout answers on its box and text only, at
  // its left end; any other widget in its middle.
  QPoint at = target->rect().center();
  if (qobject_cast<QCheckBox*>(target) || qobject_cast<QRadioButton*>(target))
    at = QPoint(std::min(target->height() / 2, target->width() / 2), target->height() / 2);
  QTest::mouseClick(handle, Qt::LeftButton, {}, target->mapTo(top, at));
  QObject::disconnect(watch);
  return button ? clicked : true;
}

}  // namespace platform::uitest
