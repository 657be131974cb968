// The connect dialogs: how to reach the instrument over a serial line, an analog modem or a
// network link. Each reads its stored choices (comm/connect_profile.h) when constructed and
// stores them again on OK; Cancel stores nothing. The connect flow reads the public values
// after OK.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QDialog>
#include <QString>

#include "comm/serial_ports.h"
#include "comm/usb_devices.h"
#include "controls/item_data_combo.h"
#include "controls/validated_edit.h"

class QCheckBox;
class QComboBox;
class QCompleter;
class QLineEdit;
class QRadioButton;

namespace comm {

// The port combo box: "COM%d <%s>", item data = port number, the stored port selected
// (else entry 0).
void FillPortCombo(QComboBox* combo, const std::vector<SerialPortInfo>& ports, int storedPort);
// A field that travels in a connection string: false (and a message naming it) when it holds ";".
bool CheckFieldSeparator(const QString& text, const QString& what);
// The folder of the list files shipped beside the program (one-time merges).
QString ProgramFolder();

// Chooses among several USB instruments; with one the connect flow takes it without showing.
class CConnectUsbDlg : public QDialog {
 public:
  explicit CConnectUsbDlg(QWidget* parent = nullptr);
  void accept() override;
  int DeviceCount() const { return static_cast<int>(m_devices.size()); }
  // An instrument this user may not open was found, and the user was told what grants access.
  bool AccessRefused() const { return m_bAccessRefused; }

  QString m_strModel;
  QString m_strSerial;
  CMyComboBox* m_cbDevice;

 private:
  std::vector<UsbInstrument> m_devices;
  bool m_bAccessRefused = false;
};

class CConnectRS232Dlg : public QDialog {
 public:
  explicit CConnectRS232Dlg(QWidget* parent = nullptr);
  void accept() override;

  int m_nPort = 1;
  int m_nBaudRate = 115200;
  CMyComboBox* m_cbPort;
  CMyComboBox* m_cbBaud;
  std::vector<SerialPortInfo> m_ports;
};

class CConnectAnalogDlg : public QDialog {
 public:
  explicit CConnectAnalogDlg(QWidget* parent = nullptr, QString programFolder = ProgramFolder());
  void accept() override;
  // Leaving the phone box: strips "()-., ", refuses anything but digits, adds a new number.
  bool CleanPhoneNumber();
  void FillPortList();

  int m_nPort = 1;
  int m_nPassword = 52960374;
  QString m_strModemInit;
  QString m_strPhoneNumber;
  int m_nBaudRate = 57600;
  int m_nTapiId = 0;
  bool m_bUseTapi = true;

  QComboBox* m_cbPhone;
  QCheckBox* m_chkTapi;
  CMyComboBox* m_cbPort;
  QComboBox* m_cbBaud;
  CMyEdit* m_edPassword;
  std::vector<SerialPortInfo> m_ports;

 private:
  std::filesystem::path m_listFile;
  QString m_programFolder;
};

class CConnectInternetDlg : public QDialog {
 public:
  explicit CConnectInternetDlg(QWidget* parent = nullptr);
  void accept() override;
  // The host's first IPv4 address (host order) into m_nAddress: 0, else the resolver's error
  // after showing its text.
  int ResolveHost(const QString& host);
  // Leaving the host edit: resolves a changed host; a failure puts the last good host back.
  bool CheckHost(bool force);
  bool CheckPort();
  QString HostText() const { return m_strHost; }

  int m_nPort = 2001;
  uint32_t m_nAddress = 0;
  int m_nTimeout = 1;
  QString m_strHost;
  QString m_strPassword;

  QLineEdit* m_edHost;
  CMyEdit* m_edPort;
  CMyComboBox* m_cbTimeout;
  QLineEdit* m_edPassword;
  QCompleter* m_completer;
};

class CConnectWirelessDlg : public QDialog {
 public:
  enum SmsMode { kViaEmail, kViaModem, kManual };
  explicit CConnectWirelessDlg(QWidget* parent = nullptr, QString programFolder = ProgramFolder());
  void accept() override;
  void SetMode(SmsMode mode);

  QString m_strEmail;
  int m_nCommPort = 0;
  int m_nPort = 19576;
  int m_nTimeout = 600;
  uint32_t m_nAddress = 0;
  int m_nPassword = 52960374;
  SmsMode m_mode = kViaEmail;

  QRadioButton* m_rbEmail;
  QRadioButton* m_rbModem;
  QRadioButton* m_rbManual;
  QComboBox* m_cbAddress;
  CMyComboBox* m_cbComPort;
  QLineEdit* m_edIpAddress;
  CMyEdit* m_edPort;
  CMyEdit* m_edTimeout;
  CMyEdit* m_edPassword;

 private:
  std::filesystem::path m_listFile;
  int m_nRememberedPort = 0;
};

// The placeholder wake-up address stored in manual mode.
inline constexpr const char16_t* kManualEmail = u"manual@example.invalid";
// This computer's first IPv4 address (host order), 0 when it has none.
uint32_t OwnIpv4Address();

// The remembered hosts of the network dialog (value names of "Software\Trevik\Corvane\MeterIP").
QStringList LoadHostHistory();
void AddHostHistory(const QString& host);

}  // namespace comm
