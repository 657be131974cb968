/*
 * Corrects a document window's position from an event filter that is a child of the window, so the
 * filter needs no other owner.
 */
#include "shell/frame/window_placement.h"

#include <algorithm>

#include <QEvent>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace shell {

KeepInsideWorkArea::KeepInsideWorkArea(QMdiSubWindow* window) : QObject(window) { window->installEventFilter(this); }

bool KeepInsideWorkArea::eventFilter(QObject* watched, QEvent* event) {
  auto* window = qobject_cast<QMdiSubWindow*>(watched);
  if (window && (event->type() == QEvent::Show || event->type() == QEvent::Resize) &&
      QGuiApplication::mouseButtons() == Qt::NoButton)
    Place(*window);
  return false;
}

void KeepInsideWorkArea::Place(QMdiSubWindow& window) {
  QMdiArea* area = window.mdiArea();
  if (!area || window.isMaximized() || window.isMinimized()) return;
  const QSize visible = area->viewport()->size();
  const QRect r = window.geometry();
  // In a visible width of 800, a window 500 wide at x 400 moves to 300. One 900 wide gives -100,
  // which max raises to 0.
  const int x = std::max(0, std::min(r.x(), visible.width() - r.width()));
  const int y = std::max(0, std::min(r.y(), visible.height() - r.height()));
  if (x != r.x() || y != r.y()) window.move(x, y);
}

}  // namespace shell
