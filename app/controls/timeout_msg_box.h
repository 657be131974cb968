// The program's own message box: a countdown that answers by itself, extra buttons (Yes to
// all, No to all, Skip, Skip all, Ignore all, Continue) and a check box that remembers the
// answer in the profile section "MessageBoxes".
//
// MessageBoxLogic holds everything but the window: the button list, default and escape
// answers, the countdown (driven by Tick, one call a second, so tests inject the ticks), the
// rules for keys and Close, and the remembered answers. CMessageBoxDialog is what callers use;
// its window is a thin QDialog over the logic (timeout_msg_box_dialog.cpp), and tests replace
// the window with a scripted runner.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/text.h"

class QWidget;

// Style bits: the low 20 are the platform's message-box flags, the high ones the program's.
constexpr uint32_t MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3, MB_YESNO = 0x4,
                   MB_RETRYCANCEL = 0x5, MB_CANCELTRYCONTINUE = 0x6, MBX_CONTINUEABORT = 0x7,
                   MBX_SKIPSKIPALLCANCEL = 0x8, MBX_IGNOREIGNOREALLCANCEL = 0x9;
constexpr uint32_t MB_ICONHAND = 0x10, MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30, MB_ICONASTERISK = 0x40;
constexpr uint32_t MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200, MB_DEFBUTTON4 = 0x300, MB_DEFBUTTON5 = 0x400,
                   MB_DEFBUTTON6 = 0x500;
constexpr uint32_t MB_SYSTEMMODAL = 0x1000, MB_HELP = 0x4000, MB_SETFOREGROUND = 0x10000, MB_TOPMOST = 0x40000,
                   MB_RIGHT = 0x80000, MB_RTLREADING = 0x100000;
constexpr uint32_t MBX_DONT_DISPLAY_AGAIN = 0x01000000, MBX_DONT_ASK_AGAIN = 0x02000000,
                   MBX_YES_TO_ALL = 0x04000000, MBX_NO_TO_ALL = 0x08000000, MBX_RIGHT_ALIGN_BUTTONS = 0x10000000,
                   MBX_NO_SOUND = 0x20000000;

// Button ids (1-7, 10 and 11 are the platform's), the Help button and the check box.
enum : int {
  IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7, IDHELP = 9,
  IDTRYAGAIN = 10, IDCONTINUE = 11, IDYESTOALL = 14, IDNOTOALL = 15, IDSKIP = 16, IDSKIPALL = 17,
  IDIGNOREALL = 18, IDC_MSGBOX_CHECKBOX = 19,
};
constexpr unsigned MSGBOX_COUNTDOWN_TIMER_ID = 2201;
constexpr const char* kMessageBoxesSection = "MessageBoxes";

struct tagMSGBOXBTN {
  int id;
  unsigned captionId;
};

class MessageBoxLogic {
 public:
  MessageBoxLogic(CString message, CString title, uint32_t style);

  void SetTimeout(unsigned seconds, bool disableDuringCountdown);
  void SetHelpId(uint32_t id) { helpId_ = id; }

  const CString& message() const { return message_; }
  const CString& title() const { return title_; }
  uint32_t style() const { return style_; }
  unsigned timeout() const { return timeout_; }

  // Builds the button list, default and escape answers from the style (the window does this
  // when it opens).
  void Build();
  const std::vector<tagMSGBOXBTN>& buttons() const { return buttons_; }
  int defaultId() const { return defaultId_; }
  int escapeId() const { return escapeId_; }
  // The icon bits (0x10..0x40) or 0 for none.
  uint32_t icon() const;
  // 0 without a check box, else the string id of its text (1150 or 1151).
  unsigned checkBoxTextId() const;
  bool checked = true;  // the check box starts checked

  // The caption a button shows now (the default button counts down after the first tick), and
  // the widest caption it may show (measured with the full time-out).
  CString Caption(int id) const;
  CString WidestCaption(int id) const;
  // False while the countdown runs under the disable flag: buttons, check box, keys and Close
  // do nothing.
  bool ControlsEnabled() const { return !(disable_ && counting_); }
  bool Counting() const { return counting_; }

  // Events; each returns the answer when the box ends.
  std::optional<int> Start();  // the window opened: starts the countdown
  std::optional<int> Tick();   // one second of the countdown
  std::optional<int> Command(int id);
  std::optional<int> Escape();  // Escape and Ctrl+Break
  std::optional<int> Enter(int focusedButton);  // 0 when no button has the focus
  std::optional<int> Close();
  bool HelpRequested() const { return helpRequested_; }

  // "MessageBoxes": the value name, a remembered answer (none for -1), and ending with an
  // answer (remembered when the check box is there and checked).
  CString AnswerKey();
  static CString ChecksumKey(const CString& message);
  std::optional<int> RememberedAnswer();
  int EndWithAnswer(int id);

 private:
  bool Remembering() const { return style_ & (MBX_DONT_DISPLAY_AGAIN | MBX_DONT_ASK_AGAIN); }
  bool IsButton(int id) const;

  CString message_, title_;
  uint32_t style_;
  uint32_t helpId_ = 0;
  unsigned timeout_ = 0;
  bool disable_ = false;
  bool counting_ = false;
  bool helpRequested_ = false;
  int started_ticks_ = 0;
  CString answerKey_;
  std::vector<tagMSGBOXBTN> buttons_;
  int defaultId_ = -1;
  int escapeId_ = -1;
};

// Shows the box and returns the answer; the default runs the window.
using MessageBoxRunner = std::function<int(MessageBoxLogic& box, QWidget* parent)>;
// Replaces the window (tests); an empty runner restores it. Returns the previous one.
MessageBoxRunner SetMessageBoxRunner(MessageBoxRunner runner);
int RunMessageBoxWindow(MessageBoxLogic& box, QWidget* parent);

class CMessageBoxDialog {
 public:
  CMessageBoxDialog(QWidget* parent, CString message, CString title, uint32_t style);
  void SetTimeout(unsigned seconds, bool disableDuringCountdown) { logic_.SetTimeout(seconds, disableDuringCountdown); }
  void SetHelpId(uint32_t id) { logic_.SetHelpId(id); }
  // A remembered answer at once (no window, no sound), else the box's answer.
  int DoModal();
  MessageBoxLogic& logic() { return logic_; }

 private:
  QWidget* parent_;
  MessageBoxLogic logic_;
};
