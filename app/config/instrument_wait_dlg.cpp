// The program's wait dialog behind an exchange with the instrument.
#include "config/instrument_exchange.h"
#include "controls/wait_dlg.h"

namespace {

// Text and Cancel button are set before Create, so the window opens complete. Destroying the
// object destroys the window, so whoever owns the pointer decides how long it stays up.
class WaitDialog : public platform::WaitWindow {
 public:
  WaitDialog(QWidget* parent, const CString& text) {
    dlg_.SetText(text);
    dlg_.m_bShowCancel = TRUE;
    dlg_.Create(parent);
  }
  ~WaitDialog() override { dlg_.DestroyWindow(); }
  bool QueryCancel() override { return dlg_.CheckCancelButton(); }

 private:
  CWaitDlg dlg_;
};

}  // namespace

std::unique_ptr<platform::WaitWindow> OpenWaitDialog(QWidget* parent, const CString& text) {
  return std::make_unique<WaitDialog>(parent, text);
}
