// The program's side of the platform's user-interface hook: message boxes of the libraries go
// to the installed dialog services (platform/ui/dialog_services.h), progress windows are Qt
// widgets. The libraries never link Qt Widgets; the program
// installs one QtUiHook at start-up (InstallQtUiHook) and the libraries reach it through
// platform::GetUiHook().
//
// Calls may come from a worker thread (the program runs instrument requests on one): the
// widgets are then made and updated on the GUI thread, and the caller waits for that.
#pragma once
#include <memory>

#include "platform/uihook.h"

class QWidget;

namespace platform {

class QtUiHook : public UiHook {
 public:
  int MessageBox(std::u16string_view text, std::u16string_view caption, unsigned type) override;
  // An application-modal window (the program's other windows take no input while it shows).
  std::unique_ptr<ProgressUi> CreateProgress(std::u16string_view title) override;
  // Through the installed dialog services' open dialog, so scripted services answer it.
  std::u16string ChooseOpenFile(std::u16string_view title, std::u16string_view filter) override;
  // An application-modal window with a Cancel button (object name "cancel").
  std::unique_ptr<ProgressUi> CreateCancellableProgress(std::u16string_view title) override;
};

// Installs a process-wide QtUiHook; the returned guard removes it again.
class QtUiHookInstall {
 public:
  QtUiHookInstall();
  ~QtUiHookInstall();
  QtUiHookInstall(const QtUiHookInstall&) = delete;
  QtUiHookInstall& operator=(const QtUiHookInstall&) = delete;

 private:
  QtUiHook hook_;
};

// For tests: the window behind a progress object made by QtUiHook (null for others).
QWidget* ProgressWidget(ProgressUi* progress);

}  // namespace platform
