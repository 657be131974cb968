/*
 * Shows and edits the lock and power values of the preferences record. Update copies the record
 * into the members, and Show and Enable fill the controls from those; a user's choice goes through
 * a handler into the member and at once into the record. Collect writes the members, not the
 * controls, back to the record, so a list without a selection or a rejected entry keeps the last
 * good value. Without a record the handlers, Update and Collect do nothing.
 */
#include "instmgr/preferences/pref_power_lock_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "config/config_context.h"
#include "controls/validated_edit.h"

namespace {
using Entries = std::vector<std::pair<QString, int>>;
// The entries are matched by their second number, not by position: the second entry stores 2 and
// the third stores 1, so the order can change without touching stored values.
const Entries kLockModes = {{"Unlocked", 0}, {"Locked with Auto Store", 2}, {"Locked with Manual Store", 1}, {"Fully Locked", 3}};
// The stored value is a code and not a duration: 30 m is kept as 2.
const Entries kMinutes = {{"5 m", 0}, {"10 m", 1}, {"30 m", 2}, {"60 m", 3}, {"Never", 4}};
const Entries kSeconds = {{"5 s", 0}, {"10 s", 1}, {"30 s", 2}, {"60 s", 3}, {"Always On", 4}};
const Entries kBacklight = {{"Off", 0}, {"Dim", 1}, {"Bright", 2}};
}  // namespace

CIMPrefPowerLockPage::CIMPrefPowerLockPage() : CIMPrefSubPage("Power/Lock", IDD) {
  auto* top = static_cast<QVBoxLayout*>(layout());
  auto* lock = new QGroupBox("Lock Preferences", this);
  auto* lockForm = new QFormLayout(lock);
  m_lock = new QComboBox(lock);
  m_code = new CMyEdit(lock);
  m_code->SetMask("####");
  m_codeLabel = new QLabel("Unlock code:", lock);
  m_calWhileLocked = new QCheckBox("Allow Calibration when Locked:", lock);
  lockForm->addRow("Lock Mode:", m_lock);
  lockForm->addRow(m_codeLabel, m_code);
  lockForm->addRow(m_calWhileLocked);
  auto* power = new QGroupBox("Power Management", this);
  auto* powerForm = new QFormLayout(power);
  m_autoOff = new QComboBox(power);
  m_powerSave = new QComboBox(power);
  m_backlightTime = new QComboBox(power);
  m_backlight = new QComboBox(power);
  m_battery = new QComboBox(power);
  m_voltage = new CMyEdit(power);
  m_voltage->SetMask("##.#");
  m_voltageLabel = new QLabel("Ext. Shutoff Voltage:", power);
  powerForm->addRow("Auto-Off Time:", m_autoOff);
  powerForm->addRow("Power-Save Time:", m_powerSave);
  powerForm->addRow("Backlight Time:", m_backlightTime);
  powerForm->addRow("Backlight:", m_backlight);
  powerForm->addRow("Battery Type:", m_battery);
  powerForm->addRow(m_voltageLabel, m_voltage);
  top->addWidget(lock);
  top->addWidget(power);

  connect(m_lock, &QComboBox::activated, this, [this] {
    // The activated signal comes from a user's choice only, so filling the list does not write
    // back to the record.
    if (!m_pRecord || SelectedData(m_lock) < 0) return;
    m_nLock = SelectedData(m_lock);
    Write(m_pRecord->LockMode, m_nLock);
    Enable();
  });
  // Connects one list to its member and record field. The inner lambda copies box and field, which
  // end with this call, while member refers to a field of the page and stays valid for later
  // signals.
  auto list = [this](QComboBox* box, int32_t& member, int32_t CConfigPreferences::*field) {
    connect(box, &QComboBox::activated, this, [this, box, &member, field] {
      if (!m_pRecord || SelectedData(box) < 0) return;
      member = SelectedData(box);
      Write(m_pRecord->*field, member);
    });
  };
  list(m_autoOff, m_nAutoOff, &CConfigPreferences::PwrAutoOffTime);
  list(m_powerSave, m_nPowerSave, &CConfigPreferences::PwrSaveTime);
  list(m_backlightTime, m_nBacklightTime, &CConfigPreferences::PwrBackLiteTime);
  list(m_backlight, m_nBacklight, &CConfigPreferences::BackLiteState);
  list(m_battery, m_nBattery, &CConfigPreferences::BatteryType);
  connect(m_calWhileLocked, &QCheckBox::clicked, this, [this] {
    if (!m_pRecord) return;
    m_nCal = m_calWhileLocked->isChecked() ? 1 : 0;
    Write(m_pRecord->CalWhileLocked, m_nCal);
  });
  connect(m_code, &QLineEdit::editingFinished, this, [this] { OnCodeDone(); });
  connect(m_voltage, &QLineEdit::editingFinished, this, [this] { OnVoltageDone(); });
}

Entries CIMPrefPowerLockPage::BatteryEntries() {
  const ConfigContext& ctx = GetConfigContext();
  Entries e{{"Alkaline", 0}, {"NiMH", 1}};
  // A stored 2 under older firmware finds no entry, so the battery list shows no selection while
  // m_nBattery keeps the 2.
  if (ctx.IsQ47FirmwareAtLeast(1.2f) || ctx.IsVyxFirmwareAtLeast(1.3f)) e.push_back({"Lithium", 2});
  return e;
}

void CIMPrefPowerLockPage::Update() {
  if (!m_pRecord) return;
  const CConfigPreferences& r = *m_pRecord;
  m_nLock = r.LockMode, m_nCode = r.LockCombination, m_nCal = r.CalWhileLocked, m_nAutoOff = r.PwrAutoOffTime;
  m_nPowerSave = r.PwrSaveTime, m_nBacklightTime = r.PwrBackLiteTime, m_nBacklight = r.BackLiteState;
  m_nBattery = r.BatteryType, m_fVoltage = r.ExtShutoffVoltage;
  Show();
  Enable();
}

void CIMPrefPowerLockPage::Show() {
  // A stored value no entry carries leaves its list without a selection.
  FillCombo(m_lock, kLockModes, m_nLock);
  FillCombo(m_powerSave, kMinutes, m_nPowerSave);
  FillCombo(m_backlightTime, kSeconds, m_nBacklightTime);
  FillCombo(m_autoOff, kMinutes, m_nAutoOff);
  FillCombo(m_backlight, kBacklight, m_nBacklight);
  FillCombo(m_battery, BatteryEntries(), m_nBattery);
  // Hiding the voltage affects the display only: the value is still loaded by Update and compared
  // by Collect.
  const bool q47 = GetConfigContext().IsQ47();
  m_voltageLabel->setVisible(q47);
  m_voltage->setVisible(q47);
}

// Runs after Update and after each lock mode choice, since the code can be typed only when the
// mode is above 0. It also puts the last accepted code and voltage back into their edits.
void CIMPrefPowerLockPage::Enable() {
  m_calWhileLocked->setChecked(m_nCal != 0);
  m_codeLabel->setEnabled(m_nLock > 0);
  m_code->setEnabled(m_nLock > 0);
  m_code->SetInt(m_nCode);
  m_voltage->SetFloat(m_fVoltage);
}

void CIMPrefPowerLockPage::OnCodeDone() {
  if (!m_pRecord || !m_code->ValidateIntRange(0, 9999, true)) return;
  m_nCode = m_code->GetInt();
  Write(m_pRecord->LockCombination, m_nCode);
}

void CIMPrefPowerLockPage::OnVoltageDone() {
  if (!m_pRecord || !m_voltage->ValidateFloatRange(10.0f, 25.0f, true)) return;
  m_fVoltage = m_voltage->GetFloat();
  // Write takes integers or strings, so the float is compared and the record marked here.
  if (m_pRecord->ExtShutoffVoltage != m_fVoltage) {
    m_pRecord->ExtShutoffVoltage = m_fVoltage;
    m_pRecord->Modified = 1;
  }
}

// Right after Update every member equals its field, so nothing is written and Modified stays as it
// was.
void CIMPrefPowerLockPage::Collect() {
  if (!m_pRecord) return;
  CConfigPreferences& r = *m_pRecord;
  Write(r.LockMode, m_nLock), Write(r.LockCombination, m_nCode), Write(r.CalWhileLocked, m_nCal);
  Write(r.PwrAutoOffTime, m_nAutoOff), Write(r.PwrSaveTime, m_nPowerSave), Write(r.PwrBackLiteTime, m_nBacklightTime);
  Write(r.BackLiteState, m_nBacklight), Write(r.BatteryType, m_nBattery);
  if (r.ExtShutoffVoltage != m_fVoltage) {
    r.ExtShutoffVoltage = m_fVoltage;
    r.Modified = 1;
  }
}
