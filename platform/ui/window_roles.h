// Window roles: code without Qt types (the instrument facade, a worker) tells a window by its
// role that something happened ("close", "instrument lost", "mode changed"), without holding
// a pointer to it. A post to a role that has no window is dropped. Messages keep the program's
// message numbers; on the Qt side they arrive as RoleMessageEvent (window_roles_qt.h) whose
// event type is QEvent::User plus the message number.
#pragma once
#include <cstdint>

namespace platform {

enum class WindowRole { MainFrame, InstrumentSheet, LiveStream, ScreenViewer };

constexpr uint32_t WM_CLOSE = 0x0010;
// The wait and progress windows.
constexpr uint32_t WM_QUERY_CANCEL = 0x401;      // reply 0: the user cancelled
constexpr uint32_t WM_SET_PROGRESS_POS = 0x402;  // position in lParam
constexpr uint32_t WM_GET_CANCEL_STATE = 0x1992;
// The range 0 to lParam of a progress window that counts bytes: a file may be up to 4 GiB - 1,
// more than an int range holds.
constexpr uint32_t WM_SET_PROGRESS_RANGE = 0x1993;
// The main frame's messages.
constexpr uint32_t WM_INSTRUMENT_LOST = 0x1827;
constexpr uint32_t WM_UPGRADE_FIRMWARE = 0x1828;
constexpr uint32_t WM_FORMAT_INSTRUMENT = 0x1829;
constexpr uint32_t WM_SHOW_SCREEN_GRABBER = 0x1830;
constexpr uint32_t WM_SHOW_LIVE_STREAM = 0x1831;
constexpr uint32_t WM_MODE_CHANGED = 0x1832;  // wParam 1: switch to mode lParam; 0: changed by itself
constexpr uint32_t WM_OPEN_INSTRUMENT_MANAGER = 0x1833;
constexpr uint32_t WM_DISCONNECT_INSTRUMENT = 0x1834;
// Sent (SendToRole) before an upgrade starts: the frame accepts it when the firmware-upgrade
// wizard is installed, and otherwise says that it is not and ignores it.
constexpr uint32_t WM_UPGRADE_AVAILABLE = 0x1835;

// Queues the message for the role's window (any thread); false when the role has no window.
// WM_CLOSE closes the window unless it handles the message itself.
bool PostToRole(WindowRole role, uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);
bool RoleIsOpen(WindowRole role);

}  // namespace platform
