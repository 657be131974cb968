// The Measurement settings sub-page (sound-level mode): weightings, detector, integration,
// the +20 dB gain (Q47), the six Ln percentiles and the octave-band settings. It keeps no
// working copies: the show pass reads the record, the handlers write it; the collect pass
// takes only the Ln percentiles, compared in hundredths.
#pragma once
#include "instmgr/settings/settings_subpage.h"

class CMyEdit;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QRadioButton;

class CIMSettingsMeasurementPage : public CIMSettingsSubPage {
 public:
  static constexpr int IDD = 263;
  static constexpr int IDS_CAPTION = 1329;
  static constexpr int IDS_ALL_TH_OBA_OFF = 1689, IDS_SPECTRAL_LN_OFF = 413, IDS_THIRD_TH_OBA_OFF = 1691,
                       IDS_OCTAVE_TH_OBA_OFF = 1690;

  CIMSettingsMeasurementPage();

  void UpdatePage() override { ShowPage(); }
  void ShowPage() override;
  void CollectPage() override;
  void EnablePass();
  void OnBandwidthChanged();
  void OnLnKillFocus(int i);

  QComboBox* WeightingList() const { return m_cbWeighting; }
  QComboBox* PeakList() const { return m_cbPeak; }
  QComboBox* DetectorList() const { return m_cbDetector; }
  QComboBox* BandwidthList() const { return m_cbBandwidth; }
  QComboBox* ObaWeightingList() const { return m_cbObaWeighting; }
  QRadioButton* ExponentialRadio() const { return m_rbExponential; }
  QCheckBox* SpectralLnBox() const { return m_chkSpectralLn; }
  QGroupBox* GainBox() const { return m_grpGain; }
  QGroupBox* ObaBox() const { return m_grpOba; }
  QGroupBox* MaxSpectrumBox() const { return m_grpMaxSpectrum; }
  CMyEdit* LnEdit(int i) const { return m_edLn[i]; }

 protected:
  void OnInitDialog() override;

 private:
  bool FastTimeHistory() const;
  QComboBox* m_cbWeighting;
  QComboBox* m_cbPeak;
  QComboBox* m_cbDetector;
  QComboBox* m_cbBandwidth;
  QComboBox* m_cbObaWeighting;
  QRadioButton* m_rbLinear;
  QRadioButton* m_rbExponential;
  QRadioButton* m_rbGainNone;
  QRadioButton* m_rbGain20;
  QRadioButton* m_rbRangeNormal;
  QRadioButton* m_rbRangeLow;
  QRadioButton* m_rbAtLmax;
  QRadioButton* m_rbBinMax;
  QCheckBox* m_chkSpectralLn;
  QGroupBox* m_grpGain;
  QGroupBox* m_grpOba;
  QGroupBox* m_grpMaxSpectrum;
  CMyEdit* m_edLn[6];
};

// Hundredths of a percentile as the page compares them: trunc(trunc((v + 0.005) x 1000) / 10).
int64_t LnHundredths(float value);
