// What the settings and preferences exchanges with the instrument share: the wait window of an
// exchange, the questions before an upload (stop, unsaved data, reset, settings being edited on
// the keypad) and the one upload engine that sends rows in order and lists the refused ones.
// No widgets: windows are reached through the dialog services and a wait-window factory.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "comm/wait_window_guard.h"
#include "config/config.h"
#include "platform/text.h"
#include "platform/types.h"
#include "platform/ui/wait_poll.h"

class CNorvCommMngr;
class ConfigContext;
class QWidget;

// Makes the window an exchange waits behind; the text is what it shows.
using WaitWindowFactory = std::function<std::unique_ptr<platform::WaitWindow>(QWidget* parent, const CString& text)>;
// Replaces the program's wait dialog (tests); an empty factory restores it.
void SetWaitWindowFactory(WaitWindowFactory factory);
// The program's wait dialog as a wait window (instrument_wait_dlg.cpp).
std::unique_ptr<platform::WaitWindow> OpenWaitDialog(QWidget* parent, const CString& text);

// The wait window of one exchange, registered as the facade's wait window while it lives. Once
// the user has cancelled it stays cancelled, so the exchange can let the remaining requests
// fail at once.
class ExchangeWait : public platform::WaitWindow {
 public:
  ExchangeWait(CNorvCommMngr* mngr, QWidget* parent, const CString& text);
  ExchangeWait(const ExchangeWait&) = delete;
  ExchangeWait& operator=(const ExchangeWait&) = delete;
  bool QueryCancel() override;
  bool Cancelled() const { return cancelled_; }
  CNorvCommMngr* Mngr() const { return mngr_; }

 private:
  CNorvCommMngr* mngr_;
  std::unique_ptr<platform::WaitWindow> window_;
  bool cancelled_ = false;
  // Last, so it is undone before the window closes: the window of an outer wait (a page's own)
  // takes over again.
  comm::WaitWindowRegistration registration_;
};

// The texts several exchanges and windows ask with.
extern const char16_t kUnsavedDataText[];  // "%s": the model
extern const char16_t kSureDeleteText[];

// A message box through the dialog services: the answer (IDOK, IDYES, ...).
int ExchangeMessage(const CString& text, unsigned type);
// `text` with its first "%s" replaced by `arg`.
CString FillIn(const CString& text, const CString& arg);

// The questions and steps before an upload, in the order both exchanges take them.
struct UploadPreparation {
  CString unmodifiedQuestion;  // asked (Yes/No) when the record was not modified; empty: none
  bool stop = true;            // stop a running, run-pending or paused instrument (after asking)
  bool reset = true;           // reset the data (after asking when it would be lost)
  bool askWhenNotReset = true; // ask when the data is not reset (else: only when unsaved)
  BYTE resetMode = 0;
  CString waitText;            // the wait window's text while a run-pending instrument starts
};
// Runs the preparation; kDone when the upload may go on. A failed stop or reset has shown its
// message and gives kFailed.
ExchangeOutcome PrepareUpload(CNorvCommMngr* mngr, bool modified, const UploadPreparation& p, QWidget* parent);

// One row of an upload: sent when `when` holds; a refused row with a label appends the label and
// a line break to the failure list. `send` makes the request(s) and any after-send step.
struct UploadRow {
  std::function<bool()> when;
  const char* label;  // null: a refusal is not reported
  std::function<BOOL()> send;
};

// Sends the rows in order. Once the wait window is cancelled the remaining rows fail without a
// request (labelled ones are listed). True when every reported row was accepted. A row that
// failed because the instrument is gone (not because it refused the value) ends the upload at
// once with `*linkLost` set: nothing further is sent and the list says nothing about the rows.
bool RunUpload(const std::vector<UploadRow>& rows, const ExchangeWait& wait, CString* failures,
               bool* linkLost = nullptr);
// After a failed request: whether the instrument no longer answers (the link is lost), as
// opposed to having refused the request. Asks the link once when the failure does not say.
bool InstrumentGone(CNorvCommMngr* mngr);

// The model prefix that the exchange messages name: the first three characters of the model.
CString ModelPrefix();
