// "Calibrators": the grid in which the user edits the four calibrators of the Calibrate page's
// record (name of manufacturer, model and serial number; level 0..200 dB; frequency 0..2000 Hz).
// OK checks every row first and changes the caller's entries only when all of them are valid.
#pragma once
#include <QDialog>

#include "instmgr/calibration/calibrator_info.h"
#include "platform/types.h"

class CGridCtrl;

class CCalibratorsDlg : public QDialog {
 public:
  static constexpr int kGridId = 3129;
  static constexpr int kNameLimit = 31;  // UTF-16 units (instrument bytes) kept of a name, whole characters

  explicit CCalibratorsDlg(QWidget* parent = nullptr);
  int DoModal();

  CCalibrator* m_pCalibrators = nullptr;  // four entries of the caller's record, edited in place
  BOOL m_bChanged = FALSE;
  CGridCtrl* m_pGrid = nullptr;  // owned by the dialog (a child widget)

  void OnInitDialog();
  void accept() override;  // OnOK

 private:
  void FitGridToContents();
};
