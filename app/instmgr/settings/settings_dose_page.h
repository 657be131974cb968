// The Dose settings sub-page: the two dose sets (name, exchange rate, threshold and its
// enable, criterion level and duration), the standard criteria chooser, and the equal-dose
// trade: with "Auto-Calculate" on, a new criterion level gives the duration that keeps the
// dose (and the other way round), written without raising Modified.
#pragma once
#include <functional>

#include <QDialog>

#include "instmgr/settings/settings_subpage.h"

class CMyEdit;
class QCheckBox;
class QComboBox;
class QLabel;
class QTreeWidget;

// The divisor of the exchange rate (3 dB 10, 4 dB 13.29, 5 dB 16.61, 6 dB 20; other 10) and the
// equal-dose arithmetic: K = duration x 10^(level / q).
float DoseDivisor(int rate);
float EqualDoseConstant(float level, float duration, int rate);
float DoseDurationFor(float k, float level, int rate);
float DoseLevelFor(float k, float duration, int rate);

class CNorvDoseDlg : public QDialog {
 public:
  static constexpr int IDD = 272, IDS_CAPTION = 652;
  explicit CNorvDoseDlg(QWidget* parent = nullptr);
  void OnOK();
  QTreeWidget* List() const { return m_list; }
  CString m_strResult;

 private:
  QTreeWidget* m_list;
};

class CIMSettingsDosePage : public CIMSettingsSubPage {
 public:
  static constexpr int IDD = 266, IDS_CAPTION = 1346;

  CIMSettingsDosePage();

  void UpdatePage() override { ShowSet(0); }
  void ShowPage() override { ShowSet(m_nSet); }
  // Coming back to the page shows the set last selected.
  void Activate() override { ShowSet(m_nSet); }
  void ShowSet(int set);
  void CollectPage() override;

  void OnDosimeterChanged();
  void OnRateChanged();
  void OnThresholdEnable(bool on);
  void OnAutoCalculate(bool on);
  void OnLevelKillFocus();
  void OnDurationKillFocus();
  void OnNameKillFocus();
  void OnThresholdKillFocus();
  void OnLoadStandard();
  // Recomputes K from the rate, level and duration the page shows.
  void ComputeK();

  QComboBox* DosimeterList() const { return m_cbDosimeter; }
  QComboBox* RateList() const { return m_cbRate; }
  QCheckBox* ThresholdBox() const { return m_chkThreshold; }
  QCheckBox* AutoCalculateBox() const { return m_chkAuto; }
  CMyEdit* NameEdit() const { return m_edName; }
  CMyEdit* ThresholdEdit() const { return m_edThreshold; }
  CMyEdit* LevelEdit() const { return m_edLevel; }
  CMyEdit* DurationEdit() const { return m_edDuration; }

  // The standard criteria chooser: the chosen name, empty for none (the dialog by default).
  std::function<CString(QWidget*)> m_chooseStandard;
  BOOL m_bAutoCalculate = FALSE;
  int m_nSet = 0;
  float m_fK = 0;

 protected:
  void OnInitDialog() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ConfigDoseSet& Set() { return m_pRecord->DoseSet[m_nSet]; }
  int ShownRate() const;
  // A trade needs a dose to keep: K from a level and duration that read as numbers.
  bool CanTrade() const;
  QComboBox* m_cbDosimeter;
  CMyEdit* m_edName;
  QComboBox* m_cbRate;
  QCheckBox* m_chkThreshold;
  CMyEdit* m_edThreshold;
  QLabel* m_lblThresholdUnit;
  CMyEdit* m_edLevel;
  CMyEdit* m_edDuration;
  QCheckBox* m_chkAuto;
};
