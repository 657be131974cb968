// The wait and progress windows. Waiting code never reads their buttons: it sends them
// WM_QUERY_CANCEL (a zero reply means the user cancelled), WM_SET_PROGRESS_POS and
// WM_GET_CANCEL_STATE through their window handle (platform/window.h), from any thread; the
// answer is always computed on the window's own thread, and handling it pumps that thread's
// events, which is what keeps the program responsive during a wait.
//
// Create keeps the owner window from input (window modality) and DestroyWindow releases it.
// Cancel (the button, Escape, the close box) only sets the
// cancelled flag; the window stays open until its owner destroys it.
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <thread>

#include <QDialog>
#include <QPointer>

#include "platform/text.h"
#include "platform/time.h"
#include "platform/types.h"
#include "platform/window.h"

class QLabel;
class QProgressBar;
class QPushButton;

// Handles every pending event of the GUI thread and returns when none is left.
void PumpDialogMessages(QWidget* dialog);

// Keeps the owner of a modeless window from input while the window is shown, the way a
// modal dialog does: the window becomes a window-modal child of the owner's top-level window
// (the owner is not disabled: Qt would disable its child windows with it, and a window without
// a parent is blocked by any modal window beside it, such as the Instrument Manager sheet).
// Release lets the window go again (hidden, without parent), so the window object never dies
// with its owner.
class COwnerModality {
 public:
  COwnerModality() = default;
  COwnerModality(const COwnerModality&) = delete;
  COwnerModality& operator=(const COwnerModality&) = delete;
  ~COwnerModality() { Release(); }
  // Before the window is shown; a null owner leaves the window on its own and modeless.
  void Hold(QWidget* window, QWidget* owner);
  void Release();
  bool IsHolding() const { return !m_pWindow.isNull(); }

 private:
  QPointer<QWidget> m_pWindow;
};

// What both windows share: the owner, its modality, the cancelled flag and the handle.
class CWaitWindowBase : public QDialog, public WindowTarget {
 public:
  static constexpr int IDS_CANCEL = 1164;
  static constexpr int IDS_CANCEL_ACKNOWLEDGED = 748;

  ~CWaitWindowBase() override;
  // Shows the window over `parent` (its top-level window takes no input while the window is
  // shown); FALSE when it could not be shown.
  virtual BOOL Create(QWidget* parent);
  // Pumps the window's events; FALSE once the user has cancelled.
  virtual BOOL CheckCancelButton() = 0;
  BOOL DestroyWindow();
  BOOL IsCreated() const { return m_bCreated; }
  BOOL IsCancelled() const { return m_bCancelled; }
  virtual void OnCancel() { m_bCancelled = TRUE; }
  // Whether the window shows an enabled Cancel now: a work that cannot stop half-way (a
  // network transfer, an archive being written) shows none or greys it.
  bool CancelOffered() const;
  HWND Handle() { return this; }

  intptr_t send(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;

 protected:
  CWaitWindowBase();
  // Builds the controls and sets their texts (called by Create).
  virtual void OnInitDialog() = 0;
  // Messages other than the two shared ones; 0 when not handled.
  virtual intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam);
  void reject() override;
  void closeEvent(QCloseEvent* event) override;

  COwnerModality m_owner;
  BOOL m_bCancelled = FALSE;
  BOOL m_bCreated = FALSE;
  QPushButton* m_btnCancel = nullptr;

 private:
  // The thread the window lives on (the library reports every section: a cheap test).
  std::thread::id m_guiThread = std::this_thread::get_id();
  intptr_t Dispatch(uint32_t msg, uintptr_t wParam, intptr_t lParam);
};

// "Please Wait": an animation, a text line and, when the caller asks for it, Cancel.
class CWaitDlg : public CWaitWindowBase {
 public:
  static constexpr int IDD = 366;
  static constexpr int IDS_COMMUNICATING = 398;
  static constexpr int IDS_MAY_TAKE_MINUTES = 639;
  static constexpr int IDS_PLEASE_WAIT = 654;

  CWaitDlg();
  ~CWaitDlg() override;

  // Keeps the text and shows it when the window exists; set before Create it replaces the
  // "Communicating with instrument..." line.
  void SetText(UINT stringId);
  void SetText(const CString& text);
  const CString& Text() const { return m_strText; }
  BOOL CheckCancelButton() override;
  // The acknowledgement of a cancel is shown once per program run; a caller that waits again
  // after a long pause may want the user to see it again.
  static void ResetCancelNotice();
  static bool CancelNoticeShown();

  BOOL m_bShowCancel = FALSE;  // set before Create

 protected:
  void OnInitDialog() override;

 private:
  CString m_strText;
  QLabel* m_text = nullptr;
};

// How many bits a byte count (at most `largest`) is shifted right so that a progress bar's int
// holds it: 0 up to 2 GiB - 1, more for the files of up to 4 GiB and the folders beyond.
inline int ProgressBarShift(int64_t largest) {
  int shift = 0;
  while ((largest >> shift) > INT32_MAX) ++shift;
  return shift;
}

// The download progress window: a bar, "Downloading n%" in the caption, the time remaining
// and the transfer rate. Positions and range are byte counts, in 64 bits: a file may be up to
// 4 GiB - 1. WM_SET_PROGRESS_RANGE sets the range 0 to lParam.
class CProgDlg : public CWaitWindowBase {
 public:
  static constexpr int IDD = 101;
  static constexpr int IDS_DOWNLOADING = 1494;
  static constexpr int IDS_TIME_REMAINING = 523;

  CProgDlg();
  ~CProgDlg() override;

  BOOL CheckCancelButton() override;
  // Moves the bar to lParam; 0 when the user has cancelled.
  virtual intptr_t SetPos(uintptr_t wParam, intptr_t lParam);
  void UpdatePercent(int64_t pos);
  void SetRange(int64_t low, int64_t high);

  QString StatusText() const;
  QString TimeText() const;
  // The line above the bar (after Create).
  void SetStatusText(const QString& text);
  // A link that cannot give up a transfer half-way offers no Cancel (after Create).
  void EnableCancel(bool on);

  BOOL m_bPercentCaption = TRUE;
  BOOL m_bShowBar = TRUE;
  BOOL m_bShowTime = TRUE;
  int64_t m_nLower = 0, m_nUpper = 100, m_nPos = 0;
  int m_nStep = 10;
  // Seconds on the monotonic clock: a step of the wall clock must not make the estimate
  // blank, a crawl or a rush. Tests set their own clock.
  std::function<int64_t()> m_clock = [] { return platform::MonotonicSeconds(); };

 protected:
  void OnInitDialog() override;
  intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;

 private:
  // The bar holds an int: a range past it is shown shifted right by this many bits.
  int BarValue(int64_t v) const { return static_cast<int>(v >> m_barShift); }
  void ApplyBarRange();

  int64_t m_tStart = 0;
  int m_barShift = 0;
  BOOL m_bFirstUpdate = TRUE;
  QProgressBar* m_bar = nullptr;
  QLabel* m_status = nullptr;
  QLabel* m_time = nullptr;
};
