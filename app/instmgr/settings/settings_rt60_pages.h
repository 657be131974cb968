// The room-acoustics settings sub-pages of RT-60 mode: RT-60 (bandwidth, method, trigger
// source and level, decays, sample period with its run-time limit, build time, range, gain,
// time series) and Source (the RT-60 noise; the RTA noise fields ride along hidden).
#pragma once
#include <utility>
#include <vector>

#include <QString>

#include "instmgr/settings/settings_subpage.h"

class CMyEdit;
class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QWidget;

// The longest run time of a sample period code (0 2.5 ms: 4 s, 1 5 ms: 9, 2 10 ms: 18,
// 3 20 ms: 19); 0 for another code.
int Rt60MaxRunTime(int samplePeriod);
// The trigger sources for a bandwidth and band range: "Z" 0, "Mid Band" 1, then the bands of
// the bandwidth's set (1/1: every third from 3; 1/3: 2..37) within lo..hi.
std::vector<std::pair<QString, int>> Rt60TriggerSources(int bandwidth, int lowest, int highest);

class CIMSettingsRaRt60Page : public CIMSettingsSubPage {
 public:
  static constexpr int IDD = 1803, IDS_CAPTION = 661, IDS_RUN_TIME_CHANGED = 898, IDS_RUN_TIME_PERIOD = 897;

  CIMSettingsRaRt60Page();
  void UpdatePage() override;
  void ShowPage() override;
  void CollectPage() override;
  void OnSamplePeriodChanged();
  void OnRunTimeKillFocus();

  QComboBox* TriggerSourceList() const { return m_cbTrigger; }
  QComboBox* SamplePeriodList() const { return m_cbPeriod; }
  QComboBox* MethodList() const { return m_cbMethod; }
  CMyEdit* RunTimeEdit() const { return m_edRunTime; }
  CMyEdit* BuildTimeEdit() const { return m_edBuild; }
  QRadioButton* OctaveRadio() const { return m_rbOctave; }
  QRadioButton* ThirdRadio() const { return m_rbThird; }

  int32_t m_nBandwidth = 1, m_nMethod = 0, m_nRunCount = 1, m_nTrigger = 1, m_nBuild = 1, m_nRunTime = 2;
  int32_t m_nPeriod = 0, m_nRange = 0, m_nGain = 0, m_nSaveAll = 0, m_nSaveAverage = 1;
  float m_fTriggerLevel = 0;

 protected:
  void OnInitDialog() override;

 private:
  QRadioButton* m_rbOctave;
  QRadioButton* m_rbThird;
  QComboBox* m_cbMethod;
  QComboBox* m_cbTrigger;
  CMyEdit* m_edLevel;
  CMyEdit* m_edCount;
  QComboBox* m_cbPeriod;
  QWidget* m_build;  // the build-time label, edit and unit
  CMyEdit* m_edBuild;
  CMyEdit* m_edRunTime;
  QRadioButton* m_rbNormal;
  QRadioButton* m_rbLow;
  QCheckBox* m_chkGain;
  QCheckBox* m_chkSaveAverage;
  QCheckBox* m_chkSaveAll;
};

class CIMSettingsRaSourcePage : public CIMSettingsSubPage {
 public:
  static constexpr int IDD = 1804, IDS_CAPTION = 662;

  CIMSettingsRaSourcePage();
  void UpdatePage() override;
  void ShowPage() override;
  void CollectPage() override;

  QWidget* NoiseControls() const { return m_noise; }
  CMyEdit* AttenuationEdit() const { return m_edAttenuation; }
  QRadioButton* NoiseRadio(int type) const { return m_rbNoise[type]; }

  int32_t m_nNoiseType = 0, m_nRtaNoiseType = 0, m_nRtaAttenuation = 0;
  float m_fAttenuation = 0;
  bool m_bNoiseShown = false;

 private:
  QWidget* m_noise;  // the RT-60 noise radios and attenuation
  QRadioButton* m_rbNoise[3];
  CMyEdit* m_edAttenuation;
  CMyEdit* m_edRtaAttenuation;  // hidden: carries the record's RTA attenuation
};
