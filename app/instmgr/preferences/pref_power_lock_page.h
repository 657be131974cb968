// The "Power/Lock" sub-page: the keypad lock and its unlock code, calibration while locked, the
// power-management times, backlight, battery type and the external shut-off voltage.
#pragma once
#include "instmgr/preferences/pref_sub_page.h"

class CMyEdit;
class QCheckBox;
class QComboBox;
class QLabel;

class CIMPrefPowerLockPage : public CIMPrefSubPage {
 public:
  static constexpr int IDD = 275;
  CIMPrefPowerLockPage();

  void Update() override;
  void Collect() override;

  // The battery types the connected model and firmware offer.
  static std::vector<std::pair<QString, int>> BatteryEntries();

  QComboBox* LockList() const { return m_lock; }
  QComboBox* BatteryList() const { return m_battery; }
  CMyEdit* CodeEdit() const { return m_code; }
  CMyEdit* VoltageEdit() const { return m_voltage; }

 private:
  void Show();
  void Enable();
  void OnCodeDone();
  void OnVoltageDone();

  QComboBox *m_lock, *m_autoOff, *m_powerSave, *m_backlightTime, *m_backlight, *m_battery;
  QCheckBox* m_calWhileLocked;
  CMyEdit *m_code, *m_voltage;
  QLabel *m_codeLabel, *m_voltageLabel;
  int32_t m_nLock = 0, m_nCode = 0, m_nCal = 0, m_nAutoOff = 0, m_nPowerSave = 0, m_nBacklightTime = 0;
  int32_t m_nBacklight = 0, m_nBattery = 0;
  float m_fVoltage = 0;
};
