// The keypad lock dialog: the lock mode, a new unlock code (0..9999, never the present one)
// and whether calibration stays allowed while locked. The caller sets the three values before
// DoModal and sends them after OK.
#pragma once
#include <QDialog>

#include "platform/types.h"

class CMyEdit;
class QCheckBox;
class QComboBox;

class CNorvSetLockDlg : public QDialog {
 public:
  static constexpr int IDD = 277;
  static constexpr int IDC_MODE = 1362, IDC_CODE = 1922, IDC_CAL_WHEN_LOCKED = 1958;
  static constexpr int IDS_CAPTION = 1758, IDS_MODE_LABEL = 1757, IDS_CODE_LABEL = 1756, IDS_CAL_LABEL = 1413,
                       IDS_OK = 1258, IDS_CANCEL = 1164;
  static constexpr int IDS_UNLOCKED = 1199, IDS_LOCKED_AUTO_STORE = 1426, IDS_LOCKED_MANUAL_STORE = 1854,
                       IDS_FULLY_LOCKED = 1427;

  explicit CNorvSetLockDlg(QWidget* parent = nullptr);

  int DoModal();
  void OnInitDialog();
  void OnModeChanged(int index);
  // Takes the code (0..9999, else the range message and the dialog stays) and closes with OK.
  void OnOK();

  QComboBox* ModeList() const { return m_mode; }
  CMyEdit* CodeEdit() const { return m_code; }
  QCheckBox* CalibrationBox() const { return m_cal; }

  BOOL m_bCalWhenLocked = FALSE;
  int m_nUnlockCode = 0;
  int m_nLockMode = 0;

 private:
  QComboBox* m_mode;
  CMyEdit* m_code;
  QCheckBox* m_cal;
};
