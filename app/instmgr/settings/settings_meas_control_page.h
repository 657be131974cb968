// The Measurement-control settings sub-page (sound-level mode): how a measurement starts and
// stops. Its controls change with the run mode; its validation (run by the container before
// Save and Upload) refuses an interval under a minute and a measurement time of 0, and warns
// about timers that overlap, are invalid or have expired. The time pickers the user can change
// are kept before a box, list or run-mode choice draws the page again.
#pragma once
#include <functional>

#include "instmgr/settings/meas_control_rules.h"
#include "instmgr/settings/settings_subpage.h"

class CGCHrMinCtrl;
class CGCTimeCtrl;
class CMyDateTimeCtrl;
class CMyEdit;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QRadioButton;

class CIMSettingsMeasControlPage : public CIMSettingsSubPage {
 public:
  static constexpr int IDD = 281;
  static constexpr int IDS_CAPTION = 1271;
  static constexpr int IDS_BAD_DATES = 1127, IDS_STABLE_MINIMUM = 744, IDS_TIME_SET_TO_ONE = 219,
                       IDS_INTERVAL_MINIMUM = 1943, IDS_TIME_ZERO = 414;

  CIMSettingsMeasControlPage();

  void UpdatePage() override;
  void ShowPage() override;
  void CollectPage() override { Collect(true); }
  void Collect(bool readRunMode);
  void ListPass();
  // False when Save or Upload must stop.
  BOOL ValidatePage();
  TimerSetting Timers() const;

  void OnRunModeChanged();
  void OnTimeKillFocus();
  void OnIntervalKillFocus();
  void OnDeltaKillFocus();
  void OnCounterKillFocus();
  void OnDatesKillFocus();

  QComboBox* RunModeList() const { return m_cbRunMode; }
  QComboBox* AutoStoreList() const { return m_cbAutoStore; }
  CGCTimeCtrl* TimeCtrl() const { return m_time; }
  CGCHrMinCtrl* IntervalCtrl() const { return m_interval; }
  CMyEdit* CounterEdit() const { return m_edCounter; }
  CMyEdit* DeltaEdit() const { return m_edDelta; }
  QLabel* TimeLabel() const { return m_lblTime; }
  QCheckBox* HistoryBox() const { return m_chkHistory; }
  QDateEdit* StartDate() const { return m_dateStart; }
  QDateEdit* EndDate() const { return m_dateEnd; }
  CMyDateTimeCtrl* BlockTime(int block, bool end) const { return end ? m_end[block] : m_start[block]; }
  QRadioButton* BlocksRadio(int n) const { return m_rbBlocks[n]; }
  CMyDateTimeCtrl* StoreTime() const { return m_storeTime; }
  CMyDateTimeCtrl* CalTime() const { return m_calTime; }
  QCheckBox* CalCheckBox() const { return m_chkCal; }

  // The working copies.
  int32_t m_nRunMode = 0, m_nMeasHist = 0, m_nInterval = 60, m_nClockSynch = 0, m_nMeasTime = 60, m_nStableTime = 20;
  int32_t m_nCounts = 1, m_nDailyStore = 0, m_nDailyStoreTime = 0, m_nDailyCal = 0, m_nDailyCalTime = 0;
  int32_t m_nNumTimers = 0;
  float m_fDelta = 0;
  int64_t m_startDate = 0, m_endDate = 0;
  int32_t m_startTime[3] = {}, m_endTime[3] = {};
  // Seconds of local wall-clock time now (tests set it).
  std::function<int64_t()> m_now;

 protected:
  void OnInitDialog() override;

 private:
  bool FastTimeHistory() const;
  bool Q47FirmwareAtLeast(float v) const;
  // The time pickers the user can change into their copies and the record: no handler stores
  // them, and the show pass draws them from the copies.
  void CollectPickedTimes();
  void Tell(int id, unsigned type);
  QComboBox* m_cbRunMode;
  QCheckBox* m_chkHistory;
  QLabel* m_lblTime;
  QLabel* m_lblInterval;
  CGCHrMinCtrl* m_interval;
  QCheckBox* m_chkSync;
  CGCTimeCtrl* m_time;
  QLabel* m_lblCounter;
  CMyEdit* m_edCounter;
  QLabel* m_lblDelta;
  CMyEdit* m_edDelta;
  QLabel* m_lblDb;
  QLabel* m_lblAutoStore;
  QComboBox* m_cbAutoStore;
  QLabel* m_lblStoreTime;
  CMyDateTimeCtrl* m_storeTime;
  QCheckBox* m_chkCal;
  QLabel* m_lblCalTime;
  CMyDateTimeCtrl* m_calTime;
  QGroupBox* m_grpBlocks;
  QRadioButton* m_rbBlocks[3];
  QLabel* m_lblStartDate;
  QLabel* m_lblEndDate;
  QDateEdit* m_dateStart;
  QDateEdit* m_dateEnd;
  QLabel* m_lblStart[3];
  QLabel* m_lblEnd[3];
  CMyDateTimeCtrl* m_start[3];
  CMyDateTimeCtrl* m_end[3];
  bool m_bVyx115 = false;
};
