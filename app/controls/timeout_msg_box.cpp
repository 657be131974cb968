/*
 * Decides which buttons a message box offers, how clicks, keys and a countdown end it, and whether
 * a stored answer makes showing it needless. DoModal looks for that answer first, then builds the
 * buttons and hands the logic to the installed runner, the Qt window or the dialog services. In
 * the logic, the methods that take an event return an id once the box is to end, and nothing while
 * it stays open. Those ids pass through EndWithAnswer, which also stores them. The runner is
 * shared by the whole process under a mutex.
 */
#include "controls/timeout_msg_box.h"

#include <mutex>

#include <QCoreApplication>
#include <utility>

#include "platform/registry.h"
#include "platform/ui/dialog_services.h"
#include "platform/resources.h"

namespace {

const platform::StringResource kMsgBoxStrings[] = {
    {1136, "&Ok"},        {1137, "&Cancel"},     {1138, "&Abort"},       {1139, "&Retry"},
    {1140, "&Ignore"},    {1141, "Ignore &all"}, {1142, "&Yes"},         {1143, "Yes to &all"},
    {1144, "&No"},        {1145, "No to a&ll"},  {1146, "&Continue"},    {1147, "&Skip"},
    {1148, "Skip &all"},  {1149, "&Help"},
    {1150, "Don't display this &message again."},
    {1151, "Don't ask this &question again."},
};
const platform::StringTableRegistrar kRegister(kMsgBoxStrings, std::size(kMsgBoxStrings));

std::mutex g_runnerMutex;
// Constructed on first use, so it exists even for a caller that runs during static initialisation.
// Callers hold g_runnerMutex.
MessageBoxRunner& Runner() {
  static MessageBoxRunner runner;
  return runner;
}

}  // namespace

MessageBoxLogic::MessageBoxLogic(CString message, CString title, uint32_t style)
    : message_(std::move(message)), title_(title.empty() ? CString(u"Corvane") : std::move(title)), style_(style) {}

void MessageBoxLogic::SetTimeout(unsigned seconds, bool disable) {
  timeout_ = seconds;
  disable_ = disable;
}

// The low four bits of the style choose the set; the "to all" bits count only in the yes/no sets.
// escapeId_ stays -1 for abort/retry/ignore, yes/no and continue/abort, where Escape must not pick
// an answer for the user.
void MessageBoxLogic::Build() {
  buttons_.clear();
  const bool yesToAll = style_ & MBX_YES_TO_ALL, noToAll = style_ & MBX_NO_TO_ALL;
  auto add = [&](int id, unsigned caption) { buttons_.push_back({id, caption}); };
  escapeId_ = -1;
  switch (style_ & 0xF) {
    case MB_OKCANCEL:
      add(IDOK, 1136), add(IDCANCEL, 1137), escapeId_ = IDCANCEL;
      break;
    case MB_ABORTRETRYIGNORE:
      add(IDABORT, 1138), add(IDRETRY, 1139), add(IDIGNORE, 1140);
      break;
    case MB_YESNOCANCEL:
    case MB_YESNO:
      add(IDYES, 1142);
      if (yesToAll) add(IDYESTOALL, 1143);
      add(IDNO, 1144);
      if (noToAll) add(IDNOTOALL, 1145);
      if ((style_ & 0xF) == MB_YESNOCANCEL) add(IDCANCEL, 1137), escapeId_ = IDCANCEL;
      break;
    case MB_RETRYCANCEL:
      add(IDRETRY, 1139), add(IDCANCEL, 1137), escapeId_ = IDCANCEL;
      break;
    case MB_CANCELTRYCONTINUE:
      add(IDCANCEL, 1137), add(IDTRYAGAIN, 1139), add(IDCONTINUE, 1146), escapeId_ = IDCANCEL;
      break;
    case MBX_CONTINUEABORT:
      add(IDCONTINUE, 1146), add(IDABORT, 1138);
      break;
    case MBX_SKIPSKIPALLCANCEL:
      add(IDSKIP, 1147), add(IDSKIPALL, 1148), add(IDCANCEL, 1137), escapeId_ = IDCANCEL;
      break;
    case MBX_IGNOREIGNOREALLCANCEL:
      add(IDIGNORE, 1140), add(IDIGNOREALL, 1141), add(IDCANCEL, 1137), escapeId_ = IDCANCEL;
      break;
    default:  // MB_OK and the values without a set of their own
      add(IDOK, 1136), escapeId_ = IDOK;
      break;
  }
  defaultId_ = buttons_.front().id;
  if (style_ & MB_HELP) add(IDHELP, 1149);
  // Bits 8 to 11 hold the default button's index, so 0x100 means the second. Help is added before
  // this and can be chosen; an index past the end keeps the first button: 0x200 on a plain yes/no
  // box leaves Yes.
  const size_t k = (style_ & 0xF00) >> 8;
  if (k >= 1 && k <= 5 && buttons_.size() >= k + 1) defaultId_ = buttons_[k].id;
}

uint32_t MessageBoxLogic::icon() const {
  const uint32_t bits = style_ & 0xF0;
  return bits >= MB_ICONHAND && bits <= MB_ICONASTERISK ? bits : 0;
}

// With both bits set, the "display" text wins; 0 means the box has no check box.
unsigned MessageBoxLogic::checkBoxTextId() const {
  if (style_ & MBX_DONT_DISPLAY_AGAIN) return 1150;
  if (style_ & MBX_DONT_ASK_AGAIN) return 1151;
  return 0;
}

bool MessageBoxLogic::IsButton(int id) const {
  for (const auto& b : buttons_)
    if (b.id == id) return true;
  return false;
}

CString MessageBoxLogic::Caption(int id) const {
  for (const auto& b : buttons_) {
    if (b.id != id) continue;
    CString text = platform::LoadResString(static_cast<int>(b.captionId));
    // The default button shows the seconds left from the first tick on.
    if (id == defaultId_ && counting_ && started_ticks_ > 0 && timeout_ > 0)
      return platform::Format("%s = %d", platform::ToUtf8(text).c_str(), static_cast<int>(timeout_));
    return text;
  }
  return {};
}

// Gives the caption with its countdown suffix even before the first tick, when Caption still
// leaves it out, so room can be kept for the longest number: 10 needs more than the 9 shown first.
CString MessageBoxLogic::WidestCaption(int id) const {
  for (const auto& b : buttons_) {
    if (b.id != id) continue;
    CString text = platform::LoadResString(static_cast<int>(b.captionId));
    if (timeout_ == 0) return text;
    return platform::Format("%s = %d", platform::ToUtf8(text).c_str(), static_cast<int>(timeout_));
  }
  return {};
}

std::optional<int> MessageBoxLogic::Start() {
  if (buttons_.empty()) Build();
  counting_ = timeout_ > 0;
  started_ticks_ = 0;
  return std::nullopt;
}

// From a timeout of 3, two ticks return nothing and the third returns the default button's id.
std::optional<int> MessageBoxLogic::Tick() {
  if (!counting_) return std::nullopt;
  ++started_ticks_;
  --timeout_;
  if (timeout_ == 0) {
    counting_ = false;
    // Under the disable flag the box only wakes up; otherwise the default button answers.
    if (!disable_) return EndWithAnswer(defaultId_);
  }
  return std::nullopt;
}

// The check box and Help leave the box open; any other id is taken as the answer.
std::optional<int> MessageBoxLogic::Command(int id) {
  if (!ControlsEnabled()) return std::nullopt;
  if (id == IDC_MSGBOX_CHECKBOX) {
    checked = !checked;
    return std::nullopt;
  }
  if (id == IDHELP) {
    helpRequested_ = true;
    return std::nullopt;
  }
  return EndWithAnswer(id);
}

std::optional<int> MessageBoxLogic::Escape() {
  if (!ControlsEnabled() || escapeId_ == -1) return std::nullopt;
  return EndWithAnswer(escapeId_);
}

// A focused button becomes the default, so Enter answers with it, and a running countdown moves to
// it too. 0 stands for no focused button.
std::optional<int> MessageBoxLogic::Enter(int focusedButton) {
  if (!ControlsEnabled()) return std::nullopt;
  if (focusedButton && IsButton(focusedButton)) defaultId_ = focusedButton;
  if (defaultId_ == IDHELP) {
    helpRequested_ = true;
    return std::nullopt;
  }
  return EndWithAnswer(defaultId_);
}

// The close box follows Escape, so a set without an escape button ignores it.
std::optional<int> MessageBoxLogic::Close() { return Escape(); }

// Each UTF-16 unit is weighted by its index: "AB" gives 65*0 + 66*1 = 66. The sum wraps at 32 bits
// and prints signed, so a key can start with a minus. Stored answers are found by this number;
// another formula would lose them.
CString MessageBoxLogic::ChecksumKey(const CString& message) {
  uint32_t sum = 0;
  for (size_t i = 0; i < message.size(); ++i) sum += static_cast<uint32_t>(message[i]) * static_cast<uint32_t>(i);
  return platform::Format("%d", static_cast<int32_t>(sum));
}

// A help id goes before the text, so rewording such a message keeps its stored answer.
CString MessageBoxLogic::AnswerKey() {
  if (answerKey_.empty())
    answerKey_ = helpId_ ? platform::Format("%d", static_cast<int>(helpId_)) : ChecksumKey(message_);
  return answerKey_;
}

// -1 is the fallback for a missing entry, so it cannot serve as a stored answer.
std::optional<int> MessageBoxLogic::RememberedAnswer() {
  if (!Remembering()) return std::nullopt;
  const int v = platform::Profile::GetInt(kMessageBoxesSection, platform::ToUtf8(AnswerKey()).c_str(), -1);
  if (v == -1) return std::nullopt;
  return v;
}

// Stores the id only if remembering is on, the style has a check box and the user ticked it.
int MessageBoxLogic::EndWithAnswer(int id) {
  counting_ = false;
  if (Remembering() && checkBoxTextId() && checked)
    platform::Profile::WriteInt(kMessageBoxesSection, platform::ToUtf8(AnswerKey()).c_str(), id);
  return id;
}

// Returns the previous runner, so that the caller can put it back.
MessageBoxRunner SetMessageBoxRunner(MessageBoxRunner runner) {
  std::lock_guard l(g_runnerMutex);
  return std::exchange(Runner(), std::move(runner));
}

CMessageBoxDialog::CMessageBoxDialog(QWidget* parent, CString message, CString title, uint32_t style)
    : parent_(parent), logic_(std::move(message), std::move(title), style) {}

int CMessageBoxDialog::DoModal() {
  if (auto remembered = logic_.RememberedAnswer()) return *remembered;
  logic_.Build();
  MessageBoxRunner runner;
  {
    // Copied under the lock but called outside it: a runner may itself call SetMessageBoxRunner,
    // which would deadlock on a held mutex.
    std::lock_guard l(g_runnerMutex);
    runner = Runner();
  }
  if (runner) return runner(logic_, parent_);
  // The program's own window stands in for the platform's box; services installed in its place
  // (a test's scripted ones) are asked instead, and their answer is remembered as the window's.
  if (dynamic_cast<platform::QtDialogServices*>(&platform::Dialogs())) {
    if (QCoreApplication::instance()) return RunMessageBoxWindow(logic_, parent_);
    // No GUI to show it in: a box with a countdown answers as its countdown would; any other
    // gets the platform's plain report.
    if (logic_.timeout()) return logic_.EndWithAnswer(logic_.defaultId());
    return logic_.EndWithAnswer(platform::ShowMessage(logic_.message(), logic_.title(), logic_.style() & 0xFFFFF));
  }
  platform::MessageRequest r;
  r.text = QString::fromStdU16String(logic_.message());
  r.caption = QString::fromStdU16String(logic_.title());
  r.type = logic_.style();
  r.helpId = 0;
  r.timeoutSeconds = static_cast<int>(logic_.timeout());
  r.parent = parent_;
  return logic_.EndWithAnswer(platform::Dialogs().Message(r));
}
