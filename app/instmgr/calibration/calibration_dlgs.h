// The two small windows of the calibration: the modeless "Calibration Progress" window that
// the Calibrate page keeps up while it waits for a steady level and through which the user
// accepts the result (its answer is m_nResult: -1 pending, 1 Yes, 2 Cancel/Abort; neither
// button closes it, the page does), and the modal "Calibration Check", in which the
// instrument checks its microphone through the preamplifier until it reports completion.
#pragma once
#include <functional>

#include <QDialog>
#include <QPointer>

#include "controls/wait_dlg.h"
#include "platform/text.h"
#include "platform/types.h"

class CNorvCommMngr;
class QLabel;
class QLineEdit;
class QPushButton;

class CCalibrationStatusDlg : public QDialog {
 public:
  explicit CCalibrationStatusDlg(CNorvCommMngr* comm);
  ~CCalibrationStatusDlg() override;

  // Shows the window over `parent`; the parent's top-level window takes no input while it is
  // shown (the window is modal to it).
  BOOL Create(QWidget* parent);
  // Closes the window and gives the owner its input back.
  BOOL DestroyWindow();
  void ShowCurrentLevel(float level);
  void SetDeviation(float deviation);
  void SetCalculatedSensitivity(float dB);
  void SetStatusText(const QString& text);
  // After a result: the Cancel button's text, Yes shown and enabled or hidden and disabled.
  void OfferResult(const QString& cancelText, bool yes);

  float m_fCalibratorLevel = 0.f;
  CNorvCommMngr* m_pCommMngr = nullptr;
  int m_nResult = -1;

  QLineEdit* m_editCurrentLevel = nullptr;
  QLineEdit* m_editCurrentSensitivity = nullptr;
  QLineEdit* m_editCalibratorLevel = nullptr;
  QLineEdit* m_editDeviation = nullptr;
  QLineEdit* m_editCalculated = nullptr;
  QLabel* m_status = nullptr;
  QPushButton* m_btnYes = nullptr;
  QPushButton* m_btnCancel = nullptr;

 protected:
  void OnInitDialog();
  void accept() override { m_nResult = 1; }
  void reject() override { m_nResult = 2; }

 private:
  COwnerModality m_owner;
};

class CCalibrationEACheckDlg : public QDialog {
 public:
  CCalibrationEACheckDlg(CNorvCommMngr* comm, QWidget* parent = nullptr);
  int DoModal();
  // Runs the check once (the 500-ms timer calls it).
  void RunCheck();
  bool IsRunning() const { return m_bRunning; }
  // Set once RunCheck has ended (whatever its outcome).
  bool Finished() const { return m_bFinished; }
  QString StatusText() const;

  CNorvCommMngr* m_pCommMngr;
  BOOL m_bCancelRequested = FALSE;
  BOOL m_bRunning = FALSE;
  // Seconds of a steady clock (tests set one that runs faster).
  std::function<double()> m_clock;
  // The serial number the check is logged under; read from the instrument when 0.
  int m_nSerialNumber = 0;

  QLabel* m_status = nullptr;
  QLabel* m_level = nullptr;
  QLabel* m_stability = nullptr;
  QLabel* m_elapsed = nullptr;
  QPushButton* m_btnCancel = nullptr;

 protected:
  void reject() override;

 private:
  // "Stop a running instrument?" as the check asks it; false when the check must not start.
  bool StopIfRunning();
  void SetRunning(bool on);
  bool Operation(long code);
  bool m_bFinished = false;
  bool m_bStarted = false;
};

// When the instrument runs: asks `question` (Yes/No) and stops it. False when the user said
// No or the instrument could not be stopped (after the message).
bool StopRunningInstrument(CNorvCommMngr* comm, const QString& question);

