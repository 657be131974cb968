// The few message boxes and progress windows that the libraries show go through this hook.
// The program installs Qt windows; with no hook (an outside caller, a test) messages go to
// standard error and progress reaches only the caller's notify window. The libraries never
// link Qt Widgets.
#pragma once
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// Message box types and answers, with the values callers compare against.
enum MessageBoxType : unsigned {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4,
  MB_ICONERROR = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONWARNING = 0x30,
  MB_ICONINFORMATION = 0x40,
  MB_DEFBUTTON2 = 0x100,  // the second button is the default one (Enter answers No)
};
enum MessageBoxAnswer : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// A progress window driven by library code.
class ProgressUi {
 public:
  virtual ~ProgressUi() = default;
  virtual void SetTitle(std::u16string_view title) = 0;
  virtual void SetText(std::u16string_view text) = 0;
  virtual void SetRange(int lower, int upper) = 0;
  virtual void SetPos(int pos) = 0;
  virtual bool Cancelled() = 0;
  // Offers or withdraws the window's Cancel button (windows without one ignore it).
  virtual void SetCancellable(bool on) { (void)on; }
  // Lets the window repaint during long synchronous work on its own thread (a window that
  // lives on another thread repaints by itself).
  virtual void Pump() {}
};

class UiHook {
 public:
  virtual ~UiHook() = default;
  virtual int MessageBox(std::u16string_view text, std::u16string_view caption, unsigned type) = 0;
  // May return null (no window can be shown).
  virtual std::unique_ptr<ProgressUi> CreateProgress(std::u16string_view title) = 0;
  // An existing file to open, chosen by the user: `filter` is "Name (*.ext)"; empty when the
  // user cancelled or no window can be shown.
  virtual std::u16string ChooseOpenFile(std::u16string_view title, std::u16string_view filter) {
    (void)title, (void)filter;
    return {};
  }
  // A progress window with a Cancel button that stands over the program's windows while it is
  // up; its Cancelled() tells whether Cancel was pressed. May return null.
  virtual std::unique_ptr<ProgressUi> CreateCancellableProgress(std::u16string_view title) {
    return CreateProgress(title);
  }
};

// The program installs its hook at start-up and removes it (nullptr) at exit.
void SetUiHook(UiHook* hook);
UiHook* GetUiHook();

// The harmless answer to a box nobody can answer: IDOK for MB_OK, IDNO for MB_YESNO, IDCANCEL
// for the boxes with Cancel.
int HarmlessAnswer(unsigned type);

// Shows a message through the hook; without one it goes to standard error and the answer is
// the harmless one.
int ShowMessage(std::u16string_view text, std::u16string_view caption, unsigned type = MB_OK);

// Progress through the hook; null without one.
std::unique_ptr<ProgressUi> CreateProgress(std::u16string_view title);
// The same with a Cancel button; null without a hook.
std::unique_ptr<ProgressUi> CreateCancellableProgress(std::u16string_view title);
// A file to open through the hook; empty without one (nobody can choose).
std::u16string ChooseOpenFile(std::u16string_view title, std::u16string_view filter);

}  // namespace platform
