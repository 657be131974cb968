// The Calibrate page: the microphone and preamplifier of the connected instrument, its
// calibrators and certification reminders, and the acoustic calibration (level check, a
// steady reading, the new sensitivity offered, written, latched and logged). It opens the
// sensitivity dialog, the calibration check and the calibrator editor, and uploads the
// certification reminders and calibrators.
#pragma once
#include <functional>

#include "instmgr/calibration/calibrator_info.h"
#include "instmgr/sheet/im_page.h"
#include "instmgr/calibration/level_stability.h"

class CCalibrationStatusDlg;
class CNorvCommMngr;
class QComboBox;
class QLineEdit;
class QPushButton;

class CIMCalibratePage : public CIMPage {
 public:
  static constexpr int IDS_LOG_CALIBRATED = 1216;

  CIMCalibratePage();

  void OnInitDialog();
  bool OnSetActive() override;

  void OnSelChangeCalibrator();
  void OnSelChangeCertInterval();
  void OnSelChangeCertReminder();
  void OnEditCalibrators();
  void OnCalibrate();
  void OnUploadCertification();
  void OnSensitivity();
  void OnCalibrationCheck();
  void OnCalibrationHistory();

  static void FillPeriodCombo(QComboBox* combo, int code, int step);
  void FillCalibratorCombo();
  void MoveCalibratorToTop(int index);
  BOOL SendCalibrators();
  BOOL RunCalibration();
  // Stores the level; true when the level has become steady (-99 dB or less starts afresh).
  bool EvaluateLevelStability(float level) { return m_stability.Evaluate(level); }
  void UpdatePreampInfo();

  CCalibratorInfo m_calibratorInfo;
  CNorvCommMngr* m_pCommMngr = nullptr;
  BOOL m_bCertificationModified = FALSE;
  BOOL m_bCalibratorsModified = FALSE;
  float m_fCalibratorLevel = 114.f;
  bool m_bInitialised = false;

  // The pauses of the procedure (1000 ms between level checks, 250 ms between readings):
  // pumped waits; tests shorten them.
  std::function<void(int ms)> m_pause;
  // The progress window while a calibration waits (null otherwise).
  CCalibrationStatusDlg* m_pStatusDlg = nullptr;

  QLineEdit* m_editClass = nullptr;
  QLineEdit* m_editPreamp = nullptr;
  QPushButton* m_btnSensitivity = nullptr;
  QComboBox* m_comboCalibrator = nullptr;
  QLineEdit* m_editCalibratorLevel = nullptr;
  QLineEdit* m_editSensitivity = nullptr;
  QPushButton* m_btnCalibrate = nullptr;
  QPushButton* m_btnEditCalibrators = nullptr;
  QPushButton* m_btnHistory = nullptr;
  QPushButton* m_btnCheck = nullptr;
  QLineEdit* m_editLastCertified = nullptr;
  QComboBox* m_comboInterval = nullptr;
  QComboBox* m_comboReminder = nullptr;
  QPushButton* m_btnUpload = nullptr;

 private:
  // The level typed while "Direct" is selected becomes the calibrator level; false (after a
  // message) when it is no level.
  bool TakeTypedLevel();
  void ShowLevelFromEntry0();
  // Waits, pumping, until the progress window has an answer or the page is left.
  void AwaitAnswer(CCalibrationStatusDlg& dlg);
  // Whether a calibration under way may go on: its page is still shown (a page outside any
  // sheet has nothing to leave). The sheet answers the user during the pauses, so its tabs,
  // Close, Escape or a lost link may have taken the page away meanwhile.
  bool StillShown() const;
  LevelStability m_stability;
};
