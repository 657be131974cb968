/*
 * Keeps at most one window per role in a table and hands it messages as RoleMessageEvent.
 * Registering fills a slot, and lookups, sends and posts read it under the same mutex. A send
 * delivers at once and returns the window's answer; a post only queues the delivery, which runs
 * later on the window's own thread and checks again that the window still exists.
 */
#include "platform/ui/window_roles_qt.h"

#include <array>
#include <mutex>

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

namespace platform {
namespace {

// Must match the number of WindowRole values: a role's value is the index into the table, with no
// range check, so ScreenViewer (3) takes the last of 4 slots.
constexpr size_t kRoles = 4;

// Guards the table; the pointers are only dereferenced on the GUI thread (postEvent is safe
// from any thread, and QPointer clears itself when the window goes).
std::mutex g_mutex;
std::array<QPointer<QObject>, kRoles> g_windows;

}  // namespace

void RegisterRoleWindow(WindowRole role, QObject* window) {
  std::lock_guard lock(g_mutex);
  g_windows[static_cast<size_t>(role)] = window;
}

// Empties the slot only if `window` still holds it, so a window already replaced in its role can
// unregister late without removing its successor.
void UnregisterRoleWindow(WindowRole role, QObject* window) {
  std::lock_guard lock(g_mutex);
  auto& slot = g_windows[static_cast<size_t>(role)];
  if (slot == window) slot = nullptr;
}

QObject* RoleWindow(WindowRole role) {
  std::lock_guard lock(g_mutex);
  return g_windows[static_cast<size_t>(role)].data();
}

bool RoleIsOpen(WindowRole role) { return RoleWindow(role) != nullptr; }

bool SendToRole(WindowRole role, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // RoleWindow has released the mutex by the time the event is sent, so a handler may itself
  // register, look up or post; the mutex is not recursive.
  QPointer<QObject> window = RoleWindow(role);
  if (!window) return false;
  RoleMessageEvent e(message, wParam, lParam);
  // A QEvent starts out accepted; cleared here, so that a window that ignores the message gives
  // false.
  e.setAccepted(false);
  QCoreApplication::sendEvent(window, &e);
  return e.isAccepted();
}

bool PostToRole(WindowRole role, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // Held across invokeMethod, which only queues here, so no handler runs under the lock.
  std::lock_guard lock(g_mutex);
  QObject* target = g_windows[static_cast<size_t>(role)].data();
  if (!target) return false;
  QPointer<QObject> window = target;
  QMetaObject::invokeMethod(
      target,
      [window, message, wParam, lParam] {
        if (!window) return;
        RoleMessageEvent e(message, wParam, lParam);
        e.setAccepted(false);
        QCoreApplication::sendEvent(window, &e);
        // A handler may have deleted the window; the QPointer is then null, the cast gives null
        // and nothing is closed.
        if (message == WM_CLOSE && !e.isAccepted())
          if (auto* w = qobject_cast<QWidget*>(window.data())) w->close();
      },
      Qt::QueuedConnection);
  return true;
}

}  // namespace platform
