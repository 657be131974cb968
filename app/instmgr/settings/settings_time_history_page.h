// The Time-history settings sub-page: time-history logging on or off, its period and the
// channels logged. The channel rules (time_history_rules.h) decide what is offered and
// retained at each refresh; every control writes the record at once, so the page has no
// collect step. "&Advanced" opens the extra-channels dialog.
#pragma once
#include <functional>

#include "instmgr/settings/settings_subpage.h"
#include "instmgr/settings/time_history_rules.h"

class CMyComboBox;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;

class CIMSettingsTimeHistoryPage : public CIMSettingsSubPage {
 public:
  CIMSettingsTimeHistoryPage();

  bool OnSetActive() override;
  bool OnKillActive() override { return true; }
  // The container's update all ends with the active page's refresh.
  void ShowPage() override { ApplyChannelRules(); }
  bool RefreshPage(bool callBase);
  void ApplyChannelRules();
  // Before Save and Upload: time history with no channel is turned off, with a message.
  bool ValidateSelection();

  void OnEnable();
  void OnPeriodChanged();
  void OnBox(QCheckBox* box);
  void OnAdvanced();

  // Runs the extra-channels dialog; tests replace it.
  std::function<void(CConfigSettings* record, uint32_t mask)> m_runAdvanced;

  QCheckBox* EnableBox() const { return m_chkEnable; }
  CMyComboBox* PeriodList() const { return m_cbPeriod; }
  QCheckBox* MultiBox(int row, int column) const { return m_multi[row][column]; }
  QCheckBox* SingleBox(int row) const { return m_single[row]; }
  QCheckBox* ObaBox(int column, int row) const { return m_oba[column][row]; }
  QCheckBox* Laftm5Box() const { return m_laftm5; }
  QCheckBox* LceqBox() const { return m_lceq; }
  QCheckBox* LnBox() const { return m_ln; }
  QCheckBox* TwaBox(int i) const { return m_twa[i]; }
  QPushButton* AdvancedButton() const { return m_btnAdvanced; }
  const ThView& View() const { return m_view; }

  uint32_t m_dwOptionMask = 0;
  uint32_t m_dwTactEnable = 0;
  int m_nPreviousPeriod = 0;

 protected:
  void OnInitDialog() override;

 private:
  void ReadTactEnable();
  void FillPeriodCombo();
  void Render();
  QCheckBox* NewBox(const QString& text);
  ThBits BitsOf(QCheckBox* box) const;
  QCheckBox* m_chkEnable;
  QLabel* m_lblPeriod;
  CMyComboBox* m_cbPeriod;
  QGroupBox* m_grpLevels;
  QGroupBox* m_grpOba;
  QCheckBox* m_multi[kThRows][3];
  QCheckBox* m_single[kThsRows];
  QCheckBox* m_oba[2][kThoRows];
  QCheckBox* m_laftm5;
  QCheckBox* m_lceq;
  QCheckBox* m_lieq;
  QCheckBox* m_twa[2];
  QCheckBox* m_ln;
  QPushButton* m_btnAdvanced;
  ThView m_view;
};
