// The Qt side of the window roles: a window takes a role for as long as it lives and receives
// the posts to it as RoleMessageEvent in QObject::customEvent (or event()), on the GUI thread.
// The event arrives not accepted; a window that handles WM_CLOSE itself accepts it, otherwise
// the widget is closed.
#pragma once
#include <QEvent>

#include "platform/ui/window_roles.h"

class QObject;

namespace platform {

class RoleMessageEvent : public QEvent {
 public:
  RoleMessageEvent(uint32_t message, uintptr_t wParam, intptr_t lParam)
      : QEvent(TypeOf(message)), message_(message), wParam_(wParam), lParam_(lParam) {}
  static QEvent::Type TypeOf(uint32_t message) { return static_cast<QEvent::Type>(QEvent::User + message); }
  uint32_t message() const { return message_; }
  uintptr_t wParam() const { return wParam_; }
  intptr_t lParam() const { return lParam_; }

 private:
  uint32_t message_;
  uintptr_t wParam_;
  intptr_t lParam_;
};

// The window takes the role (replacing another); it gives it up when it is destroyed or
// unregisters.
void RegisterRoleWindow(WindowRole role, QObject* window);
void UnregisterRoleWindow(WindowRole role, QObject* window);
QObject* RoleWindow(WindowRole role);
// Delivers the message to the role's window at once (GUI thread only). True when the window
// accepted it; false when it ignored it or the role has no window.
bool SendToRole(WindowRole role, uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);

}  // namespace platform
