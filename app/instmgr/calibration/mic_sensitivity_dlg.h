// "Sensitivity": which microphone is mounted on the preamplifier, its nominal and actual
// sensitivity (mV/Pa) and its noise floor (dB), written to the instrument by Upload. A changed
// sensitivity is also written as the instrument's sensitivity and recorded in the
// calibration-history log.
#pragma once
#include <QDialog>

#include "platform/text.h"
#include "platform/types.h"

class CMyEdit;
class CNorvCommMngr;
class QComboBox;
class QGroupBox;

class CMicSensitivityDlg : public QDialog {
 public:
  static constexpr int kIndexBase = 26;  // instrument index of preamplifier code 0

  explicit CMicSensitivityDlg(QWidget* parent = nullptr);
  // What the Calibrate page does before it shows the dialog: reads the preamplifier code and
  // the microphone data. False (after the messages) when the dialog must not open.
  bool ReadFromInstrument(CNorvCommMngr* comm);
  int DoModal();

  void OnInitDialog();
  void OnSelChangeType(int index);
  void OnUpload();
  BOOL LogSensitivityChange(float dB, const CString& preamp);

  CNorvCommMngr* m_pCommMngr = nullptr;
  int32_t m_nPreampCode = 0;
  float m_fNominal = 0.f;
  float m_fSensitivity = 0.f;
  float m_fOriginalSensitivity = 0.f;
  float m_fNoiseFloor = 0.f;
  CString m_strPreampName;
  CString m_strMicrophone;

  QGroupBox* m_group = nullptr;
  QComboBox* m_comboType = nullptr;
  CMyEdit* m_editNominal = nullptr;
  CMyEdit* m_editSensitivity = nullptr;
  CMyEdit* m_editNoiseFloor = nullptr;

 private:
  void ShowFields();
  bool m_bInitialised = false;
};
