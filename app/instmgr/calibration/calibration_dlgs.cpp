/*
 * Runs two calibration windows over one instrument link, and the shared question that stops a
 * running instrument. The progress window is passive: Create blocks its owner, fills the fields
 * from the instrument and shows the window, after which the caller pushes in levels and results
 * and reads the answer from m_nResult. The check window is active: DoModal starts a timer whose
 * handler, RunCheck, polls the instrument inside the dialog's event loop. Both pump messages while
 * they work, so button handlers can run in the middle of these methods and only set state there.
 */
#include "instmgr/calibration/calibration_dlgs.h"

#include <chrono>
#include <cmath>

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "comm/comm_mngr.h"
#include "controls/wait_dlg.h"
#include "instmgr/calhistory/cal_log_writers.h"
#include "instmgr/calhistory/calibration_entry.h"
#include "instmgr/calibration/calibration_fields.h"
#include "instmgr/sheet/pumped_wait.h"
#include "platform/text.h"
#include "platform/ui/dialog_services.h"
#include "platform/ui/qt_text.h"
#include "records/instrument/instrument_text.h"

namespace {

using instmgr::calibration::Fixed2;
using instmgr::calibration::ReadOnly;

// A row of the form: label, field, unit.
void AddRow(QGridLayout* g, int row, const char* label, QWidget* field, const char* unit) {
  // The labels are made without a parent; the dialog takes them over once the grid belongs to its
  // installed layout.
  g->addWidget(new QLabel(label), row, 0);
  g->addWidget(field, row, 1);
  g->addWidget(new QLabel(unit), row, 2);
}

}  // namespace

// ---------------------------------------------------------------- progress window

CCalibrationStatusDlg::CCalibrationStatusDlg(CNorvCommMngr* comm) : QDialog(nullptr) {
  setModal(false);
  // Nothing is shown here: the calibration that needs the link reports its loss itself.
  if (comm && comm->IsConnected()) m_pCommMngr = comm;
  auto* grid = new QGridLayout;
  m_editCalibratorLevel = ReadOnly(this);
  m_editCurrentSensitivity = ReadOnly(this);
  m_editCurrentLevel = ReadOnly(this);
  m_editDeviation = ReadOnly(this);
  m_editCalculated = ReadOnly(this);
  AddRow(grid, 0, "Calibrator Level:", m_editCalibratorLevel, "dB");
  AddRow(grid, 1, "Current Sensitivity:", m_editCurrentSensitivity, "dB re 1V/Pa");
  AddRow(grid, 2, "Current Level:", m_editCurrentLevel, "dB");
  AddRow(grid, 3, "Deviation:", m_editDeviation, "dB");
  AddRow(grid, 4, "Calculated Sensitivity:", m_editCalculated, "dB re 1V/Pa");
  m_status = new QLabel(this);
  m_status->setAlignment(Qt::AlignCenter);
  m_btnYes = new QPushButton("Yes", this);
  m_btnYes->setDefault(true);
  m_btnCancel = new QPushButton("Cancel", this);
  connect(m_btnYes, &QPushButton::clicked, this, [this] { accept(); });
  connect(m_btnCancel, &QPushButton::clicked, this, [this] { reject(); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(m_btnYes);
  buttons->addWidget(m_btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(m_status);
  layout->addLayout(buttons);
}

// Covers deletion without a prior DestroyWindow, so that the hold on the owner does not outlast
// this window.
CCalibrationStatusDlg::~CCalibrationStatusDlg() {
  if (isVisible() || m_owner.IsHolding()) DestroyWindow();
}

// The owner is held before OnInitDialog, because that pumps messages and the owner could otherwise
// take input during the reads. The caller sets m_fCalibratorLevel beforehand, as OnInitDialog
// displays it.
BOOL CCalibrationStatusDlg::Create(QWidget* parent) {
  m_owner.Hold(this, parent);
  OnInitDialog();
  show();
  return TRUE;
}

// Only hides the window: the object and its last m_nResult remain readable afterwards.
BOOL CCalibrationStatusDlg::DestroyWindow() {
  m_owner.Release();
  hide();
  return TRUE;
}

// Without a link only the title is set; fields, status and buttons keep the state the constructor
// gave them.
void CCalibrationStatusDlg::OnInitDialog() {
  setWindowTitle("Calibration Results");
  if (!m_pCommMngr) return;
  float level = 0.f;
  m_pCommMngr->WakeInstrument();
  // A reading the instrument did not answer leaves its field empty, not 0.00.
  const bool levelRead = m_pCommMngr->GetCurrentLevel(&level);
  m_editCalibratorLevel->setText(Fixed2(m_fCalibratorLevel));
  float factor = 1.f;
  double sensitivity = 0;
  const bool factorRead = m_pCommMngr->GetControlFloat(&factor, comm::Tag("CA01"), 0);
  // The factor is the inverse of the sensitivity in V/Pa: 20 gives -20 * log10(20) = -26.02 dB,
  // which is 50 mV/Pa. A factor of zero or less has no logarithm and shows as 0.00.
  if (factorRead && factor > 0.f) sensitivity = -20.0 * std::log10(static_cast<double>(factor));
  m_editCurrentSensitivity->setText(factorRead ? Fixed2(sensitivity) : QString());
  m_editCurrentLevel->setText(levelRead ? Fixed2(level) : QString());
  m_editCalculated->clear();
  m_editDeviation->clear();
  m_status->setText("Calibrating...");
  m_btnCancel->setText("Abort");
  // There is nothing to accept until OfferResult enables this button, so Abort is the only choice
  // while measuring.
  m_btnYes->setEnabled(false);
  PumpDialogMessages(this);
}

// Pumping here lets a caller that reports levels in a loop keep the window painted and receive a
// click on Abort. The setters below do not pump, so their text appears with the next pump.
void CCalibrationStatusDlg::ShowCurrentLevel(float level) {
  m_editCurrentLevel->setText(Fixed2(level));
  PumpDialogMessages(this);
}
void CCalibrationStatusDlg::SetDeviation(float d) { m_editDeviation->setText(Fixed2(d)); }
void CCalibrationStatusDlg::SetCalculatedSensitivity(float dB) { m_editCalculated->setText(Fixed2(dB)); }
void CCalibrationStatusDlg::SetStatusText(const QString& text) { m_status->setText(text); }
void CCalibrationStatusDlg::OfferResult(const QString& cancelText, bool yes) {
  m_btnCancel->setText(cancelText);
  m_btnYes->setVisible(yes);
  m_btnYes->setEnabled(yes);
  // An answer left from the measuring phase must not count as the answer to this offer. A caller
  // that cares about an earlier Abort has to look at m_nResult before calling.
  m_nResult = -1;
}

// ---------------------------------------------------------------- check

CCalibrationEACheckDlg::CCalibrationEACheckDlg(CNorvCommMngr* comm, QWidget* parent)
    : QDialog(parent), m_pCommMngr(comm), m_clock(SteadySeconds) {
  setWindowTitle("Calibration Check");
  m_status = new QLabel("Configuring instrument. Please wait...", this);
  auto sunken = [this] {
    auto* l = new QLabel(this);
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return l;
  };
  m_level = sunken();
  m_stability = sunken();
  m_elapsed = sunken();
  m_elapsed->setText("0:00:00");
  auto* form = new QFormLayout;
  form->addRow("Calibration Check Level", m_level);
  form->addRow("Stability Index", m_stability);
  form->addRow("Elapsed time", m_elapsed);
  m_btnCancel = new QPushButton("Close", this);
  connect(m_btnCancel, &QPushButton::clicked, this, [this] { reject(); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_status);
  layout->addLayout(form);
  layout->addWidget(m_btnCancel, 0, Qt::AlignRight);
}

QString CCalibrationEACheckDlg::StatusText() const { return m_status->text(); }

// The link must not be null; the check tests its pointer before coming here. The run state is
// refreshed first so that the question rests on the present state, not on the last one stored.
bool StopRunningInstrument(CNorvCommMngr* comm, const QString& question) {
  comm->RefreshRunState();
  if (!comm->m_bRunning) return true;
  if (platform::MessageBoxText(question, {}, platform::MB_YESNO) != platform::IDYES) return false;
  if (comm->Stop(TRUE)) return true;
  platform::MessageBoxText("Unable to stop the instrument.\nPlease close the instrument manager and try again.");
  return false;
}

bool CCalibrationEACheckDlg::StopIfRunning() {
  return StopRunningInstrument(
      m_pCommMngr,
      "The instrument is currently running.\nTo continue, the instrument will be stopped.\nWould you like to continue?");
}

// Returns 0 without opening the window when the instrument keeps running. Otherwise the timer
// fires inside exec(), which gives the window time to appear before RunCheck occupies the thread.
// Without a link the window still opens and RunCheck ends at once.
int CCalibrationEACheckDlg::DoModal() {
  if (m_pCommMngr && !StopIfRunning()) return 0;
  QTimer::singleShot(500, this, [this] { RunCheck(); });
  return exec();
}

// During the check this only raises the flag, because RunCheck is still on the stack and uses the
// labels. Its loop sees the flag on a later pass; once it has ended, the same button closes the
// window.
void CCalibrationEACheckDlg::reject() {
  m_bCancelRequested = TRUE;
  if (!m_bRunning) QDialog::reject();
}

// The state is set before pumping, so a click handled by the pump already meets the new meaning of
// the button.
void CCalibrationEACheckDlg::SetRunning(bool on) {
  m_bRunning = on;
  m_btnCancel->setText(on ? "Cancel" : "Close");
  PumpDialogMessages(this);
}

// A missing link or interface counts as a refused request, so callers need only the one result.
bool CCalibrationEACheckDlg::Operation(long code) {
  return m_pCommMngr && m_pCommMngr->Interface() &&
         m_pCommMngr->Request(comm::REQ_OPERATION, code, 0, nullptr);
}

// Codes 267 and 269 must both succeed before polling starts, and 268 follows every run that
// reached the loop, whatever its outcome. The early exits go through end(), so Finished() becomes
// true for them too.
void CCalibrationEACheckDlg::RunCheck() {
  // The flag is not cleared again, so a second call, even one delivered by the pumping below, does
  // nothing.
  if (m_bStarted) return;
  m_bStarted = true;
  auto end = [this] {
    SetRunning(false);
    m_bFinished = true;
  };
  // Asked again because the instrument may have started since DoModal, or RunCheck may have been
  // called directly. An idle instrument brings up no question.
  if (!m_pCommMngr || !StopIfRunning()) return end();
  if (!Operation(267)) {
    platform::MessageBoxText("Unable to communicate with the preamplifier.\nPlease check all connections and try again.");
    return end();
  }
  if (!Operation(269)) {
    platform::MessageBoxText("Unable to initialize Calibration Check.");
    return end();
  }
  SetRunning(true);
  m_status->setText("Checking calibration.  Please wait...");
  const double t0 = m_clock();
  const double limit = m_pCommMngr->GetConnectionType() == CONNECT_USB ? 15.0 : 30.0;
  bool complete = false, timedOut = false, cancelled = false;
  float x = 0.f;
  VARIANT work;
  VariantInit(&work);
  while (!complete && !timedOut && !cancelled) {
    DWORD raw = 0;
    if (m_pCommMngr->GetCalCheckResult(&x, &raw, &work)) {
      // Read as signed, the top bit marks the end: 12 is shown and polling goes on, while
      // 0xFFFFFFFF becomes -1 and completes the check.
      const int32_t s = static_cast<int32_t>(raw);
      // x is linear, so 1e11 shows as 110.00 dB; zero or less has no logarithm and shows dashes.
      m_level->setText(x > 0.f ? Fixed2(10.0 * std::log10(x)) + " dB" : QString("---.-"));
      m_stability->setText(QString::number(s));
      const int elapsed = static_cast<int>(m_clock() - t0);
      // 75 seconds show as 00:01:15: 75 / 60 % 60 is 1 and 75 % 60 is 15.
      m_elapsed->setText(QString::asprintf("%02d:%02d:%02d", elapsed / 3600, elapsed / 60 % 60, elapsed % 60));
      complete = s < 0;
    }
    // Failed polls are held to the same time limit and Cancel: a link that stops answering
    // must not keep the check going.
    if (!complete) {
      // Tested only when no result came, so a completed check wins over Cancel and the limit. A
      // slow request can overrun the limit by its own duration.
      timedOut = m_clock() - t0 > limit;
      cancelled = m_bCancelRequested;
    }
    PumpDialogMessages(this);
  }
  VariantClear(&work);
  if (complete) {
    const double level = x > 0.f ? 10.0 * std::log10(x) : 0.0;
    // No is the default button, so a stray Enter does not replace the standard level. Code 270
    // follows either answer.
    if (platform::MessageBoxText("Save " + Fixed2(level) + " dB as Standard Cal. Level?", {},
                                 platform::MB_YESNO | platform::MB_DEFBUTTON2) == platform::IDYES)
      Operation(271);
    Operation(270);
    int serial = m_nSerialNumber;
    CString text;
    // A number set by the caller wins. If it is 0 and the instrument does not answer, the entry is
    // logged under 0.
    if (serial == 0 && m_pCommMngr->GetSerialNumber(&text)) serial = SerialNumberOf(text);
    if (m_pCommMngr->Frame() && m_pCommMngr->Frame()->HasMainFrame())
      callog::UpdateCalibrationLog(m_pCommMngr, serial, 1, CCalibrationEntry::LocaleSeparator());
    m_status->setText("Calibration check succeeded.");
  } else {
    // If Cancel and the time limit fall on the same pass, the text reports the cancellation.
    m_status->setText(cancelled ? "Operation canceled." : "Calibration check failed.");
  }
  Operation(268);
  end();
}
