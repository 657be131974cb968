// The Miscellaneous settings sub-page: the day, evening and night periods with their penalties
// (option 0x400), the sound-recording sample rate and range (0x8) and the sound snapshot (0x8
// with 0x100). While sound is recorded, or over the network link, only 16 and 8 ksps are
// offered, and a faster stored rate becomes 8 ksps when the page is shown.
#pragma once
#include "instmgr/settings/settings_subpage.h"

class CMyEdit;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QTimeEdit;

class CIMSettingsMiscellaneousPage : public CIMSettingsSubPage {
 public:
  static constexpr int IDD = 285, IDS_CAPTION = 1384, IDS_RATE_CHANGED = 420;

  CIMSettingsMiscellaneousPage();

  void UpdatePage() override;
  void ShowPage() override;
  void CollectPage() override;
  void Activate() override;
  // The sample-rate list as the page fills it on activation.
  void FillSampleRates();

  QTimeEdit* PeriodPicker(int i) const { return m_periods[i]; }
  QComboBox* SampleRateList() const { return m_cbRate; }
  QGroupBox* SnapshotBox() const { return m_grpSnapshot; }
  QGroupBox* PeriodsBox() const { return m_grpPeriods; }
  QRadioButton* HiRadio() const { return m_rbHi; }
  QLabel* RangeLabel() const { return m_lblRange; }
  CMyEdit* SnapshotTimeEdit() const { return m_edSnapshot; }

  BOOL m_bNetworkLink = FALSE;

 protected:
  void OnInitDialog() override;

 private:
  QTimeEdit* m_periods[3];
  CMyEdit* m_edEvening;
  CMyEdit* m_edNight;
  QGroupBox* m_grpPeriods;
  QGroupBox* m_grpRecording;
  QComboBox* m_cbRate;
  QLabel* m_lblRange;
  QRadioButton* m_rbLow;
  QRadioButton* m_rbHi;
  QGroupBox* m_grpSnapshot;
  QCheckBox* m_chkSnapshot;
  CMyEdit* m_edSnapshot;
};
