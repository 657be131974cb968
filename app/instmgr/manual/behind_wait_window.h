// One exchange of the Manual Control dialogs run behind a wait window that the facade pumps,
// so the window is not frozen while the instrument deletes, renames or stores a file (on a slow
// line that takes up to a minute). A wait window already registered takes over again afterwards.
#pragma once
#include <functional>

#include "comm/wait_window_guard.h"

namespace instmgr {

inline BOOL BehindWaitWindow(CNorvCommMngr* mngr, QWidget* parent, const std::function<BOOL()>& request) {
  comm::WaitDialogGuard wait(mngr, parent, CString());
  return request();
}

}  // namespace instmgr
