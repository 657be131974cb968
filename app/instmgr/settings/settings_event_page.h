// The Event-history settings sub-page ("Exceedences"): trigger levels, the event history with
// its minimum duration, continuation and trigger method, the event time history around each
// event, and the sound snapshots. Leaving the page, Save and Upload run its validation first;
// a sample conflict is offered a fix, which the user may decline.
#pragma once
#include "instmgr/settings/settings_subpage.h"

class CMyEdit;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QWidget;

class CIMSettingsEventHistoryPage : public CIMSettingsSubPage {
 public:
  static constexpr int IDS_RATE_CHANGED = 420;

  CIMSettingsEventHistoryPage();

  void UpdatePage() override;
  void ShowPage() override { RefreshEnables(); }
  void Activate() override { UpdatePage(); }
  void CollectPage() override;
  bool OnKillActive() override;
  BOOL ValidatePage();
  void RefreshEnables();
  void CheckSampleConflicts();

  void OnEventHistory(bool on);
  void OnEventTimeHistory(bool on);
  void OnPeriodChanged();
  void OnMinDurationKillFocus();

  CMyEdit* TriggerLevelEdit(int i) const { return m_edLevel[i]; }
  CMyEdit* MinDurationEdit() const { return m_edMinDur; }
  CMyEdit* ContinuationEdit() const { return m_edCont; }
  CMyEdit* PreCountEdit() const { return m_edPre; }
  QComboBox* PeriodList() const { return m_cbPeriod; }
  QCheckBox* EventHistoryBox() const { return m_chkHistory; }
  QCheckBox* EventTimeHistoryBox() const { return m_chkTimeHistory; }
  QCheckBox* SnapshotBox() const { return m_chkSnapshot; }

 protected:
  void OnInitDialog() override;

 private:
  bool Fast() const;
  double SelectedPeriodSeconds() const;
  void Warn(const QString& text);
  void SoundRule();
  CMyEdit* m_edLevel[5];
  QWidget* m_peak23[2];
  QCheckBox* m_chkHistory;
  CMyEdit* m_edMinDur;
  CMyEdit* m_edCont;
  QComboBox* m_cbMethod;
  CMyEdit* m_edOffset;
  QComboBox* m_cbResponse;
  QCheckBox* m_chkTimeHistory;
  QComboBox* m_cbPeriod;
  CMyEdit* m_edPre;
  CMyEdit* m_edPost;
  CMyEdit* m_edMaxSamples;
  QCheckBox* m_chkSpectral;
  QGroupBox* m_grpSnapshot;
  QCheckBox* m_chkSnapshot;
  CMyEdit* m_edSnapTime;
  CMyEdit* m_edPreTrig;
  QWidget* m_history;      // minimum duration, continuation
  QWidget* m_timeHistory;  // the event time-history controls
  QWidget* m_dynamic;      // method, offset, response
  int m_nLastPeriod = -1;
  bool m_bChecking = false;
};
