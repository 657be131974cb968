// The wait window of one exchange with the instrument: while a request waits, the facade asks
// its registered window "cancelled?", which pumps the UI. These guards register a window for
// their lifetime and then let the window registered before them take over again, so an
// exchange that runs while another one waits (a timer's request, refused as busy) leaves the
// waiting one its window. No widgets here: the dialog is reached only through its handle.
#pragma once
#include <memory>
#include <optional>

#include "platform/text.h"
#include "platform/ui/wait_poll.h"

class CNorvCommMngr;
class CWaitDlg;
class QWidget;

namespace comm {

// Registers `window` with the facade `mngr` points to while it lives. `mngr` is the caller's
// pointer variable, read again at the end: a link lost during the exchange may delete the
// facade and null the variable, and then there is nothing to put back. A window registered by
// someone else meanwhile is left alone.
class WaitWindowRegistration {
 public:
  WaitWindowRegistration(CNorvCommMngr* const& mngr, platform::WaitWindow* window);
  // The variable must outlive the guard: a temporary would be read after it is gone.
  WaitWindowRegistration(CNorvCommMngr*&&, platform::WaitWindow*) = delete;
  ~WaitWindowRegistration();
  WaitWindowRegistration(const WaitWindowRegistration&) = delete;
  WaitWindowRegistration& operator=(const WaitWindowRegistration&) = delete;

 private:
  CNorvCommMngr* const& mngr_;
  platform::WaitWindow* window_;
  platform::WaitWindow* previous_ = nullptr;
};

// "Please Wait" with `text` over `parent` (an empty text leaves the line empty), registered as
// the wait window while it lives; the window closes when the guard goes.
class WaitDialogGuard {
 public:
  WaitDialogGuard(CNorvCommMngr* const& mngr, QWidget* parent, const CString& text);
  WaitDialogGuard(CNorvCommMngr*&&, QWidget*, const CString&) = delete;
  ~WaitDialogGuard();
  WaitDialogGuard(const WaitDialogGuard&) = delete;
  WaitDialogGuard& operator=(const WaitDialogGuard&) = delete;

 private:
  std::unique_ptr<CWaitDlg> dialog_;
  platform::HandleWaitWindow handle_;
  std::optional<WaitWindowRegistration> registration_;  // undone before the dialog closes
};

}  // namespace comm
