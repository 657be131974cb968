/*
 * Lets the user run, stop, lock and reset the instrument, manage its files and change its mode,
 * and shows its state. UpdateRunLockStatus is the centre: the poll timer calls it throttled,
 * command handlers call it forced, and it both reads the instrument and sets the controls. Most
 * buttons go through a wrapper that stops the timer and restarts it only while this page is still
 * active. Once the link is found gone, m_bLinkGone stops the polling and the status reads. Work
 * that must outlive the page, such as a firmware upgrade or a mode change, is posted to the main
 * frame.
 */
#include "instmgr/manual/manual_control_page.h"

#include <chrono>
#include <thread>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "comm/comm_mngr.h"
#include "instmgr/manual/file_list_dlg.h"
#include "instmgr/manual/file_name_dlg.h"
#include "instmgr/sheet/im_property_sheet.h"
#include "instmgr/sheet/instrument_gates.h"
#include "instmgr/sheet/pumped_wait.h"
#include "platform/resources.h"
#include "platform/ui/dialog_services.h"
#include "platform/ui/property_sheet.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/window_roles_qt.h"
#include "records/support/folders_cal.h"

namespace {

constexpr int IDS_LOG_STOP = 1193, IDS_LOG_LOCKED = 1198, IDS_LOG_UNLOCKED = 1199, IDS_LOG_DISCONNECTED = 1214;
// The sheet's pages count from 0, which makes Download, the fourth, number 3.
constexpr int kDownloadPage = 3;

// The session log's line for a keypad locked from here ("Unlocked" comes with the lock dialog).
const platform::StringResource kManualControlPageStrings[] = {{IDS_LOG_LOCKED, "Locked"}};
const platform::StringTableRegistrar kManualControlPageRegistrar(kManualControlPageStrings,
                                                                 std::size(kManualControlPageStrings));

// Kept for the program's run: the last lock mode read and the refresh throttle's clock.
int g_lockMode = -1;
// A negative value means that no interval is under way; the next unforced update starts one.
double g_throttleSince = -1;

// Returns the button pressed, so a caller that passes MB_YESNO can use the warning as a question.
int Warn(const QString& text, unsigned type = platform::MB_OK) {
  return platform::MessageBoxText(text, {}, type | platform::MB_ICONWARNING);
}

// One read of an integer control; false when it failed.
bool ReadIntOnce(CNorvCommMngr* comm, const char (&tag)[5], int32_t* out) {
  // A tag passed as a reference to five characters must be a four-character literal such as
  // "LK02"; other lengths do not compile.
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_I4;
  // On failure *out is left alone, so a default set by the caller stands.
  if (!comm->Request(comm::REQ_GET_CONTROL, comm::Tag(tag), 0, &x)) return false;
  *out = x.lVal;
  return true;
}

// Does nothing without a manager or its frame, so handlers need no test of their own before
// logging.
void AddLog(CNorvCommMngr* comm, int id) {
  if (comm && comm->Frame()) comm->Frame()->AddLogEntry(id);
}

}  // namespace

CIMManualControlPage::CIMManualControlPage()
    : CIMPage("Manual Control", 276), m_pause(PumpedPause), m_clock(SteadySeconds) {
  // The page already has a layout with the placeholder in it, and a widget takes only one, so it
  // is emptied and used again. The cast relies on the base page having installed a QVBoxLayout.
  auto* layout = static_cast<QVBoxLayout*>(this->layout());
  // takeAt hands over the layout item but does not delete the widget it shows, so both are deleted
  // here. For an item without a widget the pointer is null and that delete does nothing.
  while (QLayoutItem* item = layout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  auto button = [this](const char* text) { return new QPushButton(text, this); };
  m_btnRun = button("&Run");
  m_btnStop = button("&Stop");
  m_btnLock = button("Loc&k");
  m_btnUnlock = button("U&nLock");
  m_btnReset = button("Reset Current Measurement");
  m_btnRefresh = button("&Refresh");
  m_btnBrowse = button("Browse Files");
  m_btnStore = button("Store File");
  m_btnUpgrade = button("Upgrade Firmware");
  m_btnRestore = button("Restore Instrument Defaults");
  m_btnScreen = button("ScreenGrabber");
  m_btnMode[0] = button("NORV");
  m_btnMode[1] = button("RT-60");
  m_btnMode[2] = button("FFT");
  m_btnLiveStream = button("Start Live Stream");
  m_btnNetworkUpgrade = button("Upgrade Q47-NWX-KB");
  m_runStatus = new QLabel(this);
  m_lockStatus = new QLabel(this);
  m_modeStatus = new QLabel(this);

  auto* run = new QGroupBox("Run Control", this);
  auto* rl = new QGridLayout(run);
  rl->addWidget(new QLabel("Run Status"), 0, 0);
  rl->addWidget(m_runStatus, 0, 1);
  rl->addWidget(m_btnRun, 1, 0);
  rl->addWidget(m_btnStop, 1, 1);
  m_lockGroup = new QGroupBox("Lock Control", this);
  auto* ll = new QGridLayout(m_lockGroup);
  ll->addWidget(new QLabel("Lock Status:"), 0, 0);
  ll->addWidget(m_lockStatus, 0, 1);
  ll->addWidget(m_btnLock, 1, 0);
  ll->addWidget(m_btnUnlock, 1, 1);
  auto* reset = new QGroupBox("Reset", this);
  auto* zl = new QVBoxLayout(reset);
  zl->addWidget(new QLabel("Click 'Reset Current Measurement' to reset overall data."));
  zl->addWidget(m_btnReset);
  m_modeGroup = new QGroupBox("Mode Control", this);
  auto* ml = new QGridLayout(m_modeGroup);
  ml->addWidget(new QLabel("Mode Status"), 0, 0);
  ml->addWidget(m_modeStatus, 0, 1, 1, 2);
  for (int i = 0; i < 3; ++i) ml->addWidget(m_btnMode[i], 1, i);
  auto* files = new QHBoxLayout;
  for (QPushButton* b : {m_btnRefresh, m_btnBrowse, m_btnStore}) files->addWidget(b);
  auto* tools = new QHBoxLayout;
  for (QPushButton* b : {m_btnUpgrade, m_btnRestore, m_btnScreen, m_btnLiveStream, m_btnNetworkUpgrade})
    tools->addWidget(b);
  layout->addWidget(run);
  layout->addWidget(m_lockGroup);
  layout->addWidget(reset);
  layout->addWidget(m_modeGroup);
  layout->addLayout(files);
  layout->addLayout(tools);
  layout->addStretch();

  m_pollTimer.setInterval(kPollMs);
  connect(&m_pollTimer, &QTimer::timeout, this, [this] { OnTimer(); });
  // Every handler runs with the poll stopped and restarts it when the page stays.
  auto handler = [this](QPushButton* b, std::function<void()> f) {
    // f is captured by copy because the connection outlives the constructor and the function
    // object passed to it.
    connect(b, &QPushButton::clicked, this, [this, f] {
      m_pollTimer.stop();
      f();
      // The handler may have closed the sheet or moved to another page, as OnUpgradeFirmware can
      // do both; the poll must then stay stopped, or a page no longer shown would go on asking the
      // instrument.
      if (isVisible() && Sheet() && Sheet()->GetActivePage() == this) RestartPollTimer();
    });
  };
  handler(m_btnRun, [this] { OnRun(); });
  handler(m_btnStop, [this] { OnStop(); });
  handler(m_btnLock, [this] { OnLock(); });
  handler(m_btnUnlock, [this] { OnUnlock(); });
  handler(m_btnRefresh, [this] { OnRefresh(); });
  handler(m_btnReset, [this] { OnReset(); });
  handler(m_btnBrowse, [this] { OnBrowseFiles(); });
  handler(m_btnStore, [this] { OnStoreFile(); });
  handler(m_btnUpgrade, [this] { OnUpgradeFirmware(); });
  handler(m_btnRestore, [this] { OnRestoreDefaults(); });
  for (int i = 0; i < 3; ++i) handler(m_btnMode[i], [this, i] { OnModeChange(i); });
  handler(m_btnNetworkUpgrade, [this] { OnNetworkModuleUpgrade(); });
  // These two are connected without the wrapper: they stop the poll themselves, and it stays
  // stopped until the page is activated again or a wrapped button finishes.
  connect(m_btnScreen, &QPushButton::clicked, this, [this] { OnScreenGrabber(); });
  connect(m_btnLiveStream, &QPushButton::clicked, this, [this] { OnLiveStream(); });
}

void CIMManualControlPage::OnInitDialog() {
  // Set before the early return, so the set-up runs once even when there is no manager.
  m_bInitialised = true;
  m_btnNetworkUpgrade->setEnabled(false);
  m_btnNetworkUpgrade->setVisible(false);
  m_pCommMngr = g_pCommMngr;
  if (!m_pCommMngr) return;
  m_fFirmware = m_pCommMngr->m_fFirmwareVersion;
  // The bound lies just under 1.1, so a version of 1.1 that a float holds slightly too low still
  // counts as 1.1.
  if (m_pCommMngr->m_nInstrumentFamily == 1 && m_fFirmware < 1.09999f) m_btnStore->setVisible(false);
  if (m_pCommMngr->GetConnectionType() == CONNECT_IPSBC) {
    CString version;
    // The added 0.005 absorbs rounding: "1.10" becomes 1.105 and passes, "1.09" becomes 1.095 and
    // does not. Text that is not a number converts to 0 and leaves the button hidden.
    if (m_pCommMngr->GetNetworkModuleVersion(&version) && !version.empty() &&
        Q(version).toDouble() + 0.005 >= 1.1) {
      m_btnNetworkUpgrade->setEnabled(true);
      m_btnNetworkUpgrade->setVisible(true);
    }
  }
  // The mode the instrument is in: only instruments with mode options report it.
  DWORD block[16] = {};
  // The conditions run from left to right, so block[3] is looked at only after a successful read;
  // a value above 2 leaves the mode as it was.
  if (gates::Q47AtLeast(m_pCommMngr, 2.0f) && m_pCommMngr->GetExtendedStatus(block) && block[3] <= 2)
    m_nInstrumentMode = static_cast<int>(block[3]);
}

bool CIMManualControlPage::OnSetActive() {
  if (!m_bInitialised) OnInitDialog();
  // A refusal returns before the forced update and before the timer starts, so a page that was not
  // activated does not poll.
  if (InstrumentModeChanged()) return false;
  UpdateRunLockStatus(TRUE);
  RestartPollTimer();
  return true;
}

bool CIMManualControlPage::OnKillActive() {
  m_pollTimer.stop();
  return true;
}

// The timer is started through here so that a handler finishing after the link was found gone
// cannot bring the poll back.
void CIMManualControlPage::RestartPollTimer() {
  m_pollTimer.stop();
  if (!m_bLinkGone) m_pollTimer.start();
}

// Meant for use after a failed read. LinkFoundGone is asked only until it first reports the link
// gone; from then on the flag answers, and the timer is already stopped.
bool CIMManualControlPage::LinkGoneAfterFailure() {
  if (m_bLinkGone) return true;
  if (!LinkFoundGone(m_pCommMngr)) return false;
  m_bLinkGone = true;
  m_pollTimer.stop();
  return true;
}

void CIMManualControlPage::OnTimer() {
  // A link found gone is not asked again.
  if (m_bLinkGone) return;
  // A tick that arrives while a read of the previous one still waits (the facade pumps
  // events) is skipped: one request at a time.
  if (m_bPolling) return;
  m_bPolling = true;
  UpdateRunLockStatus(FALSE);
  m_bPolling = false;
}

// Reads the state unless throttled or without a link, shows it, follows up a requested run, and
// last sets the controls from firmware and options. The later steps run even when nothing was
// read, with the values kept from earlier reads.
void CIMManualControlPage::UpdateRunLockStatus(BOOL force) {
  CNorvCommMngr* comm = m_pCommMngr;
  if (!comm) return;
  const enumConnectMode link = comm->GetConnectionType();
  const bool usbOrNet = link == CONNECT_USB || link == CONNECT_IPSBC;
  bool read = true;
  if (!force) {
    // An unforced call reads only when more than a second has passed since the interval began, and
    // then clears the start. With calls at 0, 0.5 and 1.2 seconds, the first two only redraw and
    // the third reads; the call after it begins a new interval. Forced calls leave the interval
    // alone.
    const double now = m_clock();
    if (g_throttleSince < 0) g_throttleSince = now;
    if (now - g_throttleSince <= 1.0) read = false;
    else g_throttleSince = -1;
  }
  if (read && m_bLinkGone) read = false;
  if (read) {
    const BOOL status = comm->GetInstrumentStatus(g_InstrumentStatus);
    if (status) {
      const RunFlags f = RunFlagsOf(g_InstrumentStatus[2]);
      m_bRunning = f.running;
      m_bPaused = f.paused;
      m_bRunPending = f.pending;
      m_bStopped = f.stopped;
      m_bDataReset = f.reset;
      m_bNothingToStore = f.nothingToStore;
      m_bCanStore = !m_bDataReset && !m_bNothingToStore;
    } else if (comm->LastResult() != comm::kCommBusy) {
      // The instrument did not say how it runs: no run state ("N/A"), not the last one read as
      // if it were now. A read refused because another request held the link asked nothing,
      // and the display keeps what it showed.
      m_bRunning = m_bPaused = m_bRunPending = m_bStopped = FALSE;
      m_bDataReset = m_bNothingToStore = m_bCanStore = FALSE;
    }
    // A link that stopped answering is not asked for the rest.
    if (status || !LinkGoneAfterFailure()) {
      DWORD lock = 0;
      // A failed read keeps the last known mode. Before the first successful read the value is -1,
      // which is shown as N/A.
      if (comm->GetControlInt(&lock, comm::Tag("LK01"), 0)) g_lockMode = static_cast<int>(lock);
      comm->GetOptionMask(&m_nOptionMask, TRUE);
    }
  }
  QString run;
  // The order settles which flag wins when several are set: paused before running, running before
  // pending, pending before stopped. With none set the text becomes N/A, and Run and Stop keep the
  // state they had.
  if (m_bPaused) {
    run = "Paused";
    m_btnRun->setEnabled(true);
    m_btnStop->setEnabled(true);
  } else if (m_bRunning) {
    run = " RUNNING";
    m_btnRun->setEnabled(true);
    m_btnStop->setEnabled(true);
  } else if (m_bRunPending) {
    run = "RUN PENDING";
    m_btnRun->setEnabled(false);
    m_btnStop->setEnabled(false);
  } else if (m_bStopped) {
    run = " STOPPED";
    m_btnRun->setEnabled(true);
    m_btnStop->setEnabled(false);
  } else {
    run = " N/A";
  }
  m_runStatus->setText(run.toUpper());
  static const char* const kLock[] = {"Unlocked", "Locked with Manual Store", "Locked with Auto Store", "Fully Locked"};
  m_lockStatus->setText(g_lockMode >= 0 && g_lockMode <= 3 ? QString(kLock[g_lockMode]) : QString(" N/A"));
  m_btnStore->setEnabled(m_bStopped && m_bCanStore && (gates::IsQ47(comm) || gates::VyxAtLeast(comm, 1.0081f)));

  // Watches a run started by OnRun. The first update, made by OnRun itself, only clears the
  // pending clock. Later ones end the watch when the instrument runs, or when it is pending in
  // mode 1. In other modes the clock starts at the first pending seen: if that is at 5 seconds, an
  // update after 35 seconds that still finds it pending gives the warning.
  if (m_bRunRequested) {
    if (++m_nRefreshesSinceRun == 1) {
      m_pendingSince = -1;
    } else if (m_bRunning || (m_bRunPending && m_nInstrumentMode == 1)) {
      m_bRunRequested = false;
    } else if (m_bRunPending) {
      const double now = m_clock();
      if (m_pendingSince < 0) m_pendingSince = now;
      if (now - m_pendingSince > 30.0) {
        m_bRunRequested = false;
        Warn("Could not run\nMay be out of memory!");
      }
    }
  }
  m_btnUpgrade->setEnabled(usbOrNet);
  m_btnRestore->setEnabled(usbOrNet);

  const bool q47 = gates::IsQ47(comm);
  // The added 1e-4 absorbs float rounding, so a version held as 1.5999999 still meets the 1.6
  // bound. Each feature below needs the model, its minimum firmware and its own bit in the option
  // mask.
  const float fw = m_fFirmware + 1e-4f;
  m_bLiveStreamAllowed = q47 && fw >= 1.6f && (m_nOptionMask & 0x8);
  m_bRt60Allowed = q47 && fw >= 2.0f && (m_nOptionMask & 0x80000);
  m_bRoomsAllowed = q47 && fw >= 2.9f && (m_nOptionMask & 0x20000);
  m_bFftAllowed = q47 && fw >= 2.1f && (m_nOptionMask & 0x100000);
  // Without one of the three mode options there is nothing to switch between: the mode group is
  // hidden, Lock and Refresh are shown whatever the mode, and the mode-dependent part below is
  // skipped.
  if (!m_bRt60Allowed && !m_bRoomsAllowed && !m_bFftAllowed) {
    m_lockGroup->setVisible(true);
    m_btnRefresh->setVisible(true);
    m_btnLiveStream->setVisible(m_bLiveStreamAllowed && usbOrNet);
    m_modeGroup->setVisible(false);
    for (QPushButton* b : m_btnMode) b->setEnabled(false);
    return;
  }
  const int mode = m_nInstrumentMode;
  // From here on the mode decides: Lock, Refresh and the live stream are offered in mode 0 only,
  // and the button of the current mode is disabled.
  m_lockGroup->setVisible(mode == 0);
  m_btnRefresh->setVisible(mode == 0);
  m_btnLiveStream->setVisible(mode == 0 && m_bLiveStreamAllowed && usbOrNet);
  m_modeGroup->setVisible(true);
  m_btnMode[0]->setEnabled(mode != 0);
  m_btnMode[1]->setEnabled(mode != 1 && m_bRt60Allowed);
  m_btnMode[2]->setEnabled(mode != 2 && m_bFftAllowed);
  // Mode 1 is shown as "ROOMS" whenever that option is allowed, even if RT-60 is allowed too.
  m_modeStatus->setText(mode == 0 ? "NORV" : mode == 1 ? (m_bRoomsAllowed ? "ROOMS" : "RT-60") : "FFT");
}

void CIMManualControlPage::OnRun() {
  if (!m_pCommMngr) return;
  if (!m_pCommMngr->Run()) {
    Warn("The instrument was not started.\nCheck the battery and the connection and try again.");
    return;
  }
  PauseHeld(250);
  // The counter must be zero before the forced update, which then counts as the first and clears
  // the pending clock. Pressing Run again therefore starts the 30-second watch afresh.
  m_bRunRequested = true;
  m_nRefreshesSinceRun = 0;
  UpdateRunLockStatus(TRUE);
}

void CIMManualControlPage::OnStop() {
  CNorvCommMngr* comm = m_pCommMngr;
  if (!comm) return;
  // The run state is refreshed before the test, so an instrument that has already stopped gets no
  // further stop command and no log entry, while the display is still brought up to date.
  comm->RefreshRunState();
  if (!comm->m_bStopped) {
    if (!comm->Request(comm::REQ_OPERATION, 257, 0, nullptr)) {
      Warn("The instrument was not stopped.\nCheck the battery and the connection and try again.");
      return;
    }
    AddLog(comm, IDS_LOG_STOP);
  }
  PauseHeld(250);
  UpdateRunLockStatus(TRUE);
}

void CIMManualControlPage::PauseHeld(int ms) {
  // The pause lets the instrument take the command before the page reads it back; the second
  // click of a double click lands in it, and would send the command again on a run state read
  // before the first (the facade reads it at most once a second).
  InputHeld held(this);
  // The input is released when held goes out of scope after the pause, so it has to stay a named
  // local; a temporary would release it at once.
  m_pause(ms);
}

// Reads the lock mode, the code and the calibration setting, lets the lock dialog edit them and
// writes all three back. Only an instrument that is unlocked is tested for open dialogs; one
// already locked goes straight to the dialog.
void CIMManualControlPage::OnLock() {
  CNorvCommMngr* comm = m_pCommMngr;
  if (!comm) return;
  DWORD mode = 0;
  if (!comm->GetControlInt(&mode, comm::Tag("LK01"), 0)) {
    platform::MessageBoxText("May have lost communication with instrument. Try reconnecting.");
    return;
  }
  if (mode == 0) {
    DWORD w0 = 0;
    if (!comm->GetStatusWords(&w0, nullptr, nullptr) || !(w0 & 0x4)) {
      const QString model = Q(comm->ModelName());
      QString text = QString("%1 has open dialogs and cannot be locked.").arg(model);
      const enumConnectMode link = comm->GetConnectionType();
      if (link == CONNECT_USB || link == CONNECT_RS232) text += QString("\nClose all dialogs on the %1 and try again.").arg(model);
      platform::MessageBoxText(text);
      return;
    }
  }
  DWORD code = 0;
  comm->GetControlInt(&code, comm::Tag("LK04"), 0);
  int32_t cal = 0;
  if (!ReadIntOnce(comm, "LK02", &cal)) cal = 0;
  int newMode = static_cast<int>(mode), newCode = static_cast<int>(code), newCal = cal;
  // The dialog is a callable that may be unset. Without it, or when it returns false, nothing has
  // been written to the instrument yet.
  if (!m_lockDialog || !m_lockDialog(&newMode, &newCode, &newCal)) return;
  // The chain stops at the first failure: the code goes first, so the mode is not changed when its
  // code was not taken. Whatever was set before a failure stays set, which is why the status is
  // read back in either case.
  const bool set = comm->SetLockCombination(newCode) && comm->SetLockMode(newMode) && comm->SetCalWhileLocked(newCal);
  // The status shows the lock the instrument now reports, whether it took the settings or not.
  UpdateRunLockStatus(TRUE);
  if (set)
    AddLog(comm, newMode == 0 ? IDS_LOG_UNLOCKED : IDS_LOG_LOCKED);
  else
    Warn("The lock was not set.\nCheck the battery and the connection and try again.");
}

void CIMManualControlPage::OnUnlock() {
  CNorvCommMngr* comm = m_pCommMngr;
  if (!comm) return;
  // The result is kept while the status is read again, so the display is current before a warning
  // box can hold things up.
  const bool unlocked = comm->SetControlInt(0, comm::Tag("LK01"), 0);
  UpdateRunLockStatus(TRUE);
  if (unlocked)
    AddLog(comm, IDS_LOG_UNLOCKED);
  else
    Warn("The instrument was not unlocked.\nCheck the battery and the connection and try again.");
}

void CIMManualControlPage::OnRefresh() { UpdateRunLockStatus(TRUE); }

void CIMManualControlPage::OnReset() {
  if (!m_pCommMngr) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  m_pCommMngr->ResetData(FALSE, TRUE, 0);
  QApplication::restoreOverrideCursor();
  UpdateRunLockStatus(TRUE);
}

void CIMManualControlPage::OnBrowseFiles() {
  // The mode picks the kind of file listed: in mode 1 only names ending in ".r" appear until Show
  // All is checked.
  CNorvFileListDlg dlg(m_pCommMngr, m_nInstrumentMode, this);
  dlg.DoModal();
}

void CIMManualControlPage::OnStoreFile() {
  CNorvCommMngr* comm = m_pCommMngr;
  if (!comm) return;
  const QString model = Q(gates::ModelPrefix(comm));
  // These refusals go by the flags of the last update and ask the instrument nothing. The cast to
  // void lets a message and the return share one statement.
  if (m_bRunning) return void(platform::MessageBoxText(QString("The %1 is running, Must stop before storing file.").arg(model)));
  if (m_bDataReset) return void(platform::MessageBoxText("Data and Files have been reset\nNo data to save."));
  if (m_bNothingToStore) return void(platform::MessageBoxText("File was already saved by unit."));
  DWORD control = 0;
  comm->GetControlInt(&control, comm::Tag("RM01"), 0);
  int32_t daily = 0;
  ReadIntOnce(comm, "RM08", &daily);
  const bool hv = control == 3 && daily != 0;
  const QString failed = QString("Failed to store the %1 file!").arg(model);
  CString name;
  if (!comm->GetControlString(&name, comm::Tag("FN01"), 0)) {
    platform::MessageBoxText("Failed to get Default file name.");
    platform::MessageBoxText(failed);
    return;
  }
  if (name.empty()) name = (model + "_data").toStdU16String();
  DWORD number = 0;
  if (!comm->GetControlInt(&number, comm::Tag("FN03"), 0)) {
    platform::MessageBoxText("Failed to get default file extension");
    platform::MessageBoxText(failed);
    return;
  }
  // With hv the number is dropped, so a default name "RUN" is proposed as "RUN.HV0". Otherwise the
  // number is padded to three digits, and "RUN" with 7 becomes "RUN.007", an extension of the
  // length the name dialog asks for.
  if (hv) number = 0;
  const QString proposed = hv ? QString("%1.HV%2").arg(Q(name)).arg(number)
                              : QString("%1.%2").arg(Q(name)).arg(number, 3, 10, QChar('0'));
  CNorvFileNameDlg dlg(comm, proposed.toStdU16String(), this);
  dlg.DoModal();
  m_btnStore->setEnabled(false);
  UpdateRunLockStatus(TRUE);
}

// Whatever can refuse the upgrade is tested before the sheet closes: the link type, the run state,
// the main frame's answer and the data still on the instrument. After that point there is no page
// left to return to.
void CIMManualControlPage::OnUpgradeFirmware() {
  CNorvCommMngr* comm = m_pCommMngr;
  if (!comm) return;
  const enumConnectMode link = comm->GetConnectionType();
  if (link != CONNECT_USB && link != CONNECT_IPSBC) return;
  if (!m_bStopped) {
    Warn("The instrument must be stopped before you can change firmware or options.");
    return;
  }
  // A missing upgrade wizard is said before the unsaved-data question and before the sheet ends.
  if (platform::RoleIsOpen(platform::WindowRole::MainFrame) &&
      !platform::SendToRole(platform::WindowRole::MainFrame, platform::WM_UPGRADE_AVAILABLE))
    return;
  DWORD files = 0;
  if (!comm->GetFileCount(&files, 0)) return;
  if (files > 0 || m_bCanStore) {
    // Answer 1 goes on with the upgrade and 2 turns to the Download page instead. Other answers,
    // and the 0 used when no callback is set, leave without upgrading.
    const int answer = m_unsavedWarning ? m_unsavedWarning(static_cast<int>(files)) : 0;
    if (answer == 2 && Sheet()) Sheet()->SetActivePage(kDownloadPage);
    if (answer != 1) return;
  }
  m_pollTimer.stop();
  // The sheet is told to close before the request goes out, and the request is posted, so this
  // handler does not wait for the upgrade.
  if (Sheet()) Sheet()->reject();
  AddLog(comm, IDS_LOG_DISCONNECTED);
  platform::PostToRole(platform::WindowRole::MainFrame, platform::WM_UPGRADE_FIRMWARE);
}

void CIMManualControlPage::OnRestoreDefaults() {
  CNorvCommMngr* comm = m_pCommMngr;
  if (!comm) return;
  const QString model = Q(gates::ModelPrefix(comm));
  if (!m_bStopped) {
    Warn(QString("Must stop %1 before formatting %1 data file system.").arg(model));
    return;
  }
  // No is the default button, as a Yes costs all the data files; an answer other than Yes leaves
  // the sheet open and the instrument untouched.
  if (Warn(QString("WARNING!\nThis will delete all data files and restore the %1 to Factory settings.\nWould you like "
                   "to continue?")
               .arg(model),
           platform::MB_YESNO | platform::MB_DEFBUTTON2) != platform::IDYES)
    return;
  m_pollTimer.stop();
  if (Sheet()) Sheet()->reject();
  AddLog(comm, IDS_LOG_DISCONNECTED);
  platform::PostToRole(platform::WindowRole::MainFrame, platform::WM_FORMAT_INSTRUMENT);
}

void CIMManualControlPage::OnScreenGrabber() {
  m_pollTimer.stop();
  platform::PostToRole(platform::WindowRole::MainFrame, platform::WM_SHOW_SCREEN_GRABBER);
}

void CIMManualControlPage::OnLiveStream() {
  m_pollTimer.stop();
  platform::PostToRole(platform::WindowRole::MainFrame, platform::WM_SHOW_LIVE_STREAM);
}

void CIMManualControlPage::OnModeChange(int mode) {
  CNorvCommMngr* comm = m_pCommMngr;
  if (!comm) return;
  if (Warn("Warning: Changing the instrument mode will require that the Instrument Manager be closed and "
           "restarted.\nAny unsaved settings and/or preferences will be lost.\nDo you wish to continue?",
           platform::MB_YESNO) != platform::IDYES)
    return;
  if (!m_bStopped) {
    Warn("The instrument must be stopped before changing modes.");
    return;
  }
  // Unstored data is reset only after the user agrees, and a failed reset ends the change before
  // the main frame hears of it.
  if (m_bCanStore) {
    if (platform::MessageBoxText(QString("There is unsaved data in the %1 which will be lost.\nEither click Cancel and "
                                         "store the data or click OK to continue.")
                                     .arg(Q(gates::ModelPrefix(comm))),
                                 {}, platform::MB_OKCANCEL) != platform::IDOK)
      return;
    if (!comm->ResetData(FALSE, FALSE, 0)) {
      platform::MessageBoxText("Unable to reset data");
      return;
    }
  }
  m_pollTimer.stop();
  // The change itself is left to the main frame; the message carries the mode in the numbering of
  // the buttons: 0 NORV, 1 RT-60, 2 FFT.
  platform::PostToRole(platform::WindowRole::MainFrame, platform::WM_MODE_CHANGED, 1, mode);
}

// Takes a file from the user, checks its name, then uploads it, starts the upgrade, deletes the
// temporary copy and reboots the module. A step that fails shows its message and stops the
// sequence, leaving the connection and the sheet as they are.
void CIMManualControlPage::OnNetworkModuleUpgrade() {
  CNorvCommMngr* comm = m_pCommMngr;
  if (!comm) return;
  platform::FileRequest r;
  r.open = true;
  r.folder = QString::fromStdU16String(GetAppFolder(true)) + "Firmware";
  r.filters = QStringList{"Q47-NWX-KB files (*.sbc)"};
  r.mustExist = true;
  r.parent = this;
  const QString path = platform::Dialogs().GetFileName(r).path;
  if (path.isEmpty()) return;
  // The part after the last slash, or the whole text when there is none.
  const QString name = path.section('/', -1);
  // The set holds more than the message spells out: quotes, brackets, "?", "+", "=" and the space
  // are refused too, so "new file.sbc" is turned down.
  static const QString kSpecial = "(),!@#$%^&*:/;'\"\\[]{}<>?+= ";
  for (QChar c : name)
    if (kSpecial.contains(c)) {
      platform::MessageBoxText("You may not use a filename that contains any special characters, including: (),!@#$%^&*:/;'");
      return;
    }
  if (!name.contains("VAVIrizaz") && !name.contains("Q47-NWX-KB")) {
    platform::MessageBoxText(QString("\"%1\" does not appear to be compatible with the Q47-NWX-KB.").arg(name));
    return;
  }
  if (platform::MessageBoxText(QString("Are you sure you want to upgrade using this file?\n\"%1\"").arg(name), {},
                               platform::MB_YESNO) != platform::IDYES)
    return;
  // Straight to the server's interface, each call under the request lock.
  auto operation = [comm](LONG op, const QString& text) {
    return comm->DirectCall([op, text](norv::Inorvcomm* c) {
      VARIANT v;
      VariantInit(&v);
      v.vt = VT_BSTR;
      const std::u16string t = text.toStdU16String();
      // SysAllocString makes a copy that v then owns. VariantClear frees it after the call, so the
      // result is kept in hr and there must be no return in between.
      v.bstrVal = SysAllocString(t.c_str());
      const HRESULT hr = c->SetOperationVal(op, v);
      VariantClear(&v);
      return hr;
    });
  };
  // The order of the steps matters, not the order of their codes: 521 uploads, 523 upgrades, 522
  // deletes the temporary file and 520 reboots. The upload takes the full path, the next two only
  // the file name.
  if (!operation(521, path)) return void(platform::MessageBoxText("Failed to upload Q47-NWX-KB file"));
  if (name.isEmpty()) return void(platform::MessageBoxText("Bad file name"));
  if (!operation(523, name)) return void(platform::MessageBoxText("Failed to upgrade Q47-NWX-KB file"));
  if (!operation(522, name)) return void(platform::MessageBoxText("Failed to delete temporary Q47-NWX-KB file"));
  if (!comm->DirectCall([](norv::Inorvcomm* c) { return c->SetOperation(520); }))
    return void(platform::MessageBoxText("Failed to reboot Q47-NWX-KB"));
  // The poll is stopped before the disconnect is requested. Closing the sheet afterwards also
  // keeps the button wrapper from starting it again.
  OnKillActive();
  platform::PostToRole(platform::WindowRole::MainFrame, platform::WM_DISCONNECT_INSTRUMENT);
  if (Sheet()) Sheet()->done(1835);
}
