// The "Communications" sub-page: the analog modem, RS-232, wireless modem, watchdog and network
// password, and the SMS options dialog. The three link kinds stay mutually exclusive; a baud
// change over the serial link and RS-232 beside a Vaisala station ask first.
#pragma once
#include <functional>

#include <QDialog>

#include "instmgr/preferences/pref_sub_page.h"

class CConfigSettings;
class QCheckBox;
class QComboBox;
class QLabel;
class CMyEdit;
class QLineEdit;
class QPushButton;

class CIMPrefCommunicationsPage : public CIMPrefSubPage {
 public:
  static constexpr int IDD = 345;
  CIMPrefCommunicationsPage();

  void SetOptionMask(uint32_t mask) { m_optionMask = mask; }
  // The settings working record (the Settings page's), null when there is none.
  std::function<CConfigSettings*()> settingsRecord;

  bool OnSetActive() override;
  void Update() override;
  void Collect() override;
  void UpdateVisibility();

  // The combo handlers, as the user chooses.
  void OnModemOrWireless(bool modem, int value);
  void OnRs232(int value);
  void OnBaudRate(int value);

  QComboBox* ModemList() const { return m_modem; }
  QComboBox* Rs232List() const { return m_rs232; }
  QComboBox* WirelessList() const { return m_wireless; }
  QComboBox* BaudList() const { return m_baud; }
  QWidget* ModemGroup() const { return m_modemGroup; }
  QWidget* WirelessGroup() const { return m_wirelessGroup; }
  CMyEdit* Edit(int n) const { return m_edits[n]; }

 private:
  void Show();
  void OnEditDone(int n);

  uint32_t m_optionMask = 0;
  QWidget *m_modemGroup, *m_rs232Group, *m_wirelessGroup;
  QComboBox *m_modem, *m_dialout, *m_rs232, *m_baud, *m_wireless;
  QLabel *m_modemLabel, *m_rs232Label, *m_baudLabel, *m_wirelessLabel;
  CMyEdit* m_edits[9];  // monitor, phone, password, init, APN, APN user, APN password, edge password, network
  QPushButton* m_sms;
  QCheckBox* m_watchdog;
  int32_t m_modemMode = 0, m_rs232Mode = 0, m_wirelessMode = 0, m_dialoutMode = 0, m_monitor = 0, m_baudRate = 0;
  int32_t m_watchdogOn = 0;
  CString m_texts[9];
};

// "Set SMS Options": three rows of what sends an SMS and the phone number. A type change is
// written at once; the numbers (at most 16 characters, as the instrument keeps them) on OK.
class CSmsOptionsDlg : public QDialog {
 public:
  static constexpr int IDD = 386;
  static constexpr int kNumberLimit = 16;
  explicit CSmsOptionsDlg(CConfigPreferences* record, QWidget* parent = nullptr);
  QComboBox* TypeList(int n) const { return m_type[n]; }
  CMyEdit* NumberEdit(int n) const { return m_number[n]; }
  void accept() override;

 private:
  CConfigPreferences* m_record;
  QComboBox* m_type[3];
  CMyEdit* m_number[3];
};
