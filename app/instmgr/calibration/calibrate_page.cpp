#include "instmgr/calibration/calibrate_page.h"

#include <cmath>

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "comm/comm_mngr.h"
#include "comm/wait_window_guard.h"
#include "controls/validated_edit.h"
#include "controls/wait_dlg.h"
#include "instmgr/calhistory/cal_history_dlg.h"
#include "instmgr/calhistory/cal_log.h"
#include "instmgr/calhistory/cal_log_writers.h"
#include "instmgr/calhistory/calibration_entry.h"
#include "instmgr/calibration/calibration_dlgs.h"
#include "instmgr/calibration/calibration_fields.h"
#include "instmgr/calibration/calibrators_dlg.h"
#include "instmgr/calibration/mic_sensitivity_dlg.h"
#include "instmgr/sheet/instrument_gates.h"
#include "instmgr/sheet/pumped_wait.h"
#include "platform/resources.h"
#include "platform/time.h"
#include "platform/text.h"
#include "platform/ui/dialog_services.h"
#include "platform/ui/qt_text.h"
#include "records/instrument/instrument_text.h"

namespace {

const platform::StringResource kCalibratePageStrings[] = {{CIMCalibratePage::IDS_LOG_CALIBRATED, "Calibrated"}};
const platform::StringTableRegistrar kCalibratePageRegistrar(kCalibratePageStrings, std::size(kCalibratePageStrings));

constexpr char kNoCommunication[] = "There is no communication with an %s";

// A link found gone during a calibration. The facade spares the network and USB links (their
// failed requests leave the link standing), so the loss is counted here: the Instrument Manager
// closes and the frame says why. On the other links the failed request has already done so.
void CountLinkLost(CNorvCommMngr* comm) {
  if (comm->LastResult() == comm::kCommBusy) return;  // another request held the link
  if (!comm->LinkLostNoted()) comm->NoteLinkLost();
}

constexpr char kCalibrationFailed[] = "The calibration failed.\nCheck the battery and the connection and try again.";
constexpr char kUnstable[] = "Could not get a stable level.\nCheck connections and Calibrator.";
constexpr char kCalibratorInfoFailed[] = "Calibrator Info may not have been loaded correctly.";

using instmgr::calibration::Fixed2;
// A text with the model prefix in its "%s".
QString WithModel(const char* text, const CNorvCommMngr* comm) {
  return QString(text).replace("%s", QString::fromStdU16String(gates::ModelPrefix(comm)));
}

int Ask(const QString& text, unsigned type) { return platform::MessageBoxText(text, {}, type); }

// Reads the level after waking the instrument; false when either failed.
bool ReadLevel(CNorvCommMngr* comm, float* level) {
  float l = 0.f;
  if (!comm->WakeInstrument() || !comm->GetCurrentLevel(&l)) return false;
  *level = l;
  return true;
}

using instmgr::calibration::ReadOnly;

}  // namespace

CIMCalibratePage::CIMCalibratePage() : CIMPage("Calibrate", 0), m_pause(PumpedPause) {
  // The base's placeholder line gives way to the page's controls.
  auto* layout = static_cast<QVBoxLayout*>(this->layout());
  while (QLayoutItem* item = layout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  m_editClass = ReadOnly(this);
  m_editPreamp = ReadOnly(this);
  m_btnSensitivity = new QPushButton("Sensitivity", this);
  m_comboCalibrator = new QComboBox(this);
  m_editCalibratorLevel = new QLineEdit(this);
  m_editSensitivity = ReadOnly(this);
  m_btnCalibrate = new QPushButton("Calibrate", this);
  m_btnEditCalibrators = new QPushButton("Edit Calibrators", this);
  m_btnHistory = new QPushButton("Calibration History", this);
  m_btnCheck = new QPushButton("Calibration Check", this);
  m_editLastCertified = ReadOnly(this);
  m_comboInterval = new QComboBox(this);
  m_comboReminder = new QComboBox(this);
  m_btnUpload = new QPushButton("Upload Certification", this);

  auto* mic = new QGroupBox("Microphone/Preamp", this);
  auto* micGrid = new QGridLayout(mic);
  micGrid->addWidget(new QLabel("Class:"), 0, 0);
  micGrid->addWidget(m_editClass, 0, 1);
  micGrid->addWidget(new QLabel("Preamp"), 1, 0);
  micGrid->addWidget(m_editPreamp, 1, 1);
  micGrid->addWidget(m_btnSensitivity, 2, 1);

  auto* data = new QGroupBox("Calibration Data", this);
  auto* dataGrid = new QGridLayout(data);
  dataGrid->addWidget(new QLabel("Calibrator"), 0, 0);
  dataGrid->addWidget(m_comboCalibrator, 0, 1, 1, 2);
  dataGrid->addWidget(new QLabel("Calibrator Level:"), 1, 0);
  dataGrid->addWidget(m_editCalibratorLevel, 1, 1);
  dataGrid->addWidget(new QLabel("dB"), 1, 2);
  dataGrid->addWidget(new QLabel("Sensitivity"), 2, 0);
  dataGrid->addWidget(m_editSensitivity, 2, 1);
  dataGrid->addWidget(new QLabel("dB re 1V/Pa"), 2, 2);
  auto* actions = new QHBoxLayout;
  for (QPushButton* b : {m_btnCalibrate, m_btnEditCalibrators, m_btnHistory, m_btnCheck}) actions->addWidget(b);
  dataGrid->addLayout(actions, 3, 0, 1, 3);

  auto* cert = new QGroupBox("Certification Reminders", this);
  auto* certGrid = new QGridLayout(cert);
  certGrid->addWidget(new QLabel("Last Certified on:"), 0, 0);
  certGrid->addWidget(m_editLastCertified, 0, 1);
  certGrid->addWidget(new QLabel("Certification Interval:"), 1, 0);
  certGrid->addWidget(m_comboInterval, 1, 1);
  certGrid->addWidget(new QLabel("Years"), 1, 2);
  certGrid->addWidget(new QLabel("Certification Reminder:"), 2, 0);
  certGrid->addWidget(m_comboReminder, 2, 1);
  certGrid->addWidget(new QLabel("Days"), 2, 2);
  certGrid->addWidget(m_btnUpload, 3, 1);

  layout->addWidget(mic);
  layout->addWidget(data);
  layout->addWidget(cert);
  layout->addStretch();

  connect(m_comboCalibrator, qOverload<int>(&QComboBox::activated), this, [this] { OnSelChangeCalibrator(); });
  connect(m_comboInterval, qOverload<int>(&QComboBox::activated), this, [this] { OnSelChangeCertInterval(); });
  connect(m_comboReminder, qOverload<int>(&QComboBox::activated), this, [this] { OnSelChangeCertReminder(); });
  connect(m_editCalibratorLevel, &QLineEdit::editingFinished, this, [this] {
    if (m_editCalibratorLevel->isEnabled()) TakeTypedLevel();
  });
  connect(m_btnEditCalibrators, &QPushButton::clicked, this, [this] { OnEditCalibrators(); });
  connect(m_btnCalibrate, &QPushButton::clicked, this, [this] { OnCalibrate(); });
  connect(m_btnUpload, &QPushButton::clicked, this, [this] { OnUploadCertification(); });
  connect(m_btnSensitivity, &QPushButton::clicked, this, [this] { OnSensitivity(); });
  connect(m_btnCheck, &QPushButton::clicked, this, [this] { OnCalibrationCheck(); });
  connect(m_btnHistory, &QPushButton::clicked, this, [this] { OnCalibrationHistory(); });
}

void CIMCalibratePage::OnInitDialog() {
  m_bInitialised = true;
  m_pCommMngr = g_pCommMngr;
  if (!m_pCommMngr) return;
  {
    comm::WaitDialogGuard wait(m_pCommMngr, this, CString(u"Reading settings"));
    m_calibratorInfo = CCalibratorInfo(m_pCommMngr);
    m_calibratorInfo.ReadFromInstrument();
  }
  FillPeriodCombo(m_comboInterval, m_calibratorInfo.m_nCertIntervalCode, 1);
  FillPeriodCombo(m_comboReminder, m_calibratorInfo.m_nCertReminderCode, 15);
  FillCalibratorCombo();
  m_comboCalibrator->setCurrentIndex(1);
  m_editCalibratorLevel->setEnabled(false);
  m_fCalibratorLevel = m_calibratorInfo.m_fCalibratorLevel;
  m_editCalibratorLevel->setText(Fixed2(m_fCalibratorLevel));
  // A sensitivity the instrument did not answer shows nothing rather than 0.00 dB.
  m_editSensitivity->setText(m_calibratorInfo.m_bSensitivityRead ? Fixed2(m_calibratorInfo.m_fSensitivity) : QString());
  int year = 0, month = 0, day = 0;
  if (m_calibratorInfo.m_tLastCertified >= 0) {
    // The instrument's own clock, counted as if it were UTC: its calendar fields, no zone.
    const std::string d = platform::FormatTimeC(m_calibratorInfo.m_tLastCertified, "%m %d %Y", true);
    std::sscanf(d.c_str(), "%d %d %d", &month, &day, &year);
  }
  m_editLastCertified->setText(QString::asprintf("%02d/%02d/%4d", month, day, year));
  m_editClass->setText(m_calibratorInfo.m_nMicClass == 0 ? QString("Direct")
                                                         : QString::number(m_calibratorInfo.m_nMicClass));
  m_editPreamp->setText(QString::fromStdU16String(m_calibratorInfo.m_strPreamp));
  const bool q47v12 = gates::Q47AtLeast(m_pCommMngr, 1.2f);
  m_btnSensitivity->setEnabled(q47v12);
  m_btnCheck->setEnabled(q47v12);
  const enumConnectMode link = m_pCommMngr->GetConnectionType();
  m_btnCalibrate->setEnabled(link == CONNECT_USB || link == CONNECT_IPSBC);
}

bool CIMCalibratePage::OnSetActive() {
  if (!m_bInitialised) OnInitDialog();
  if (InstrumentModeChanged()) return false;
  UpdatePreampInfo();
  return true;
}

void CIMCalibratePage::UpdatePreampInfo() {
  CString name;
  if (m_pCommMngr) {
    if (gates::IsQ47OrVyxV21(m_pCommMngr)) {
      DWORD code = 0;
      CString model;
      if (m_pCommMngr->GetMiscTimeHistoryFlags(&code) && m_pCommMngr->GetModelName(&model))
        name = GetPreampNameForModel(model, static_cast<int>(code), false);
    } else {
      DWORD w1 = 0;
      if (m_pCommMngr->GetStatusWords(nullptr, &w1, nullptr))
        name = CNorvCommMngr::PreampNameFromStatus(gates::ModelText(m_pCommMngr), w1);
    }
  }
  m_editPreamp->setText(QString::fromStdU16String(name));
  // The check needs a preamplifier that can drive it, on firmware that has it.
  m_btnCheck->setEnabled(gates::Q47AtLeast(m_pCommMngr, 1.2f) && (name == u"KLP5503" || name == u"918C40"));
}

void CIMCalibratePage::FillPeriodCombo(QComboBox* combo, int code, int step) {
  combo->clear();
  for (int k = 0; k < 4; ++k) combo->addItem(QString::number((k + 1) * step), k);
  combo->addItem("Never", 4);
  combo->setCurrentIndex(code >= 0 && code <= 4 ? code : 2);
}

void CIMCalibratePage::FillCalibratorCombo() {
  const int selected = m_comboCalibrator->currentIndex();
  m_comboCalibrator->clear();
  m_comboCalibrator->addItem("Direct");
  for (const CCalibrator& c : m_calibratorInfo.m_calibrators)
    m_comboCalibrator->addItem(QString::fromStdU16String(c.name) + "   -  " + Fixed2(c.level));
  if (selected >= 0) m_comboCalibrator->setCurrentIndex(selected);
}

void CIMCalibratePage::MoveCalibratorToTop(int index) { m_calibratorInfo.MoveCalibratorToTop(index); }

void CIMCalibratePage::ShowLevelFromEntry0() {
  m_fCalibratorLevel = m_calibratorInfo.m_fCalibratorLevel = m_calibratorInfo.m_calibrators[0].level;
  m_calibratorInfo.m_fCalibratorFrequency = m_calibratorInfo.m_calibrators[0].frequency;
  m_editCalibratorLevel->setText(Fixed2(m_fCalibratorLevel));
}

void CIMCalibratePage::OnSelChangeCalibrator() {
  const int s = m_comboCalibrator->currentIndex();
  if (s == 0) {
    m_editCalibratorLevel->setEnabled(true);
    m_bCalibratorsModified = TRUE;
  } else if (s == 1) {
    m_editCalibratorLevel->setEnabled(false);
    // The calibrator in use again: the calibration measures against its level, not against one
    // typed for "Direct" before.
    ShowLevelFromEntry0();
    return;
  } else if (s >= 2) {
    MoveCalibratorToTop(s - 1);
    FillCalibratorCombo();
    m_comboCalibrator->setCurrentIndex(1);
    m_bCalibratorsModified = TRUE;
    m_editCalibratorLevel->setEnabled(false);
  }
  if (m_bCalibratorsModified) ShowLevelFromEntry0();
}

void CIMCalibratePage::OnSelChangeCertInterval() {
  const int i = m_comboInterval->currentIndex();
  if (i >= 0 && i != m_calibratorInfo.m_nCertIntervalCode) {
    m_calibratorInfo.m_nCertIntervalCode = i;
    m_bCertificationModified = TRUE;
  }
}

void CIMCalibratePage::OnSelChangeCertReminder() {
  const int i = m_comboReminder->currentIndex();
  if (i >= 0 && i != m_calibratorInfo.m_nCertReminderCode) {
    m_calibratorInfo.m_nCertReminderCode = i;
    m_bCertificationModified = TRUE;
  }
}

bool CIMCalibratePage::TakeTypedLevel() {
  double level = 0;
  const bool ok = ReadUserNumber(m_editCalibratorLevel->text(), &level);
  if (!ok || level < 0.0 || level > 200.0) {
    platform::MessageBoxText("Level must be between " + Fixed2(0.0) + " and " + Fixed2(200.0));
    m_editCalibratorLevel->setText(Fixed2(m_fCalibratorLevel));
    return false;
  }
  m_fCalibratorLevel = m_calibratorInfo.m_fCalibratorLevel = static_cast<float>(level);
  m_editCalibratorLevel->setText(Fixed2(m_fCalibratorLevel));
  return true;
}

void CIMCalibratePage::OnEditCalibrators() {
  CCalibratorsDlg dlg(this);
  dlg.m_pCalibrators = m_calibratorInfo.m_calibrators;
  if (dlg.DoModal() == QDialog::Accepted) {
    FillCalibratorCombo();
    // The editor's changes add to those not yet sent (a calibrator chosen from the list): an
    // editor left with OK and no edit must not drop them.
    if (dlg.m_bChanged) {
      m_bCalibratorsModified = TRUE;
      ShowLevelFromEntry0();
    }
  }
  m_editCalibratorLevel->setEnabled(m_comboCalibrator->currentIndex() == 0);
}

BOOL CIMCalibratePage::SendCalibrators() {
  if (!m_pCommMngr) {
    m_bCalibratorsModified = FALSE;
    return TRUE;
  }
  for (int i = 0; i < CCalibratorInfo::kCalibrators; ++i) {
    const CCalibrator& c = m_calibratorInfo.m_calibrators[i];
    if (!m_pCommMngr->SetCalibratorFrequency(c.frequency, i) || !m_pCommMngr->SetCalibratorLevel(c.level, i) ||
        !m_pCommMngr->SetCalibratorName(c.name, i))
      return FALSE;
  }
  if (!m_pCommMngr->LatchSettings(0)) return FALSE;
  m_bCalibratorsModified = FALSE;
  return TRUE;
}

void CIMCalibratePage::OnUploadCertification() {
  if (!m_bCertificationModified && !m_bCalibratorsModified &&
      Ask("No changes need to be saved.\n\nContinue?", platform::MB_YESNO) != platform::IDYES)
    return;
  if (!m_pCommMngr) return;
  const bool ok = m_pCommMngr->SetControlInt(m_calibratorInfo.m_nCertIntervalCode, comm::Tag("CT01"), 0) &&
                  m_pCommMngr->SetControlInt(m_calibratorInfo.m_nCertReminderCode, comm::Tag("CT02"), 0) &&
                  SendCalibrators();
  if (ok) {
    platform::MessageBoxText("Calibrator info successfully loaded.");
    m_bCertificationModified = FALSE;
  } else {
    // A refused upload is always reported, also while the link still answers.
    platform::MessageBoxText(kCalibratorInfoFailed);
  }
  m_pCommMngr->LatchSettings(0);
}

void CIMCalibratePage::OnSensitivity() {
  CMicSensitivityDlg dlg(this);
  if (!dlg.ReadFromInstrument(m_pCommMngr)) return;
  if (dlg.DoModal() != QDialog::Accepted || !m_pCommMngr) return;
  float dB = 0.f;
  if (!m_pCommMngr->GetSensitivity(&dB, TRUE)) {
    // Not read back: the field keeps what it showed rather than a 0.00 nobody measured.
    return;
  }
  m_calibratorInfo.m_fSensitivity = dB;
  m_calibratorInfo.m_bSensitivityRead = true;
  m_editSensitivity->setText(Fixed2(dB));
}

void CIMCalibratePage::OnCalibrationCheck() {
  if (!m_pCommMngr) {
    platform::MessageBoxText(
        "An error occured reading the Calibration Check Level from the instrument.\nPlease close the instrument "
        "manager and try again.");
    return;
  }
  CCalibrationEACheckDlg dlg(m_pCommMngr, this);
  dlg.DoModal();
}

void CIMCalibratePage::OnCalibrationHistory() {
  CString serial;
  if (m_pCommMngr && !m_pCommMngr->GetSerialNumber(&serial)) {
    serial.clear();
    // The link answers (or is busy downloading): the history waits for a readable serial.
    if (m_pCommMngr->Downloading() || m_pCommMngr->CheckLink()) return;
  }
  CCalibrationHistoryDlg dlg(this);
  dlg.m_displayMode = 2;
  dlg.m_selectedSerial = serial;
  dlg.m_nInstrumentSerial = SerialNumberOf(serial);
  dlg.DoModal();
}

void CIMCalibratePage::AwaitAnswer(CCalibrationStatusDlg& dlg) {
  // The answer is a click (or the window closed), which arrives as an event: the wait sleeps
  // in the event loop and looks again after each event, however long the user takes. A sheet
  // closed meanwhile (a lost link) takes the question with it.
  while (dlg.m_nResult == -1 && StillShown())
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

bool CIMCalibratePage::StillShown() const { return !Sheet() || isVisible(); }

void CIMCalibratePage::OnCalibrate() {
  CNorvCommMngr* comm = m_pCommMngr;
  if (!comm) return;
  // The page takes no input while it calibrates: its pauses keep the sheet answering, and a
  // second Calibrate, another calibrator or the certification buttons would run inside this
  // calibration (a second correction on top of the first, a level the check did not use).
  // The windows it opens (message boxes, the results window) are not the page's children.
  InputHeld held(this);
  if (m_bCertificationModified &&
      Ask("Changes were made in the Calibrator dialog.\nIgnore changes?", platform::MB_YESNO) != platform::IDYES)
    return;
  // The level typed for "Direct" is the one the calibration uses.
  if (m_comboCalibrator->currentIndex() == 0 && !TakeTypedLevel()) return;
  if (m_bCalibratorsModified) {
    if (Ask("Calibrator changes have been made.\nSave changes to the instrument?\n", platform::MB_YESNO) !=
        platform::IDYES)
      return;
    if (!SendCalibrators()) {
      platform::MessageBoxText(kCalibratorInfoFailed);
      return;
    }
  }
  if (!StopRunningInstrument(comm, WithModel("The %s is currently running.\nIf you continue, the instrument will be "
                                             "stopped.\n\nWould you like to continue?",
                                             comm)))
    return;
  const bool old = gates::OldFirmware(comm);
  if (old) {
    comm->RefreshRunState();
    if (comm->m_bUnsavedData) {
      if (Ask(WithModel("There is unsaved data in the %s which will be lost.\nEither click Cancel and store the data "
                        "or click OK to continue.",
                        comm),
              platform::MB_OKCANCEL) != platform::IDOK)
        return;
      comm->ResetData(FALSE, FALSE, 0);
    }
  }
  // Old firmware measures on C weighting and the fast detector; whatever was switched is
  // switched back at the end, also when a later switch fails.
  WORD weighting = 0, detector = 0;
  bool weightingSet = false, detectorSet = false;
  auto restore = [&] {
    if (detectorSet) comm->SetDetector(detector, FALSE);
    if (weightingSet) comm->SetRmsWeighting(weighting, FALSE);
  };
  if (old) {
    if (!comm->GetRmsWeighting(&weighting) || !comm->GetDetector(&detector)) {
      platform::MessageBoxText(kCalibrationFailed);
      return;
    }
    weightingSet = comm->SetRmsWeighting(2, TRUE);
    detectorSet = weightingSet && comm->SetDetector(1, TRUE);
    if (!detectorSet) {
      restore();
      platform::MessageBoxText(kCalibrationFailed);
      return;
    }
  }
  if (Ask(WithModel("Place the %s's microphone in the calibrator\nand turn the calibrator on.", comm),
          platform::MB_OKCANCEL) != platform::IDOK)
    return restore();
  float level = 0.f;
  for (int tries = 0; tries < 3 && m_fCalibratorLevel - 20.f > level; ++tries) {
    if (!ReadLevel(comm, &level)) {
      platform::MessageBoxText(WithModel(kNoCommunication, comm));
      if (!comm->Downloading() && !comm->CheckLink()) CountLinkLost(comm);
      return restore();
    }
    m_pause(1000);
    // Another tab, Close, Escape or a lost link during the pause: the calibration ends with it.
    if (!StillShown()) return restore();
  }
  if (m_fCalibratorLevel - 20.f > level &&
      Ask("Level is too low: " + Q(FormatFixed(level, 1)) + ". Is the Calibrator on?", platform::MB_YESNO) !=
          platform::IDYES)
    return restore();
  const float previous = m_calibratorInfo.m_fSensitivity;
  if (!RunCalibration()) return restore();
  const float sensitivity = m_calibratorInfo.m_fSensitivity;
  // The page shows the instrument's sensitivity: the new one only once the instrument has it.
  if (!comm->SetMicrophoneSensitivity(sensitivity, 0, old, FALSE)) {
    m_calibratorInfo.m_fSensitivity = previous;
    platform::MessageBoxText(kCalibrationFailed);
    return restore();
  }
  m_editSensitivity->setText(Fixed2(sensitivity));
  // From here on the new sensitivity is in the instrument: a failure only loses the record.
  const QString notLogged =
      "The new sensitivity was written to the instrument, but the calibration could not be recorded in the "
      "calibration history.";
  DWORD seconds = 0;  // three tries
  if (!comm->LatchSettings(3) || !comm->GetControlInt(&seconds, comm::Tag("CA02"), 0)) {
    platform::MessageBoxText(notLogged);
    return restore();
  }
  if (comm->Frame()) comm->Frame()->AddLogEntry(IDS_LOG_CALIBRATED);
  CString serialText;
  comm->GetSerialNumber(&serialText);
  if (serialText.empty()) {
    platform::MessageBoxText("Could not get serial number, Calibration history log not updated.");
    return restore();
  }
  const int serial = SerialNumberOf(serialText);
  const char16_t sep = CCalibrationEntry::LocaleSeparator();
  if (gates::IsQ47(comm))
    callog::UpdateCalibrationLog(comm, serial, 1, sep);
  else
    callog::AppendCalibrationLog(gates::ModelText(comm), serial, m_calibratorInfo.m_fCalibratorLevel, sensitivity,
                                 callog::DateText(static_cast<int32_t>(seconds)), m_calibratorInfo.m_strPreamp, sep);
  restore();
}

BOOL CIMCalibratePage::RunCalibration() {
  CNorvCommMngr* comm = m_pCommMngr;
  CCalibrationStatusDlg dlg(comm);
  dlg.m_fCalibratorLevel = m_fCalibratorLevel;
  dlg.Create(this);
  m_pStatusDlg = &dlg;
  struct Clear {
    CIMCalibratePage* page;
    CCalibrationStatusDlg* dlg;
    ~Clear() {
      dlg->DestroyWindow();
      page->m_pStatusDlg = nullptr;
    }
  } clear{this, &dlg};
  PumpDialogMessages(&dlg);
  if (!comm) return FALSE;

  // A failed reading never counts toward a steady level; a link that has gone ends the wait.
  auto linkGone = [&] {
    if (comm->Downloading() || comm->CheckLink()) return false;
    platform::MessageBoxText(WithModel(kNoCommunication, comm));
    CountLinkLost(comm);
    return true;
  };
  auto fail = [&](const QString& text) {
    dlg.SetStatusText(text);
    dlg.OfferResult("OK", false);
    PumpDialogMessages(&dlg);
    AwaitAnswer(dlg);
    return FALSE;
  };

  EvaluateLevelStability(-99.0f);
  float level = 0.f;
  bool fresh = ReadLevel(comm, &level);
  if (!fresh) {
    if (comm->Downloading() || comm->CheckLink()) return FALSE;
    platform::MessageBoxText(WithModel(kNoCommunication, comm));
    CountLinkLost(comm);
    return FALSE;
  }
  dlg.ShowCurrentLevel(level);
  for (int n = 0;; ++n) {
    if (fresh && EvaluateLevelStability(level)) break;
    if (n >= 60) return fail(kUnstable);
    fresh = ReadLevel(comm, &level);
    if (!fresh && linkGone()) return FALSE;
    if (fresh) {
      dlg.ShowCurrentLevel(level);
      dlg.SetDeviation(m_fCalibratorLevel - level);
    }
    PumpDialogMessages(&dlg);
    m_pause(250);
    if (!StillShown()) return FALSE;
    if (dlg.m_nResult != -1) return fail(dlg.m_nResult == 2 ? QString("The calibration was stopped.") : kUnstable);
  }

  const double deviation = m_fCalibratorLevel - level;
  float factor = 1.f;
  double current = 0.0;
  // The new sensitivity is the present one moved by the deviation: without the present one
  // there is nothing to move, and a sensitivity worked out from 0 dB would be written as if
  // it were measured.
  if (!comm->GetControlFloat(&factor, comm::Tag("CA01"), 0)) {
    if (linkGone()) return FALSE;
    return fail(kCalibrationFailed);
  }
  if (factor > 0.f) current = -20.0 * std::log10(factor);
  const float f = static_cast<float>(std::pow(10.0, -current / 20.0) * std::pow(10.0, deviation / 20.0));
  if (f > 100000.f || f < 0.1f) {
    platform::MessageBoxText("Sensitivity is out of bounds. Check the microphone for damage.");
    return FALSE;
  }
  const float sensitivity = static_cast<float>(-20.0 * std::log10(f));

  DWORD code = 0;
  if (comm->GetMiscTimeHistoryFlags(&code) && code >= 1 && code <= 4) {
    float nominal = 0.f;
    comm->GetControlFloat(&nominal, comm::Tag("SMS1"), static_cast<long>(code) + 26);
    // Without a nominal sensitivity there is no range to hold the result to.
    if (nominal > 0.f) {
      const double n = 20.0 * std::log10(nominal / 1000.0);
      const bool q47 = gates::IsQ47(comm);
      const double low = q47 ? n - 3.3 : n - 6.3, high = q47 ? n + 2.7 : n + 3.7;
      if (sensitivity < low || sensitivity > high) {
        const QString range = Q(platform::Format("%.1f to %.1f", low, high));
        const QString preamp = QString::fromStdU16String(m_calibratorInfo.m_strPreamp);
        const QString question =
            q47 && code == 1
                ? QString("Sensitivity is out of nominal range (%1) for %2 with %3 mv/pa microphone.\nWould you like to "
                          "continue?")
                      .arg(range, preamp)
                      .arg(50)
                : QString("Sensitivity is out of nominal range (%1) for %2.\nWould you like to continue?")
                      .arg(range, preamp);
        if (Ask(question, platform::MB_YESNO) != platform::IDYES) return FALSE;
      }
    }
  }
  dlg.SetCalculatedSensitivity(sensitivity);
  dlg.OfferResult("Cancel", true);
  dlg.SetStatusText("Calibration Successful. Accept Calibration ?");
  AwaitAnswer(dlg);
  if (dlg.m_nResult != 1) return FALSE;
  m_calibratorInfo.m_fSensitivity = sensitivity;
  return TRUE;
}
