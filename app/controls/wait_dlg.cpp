#include "controls/wait_dlg.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <thread>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include "platform/resources.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/window_roles.h"

namespace {

const platform::StringResource kWaitDlgStrings[] = {
    {CWaitDlg::IDS_COMMUNICATING, "Communicating with instrument..."},
    {CWaitDlg::IDS_MAY_TAKE_MINUTES, "This operation may take several minutes."},
    {CWaitWindowBase::IDS_CANCEL, "Cancel"},
    {CWaitDlg::IDS_PLEASE_WAIT, "Please Wait"},
    {CWaitWindowBase::IDS_CANCEL_ACKNOWLEDGED, "Cancel acknowledged. Attempting to cancel operation."},
    {CProgDlg::IDS_DOWNLOADING, "Downloading"},
    {CProgDlg::IDS_TIME_REMAINING, "Time Remaining"},
};
const platform::StringTableRegistrar kWaitDlgRegistrar(kWaitDlgStrings, std::size(kWaitDlgStrings));

// Whether the acknowledgement of a cancel has been shown in this run.
std::atomic<bool> g_cancelNoticeShown{false};

}  // namespace

void PumpDialogMessages(QWidget*) { QCoreApplication::processEvents(QEventLoop::AllEvents); }

// ---- Shared ----

CWaitWindowBase::CWaitWindowBase() : QDialog(nullptr) { setModal(false); }

void COwnerModality::Hold(QWidget* window, QWidget* owner) {
  Release();
  QWidget* top = owner ? owner->window() : nullptr;
  if (!window || !top || top == window) return;
  window->setParent(top, window->windowFlags() | Qt::Dialog);
  window->setWindowModality(Qt::WindowModal);
  m_pWindow = window;
}

void COwnerModality::Release() {
  if (!m_pWindow) return;
  QWidget* window = m_pWindow;
  m_pWindow = nullptr;
  window->hide();
  window->setWindowModality(Qt::NonModal);
  window->setParent(nullptr, window->windowFlags());
}

CWaitWindowBase::~CWaitWindowBase() = default;

BOOL CWaitWindowBase::Create(QWidget* parent) {
  m_owner.Hold(this, parent);
  OnInitDialog();
  show();
  if (!isVisible()) {
    m_owner.Release();
    return FALSE;
  }
  raise();
  activateWindow();
  m_bCreated = TRUE;
  return TRUE;
}

BOOL CWaitWindowBase::DestroyWindow() {
  m_owner.Release();
  m_bCreated = FALSE;
  hide();
  return TRUE;
}

bool CWaitWindowBase::CancelOffered() const {
  return m_btnCancel && m_btnCancel->isVisibleTo(this) && m_btnCancel->isEnabled();
}

// Escape and the close box act as Cancel only where Cancel is offered: not while it is greyed
// (a transfer that cannot stop half-way would be cut by a key the button refuses), nor where
// the caller did not show it (the wait was never meant to be cut).
void CWaitWindowBase::reject() {
  if (!m_btnCancel || CancelOffered()) OnCancel();
}

void CWaitWindowBase::closeEvent(QCloseEvent* event) {
  event->ignore();
  reject();
}

intptr_t CWaitWindowBase::OnMessage(uint32_t, uintptr_t, intptr_t) { return 0; }

intptr_t CWaitWindowBase::Dispatch(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  switch (msg) {
    case platform::WM_QUERY_CANCEL: return CheckCancelButton();
    case platform::WM_GET_CANCEL_STATE:
      PumpDialogMessages(this);
      return m_bCancelled ? 1 : 0;
    default: return OnMessage(msg, wParam, lParam);
  }
}

intptr_t CWaitWindowBase::send(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  if (std::this_thread::get_id() == m_guiThread) return Dispatch(msg, wParam, lParam);
  // Sent from a worker: answered on the window's thread, which pumps its events while it
  // waits (the wait loop asks the window for Cancel every few milliseconds).
  intptr_t result = 0;
  QMetaObject::invokeMethod(
      this, [&] { result = Dispatch(msg, wParam, lParam); }, Qt::BlockingQueuedConnection);
  return result;
}

// ---- Please Wait ----

CWaitDlg::CWaitDlg() = default;
CWaitDlg::~CWaitDlg() = default;

void CWaitDlg::OnInitDialog() {
  if (!layout()) {
    auto* top = new QVBoxLayout(this);
    auto* animation = new QProgressBar(this);  // a busy bar stands for the animation
    animation->setObjectName(QStringLiteral("animation"));
    animation->setRange(0, 0);
    animation->setTextVisible(false);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("text"));
    m_text->setWordWrap(true);
    auto* minutes = new QLabel(Res(IDS_MAY_TAKE_MINUTES), this);
    minutes->setObjectName(QStringLiteral("note"));
    m_btnCancel = new QPushButton(Res(IDS_CANCEL), this);
    m_btnCancel->setObjectName(QStringLiteral("cancel"));
    connect(m_btnCancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    top->addWidget(animation);
    top->addWidget(m_text);
    top->addWidget(minutes);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(m_btnCancel);
    top->addLayout(row);
  }
  setWindowTitle(Res(IDS_PLEASE_WAIT));
  m_text->setText(Res(IDS_COMMUNICATING));
  m_btnCancel->setVisible(m_bShowCancel);
  // The stored text replaces the line; with none set the line stays empty.
  m_text->setText(QString::fromStdU16String(m_strText));
  resize(394, 140);
}

void CWaitDlg::SetText(UINT stringId) { SetText(platform::LoadResString(static_cast<int>(stringId))); }

void CWaitDlg::SetText(const CString& text) {
  m_strText = text;
  if (m_text) m_text->setText(QString::fromStdU16String(text));
}

BOOL CWaitDlg::CheckCancelButton() {
  PumpDialogMessages(this);
  if (!m_bCancelled) return TRUE;
  if (!g_cancelNoticeShown.exchange(true)) SetText(IDS_CANCEL_ACKNOWLEDGED);
  return FALSE;
}

void CWaitDlg::ResetCancelNotice() { g_cancelNoticeShown = false; }
bool CWaitDlg::CancelNoticeShown() { return g_cancelNoticeShown; }

// ---- Download progress ----

CProgDlg::CProgDlg() = default;
CProgDlg::~CProgDlg() = default;

void CProgDlg::OnInitDialog() {
  if (!layout()) {
    auto* top = new QVBoxLayout(this);
    m_status = new QLabel(QStringLiteral("Downloading File"), this);
    m_status->setObjectName(QStringLiteral("status"));
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("bar"));
    m_time = new QLabel(QStringLiteral("Time Remaining"), this);
    m_time->setObjectName(QStringLiteral("time"));
    m_btnCancel = new QPushButton(this);
    m_btnCancel->setObjectName(QStringLiteral("cancel"));
    connect(m_btnCancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    top->addWidget(m_status);
    top->addWidget(m_bar);
    top->addWidget(m_time);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(m_btnCancel);
    top->addLayout(row);
  }
  ApplyBarRange();
  m_bar->setValue(BarValue(m_nPos));
  setWindowTitle(QStringLiteral("*"));
  m_btnCancel->setText(Res(IDS_CANCEL));
  m_bar->setVisible(m_bShowBar);
  m_time->setVisible(m_bShowTime);
  resize(434, 212);
}

void CProgDlg::ApplyBarRange() {
  m_barShift = ProgressBarShift(std::max(std::abs(m_nLower), std::abs(m_nUpper)));
  if (m_bar) m_bar->setRange(BarValue(m_nLower), BarValue(m_nUpper));
}

void CProgDlg::SetRange(int64_t low, int64_t high) {
  m_nLower = low;
  m_nUpper = high;
  ApplyBarRange();
  // A new range is a new step (the next file): its estimate starts from its own first report.
  m_bFirstUpdate = TRUE;
  if (m_time) m_time->setText(QStringLiteral("Time Remaining"));
}

QString CProgDlg::StatusText() const { return m_status ? m_status->text() : QString(); }
QString CProgDlg::TimeText() const { return m_time ? m_time->text() : QString(); }
void CProgDlg::SetStatusText(const QString& text) {
  if (m_status) m_status->setText(text);
}
void CProgDlg::EnableCancel(bool on) {
  if (m_btnCancel) m_btnCancel->setEnabled(on);
}

BOOL CProgDlg::CheckCancelButton() {
  PumpDialogMessages(this);
  if (!m_bCancelled) return TRUE;
  if (m_status) m_status->setText(Res(IDS_CANCEL_ACKNOWLEDGED));
  return FALSE;
}

void CProgDlg::UpdatePercent(int64_t pos) {
  if (!m_bPercentCaption || !m_bCreated || m_nUpper <= 0) return;
  // In 64 bits: a byte count times 100 overflows an int from 21 MB on.
  const int percent = static_cast<int>(pos * 100 / m_nUpper);
  setWindowTitle(QString::fromStdU16String(
      platform::Format("%s %d%c", platform::ToUtf8(platform::LoadResString(IDS_DOWNLOADING)).c_str(), percent, '%')));
}

intptr_t CProgDlg::SetPos(uintptr_t, intptr_t lParam) {
  PumpDialogMessages(this);
  if (m_bCancelled) {
    if (m_status) m_status->setText(Res(IDS_CANCEL_ACKNOWLEDGED));
    return 0;
  }
  PumpDialogMessages(this);
  // Shown within the range: the last report of a transfer may count bytes past the file's
  // own (its check bytes).
  m_nPos = std::clamp<int64_t>(lParam, m_nLower, std::max(m_nLower, m_nUpper));
  if (m_bar) m_bar->setValue(BarValue(m_nPos));
  UpdatePercent(m_nPos);
  const int64_t now = m_clock();
  if (m_bFirstUpdate) {
    m_tStart = now;
    m_bFirstUpdate = FALSE;
    return 1;
  }
  const int64_t elapsed = now - m_tStart;
  if (elapsed > 0) {
    const float rate = static_cast<float>(m_nPos) / static_cast<float>(elapsed);
    if (rate > 0) {
      const int64_t remaining = static_cast<int64_t>(static_cast<float>(m_nUpper - m_nPos) / rate);
      // Whole hours, so that a transfer of more than a day does not read as a short one.
      const std::string text = platform::FormatA(
          "%s: %02lld:%02lld:%02lld", platform::ToUtf8(platform::LoadResString(IDS_TIME_REMAINING)).c_str(),
          static_cast<long long>(remaining / 3600), static_cast<long long>(remaining / 60 % 60),
          static_cast<long long>(remaining % 60));
      if (m_time)
        m_time->setText(QString::fromStdString(text) +
                        QString::fromStdU16String(platform::Format(" [%.1f kBps]", rate / 1024.0)));
    }
  }
  return 1;
}

intptr_t CProgDlg::OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  if (msg == platform::WM_SET_PROGRESS_POS) return SetPos(wParam, lParam);
  if (msg == platform::WM_SET_PROGRESS_RANGE) {
    SetRange(0, lParam);
    return 1;
  }
  return 0;
}
