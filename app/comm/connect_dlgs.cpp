/*
 * Lets the user choose how to reach an instrument: over USB, a serial port, an analog modem, a
 * TCP/IP host, or an SMS that leads to a call-back. Apart from the USB dialog, which lists the
 * attached devices, the constructors load stored settings into members, build the widgets from
 * them and connect the signals last, so that filling a list does not run the handlers. Handlers
 * and focus checks then update the members while the user edits. A refused check in accept()
 * returns early and leaves the dialog open; the settings are written just before QDialog::accept()
 * closes it. Phone numbers and SMS addresses also go to list files, and internet hosts to the
 * registry.
 */
#include "comm/connect_dlgs.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QVBoxLayout>

#include "comm/connect_lists.h"
#include "comm/connect_profile.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/resources.h"
#include "platform/ui/dialog_services.h"
#include "platform/ui/qt_text.h"
#include "quenlink/quenlink.h"

namespace comm {
namespace cp = connect_profile;

namespace {

// The hosts are the value names under this key: LoadHostHistory() reads the names alone and
// ignores the data.
constexpr const char* kHistoryKey = "Software\\Trevik\\Corvane\\MeterIP";

// Labels of the timeout choices. CConnectInternetDlg pairs them with the values 0, 1 and 2, and it
// is those values that the profile stores.
enum : int { IDS_TIMEOUT_SHORT = 3890, IDS_TIMEOUT_MEDIUM = 3891, IDS_TIMEOUT_LONG = 3892 };
const platform::StringResource kConnectDlgsStrings[] = {
    {IDS_TIMEOUT_SHORT, "Short"}, {IDS_TIMEOUT_MEDIUM, "Medium"}, {IDS_TIMEOUT_LONG, "Long"}};
const platform::StringTableRegistrar kConnectDlgsRegistrar(kConnectDlgsStrings, std::size(kConnectDlgsStrings));

// Runs a check when a widget loses the focus.
class FocusOut : public QObject {
 public:
  // The watched widget becomes the parent and deletes the filter with itself, so callers create
  // one with new and keep no pointer.
  FocusOut(QWidget* w, std::function<void()> f) : QObject(w), f_(std::move(f)) { w->installEventFilter(this); }
  // The user left the field for another one of the dialog. A popup (the combo's list, a
  // context menu) or another window takes the focus only for a while, and a closing dialog
  // (Cancel) has no field to return to: a check that puts the focus back would fight the close.
  static bool Left(const QWidget& w, const QFocusEvent& e) {
    return e.reason() != Qt::PopupFocusReason && e.reason() != Qt::ActiveWindowFocusReason && w.window()->isVisible();
  }
  bool eventFilter(QObject* watched, QEvent* e) override {
    // The type test must come first, because the cast to QFocusEvent holds only for focus events.
    // A check may open a message box or move the focus, which can send another focus-out to the
    // same widget while f_ still runs; busy_ stops that one from starting the check again.
    if (e->type() == QEvent::FocusOut && Left(*static_cast<QWidget*>(watched), *static_cast<QFocusEvent*>(e)) && !busy_) {
      busy_ = true;
      f_();
      busy_ = false;
    }
    // Returning false lets the widget handle the event as well; swallowing a focus-out would leave
    // it drawn and behaving as if it still had the focus.
    return false;
  }

 private:
  // Captures the dialog's this pointer in the uses below. That holds because the filter belongs to
  // a child widget of the dialog and goes away with it.
  std::function<void()> f_;
  bool busy_ = false;
};

// Call it after setWindowTitle(), since the minimum width is measured from the title. The box has
// no parent until the caller adds it to a layout.
QDialogButtonBox* Buttons(QDialog* d, const QString& ok) {
  // Wide enough that a window manager shows the whole title beside its own buttons.
  d->setMinimumWidth(std::max(d->minimumWidth(), d->fontMetrics().horizontalAdvance(d->windowTitle()) + 140));
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  box->button(QDialogButtonBox::Ok)->setText(ok);
  box->button(QDialogButtonBox::Cancel)->setText("Cancel");
  // QDialog::accept is virtual, so this connection reaches the derived dialog's accept() with its
  // checks, and the dialog closes only if that calls the base version.
  QObject::connect(box, &QDialogButtonBox::accepted, d, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, d, &QDialog::reject);
  return box;
}

// The profile and the list files take UTF-16 strings; this is the way there from the widgets'
// text.
std::u16string U(const QString& s) { return s.toStdU16String(); }

// Reads a list and, once, merges the list of the same name shipped beside the program (the
// user's own entries first, the whole within the list's bound).
std::vector<std::u16string> ReadListWithMerge(const std::filesystem::path& file, size_t limit,
                                              const QString& programFolder, const char* flag) {
  std::vector<std::u16string> list = ReadConnectList(file, limit);
  // One flag per list in the profile marks the merge as done. Without it, shipped entries would be
  // added again on each opening, even after the user's list had dropped them.
  if (platform::Profile::GetInt(cp::kConversions, flag, 0) == 0) {
    auto shipped = ReadConnectList(std::filesystem::path(programFolder.toStdString()) / file.filename(), limit);
    QSet<QString> have;
    // Entries are compared case-folded, so a shipped "Site-A" is not added beside the user's
    // "site-a". The set also takes in each shipped entry as it is added, which drops duplicates
    // within the shipped list.
    for (const auto& e : list) have.insert(Q(e).toCaseFolded());
    for (const auto& e : shipped) {
      // The user's entries are already in the list, so the bound cuts off shipped ones only.
      if (list.size() >= kConnectListMaxEntries) break;
      if (!have.contains(Q(e).toCaseFolded())) {
        have.insert(Q(e).toCaseFolded());
        list.push_back(e);
      }
    }
    platform::Profile::WriteInt(cp::kConversions, flag, 1);
  }
  return list;
}

// Returns the rows in display order. Text typed into an editable combo but never added as a row is
// not among them, which is why callers pass the current text to WriteConnectList() separately.
std::vector<std::u16string> ComboEntries(const QComboBox* c) {
  std::vector<std::u16string> out;
  for (int i = 0; i < c->count(); ++i) out.push_back(U(c->itemText(i)));
  return out;
}

// Must keep the same rates in the same order as the rows added in the CConnectAnalogDlg
// constructor: that combo has no item data, and the row number is the index into this array.
constexpr int kAnalogRates[] = {2400, 9600, 19200, 38400, 57600, 115200};

}  // namespace

// Row i shows ports[i] and carries its port number as item data, so callers may use the row to
// index their port list. With ports 3 and 5 listed, a stored 5 selects row 1, while a stored 9 is
// not found and row 0 stays selected. An empty list gives row -1.
void FillPortCombo(QComboBox* combo, const std::vector<SerialPortInfo>& ports, int storedPort) {
  combo->clear();
  int select = 0;
  for (const auto& p : ports) {
    if (static_cast<int>(p.port) == storedPort) select = combo->count();
    combo->addItem(QString::fromStdString(PortEntryText(p)), p.port);
  }
  combo->setCurrentIndex(combo->count() ? select : -1);
}

// Shows the refusal itself; the caller only has to stop and, if it wishes, move the focus. An
// empty text passes.
bool CheckFieldSeparator(const QString& text, const QString& what) {
  if (!text.contains(u';')) return true;
  platform::MessageBoxText(QString("The %1 cannot contain a semicolon (;).").arg(what), {},
                           platform::MB_OK | platform::MB_ICONWARNING);
  return false;
}

QString ProgramFolder() { return QCoreApplication::applicationDirPath(); }

namespace {

// The modem gets "ATDT" and the number, ended by the carriage return the port library adds: a
// line break in a pasted number would start a modem command of its own. The server keeps only
// the number's first 15 characters, so a longer one would dial another number.
constexpr int kPhoneNumberMax = 15;
// Judges the text as typed, punctuation included: "(555) 123-4567" has 14 characters and passes,
// "1 (555) 123-4567" has 16 and is refused, although its digits alone would fit. The control
// characters are tested first, so a text with both faults gets that message.
bool CheckPhoneNumber(const QString& phone) {
  QString refusal;
  if (std::any_of(phone.begin(), phone.end(), [](QChar c) { return c.category() == QChar::Other_Control; }))
    refusal = "The phone number cannot contain a line break or other control character.";
  else if (phone.size() > kPhoneNumberMax)
    refusal = QString("The phone number can be at most %1 characters long.").arg(kPhoneNumberMax);
  if (refusal.isEmpty()) return true;
  platform::MessageBoxText(refusal, {}, platform::MB_OK | platform::MB_ICONWARNING);
  return false;
}

// "(1-8 digits)": the instrument's password goes as a decimal number. A text that is no such
// number read as 0 (or the last value) and was stored as if typed. Empty stays 0, as before.
bool ReadNumericPassword(CMyEdit* edit, int* value) {
  // Outer blanks are dropped before the length is counted. Only ASCII digits pass, so signs and
  // other scripts' digits are refused, and eight digits (at most 99999999) fit an int. Leading
  // zeros are lost: "00001234" gives 1234. On refusal *value keeps its old content.
  const QString text = edit->text().trimmed();
  if (text.size() > 8 || !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
    platform::MessageBoxText("The password must be a number of at most 8 digits.", {},
                             platform::MB_OK | platform::MB_ICONWARNING);
    edit->setFocus();
    edit->selectAll();
    return false;
  }
  *value = text.isEmpty() ? 0 : text.toInt();
  return true;
}

// The network link's login frame has room for this many characters.
constexpr int kNetworkPasswordMax = 63;

}  // namespace

// ---------------------------------------------------------------------------------------------
CConnectUsbDlg::CConnectUsbDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Connect to the Selected Instrument");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Select the instrument from the list below."));
  layout->addWidget(m_cbDevice = new CMyComboBox);
  layout->addWidget(Buttons(this, "Connect"));
  // Runs once, at construction: an instrument plugged in later shows up only in a newly created
  // dialog. The flag reports separately that access was refused, which an empty list alone would
  // not tell.
  FindUsbInstruments(m_devices, &m_bAccessRefused);
  // The item data is the index into m_devices, which accept() uses to find the device again.
  for (size_t i = 0; i < m_devices.size(); ++i)
    m_cbDevice->addItem(QString::fromStdString(m_devices[i].EntryText()), static_cast<int>(i));
  if (!m_devices.empty()) m_cbDevice->setCurrentIndex(0);
  // With exactly one instrument the choice is already clear, so model and serial are set before
  // accept() has run. With none or several they stay unset until then.
  if (m_devices.size() == 1) {
    m_strModel = QString::fromStdString(m_devices[0].model);
    m_strSerial = QString::fromStdString(m_devices[0].serial);
  }
}

void CConnectUsbDlg::accept() {
  int i = m_cbDevice->GetCurSelData();
  // Without a valid selection, as with an empty list, the button does nothing and the dialog stays
  // open.
  if (i < 0 || i >= DeviceCount()) return;
  m_strModel = QString::fromStdString(m_devices[static_cast<size_t>(i)].model);
  // The serial is whatever follows the first four characters of the shown entry, so a change to
  // the text that EntryText() builds changes the result here too.
  m_strSerial = m_cbDevice->currentText().mid(4);
  QDialog::accept();
}

// ---------------------------------------------------------------------------------------------
CConnectRS232Dlg::CConnectRS232Dlg(QWidget* parent) : QDialog(parent) {
  m_nPort = cp::kDirectPort.Read();
  m_nBaudRate = cp::kDirectBaudRate.Read();
  setWindowTitle("Connect to RS232 Serial Port");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Select RS232 Serial Port"));
  layout->addWidget(m_cbPort = new CMyComboBox);
  layout->addWidget(new QLabel("Select RS232 Baud Rate"));
  layout->addWidget(m_cbBaud = new CMyComboBox);
  layout->addWidget(Buttons(this, "OK"));
  m_ports = ListComPorts();
  FillPortCombo(m_cbPort, m_ports, m_nPort);
  // The stored port may no longer exist, in which case the first one was selected instead. The
  // signal is not connected yet, so the member has to be read back by hand; the baud rate below
  // follows the same pattern.
  m_nPort = m_cbPort->GetCurSelData();
  for (int rate : {9600, 19200, 57600, 115200}) m_cbBaud->addItem(QString::number(rate), rate);
  // A result equal to count() means no row matched. A stored 38400, for instance, is not offered
  // here and falls back to the first row, 9600.
  if (m_cbBaud->SelectByItemData(m_nBaudRate) == m_cbBaud->count()) m_cbBaud->setCurrentIndex(0);
  m_nBaudRate = m_cbBaud->GetCurSelData();
  connect(m_cbPort, &QComboBox::currentIndexChanged, this, [this] { m_nPort = m_cbPort->GetCurSelData(); });
  connect(m_cbBaud, &QComboBox::currentIndexChanged, this, [this] { m_nBaudRate = m_cbBaud->GetCurSelData(); });
}

void CConnectRS232Dlg::accept() {
  int i = m_cbPort->currentIndex();
  // m_ports has the same order as the combo's rows. The test also covers row -1, which the combo
  // has when no port was found.
  if (i >= 0 && i < static_cast<int>(m_ports.size())) RememberComPort(m_ports[static_cast<size_t>(i)]);
  cp::kDirectPort.Write(m_nPort);
  cp::kDirectBaudRate.Write(m_nBaudRate);
  QDialog::accept();
}

// ---------------------------------------------------------------------------------------------
CConnectAnalogDlg::CConnectAnalogDlg(QWidget* parent, QString programFolder)
    : QDialog(parent), m_programFolder(std::move(programFolder)) {
  m_nPort = cp::kAnalogCommPort.Read();
  m_nPassword = cp::kAnalogPassword.Read();
  m_nBaudRate = cp::kAnalogBaudRate.Read();
  m_strModemInit = Q(cp::kAnalogModemInit.Read());
  m_strPhoneNumber = Q(cp::kAnalogPhoneNumber.Read());
  m_bUseTapi = cp::kAnalogUseTapi.Read() != 0;
  m_nTapiId = cp::kAnalogTapiId.Read();
  // The second argument is the setting's default value, handed over beside the stored name.
  m_listFile = ConnectListPath(cp::kAnalogSaveFile.Read(), cp::kAnalogSaveFile.defaultValue);

  setWindowTitle("Connect to Analog Modem");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Select/enter remote site phone number:"));
  layout->addWidget(m_cbPhone = new QComboBox);
  m_cbPhone->setEditable(true);
  // Enter in the edit field must not add the raw text as a row; CleanPhoneNumber() adds the number
  // after stripping its punctuation.
  m_cbPhone->setInsertPolicy(QComboBox::NoInsert);
  layout->addWidget(m_chkTapi = new QCheckBox("Connect using TAPI"));
  layout->addWidget(new QLabel("Select local modem port number:"));
  layout->addWidget(m_cbPort = new CMyComboBox);
  layout->addWidget(new QLabel("Select modem Baud Rate:"));
  layout->addWidget(m_cbBaud = new QComboBox);
  layout->addWidget(new QLabel("Enter numeric password (1-8 digits):"));
  layout->addWidget(m_edPassword = new CMyEdit);
  layout->addWidget(Buttons(this, "Connect"));

  for (const auto& e : ReadListWithMerge(m_listFile, kPhoneEntryLimit, m_programFolder, cp::kRemotePhones))
    m_cbPhone->addItem(Q(e));
  int at = m_cbPhone->findText(m_strPhoneNumber, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (at >= 0)
    m_cbPhone->setCurrentIndex(at);
  else {
    // A stored number missing from the list is added as a row, so that the next WriteConnectList()
    // gets it too.
    if (!m_strPhoneNumber.isEmpty()) m_cbPhone->addItem(m_strPhoneNumber);
    // Selecting row -1 empties the edit field, so the text has to be set after it, not before.
    m_cbPhone->setCurrentIndex(-1);
    m_cbPhone->setEditText(m_strPhoneNumber);
  }
  m_edPassword->setText(QString::number(m_nPassword).left(8));
  for (int rate : {2400, 9600, 19200, 38400, 57600, 115200}) m_cbBaud->addItem(QString::number(rate));
  int pos = 4;
  // Finds the row by comparing rates, as this combo has no item data: 19200 gives row 2.
  for (int i = 0; i < 6; ++i)
    if (kAnalogRates[i] == m_nBaudRate) {
      pos = i;
      break;
    }
  m_cbBaud->setCurrentIndex(pos);
  m_chkTapi->setChecked(m_bUseTapi);
  // Comes after the check box is set and before the signals are connected, so the ports are listed
  // once, for the stored mode.
  FillPortList();

  connect(m_cbPhone, &QComboBox::activated, this, [this](int i) { m_strPhoneNumber = m_cbPhone->itemText(i); });
  // The item data means different things in the two modes: a COM port number, or a TAPI device
  // index. In TAPI mode both members take the device index.
  connect(m_cbPort, &QComboBox::currentIndexChanged, this, [this] {
    m_nPort = m_cbPort->GetCurSelData();
    if (m_bUseTapi) m_nTapiId = m_nPort;
  });
  connect(m_cbBaud, &QComboBox::currentIndexChanged, this, [this](int i) {
    m_nBaudRate = (i >= 0 && i < 6) ? kAnalogRates[i] : 57600;
  });
  connect(m_chkTapi, &QCheckBox::toggled, this, [this](bool on) {
    m_bUseTapi = on;
    FillPortList();
  });
  new FocusOut(m_edPassword, [this] { m_edPassword->ValidateLength(8, true); });
  // The combo box holds the focus for its line edit (the edit's focus proxy): only the combo
  // box itself sees the focus leave.
  new FocusOut(m_cbPhone, [this] { CleanPhoneNumber(); });
}

// Refills the port combo for the current mode, at construction and whenever the TAPI box is
// toggled.
void CConnectAnalogDlg::FillPortList() {
  m_cbPort->clear();
  if (!m_bUseTapi) {
    m_ports = ListComPorts();
    FillPortCombo(m_cbPort, m_ports, m_nPort);
  } else {
    // The rows now stand for TAPI devices, so the serial ports must not be looked up by row any
    // more; accept() skips RememberComPort() in this mode as well.
    m_ports.clear();
    // Index -1 with null pointers asks for the number of devices rather than a name.
    int n = RS_TAPIGetDeviceName(128, -1, nullptr, nullptr);
    int select = 0;
    for (int i = 0; i < n; ++i) {
      // Buffer and length are set up afresh for each device because the call receives both by
      // pointer. Offering 127 of the 128 bytes keeps a closing zero.
      char name[128] = {};
      int length = 127;
      if (RS_TAPIGetDeviceName(128, i, name, &length) != 1 || name[0] == 0) continue;
      if (i == m_nTapiId) select = m_cbPort->count();
      // Devices without a name are skipped, so rows and device indexes can differ: if device 1 of
      // three has none, rows 0 and 1 carry 0 and 2. The item data keeps the real index.
      m_cbPort->addItem(QString::fromLocal8Bit(name), i);
    }
    m_cbPort->setCurrentIndex(m_cbPort->count() ? select : -1);
  }
  m_nPort = m_cbPort->GetCurSelData();
  if (m_bUseTapi) m_nTapiId = m_nPort;
}

// Runs when the focus leaves the phone field. It strips brackets, hyphens, dots, commas and
// blanks, so "(555) 123-4567" becomes "5551234567"; anything else that is not an ASCII digit, a
// leading "+" included, is refused and the focus returns to the field.
bool CConnectAnalogDlg::CleanPhoneNumber() {
  QString text = m_cbPhone->currentText();
  QString cleaned = text;
  cleaned.remove(QRegularExpression("[()\\-., ]"));
  bool digits = std::all_of(cleaned.begin(), cleaned.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
  if (!digits) {
    platform::MessageBoxText("Invalid phone number", {}, platform::MB_OK | platform::MB_ICONWARNING);
    m_cbPhone->setFocus();
    return false;
  }
  // An empty text counts as digits above and ends here, so the user can leave the field blank
  // without a message or an empty row in the list.
  if (cleaned.isEmpty()) return true;
  if (m_cbPhone->findText(cleaned, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
    m_cbPhone->addItem(cleaned);
    // Selecting the new row also replaces the typed text with the bare digits.
    m_cbPhone->setCurrentIndex(m_cbPhone->count() - 1);
  }
  m_strPhoneNumber = m_cbPhone->currentText();
  return true;
}

void CConnectAnalogDlg::accept() {
  // Takes the text from the field, not from m_strPhoneNumber, which lags behind typing until the
  // focus leaves or a row is picked. The checks come before any write, so a refusal leaves both
  // the list file and the profile as they were.
  QString phone = m_cbPhone->currentText();
  // The phone number and the initialisation string travel between ";" separators.
  if (!CheckFieldSeparator(phone, "phone number") || !CheckFieldSeparator(m_strModemInit, "modem initialisation string"))
    return;
  if (!CheckPhoneNumber(phone)) {
    m_cbPhone->setFocus();
    return;
  }
  if (!ReadNumericPassword(m_edPassword, &m_nPassword)) return;
  m_strPhoneNumber = phone;
  WriteConnectList(m_listFile, U(m_strPhoneNumber), ComboEntries(m_cbPhone));
  if (!m_bUseTapi) {
    int i = m_cbPort->currentIndex();
    if (i >= 0 && i < static_cast<int>(m_ports.size())) RememberComPort(m_ports[static_cast<size_t>(i)]);
  }
  cp::kAnalogCommPort.Write(m_nPort);
  cp::kAnalogPassword.Write(m_nPassword);
  cp::kAnalogBaudRate.Write(m_nBaudRate);
  cp::kAnalogModemInit.Write(U(m_strModemInit));
  cp::kAnalogPhoneNumber.Write(U(m_strPhoneNumber));
  cp::kAnalogUseTapi.Write(m_bUseTapi ? 1 : 0);
  cp::kAnalogTapiId.Write(m_nTapiId);
  QDialog::accept();
}

// ---------------------------------------------------------------------------------------------
QStringList LoadHostHistory() {
  // Makes sure the key exists before its values are listed, as on a first run.
  platform::Registry::CreateKey(platform::Hive::CurrentUser, kHistoryKey);
  QStringList out;
  for (const auto& name : platform::Registry::ValueNames(platform::Hive::CurrentUser, kHistoryKey))
    out << QString::fromStdString(name);
  return out;
}

void AddHostHistory(const QString& host) {
  // The comparison is case-sensitive, so a host typed in other letter case counts as new here,
  // although the completer offers matches regardless of case.
  if (host.isEmpty() || LoadHostHistory().contains(host, Qt::CaseSensitive)) return;
  platform::Registry::SetString(platform::Hive::CurrentUser, kHistoryKey, host.toStdString(), U(host));
}

CConnectInternetDlg::CConnectInternetDlg(QWidget* parent) : QDialog(parent) {
  m_strHost = Q(cp::kSbcHostAddress.Read());
  m_nAddress = static_cast<uint32_t>(cp::kSbcIpAddress.Read());
  m_nPort = cp::kSbcPort.Read();
  m_nTimeout = cp::kSbcTimeout.Read();

  setWindowTitle("Remote Internet Site");
  auto* layout = new QVBoxLayout(this);
  // The prompt wraps: a window no wider than a small screen allows would cut it off. Two lines
  // wide, so that the address field beside it has room for a host's whole name.
  auto* prompt = new QLabel("Enter the host name or IP address of the remote site, such as "
                            "meter.example.invalid or 192.0.2.10.");
  prompt->setWordWrap(true);
  prompt->setMinimumWidth(prompt->fontMetrics().horizontalAdvance("Enter the host name or IP address of the remote site,"));
  layout->addWidget(prompt);
  auto* form = new QFormLayout;
  form->addRow("Address", m_edHost = new QLineEdit);
  form->addRow("Port", m_edPort = new CMyEdit);
  form->addRow("Timeout", m_cbTimeout = new CMyComboBox);
  form->addRow("Password", m_edPassword = new QLineEdit);
  layout->addLayout(form);
  layout->addWidget(Buttons(this, "Connect"));

  m_edHost->setText(m_strHost);
  // Five characters are enough for the highest port, 65535.
  m_edPort->setMaxLength(5);
  m_edPort->setText(QString::number(m_nPort));
  static const ComboFillEntry kTimeouts[] = {
      {IDS_TIMEOUT_SHORT, 0}, {IDS_TIMEOUT_MEDIUM, 1}, {IDS_TIMEOUT_LONG, 2}};
  m_cbTimeout->FillFromTable(kTimeouts, 3, m_nTimeout, 0, 0, true);
  // The completer gets a copy of the history as it is now; a host added by accept() is offered the
  // next time the dialog is created.
  m_completer = new QCompleter(LoadHostHistory(), this);
  m_completer->setCaseSensitivity(Qt::CaseInsensitive);
  m_edHost->setCompleter(m_completer);

  // Leaving the field resolves only a changed host; accept() passes true to resolve an address
  // that is still 0 as well.
  new FocusOut(m_edHost, [this] { CheckHost(false); });
  new FocusOut(m_edPort, [this] { CheckPort(); });
}

// Returns 0 on success, otherwise a nonzero code after showing the message itself. The lookup is
// synchronous, so the dialog does not respond until it ends. Only IPv4 is requested, since the
// address is kept in 32 bits, and on failure m_nAddress keeps its value.
int CConnectInternetDlg::ResolveHost(const QString& host) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* result = nullptr;
  int rc = ::getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &result);
  if (rc != 0 || !result) {
    platform::MessageBoxText(QString::fromLocal8Bit(::gai_strerror(rc)));
    // A lookup that reports success but gives no result still has to look like a failure to the
    // caller, hence the substitute code.
    return rc ? rc : EAI_NONAME;
  }
  // The first result is used. Converted to host byte order, the first octet sits in the top byte,
  // the form in which the address is stored.
  m_nAddress = ntohl(reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr.s_addr);
  ::freeaddrinfo(result);
  return 0;
}

bool CConnectInternetDlg::CheckHost(bool force) {
  QString text = m_edHost->text();
  // A stored address of 0 was never resolved: resolve on OK even when the host is unchanged.
  bool changed = text.compare(m_strHost, Qt::CaseInsensitive) != 0;
  if (!changed && !(force && m_nAddress == 0)) return true;
  if (ResolveHost(text) != 0) {
    // Puts back the last host that was accepted, so the field, m_strHost and m_nAddress again
    // belong together.
    m_edHost->setText(m_strHost);
    m_edHost->setFocus();
    m_edHost->selectAll();
    return false;
  }
  // Set only after the lookup succeeded: a host name stored beside another host's address would be
  // taken as unchanged and not resolved again.
  m_strHost = text;
  return true;
}

bool CConnectInternetDlg::CheckPort() {
  // Ports below 1024 are refused, and m_nPort changes only once the range check has passed.
  if (!m_edPort->ValidateIntRange(1024, 65535, true)) return false;
  m_nPort = m_edPort->GetInt();
  return true;
}

void CConnectInternetDlg::accept() {
  // The host comes first, and a failure there skips the port check, so the user gets one message
  // at a time. Both checks fill the members written below.
  if (!CheckHost(true) || !CheckPort()) return;
  m_strPassword = m_edPassword->text();
  if (!CheckFieldSeparator(m_strPassword, "password")) {
    m_edPassword->setFocus();
    m_edPassword->selectAll();
    return;
  }
  // Longer passwords are refused rather than cut, since a shortened one would be a different
  // password.
  if (m_strPassword.size() > kNetworkPasswordMax) {
    platform::MessageBoxText(QString("The password can be at most %1 characters long.").arg(kNetworkPasswordMax), {},
                             platform::MB_OK | platform::MB_ICONWARNING);
    m_edPassword->setFocus();
    m_edPassword->selectAll();
    return;
  }
  m_nTimeout = m_cbTimeout->GetCurSelData();
  cp::kSbcHostAddress.Write(U(m_strHost));
  cp::kSbcIpAddress.Write(static_cast<int>(m_nAddress));
  cp::kSbcPort.Write(m_nPort);
  cp::kSbcTimeout.Write(m_nTimeout);
  cp::kSbcNetworkPassword.Write(U(m_strPassword));
  AddHostHistory(m_strHost);
  QDialog::accept();
}

// ---------------------------------------------------------------------------------------------
namespace {
QString DottedAddress(uint32_t a) {
  return QString("%1.%2.%3.%4").arg(a >> 24).arg((a >> 16) & 0xFF).arg((a >> 8) & 0xFF).arg(a & 0xFF);
}
}  // namespace

uint32_t OwnIpv4Address() {
  // The address an instrument is to call back: an interface's, not the host name's. Debian names
  // the host 127.0.1.1 in /etc/hosts, and a host name that does not resolve (no hosts file, no
  // name server) gives nothing; neither is an address the instrument can reach.
  uint32_t found = 0;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) == 0) {
    // The first usable interface in the system's order wins, so on a computer with several
    // networks this is only a suggestion, which the user can overwrite in the dialog.
    for (const ifaddrs* i = list; i && !found; i = i->ifa_next) {
      // An interface can be listed without an address, so the pointer is tested before its family
      // is read.
      if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || (i->ifa_flags & IFF_LOOPBACK) || !(i->ifa_flags & IFF_UP))
        continue;
      const uint32_t a = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
      if ((a >> 24) != 127 && a != 0) found = a;
    }
    ::freeifaddrs(list);
  }
  if (found) return found;
  // The host name is asked only when no interface had a usable address. One byte is held back
  // because gethostname() need not terminate a name that it cuts off.
  char name[200] = {};
  if (::gethostname(name, 199) != 0) return 0;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* result = nullptr;
  if (::getaddrinfo(name, nullptr, &hints, &result) != 0 || !result) return 0;
  uint32_t a = ntohl(reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr.s_addr);
  ::freeaddrinfo(result);
  return a;
}

CConnectWirelessDlg::CConnectWirelessDlg(QWidget* parent, QString programFolder) : QDialog(parent) {
  m_strEmail = Q(cp::kWirelessEmail.Read());
  m_nCommPort = cp::kWirelessCommPort.Read();
  m_nPort = cp::kWirelessPort.Read();
  m_nTimeout = cp::kWirelessTimeout.Read();
  m_nAddress = static_cast<uint32_t>(cp::kWirelessAddress.Read());
  m_nPassword = cp::kWirelessPassword.Read();
  m_listFile = ConnectListPath(cp::kWirelessSaveFile.Read(), cp::kWirelessSaveFile.defaultValue);

  setWindowTitle("Remote Sites");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Select SMS mode"));
  layout->addWidget(m_rbEmail = new QRadioButton("Send SMS via email"));
  layout->addWidget(m_rbModem = new QRadioButton("Send SMS via wireless modem"));
  layout->addWidget(m_rbManual = new QRadioButton("Send SMS manually"));
  auto* addressLabel = new QLabel("Select/enter address of remote instrument.");
  layout->addWidget(addressLabel);
  layout->addWidget(m_cbAddress = new QComboBox);
  m_cbAddress->setEditable(true);
  m_cbAddress->setInsertPolicy(QComboBox::NoInsert);
  auto* portLabel = new QLabel("Select the wireless modem COM port.");
  layout->addWidget(portLabel);
  layout->addWidget(m_cbComPort = new CMyComboBox);
  auto* note = new QLabel(
      "By default, the utility uses the computer's IP address but it may be different if the computer is behind "
      "a firewall. Check with your IT manager.");
  note->setWordWrap(true);
  layout->addWidget(note);
  auto* form = new QFormLayout;
  form->addRow("Enter IP Address:", m_edIpAddress = new QLineEdit);
  form->addRow("Enter TCP/IP Port Number:", m_edPort = new CMyEdit);
  auto* timeout = new QHBoxLayout;
  timeout->addWidget(m_edTimeout = new CMyEdit, 1);
  timeout->addWidget(new QLabel("seconds"));
  form->addRow("Enter Timeout:", timeout);
  form->addRow("Enter password (1-8 digits):", m_edPassword = new CMyEdit);
  layout->addLayout(form);
  layout->addWidget(Buttons(this, "Connect"));

  for (const auto& e : ReadListWithMerge(m_listFile, kAddressEntryLimit, programFolder, cp::kRemoteSites))
    m_cbAddress->addItem(Q(e));
  int at = m_cbAddress->findText(m_strEmail, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (at >= 0) m_cbAddress->setCurrentIndex(at);
  else m_cbAddress->setEditText(m_strEmail);
  FillPortCombo(m_cbComPort, ListComPorts(), m_nCommPort);
  // Keeps the port for a later switch to modem mode, because SetMode(kViaEmail) at the end of the
  // constructor sets m_nCommPort to 0.
  m_nRememberedPort = m_cbComPort->GetCurSelData();
  m_edPort->setText(QString::number(m_nPort));
  m_edTimeout->setText(QString::number(m_nTimeout));
  m_edPassword->setText(QString::number(m_nPassword));
  // A stored address of 0 means none was set, so the computer's own is suggested. If that is not
  // found either, the field stays empty and accept() insists on an entry.
  uint32_t shown = m_nAddress ? m_nAddress : OwnIpv4Address();
  m_edIpAddress->setText(shown ? DottedAddress(shown) : QString());

  // Reads m_mode when it is called, so it has to follow SetMode(). The label pointers are captured
  // by value, because the handlers outlive the constructor's local variables.
  auto enable = [=, this] {
    bool address = m_mode != kManual, port = m_mode == kViaModem;
    addressLabel->setEnabled(address);
    m_cbAddress->setEnabled(address);
    portLabel->setEnabled(port);
    m_cbComPort->setEnabled(port);
  };
  // clicked is sent for the user's action only, so the setChecked() inside SetMode() does not call
  // these handlers again.
  connect(m_rbEmail, &QRadioButton::clicked, this, [=, this] { SetMode(kViaEmail); enable(); });
  connect(m_rbModem, &QRadioButton::clicked, this, [=, this] { SetMode(kViaModem); enable(); });
  connect(m_rbManual, &QRadioButton::clicked, this, [=, this] { SetMode(kManual); enable(); });
  connect(m_cbComPort, &QComboBox::currentIndexChanged, this, [this] {
    if (m_mode == kViaModem) m_nCommPort = m_cbComPort->GetCurSelData();
  });
  // The dialog always opens sending by e-mail, whatever was stored.
  m_rbEmail->setChecked(true);
  SetMode(kViaEmail);
  enable();
}

void CConnectWirelessDlg::SetMode(SmsMode mode) {
  // Has to run before m_mode is overwritten. With port 4 in use, switching from modem to e-mail
  // remembers 4 and sets m_nCommPort to 0; switching back restores 4.
  if (m_mode == kViaModem && mode != kViaModem) m_nRememberedPort = m_nCommPort;
  m_mode = mode;
  (mode == kViaEmail ? m_rbEmail : mode == kViaModem ? m_rbModem : m_rbManual)->setChecked(true);
  if (mode == kViaModem) {
    m_nCommPort = m_nRememberedPort;
  } else {
    m_nCommPort = 0;
    // Manual sending needs no address. The cleared text does not come back when another mode is
    // chosen.
    if (mode == kManual) m_cbAddress->setEditText(QString());
  }
}

void CConnectWirelessDlg::accept() {
  m_nPort = m_edPort->GetInt();
  m_nTimeout = m_edTimeout->GetInt();
  in_addr ip{};
  // Accepts only a dotted IPv4 address and looks up no names. Anything else becomes 0, which the
  // test below refuses together with a typed 0.0.0.0.
  m_nAddress = ::inet_pton(AF_INET, m_edIpAddress->text().trimmed().toLatin1().constData(), &ip) == 1
                   ? ntohl(ip.s_addr)
                   : 0;
  // The call-back is awaited on a TCP port: a larger number would wrap to another one.
  if (m_nPort < 1000 || m_nPort > 65535 || m_nAddress == 0) {
    platform::MessageBoxText("Must enter an address and tcp/ip port.");
    return;
  }
  // Manual mode passes the checks below with an empty text; the fixed marker kManualEmail replaces
  // it only after them.
  m_strEmail = m_mode == kManual ? QString() : m_cbAddress->currentText();
  if (m_strEmail.isEmpty() && m_mode != kManual) {
    platform::MessageBoxText("Please enter or select the address of a remote instrument.");
    return;
  }
  if (m_mode == kViaModem && m_cbComPort->count() == 0) {
    platform::MessageBoxText("Please select a COM port for the wireless modem.");
    return;
  }
  if (!ReadNumericPassword(m_edPassword, &m_nPassword)) return;
  if (!CheckFieldSeparator(m_strEmail, "e-mail address")) return;
  // There is no address to remember in manual mode, so the list file is left alone.
  if (m_mode != kManual) WriteConnectList(m_listFile, U(m_strEmail), ComboEntries(m_cbAddress));
  // The mode is stored as one of these texts, not as the enum's number, so reordering SmsMode does
  // not change what a stored value means.
  const char16_t* mode = u"EMAIL";
  if (m_mode == kViaModem) {
    mode = u"EDGE";
    // Reads the port from the combo itself, so the stored port is the one shown. The other modes
    // use no modem and store 0.
    m_nCommPort = m_cbComPort->GetCurSelData();
  } else {
    m_nCommPort = 0;
  }
  if (m_mode == kManual) {
    mode = u"MANUAL";
    m_strEmail = Q(kManualEmail);
  }
  // The refusals are all behind this point, so the settings are written as one consistent set.
  cp::kWirelessSmsMode.Write(mode);
  cp::kWirelessCommPort.Write(m_nCommPort);
  cp::kWirelessPort.Write(m_nPort);
  cp::kWirelessTimeout.Write(m_nTimeout);
  cp::kWirelessAddress.Write(static_cast<int>(m_nAddress));
  cp::kWirelessPassword.Write(m_nPassword);
  cp::kWirelessEmail.Write(U(m_strEmail));
  QDialog::accept();
}

}  // namespace comm
