/*
 * Shows the communications fields of a preferences record and writes the user's changes back to
 * it. Update copies the record into page members, Show paints those copies into the widgets, and
 * UpdateVisibility decides what can be seen or used. Handlers change the copy first, ask or
 * validate, and then either write the record or put the copy back, while Collect writes the whole
 * set of copies at once. Analog modem, RS-232 and wireless exclude one another, so switching one
 * on asks before clearing the others. Without a record the handlers do nothing.
 */
#include "instmgr/preferences/pref_communications_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "comm/comm_mngr.h"
#include "config/config_context.h"
#include "config/config_settings.h"
#include "config/instrument_exchange.h"
#include "controls/typed_text.h"
#include "controls/validated_edit.h"
#include "platform/uihook.h"

namespace {

using namespace platform;

const char16_t kAnotherDevice[] =
    u"Another communication device is already enabled.\nIf you continue, that device will be disabled.\n\nWould you "
    u"like to continue?";
const char16_t kVaisalaRs232[] =
    u"Viasala is currently enabled.  The Viasala feature will not function properly if you enable this setting.  "
    u"\nSelect 'Yes' to disable the Viasala and enable RS232.\nSelect 'No' to abort. ";
const char16_t kBaudChange[] =
    u"Warning: Changing the baud rate may result in a lost connection. You will need to reconnect at the new "
    u"setting.\nDo you wish to continue?";
const std::vector<std::pair<QString, int>> kOffOn = {{"Off", 0}, {"On", 1}};
// Edit limits, in the order of the page's edits (the monitor number is checked as a range).
const int kLimits[9] = {0, 64, 8, 64, 64, 64, 64, 8, 64};
// Maps an edit's index to its text field in the record. Slot 0 is null because that edit holds the
// monitor number, an integer, so callers that dereference the result must start at 1.
CString* TextField(CConfigPreferences& r, int n) {
  CString* f[9] = {nullptr, &r.PhoneNumber, &r.Password, &r.ModemInit, &r.EdgeApn, &r.EdgeApnUsername,
                   &r.EdgeApnPassword, &r.EdgePassword, &r.NetworkPassword};
  return f[n];
}

}  // namespace

// Only builds and connects widgets; no record value is read here, so the controls get their
// contents later from Update.
CIMPrefCommunicationsPage::CIMPrefCommunicationsPage() : CIMPrefSubPage("Communications", IDD) {
  auto* top = static_cast<QVBoxLayout*>(layout());
  // Adds a titled box to the page and returns its form layout for the rows. The box itself goes
  // out through the pointer, so UpdateVisibility can later hide a whole group in one call.
  auto group = [&](const char* title, QWidget** out) {
    auto* g = new QGroupBox(title, this);
    *out = g;
    top->addWidget(g);
    return new QFormLayout(g);
  };
  // The index fixes an edit's meaning everywhere: 0 to 3 belong to the modem, 4 to 7 to wireless
  // and 8 to the network. TextField, kLimits and the loops in UpdateVisibility rely on this order,
  // so change them together.
  for (int n = 0; n < 9; ++n) m_edits[n] = new CMyEdit(this);
  m_edits[0]->SetMask("###");
  for (int n = 1; n < 9; ++n) KeepOneLine(m_edits[n]);
  QFormLayout* modem = group("Analog Modem Settings", &m_modemGroup);
  m_modem = new QComboBox;
  m_dialout = new QComboBox;
  m_modemLabel = new QLabel("Analog Modem");
  modem->addRow(m_modemLabel, m_modem);
  modem->addRow("Dialout Settings", m_dialout);
  modem->addRow("Monitor Number", m_edits[0]);
  modem->addRow("Phone Number", m_edits[1]);
  modem->addRow("Password", m_edits[2]);
  modem->addRow("Init String", m_edits[3]);
  QFormLayout* rs232 = group("RS-232 Settings", &m_rs232Group);
  m_rs232 = new QComboBox;
  m_baud = new QComboBox;
  m_rs232Label = new QLabel("RS-232");
  m_baudLabel = new QLabel("Baud Rate");
  rs232->addRow(m_rs232Label, m_rs232);
  rs232->addRow(m_baudLabel, m_baud);
  QFormLayout* wireless = group("Wireless Settings", &m_wirelessGroup);
  m_wireless = new QComboBox;
  m_wirelessLabel = new QLabel("Wireless Modem");
  m_sms = new QPushButton("Set SMS Options");
  m_watchdog = new QCheckBox("Communications Watchdog");
  wireless->addRow(m_wirelessLabel, m_wireless);
  wireless->addRow("APN", m_edits[4]);
  wireless->addRow("APN Username", m_edits[5]);
  wireless->addRow("APN Password", m_edits[6]);
  wireless->addRow("Password", m_edits[7]);
  wireless->addRow(m_sms);
  wireless->addRow(m_watchdog);
  // This box pointer stays local because UpdateVisibility never hides the network group.
  QWidget* network = nullptr;
  QFormLayout* net = group("Network Settings", &network);
  net->addRow("Password", m_edits[8]);
  top->addWidget(new QLabel("Note:\nThe USB Host Port must be enabled to configure communications settings.", this));

  // Qt emits activated for a user's choice but not for a change made by code, so Show can refill
  // the combos without setting off these handlers and their questions.
  connect(m_modem, &QComboBox::activated, this, [this] { OnModemOrWireless(true, SelectedData(m_modem)); });
  connect(m_wireless, &QComboBox::activated, this, [this] { OnModemOrWireless(false, SelectedData(m_wireless)); });
  connect(m_rs232, &QComboBox::activated, this, [this] { OnRs232(SelectedData(m_rs232)); });
  connect(m_baud, &QComboBox::activated, this, [this] { OnBaudRate(SelectedData(m_baud)); });
  connect(m_dialout, &QComboBox::activated, this, [this] {
    if (!m_pRecord || SelectedData(m_dialout) < 0) return;
    m_dialoutMode = SelectedData(m_dialout);
    Write(m_pRecord->DialoutSettings, m_dialoutMode);
  });
  for (int n = 0; n < 9; ++n) connect(m_edits[n], &QLineEdit::editingFinished, this, [this, n] { OnEditDone(n); });
  // clicked is not emitted by setChecked, so painting the box in Show does not write to the
  // record.
  connect(m_watchdog, &QCheckBox::clicked, this, [this] {
    if (!m_pRecord) return;
    m_watchdogOn = m_watchdog->isChecked() ? 1 : 0;
    Write(m_pRecord->CommunicationsWatchdog, m_watchdogOn);
  });
  connect(m_sms, &QPushButton::clicked, this, [this] {
    if (!m_pRecord) return;
    CSmsOptionsDlg dlg(m_pRecord, this);
    dlg.exec();
  });
}

bool CIMPrefCommunicationsPage::OnSetActive() {
  // A changed instrument mode refuses activation before the record or the widgets are touched.
  if (InstrumentModeChanged()) return false;
  // Once a record exists, the "not read yet" marker is replaced by 0, so later code sees a real
  // mode.
  if (m_pRecord && g_nLastRs232Mode == kNotReadYet) g_nLastRs232Mode = 0;
  Update();
  return true;
}

// Reloads every working copy from the record, dropping copies not yet written. Show and
// UpdateVisibility come last because both work from these members.
void CIMPrefCommunicationsPage::Update() {
  if (!m_pRecord) return;
  const CConfigPreferences& r = *m_pRecord;
  m_modemMode = r.ModemMode, m_rs232Mode = r.RS232Mode, m_wirelessMode = r.WirelessMode;
  m_dialoutMode = r.DialoutSettings, m_monitor = r.MonitorNumber, m_baudRate = r.BaudRate;
  m_watchdogOn = r.CommunicationsWatchdog;
  for (int n = 1; n < 9; ++n) m_texts[n] = *TextField(*m_pRecord, n);
  Show();
  UpdateVisibility();
}

void CIMPrefCommunicationsPage::Show() {
  FillCombo(m_modem, kOffOn, m_modemMode);
  FillCombo(m_dialout, {{"None", 0}, {"Event", 1}}, m_dialoutMode);
  FillCombo(m_rs232, kOffOn, m_rs232Mode);
  FillCombo(m_baud, {{"9600", 0}, {"19200", 1}, {"57600", 2}, {"115200", 3}}, m_baudRate);
  FillCombo(m_wireless, kOffOn, m_wirelessMode);
  m_edits[0]->SetInt(m_monitor);
  for (int n = 1; n < 9; ++n) m_edits[n]->setText(QString::fromStdU16String(m_texts[n]));
  m_watchdog->setChecked(m_watchdogOn != 0);
}

// Hides groups the instrument's options do not offer, and greys out controls that the current
// settings or link rule out. It reads the mode copies, so handlers call it after changing them.
void CIMPrefCommunicationsPage::UpdateVisibility() {
  if (!m_pRecord || !m_pRecord->CommMngr) return;
  // Either bit of 0x210000 is enough for M. A mask of 0x10000, for example, gives M true and W
  // false, which shows RS-232 and hides wireless.
  const bool M = m_optionMask & 0x210000, W = m_optionMask & 0x8000, H = m_pRecord->USBHostPortOnOff != 0;
  const enumConnectMode link = m_pRecord->CommMngr->GetConnectionType();
  // The mode selectors can be used only over a USB or IPSBC link, and only with the USB host port
  // on.
  const bool L = link == CONNECT_USB || link == CONNECT_IPSBC;
  const bool rt60 = GetConfigContext().InstrumentMode() == 1;
  m_modemGroup->setVisible(M && !rt60);
  m_rs232Group->setVisible(M);
  m_wirelessGroup->setVisible(W && !rt60);
  for (QWidget* w : {static_cast<QWidget*>(m_modem), static_cast<QWidget*>(m_modemLabel), static_cast<QWidget*>(m_rs232),
                     static_cast<QWidget*>(m_rs232Label)})
    w->setEnabled(M && H && L);
  m_wireless->setEnabled(W && H && L);
  m_wirelessLabel->setEnabled(W && H && L);
  // Details depend on the mode and the host port but not on the link. With the modem on and an
  // RS-232 link, the modem selector is grey while its phone number can still be edited.
  const bool modemDetails = m_modemMode == 1 && M && H;
  m_dialout->setEnabled(modemDetails);
  for (int n = 0; n < 4; ++n) m_edits[n]->setEnabled(modemDetails);
  m_baud->setEnabled(m_rs232Mode == 1 && M && H && L);
  m_baudLabel->setEnabled(m_baud->isEnabled());
  const bool wirelessDetails = m_wirelessMode == 1 && W && H;
  for (int n = 4; n < 8; ++n) m_edits[n]->setEnabled(wirelessDetails);
  m_sms->setEnabled(wirelessDetails);
  m_watchdog->setEnabled(m_pRecord->CommunicationsWatchdog == 1);
}

// Serves both the modem and the wireless selector. The references pick which copy and field are
// being changed and which belong to the other device, so the exclusion rule is written once.
void CIMPrefCommunicationsPage::OnModemOrWireless(bool modem, int value) {
  if (!m_pRecord || value < 0) return;
  CConfigPreferences& r = *m_pRecord;
  int32_t& mine = modem ? m_modemMode : m_wirelessMode;
  int32_t& third = modem ? m_wirelessMode : m_modemMode;
  int32_t& field = modem ? r.ModemMode : r.WirelessMode;
  int32_t& thirdField = modem ? r.WirelessMode : r.ModemMode;
  mine = value;
  // Yes clears both rival copies; No takes this device's value back from the record.
  if (mine == 1 && (m_rs232Mode == 1 || third == 1)) {
    if (ExchangeMessage(kAnotherDevice, MB_YESNO) == IDYES) {
      m_rs232Mode = third = 0;
      g_nLastRs232Mode = 0;
    } else {
      mine = field;
    }
  }
  // The rivals are stored only if this write returns true. With RS-232 on, choosing the modem and
  // answering Yes ends with ModemMode 1, RS232Mode 0 and WirelessMode 0.
  if (Write(field, mine)) {
    if (r.RS232Mode != m_rs232Mode) {
      r.RS232Mode = m_rs232Mode;
      g_nLastRs232Mode = m_rs232Mode;
    }
    Write(thirdField, third);
  }
  // Repainting is needed after a No as well, since the combo still shows the refused choice.
  Show();
  UpdateVisibility();
}

void CIMPrefCommunicationsPage::OnRs232(int value) {
  if (!m_pRecord || value < 0) return;
  CConfigPreferences& r = *m_pRecord;
  m_rs232Mode = value;
  // After a No the copy equals the record again, so the block below is skipped and nothing is
  // written.
  if (m_rs232Mode == 1 && (m_modemMode == 1 || m_wirelessMode == 1)) {
    if (ExchangeMessage(kAnotherDevice, MB_YESNO) == IDYES) {
      m_modemMode = m_wirelessMode = 0;
    } else {
      m_rs232Mode = r.RS232Mode;
      g_nLastRs232Mode = m_rs232Mode;
    }
  }
  if (r.RS232Mode != m_rs232Mode && m_rs232Mode == 1) {
    // The settings callback may be unset or return null; the weather question is then skipped and
    // RS-232 is enabled directly.
    CConfigSettings* settings = settingsRecord ? settingsRecord() : nullptr;
    if (settings && settings->WeatherOption == 2) {
      if (ExchangeMessage(kVaisalaRs232, MB_YESNO) != IDYES) {
        m_rs232Mode = r.RS232Mode;
        g_nLastRs232Mode = m_rs232Mode;
        Show();
        UpdateVisibility();
        return;
      }
      // The remembered weather option is cleared together with the setting so that the two agree.
      g_nLastWeatherOption = 0;
      settings->WeatherOption = 0;
    }
    Write(r.RS232Mode, 1);
    g_nLastRs232Mode = 1;
    Write(r.ModemMode, m_modemMode);
    Write(r.WirelessMode, m_wirelessMode);
  }
  Show();
  UpdateVisibility();
}

void CIMPrefCommunicationsPage::OnBaudRate(int value) {
  if (!m_pRecord || !m_pRecord->CommMngr || value < 0) return;
  m_baudRate = value;
  // Asks only when the value really changes and the link itself is RS-232. If the record holds 1
  // (19200) and the user picks 3 (115200), a No puts both the copy and the combo back to 1.
  if (value != m_pRecord->BaudRate && m_pRecord->CommMngr->GetConnectionType() == CONNECT_RS232 &&
      ExchangeMessage(kBaudChange, MB_YESNO | MB_ICONWARNING) != IDYES) {
    m_baudRate = m_pRecord->BaudRate;
    FillCombo(m_baud, {{"9600", 0}, {"19200", 1}, {"57600", 2}, {"115200", 3}}, m_baudRate);
    return;
  }
  Write(m_pRecord->BaudRate, m_baudRate);
}

// Failed validation returns before the copy changes, so Collect still holds the last accepted
// value. Index 2, for example, is checked against a limit of 8 and then stored in Password.
void CIMPrefCommunicationsPage::OnEditDone(int n) {
  if (!m_pRecord) return;
  if (n == 0) {
    if (!m_edits[0]->ValidateIntRange(0, 9999, true)) return;
    m_monitor = m_edits[0]->GetInt();
    Write(m_pRecord->MonitorNumber, m_monitor);
    return;
  }
  if (!m_edits[n]->ValidateLength(static_cast<unsigned char>(kLimits[n]), true)) return;
  m_texts[n] = m_edits[n]->text().toStdU16String();
  Write(*TextField(*m_pRecord, n), m_texts[n]);
}

// Writes from the copies, not the widgets. Update must have loaded them from this same record
// first, or old values would overwrite it.
void CIMPrefCommunicationsPage::Collect() {
  if (!m_pRecord) return;
  CConfigPreferences& r = *m_pRecord;
  Write(r.ModemMode, m_modemMode), Write(r.RS232Mode, m_rs232Mode), Write(r.WirelessMode, m_wirelessMode);
  Write(r.DialoutSettings, m_dialoutMode), Write(r.MonitorNumber, m_monitor), Write(r.BaudRate, m_baudRate);
  Write(r.CommunicationsWatchdog, m_watchdogOn);
  for (int n = 1; n < 9; ++n) Write(*TextField(r, n), m_texts[n]);
}

// Edits the caller's record directly, so the record must outlive the dialog. A chosen type is
// stored at once, whereas the numbers wait for OK.
CSmsOptionsDlg::CSmsOptionsDlg(CConfigPreferences* record, QWidget* parent) : QDialog(parent), m_record(record) {
  setWindowTitle("Set SMS Options");
  auto* form = new QFormLayout(this);
  for (int n = 0; n < 3; ++n) {
    m_type[n] = new QComboBox(this);
    m_number[n] = new CMyEdit(this);
    KeepOneLine(m_number[n]);
    FillCombo(m_type[n], {{"None", 0}, {"Event", 1}, {"Low Memory", 2}, {"SMS In", 3}, {"All", 4}},
              record->SMSOutType[n]);
    m_number[n]->setText(QString::fromStdU16String(record->SMSOutNumber[n]));
    form->addRow("Send SMS on", m_type[n]);
    form->addRow("Phone #", m_number[n]);
    connect(m_type[n], &QComboBox::activated, this, [this, n] {
      const int v = SelectedData(m_type[n]);
      if (v >= 0 && m_record->SMSOutType[n] != v) {
        m_record->SMSOutType[n] = v;
        m_record->Modified = 1;
      }
    });
  }
  auto* ok = new QPushButton("OK", this);
  form->addRow(ok);
  connect(ok, &QPushButton::clicked, this, &CSmsOptionsDlg::accept);
}

void CSmsOptionsDlg::accept() {
  // The instrument keeps 16 characters of a number: a longer one is refused. All three are
  // checked before any is written, so a refused OK and then closing the window leaves the
  // numbers as they were.
  for (int n = 0; n < 3; ++n)
    if (!m_number[n]->ValidateLength(kNumberLimit, true)) return;
  for (int n = 0; n < 3; ++n) {
    const CString number = m_number[n]->text().toStdU16String();
    // Numbers that differ only in letter case count as equal, so they neither replace the stored
    // text nor set Modified.
    if (!EqualsNoCase(number, m_record->SMSOutNumber[n])) {
      m_record->SMSOutNumber[n] = number;
      m_record->Modified = 1;
    }
  }
  // The base call closes the dialog and ends exec, so the early return above keeps it open for
  // correction.
  QDialog::accept();
}
