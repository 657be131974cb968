// The FFT settings sub-page (FFT mode): span, lines, window, weighting (which also sets the
// RMS and peak weightings), how a measurement stops, range and gain, the measurement history
// and the tonality settings. The count has a minimum by span; the tonality standard wants the
// Hanning window and A weighting.
#pragma once
#include "instmgr/settings/settings_subpage.h"

class CGCTimeCtrl;
class CMyEdit;
class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;

// The least count of spectra for a span code: 20 kHz 20, 10 kHz 10, 5 kHz 5, 2 kHz 2, other 1.
int FftMinimumCount(int spanCode);

class CIMSettingsFftPage : public CIMSettingsSubPage {
 public:
  CIMSettingsFftPage();

  void UpdatePage() override;  // UpdateFromRecord
  void ShowPage() override;    // ShowValues
  void CollectPage() override; // CollectToRecord

  void OnWeighting(int code);
  void OnSpanChanged();
  void OnCountKillFocus();
  void OnTonality(bool on);

  QComboBox* SpanList() const { return m_cbSpan; }
  QComboBox* WindowList() const { return m_cbWindow; }
  QComboBox* RunModeList() const { return m_cbRunMode; }
  QComboBox* ToneSeekList() const { return m_cbToneSeek; }
  CMyEdit* CountEdit() const { return m_edCount; }
  CGCTimeCtrl* TimeCtrl() const { return m_time; }
  QRadioButton* WeightingRadio(int code) const { return m_rbWeighting[code]; }
  QCheckBox* TonalityBox() const { return m_chkTonality; }

  // The page members, one per field.
  int32_t m_nSpan = 0, m_nLines = 0, m_nWindow = 0, m_nWeighting = 0, m_nRunMode = 0, m_nCount = 1;
  int32_t m_nTime = 0, m_nHistory = 0, m_nTonality = 0, m_nToneSeek = 0, m_nRegression = 0, m_nRange = 0;
  int32_t m_nGain = 0;

 protected:
  void OnInitDialog() override;

 private:
  QComboBox* m_cbSpan;
  QComboBox* m_cbLines;
  QComboBox* m_cbWindow;
  QComboBox* m_cbRunMode;
  QComboBox* m_cbToneSeek;
  QComboBox* m_cbRegression;
  QRadioButton* m_rbWeighting[3];
  QRadioButton* m_rbNormal;
  QRadioButton* m_rbLow;
  QCheckBox* m_chkGain;
  QCheckBox* m_chkHistory;
  QCheckBox* m_chkTonality;
  QLabel* m_lblCount;
  CMyEdit* m_edCount;
  QLabel* m_lblTime;
  CGCTimeCtrl* m_time;
  QLabel* m_lblToneSeek;
  QLabel* m_lblRegression;
};
