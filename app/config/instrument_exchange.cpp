/*
 * Puts the questions that come before an upload, sends the upload's rows one after another and
 * tells a lost link from a plain refusal. PrepareUpload comes first and may stop or reset the
 * instrument. RunUpload then works under an ExchangeWait, checks its cancelled flag around each
 * request, and turns to InstrumentGone when a row fails and the caller passed linkLost. The
 * wait-window factory is shared state, looked up each time an ExchangeWait is constructed.
 */
#include "config/instrument_exchange.h"

#include "comm/comm_mngr.h"
#include "config/config_context.h"
#include "platform/ui/dialog_services.h"

namespace {

WaitWindowFactory& Factory() {
  static WaitWindowFactory f;
  return f;
}

const char16_t kRunningText[] =
    u"%s is running. To continue, the instrument\n will be stopped and the current data may be reset.\nWould "
    u"you like to continue?";
const char16_t kRunPendingText[] =
    u"%s is in Run Pending mode. To continue, the instrument\nwill be stopped and the current data may be "
    u"reset.\nWould you like to continue?";
// The closing double quote belongs to the instrument's long-standing text.
const char16_t kPausedText[] =
    u"%s is paused, To continue, the instrument\n will be stopped and the current data may be reset.\nWould "
    u"you like to continue?\"";
const char16_t kCouldNotStop[] = u"Could not stop instrument";
const char16_t kUnableToReset[] = u"Unable to reset data";
const char16_t kEditedText[] =
    u"%s settings are being edited.\nAny setup or system changes could be lost.\n\nWould you like to continue?";

}  // namespace

const char16_t kUnsavedDataText[] =
    u"There is unsaved data in the %s which will be lost.\nEither click Cancel and store the data or click OK "
    u"to continue.";
const char16_t kSureDeleteText[] = u"Are you sure you want to delete these files?";

void SetWaitWindowFactory(WaitWindowFactory factory) { Factory() = std::move(factory); }

// Members are initialised in declaration order, so the window exists before this object is
// registered and can be asked through QueryCancel.
ExchangeWait::ExchangeWait(CNorvCommMngr* mngr, QWidget* parent, const CString& text)
    : mngr_(mngr),
      window_(Factory() ? Factory()(parent, text) : OpenWaitDialog(parent, text)),
      registration_(mngr_, this) {}

// The first refusal from the inner window sets cancelled_; after that the answer is false without
// asking the window again.
bool ExchangeWait::QueryCancel() {
  if (!cancelled_ && window_ && !window_->QueryCancel()) cancelled_ = true;
  return !cancelled_;
}

int ExchangeMessage(const CString& text, unsigned type) {
  platform::MessageRequest r;
  r.text = QString::fromStdU16String(text);
  r.type = type;
  return platform::Dialogs().Message(r);
}

// Text without "%s" comes back unchanged, and an inserted argument is not searched for further
// markers.
CString FillIn(const CString& text, const CString& arg) {
  CString out = text;
  const size_t at = out.find(u"%s");
  if (at != CString::npos) out.replace(at, 2, arg);
  return out;
}

CString ModelPrefix() { return GetConfigContext().InstrumentModel().substr(0, 3); }

ExchangeOutcome PrepareUpload(CNorvCommMngr* m, bool modified, const UploadPreparation& p, QWidget* parent) {
  using namespace platform;
  if (!modified && !p.unmodifiedQuestion.empty() &&
      ExchangeMessage(p.unmodifiedQuestion, MB_YESNO | MB_ICONQUESTION) != IDYES)
    return ExchangeOutcome::kCancelled;
  const CString model = ModelPrefix();
  m->RefreshRunState();
  if (p.stop && !m->m_bStopped) {
    // Running wins over the pending bit, so an instrument with both set gets the running question
    // and no wait for the start.
    const bool pending = !m->m_bRunning && m->m_bBit2;
    const char16_t* question = m->m_bRunning ? kRunningText : pending ? kRunPendingText : m->m_bPaused ? kPausedText : nullptr;
    if (question && ExchangeMessage(FillIn(question, model), MB_YESNO | MB_ICONWARNING) != IDYES)
      return ExchangeOutcome::kCancelled;
    std::unique_ptr<ExchangeWait> wait;
    if (pending) {
      wait = std::make_unique<ExchangeWait>(m, parent, p.waitText);
      m->WaitUntilRunning(30);
    }
    if (m->m_bRunning || m->m_bPaused) {
      if (!m->Stop(TRUE)) {
        // Closes the wait window, if one was opened for a pending start, before the message box
        // appears.
        wait.reset();
        ExchangeMessage(kCouldNotStop, MB_OK | MB_ICONWARNING);
        return ExchangeOutcome::kFailed;
      }
    }
  }
  if (p.reset) {
    // Read again, because the stop above may have changed the state the reset question depends on.
    m->RefreshRunState();
    // Data that is saved but not reset asks with askWhenNotReset true and passes silently with it
    // false.
    const bool lose = p.askWhenNotReset ? !m->m_bResetState : m->m_bUnsavedData;
    if (lose && ExchangeMessage(FillIn(kUnsavedDataText, model), MB_OKCANCEL | MB_ICONWARNING) != IDOK)
      return ExchangeOutcome::kCancelled;
    if (!m->ResetData(FALSE, FALSE, p.resetMode)) {
      ExchangeMessage(kUnableToReset, MB_OK | MB_ICONWARNING);
      return ExchangeOutcome::kFailed;
    }
  }
  m->GetInstrumentStatus(g_InstrumentStatus);
  // Asked last, with No as the default button. Answering No cancels the upload but does not undo a
  // stop or reset already made.
  if ((g_InstrumentStatus[0] & 0x1) &&
      ExchangeMessage(FillIn(kEditedText, GetConfigContext().InstrumentDisplayName()),
                      MB_YESNO | MB_ICONWARNING | platform::MB_DEFBUTTON2) != IDYES)
    return ExchangeOutcome::kCancelled;
  return ExchangeOutcome::kDone;
}

bool InstrumentGone(CNorvCommMngr* m) {
  if (!m) return false;
  if (m->LinkLostNoted()) return true;
  // The instrument said no, or nothing was asked (another request held the link).
  auto answered = [m] {
    const HRESULT hr = m->LastResult();
    return hr == comm::kCommInstrumentError || hr == comm::kCommBusy;
  };
  if (answered() || m->Cancelled()) return false;
  if (m->CheckLink()) return false;
  // The link check failed: the link counts as lost if that was noted, or if the check itself
  // brought neither an answer nor a cancel.
  return m->LinkLostNoted() || (!answered() && !m->Cancelled());
}

bool RunUpload(const std::vector<UploadRow>& rows, const ExchangeWait& wait, CString* failures, bool* linkLost) {
  bool ok = true;
  if (linkLost) *linkLost = false;
  for (const UploadRow& row : rows) {
    if (row.when && !row.when()) continue;
    const BOOL sent = !wait.Cancelled() && row.send();
    // Cancelled is tested again because the user may cancel while send is running; such a failure
    // is not taken for a lost link.
    if (!sent && !wait.Cancelled() && linkLost && InstrumentGone(wait.Mngr())) {
      *linkLost = true;
      return false;
    }
    // A refused row without a label leaves the result true. If A is accepted, unlabelled B refused
    // and labelled C refused, the list gains only C and the result is false because of C.
    if (sent || !row.label) continue;
    ok = false;
    *failures += platform::FromUtf8(row.label);
    *failures += u"\n";
  }
  return ok;
}
