// One exchange of the Manual Control dialogs run behind a wait window that the facade pumps,
// so the window is not frozen while the instrument deletes, renames or stores a file (on a slow
// line that takes up to a minute). A wait window already registered takes over again afterwards.
#pragma once
#include <functional>

#include "comm/comm_mngr.h"
#include "controls/wait_dlg.h"
#include "platform/ui/wait_poll.h"

namespace instmgr {

inline BOOL BehindWaitWindow(CNorvCommMngr* comm, QWidget* parent, const std::function<BOOL()>& request) {
  CWaitDlg wait;
  wait.Create(parent);
  platform::WaitWindow* previous = comm->GetWaitWindow();
  platform::HandleWaitWindow handle(wait.Handle());
  comm->SetWaitWindow(&handle);
  const BOOL ok = request();
  if (comm->GetWaitWindow() == &handle) comm->SetWaitWindow(previous);
  wait.DestroyWindow();
  return ok;
}

}  // namespace instmgr
