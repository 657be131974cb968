/*
 * Makes a window the facade's wait window for the life of a guard and then hands the place back.
 */
#include "comm/wait_window_guard.h"

#include "comm/comm_mngr.h"
#include "controls/wait_dlg.h"

namespace comm {

WaitWindowRegistration::WaitWindowRegistration(CNorvCommMngr* const& mngr, platform::WaitWindow* window)
    : mngr_(mngr), window_(window) {
  if (!mngr_) return;
  previous_ = mngr_->GetWaitWindow();
  mngr_->SetWaitWindow(window_);
}

WaitWindowRegistration::~WaitWindowRegistration() {
  if (mngr_ && mngr_->GetWaitWindow() == window_) mngr_->SetWaitWindow(previous_);
}

WaitDialogGuard::WaitDialogGuard(CNorvCommMngr* const& mngr, QWidget* parent, const CString& text)
    : dialog_(std::make_unique<CWaitDlg>()), handle_(dialog_->Handle()) {
  dialog_->SetText(text);
  dialog_->Create(parent);
  // Registered last, so the facade is not given the window before Create has run.
  registration_.emplace(mngr, &handle_);
}

WaitDialogGuard::~WaitDialogGuard() {
  registration_.reset();
  dialog_->DestroyWindow();
}

}  // namespace comm
