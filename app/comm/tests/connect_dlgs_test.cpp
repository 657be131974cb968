// The connect dialogs: stored choices, phone cleaning, list files, host resolution, refusals.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QProcess>
#include <QRadioButton>
#include <QTest>

#include "comm/connect_dlgs.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/ui/qt_ui_hook.h"
#include "platform/ui/scripted_dialogs.h"
#include "platform/ui/ui_test_support.h"
#include "test_file_size_limit.h"

namespace {
namespace fs = std::filesystem;
using platform::Profile;

// Fixture of the dialog tests. Each test gets its own temporary settings tree, scripted answers in
// place of real message boxes, and port roots inside the temporary tree, so the serial ports of
// the host never reach a combo box.
struct ConnectDlgs : ::testing::Test {
  void SetUp() override {
    platform::uitest::TestApp();
    comm::PortRoots() = {xdg.Path("sys").toStdString(), xdg.Path("dev").toStdString()};
  }
  // The roots are shared by the whole process. Assigning an empty value brings back the defaults
  // /sys and /dev, so no later test inherits a path into a deleted tree.
  void TearDown() override { comm::PortRoots() = {}; }
  platform::uitest::TempXdg xdg;
  platform::ScriptedDialogServices script;
  // Declared after the script because it holds its address: members are destroyed in reverse
  // order, so the installation ends while the script still exists.
  platform::DialogServicesInstall install{&script};

  // Reads in binary so the comparisons see the exact \r\n line ends. A file that cannot be opened
  // gives an empty string.
  static std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static int Int(const char* key, int def = -12345) { return Profile::GetInt("RecordDefaults", key, def); }
  static std::u16string Text(const char* key) { return Profile::GetString("RecordDefaults", key, u"<none>"); }
};

TEST_F(ConnectDlgs, AnalogCleansATypedNumberAndWritesItFirstInTheList) {
  fs::path list = platform::CommonDataFolder() / "RemotePhones.dat";
  // An overlong line is dropped whole, not split into bogus numbers.
  std::ofstream(list, std::ios::binary) << "5550001\r\n" << std::string(45, '7') << "\r\n5550002\r\n";
  fs::path program = xdg.Path("program").toStdString();
  fs::create_directories(program);
  // 5550002 stands in both lists and must appear once after the merge: two valid numbers from the
  // user's list plus 5550003 make 3 entries.
  std::ofstream(program / "RemotePhones.dat", std::ios::binary) << "5550002\r\n5550003\r\n";
  Profile::WriteInt("RecordDefaults", "Analog Use TAPI", 0);

  comm::CConnectAnalogDlg dlg(nullptr, xdg.Path("program"));
  EXPECT_EQ(dlg.m_cbPhone->count(), 3);  // 5550001, 5550002 and the merged 5550003
  // Constructing the dialog is enough to set this mark; nothing has been accepted yet.
  EXPECT_EQ(Profile::GetInt("Conversions", "Remote Phones", 0), 1);

  // Cleaning drops the brackets, space and dash, puts the bare digits back into the edit field and
  // adds them to the list, which grows from 3 to 4.
  dlg.m_cbPhone->setEditText("(555) 123-4567");
  ASSERT_TRUE(dlg.CleanPhoneNumber());
  EXPECT_EQ(dlg.m_cbPhone->currentText(), "5551234567");
  EXPECT_EQ(dlg.m_cbPhone->count(), 4);

  // Letters are not stripped like punctuation: the number is refused with a message.
  dlg.m_cbPhone->setEditText("555-CALL");
  EXPECT_FALSE(dlg.CleanPhoneNumber());
  EXPECT_EQ(script.MessageTexts(), QStringList{"Invalid phone number"});
  // The cleaned number was added at the end, index 3. Choosing it replaces the refused text, and
  // accepting then moves it to the front of the saved file while the others keep their order.
  dlg.m_cbPhone->setCurrentIndex(3);

  dlg.accept();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(Slurp(list), "5551234567\r\n5550001\r\n5550002\r\n5550003\r\n");
  EXPECT_EQ(Text("Analog Phone NUmber"), u"5551234567");
  EXPECT_EQ(Int("Analog Password"), 52960374);
  EXPECT_EQ(Int("Analog BaudRate"), 57600);
  EXPECT_EQ(Int("Analog Use TAPI"), 0);
  // Rewriting the list must leave no temporary file beside it.
  for (auto& entry : fs::directory_iterator(list.parent_path()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos);
}

// The connection string separates its fields with semicolons, as in "RS232;1;115200", so one
// inside a phone number or password would shift the fields behind it.
TEST_F(ConnectDlgs, SemicolonsInStringFieldsAreRefusedAndNothingIsStored) {
  comm::CConnectAnalogDlg analog(nullptr, xdg.Path("program"));
  analog.m_cbPhone->setEditText("555;1");
  analog.accept();
  EXPECT_NE(analog.result(), QDialog::Accepted);
  EXPECT_EQ(Text("Analog Phone Number"), u"<none>");

  Profile::WriteInt("RecordDefaults", "SBC IP Address", 0x7F000001);
  Profile::WriteString("RecordDefaults", "SBC Host Address", u"127.0.0.1");
  comm::CConnectInternetDlg net;
  net.m_edPassword->setText("pw;2");
  net.accept();
  EXPECT_NE(net.result(), QDialog::Accepted);
  EXPECT_EQ(Int("SBC Port"), -12345);
  // Both dialogs report to the same script, so their messages add up in the order of the two
  // refusals.
  EXPECT_EQ(script.MessageTexts(), (QStringList{"The phone number cannot contain a semicolon (;).",
                                                "The password cannot contain a semicolon (;)."}));
}

TEST_F(ConnectDlgs, NetworkChecksThePortAndResolvesTheHost) {
  comm::CConnectInternetDlg dlg;
  EXPECT_EQ(dlg.m_edHost->text(), "192.168.1.10");
  EXPECT_EQ(dlg.m_cbTimeout->currentText(), "Medium");

  // A literal address: a bare machine may have no /etc/hosts to name "localhost".
  dlg.m_edHost->setText("127.0.0.1");
  // 999 lies just under the lowest accepted port, 1024. The refusal comes before anything is
  // stored, so the address key is still absent below.
  dlg.m_edPort->setText("999");
  dlg.accept();
  EXPECT_NE(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(script.MessageTexts(), QStringList{"Value must be between 1024 and 65535"});
  EXPECT_EQ(Int("SBC IP Address"), -12345);

  dlg.m_edPort->setText("2001");
  dlg.m_edPassword->setText("pw");
  dlg.accept();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(static_cast<uint32_t>(Int("SBC IP Address")), 2130706433u);
  EXPECT_EQ(Text("SBC Host Address"), u"127.0.0.1");
  EXPECT_EQ(Text("SBC Network Password"), u"pw");
  EXPECT_EQ(comm::LoadHostHistory(), QStringList{"127.0.0.1"});

  // The same host is not resolved again.
  comm::CConnectInternetDlg again;
  again.m_edHost->setText("127.0.0.1");
  // Changed behind the open dialog to tell two sources apart: 5 would survive or be written back
  // if accepting read the profile again.
  Profile::WriteInt("RecordDefaults", "SBC IP Address", 5);
  again.accept();
  EXPECT_EQ(Int("SBC IP Address"), 2130706433);  // the dialog's own value, read when it opened
  // Accepting the same host twice leaves one history entry.
  EXPECT_EQ(comm::LoadHostHistory(), QStringList{"127.0.0.1"});
}

// An unchanged host name normally skips resolution. Here only the name is stored and no address,
// so skipping would save 0 as the address; accepting has to resolve it all the same.
TEST_F(ConnectDlgs, NetworkResolvesAnUnchangedHostWhileTheAddressIsZero) {
  Profile::WriteString("RecordDefaults", "SBC Host Address", u"127.0.0.1");
  comm::CConnectInternetDlg dlg;
  dlg.accept();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(Int("SBC IP Address"), 0x7F000001);
}

TEST_F(ConnectDlgs, NetworkFailedResolutionPutsTheLastGoodHostBack) {
  comm::CConnectInternetDlg dlg;
  // The top-level name "invalid" is reserved and never resolves, so this fails with or without a
  // network.
  dlg.m_edHost->setText("no-such-host.invalid");
  EXPECT_FALSE(dlg.CheckHost(false));
  EXPECT_EQ(dlg.m_edHost->text(), "192.168.1.10");
  EXPECT_EQ(script.MessageTexts().size(), 1);
}

TEST_F(ConnectDlgs, SerialOffersFourRatesAndCancelStoresNothing) {
  // ttyS0 and ttyS2 become COM1 and COM3, as the number is the tty index plus one. The gap shows
  // that numbers follow the device name and not the position in the list.
  fs::create_directories(xdg.Path("sys/class/tty/ttyS0/device").toStdString());
  fs::create_directories(xdg.Path("sys/class/tty/ttyS2/device").toStdString());
  Profile::WriteInt("RecordDefaults", "Direct BaudRate", 38400);
  Profile::WriteInt("RecordDefaults", "Direct Port", 3);
  comm::CConnectRS232Dlg dlg;
  QStringList rates;
  for (int i = 0; i < dlg.m_cbBaud->count(); ++i) rates << dlg.m_cbBaud->itemText(i);
  EXPECT_EQ(rates, (QStringList{"9600", "19200", "57600", "115200"}));
  // The stored 38400 is not among the four rates offered, so the dialog falls back to 9600.
  EXPECT_EQ(dlg.m_nBaudRate, 9600);
  EXPECT_EQ(dlg.m_cbPort->currentText(), "COM3 <ttyS2>");
  // Wide enough for its whole title beside a window manager's buttons.
  dlg.show();
  EXPECT_GE(dlg.width(), dlg.fontMetrics().horizontalAdvance(dlg.windowTitle()) + 100);
  dlg.hide();
  dlg.m_cbPort->setCurrentIndex(0);
  // The member follows the combo box at once, before OK. The profile does not: it keeps port 3
  // through the cancel and takes port 1 only when the dialog is accepted.
  EXPECT_EQ(dlg.m_nPort, 1);
  dlg.reject();
  EXPECT_EQ(Int("Direct Port"), 3);
  dlg.accept();
  EXPECT_EQ(Int("Direct Port"), 1);
  EXPECT_EQ(Int("Direct BaudRate"), 9600);
}

// OK with a serial adapter chosen while the disk fills: QUENLINK.INI, which tells the port
// library the adapter's device, keeps what it held, and the user is told which file and why.
TEST_F(ConnectDlgs, SerialAdapterOnAFullDiskIsToldAndTheIniKeepsItsPorts) {
  fs::create_directories(xdg.Path("sys/class/tty/ttyUSB0/device").toStdString());
  fs::create_directories(xdg.Path("dev").toStdString());
  // An ordinary file is enough as the device node. No section names ttyUSB0, so it gets the first
  // adapter number, 101.
  std::ofstream(xdg.Path("dev/ttyUSB0").toStdString()) << "";
  const fs::path ini = platform::ResolveProfilePath("QUENLINK.INI");
  fs::create_directories(ini.parent_path());
  const std::string before = "[COM10]\nDevice=/dev/pts/7\n";
  std::ofstream(ini, std::ios::binary) << before;
  platform::QtUiHookInstall hook;
  comm::CConnectRS232Dlg dlg;
  const int adapter = dlg.m_cbPort->findText("COM101 <ttyUSB0>");
  ASSERT_GE(adapter, 0);
  dlg.m_cbPort->setCurrentIndex(adapter);
  {
    // The limit is the present size of the file, 26 bytes: rewriting the old text would fit,
    // adding a [COM101] section does not. The inner scope lifts the limit again before the second
    // dialog.
    TestFileSizeLimit full(before.size());  // the new section does not fit
    ASSERT_TRUE(full.ok());
    dlg.accept();
  }
  EXPECT_EQ(Slurp(ini), before);
  const QString told = QString("The settings could not be saved in the file %1:\n").arg(QString::fromStdString(ini.string()));
  // Keeps only the messages about this file, so the count of one is not disturbed by others.
  const QStringList said = script.MessageTexts().filter(told);
  ASSERT_EQ(said.size(), 1) << script.MessageTexts().join("|").toStdString();
  EXPECT_TRUE(said[0].contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << said[0].toStdString();
  // With room again the port is remembered.
  comm::CConnectRS232Dlg again;
  again.m_cbPort->setCurrentIndex(again.m_cbPort->findText("COM101 <ttyUSB0>"));
  again.accept();
  // The temporary tree has no by-id link, so the plain path is stored, and as /dev/ttyUSB0 rather
  // than as a path below the test's root.
  EXPECT_EQ(platform::GetPrivateProfileStringA("COM101", "Device", "", "QUENLINK.INI"), "/dev/ttyUSB0");
}

}  // namespace

namespace {

TEST_F(ConnectDlgs, WirelessOpensByEmailAndManualModeLeavesTheListAlone) {
  fs::path list = platform::CommonDataFolder() / "RemoteSites.dat";
  std::ofstream(list, std::ios::binary) << "a@sms.example.invalid\r\nb@sms.example.invalid\r\n";
  // A stored mode of "EDGE" also opens the dialog on e-mail, with the COM port box disabled.
  Profile::WriteString("RecordDefaults", "Wireless SMS Mode", u"EDGE");
  Profile::WriteString("RecordDefaults", "Wireless Email", u"b@sms.example.invalid");
  Profile::WriteInt("RecordDefaults", "Wireless Address", 0x7F000001);
  {
    comm::CConnectWirelessDlg dlg(nullptr, xdg.Path("program"));
    EXPECT_TRUE(dlg.m_rbEmail->isChecked());
    EXPECT_FALSE(dlg.m_cbComPort->isEnabled());
    EXPECT_EQ(dlg.m_cbAddress->currentText(), "b@sms.example.invalid");
    EXPECT_EQ(dlg.m_edIpAddress->text(), "127.0.0.1");
    dlg.m_rbManual->click();
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
  }
  EXPECT_EQ(Text("Wireless SMS Mode"), u"MANUAL");
  EXPECT_EQ(Text("Wireless Email"), comm::kManualEmail);
  // Manual mode needs neither a modem port nor a recipient: the port is stored as 0, a fixed text
  // takes the place of the address, and the list file stays byte for byte the same.
  EXPECT_EQ(Int("Wireless Comm Port"), 0);
  EXPECT_EQ(Slurp(list), "a@sms.example.invalid\r\nb@sms.example.invalid\r\n");

  // The stored mode is now MANUAL, yet the dialog opens on e-mail again: no button is clicked, and
  // accepting stores EMAIL.
  comm::CConnectWirelessDlg dlg(nullptr, xdg.Path("program"));
  dlg.m_edPort->setText("999");
  dlg.accept();
  EXPECT_NE(dlg.result(), QDialog::Accepted);
  // A refused dialog stays usable; correcting the port is enough. The typed address then goes to
  // the front of the list file.
  dlg.m_edPort->setText("19576");
  dlg.m_cbAddress->setEditText("c@sms.example.invalid");
  dlg.accept();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(Text("Wireless SMS Mode"), u"EMAIL");
  EXPECT_EQ(Slurp(list), "c@sms.example.invalid\r\na@sms.example.invalid\r\nb@sms.example.invalid\r\n");
  EXPECT_EQ(script.MessageTexts(), QStringList{"Must enter an address and tcp/ip port."});
}

// The call-back address offered is one of this machine's interface addresses as the system's
// own tool lists them (never a loopback name such as Debian's 127.0.1.1 for the host name).
TEST(OwnAddress, IsAnInterfacesAddress) {
  QProcess tool;
  tool.start("hostname", {"-I"});
  if (!tool.waitForFinished(10000) || tool.exitCode() != 0) GTEST_SKIP() << "no hostname -I here";
  QStringList v4;
  // The tool prints IPv6 addresses too; the colon tells them apart.
  for (const QString& a : QString::fromLatin1(tool.readAllStandardOutput()).split(' ', Qt::SkipEmptyParts))
    if (!a.contains(':')) v4 << a.trimmed();
  if (v4.isEmpty()) GTEST_SKIP() << "no IPv4 interface here";
  const uint32_t own = comm::OwnIpv4Address();
  // Takes the octets from the highest byte down, the same order as the stored addresses:
  // 0x7F000001 would give 127.0.0.1.
  const QString dotted = QString("%1.%2.%3.%4").arg(own >> 24).arg((own >> 16) & 255).arg((own >> 8) & 255).arg(own & 255);
  EXPECT_TRUE(v4.contains(dotted)) << dotted.toStdString() << " not in " << v4.join(' ').toStdString();
}

// A list far longer than anyone types (two million addresses) opens with the entries used
// last, up to the bound; the address typed now goes first and the oldest fall away.
TEST_F(ConnectDlgs, AHugeListKeepsTheEntriesUsedLastWithinItsBound) {
  fs::path list = platform::CommonDataFolder() / "RemoteSites.dat";
  {
    std::ofstream out(list, std::ios::binary);
    for (int i = 0; i < 2'000'000; ++i) out << "s" << i << "@sms.example.invalid\r\n";
  }
  Profile::WriteString("RecordDefaults", "Wireless SMS Mode", u"EMAIL");
  // The call-back address is given: the machine's own may be unknown where the test runs.
  Profile::WriteInt("RecordDefaults", "Wireless Address", 0x7F000001);
  comm::CConnectWirelessDlg dlg(nullptr, xdg.Path("program"));
  // The bound is 500 entries, counted from the top of the file, where the latest ones stand: s0 to
  // s499.
  ASSERT_EQ(dlg.m_cbAddress->count(), 500);
  EXPECT_EQ(dlg.m_cbAddress->itemText(0), "s0@sms.example.invalid");
  EXPECT_EQ(dlg.m_cbAddress->itemText(499), "s499@sms.example.invalid");
  dlg.m_edPort->setText("19576");
  dlg.m_cbAddress->setEditText("new@sms.example.invalid");
  dlg.accept();
  ASSERT_EQ(dlg.result(), QDialog::Accepted);
  std::string expected = "new@sms.example.invalid\r\n";
  // The new address takes one of the 500 places, so s0 to s498 remain and s499 drops out.
  for (int i = 0; i < 499; ++i) expected += "s" + std::to_string(i) + "@sms.example.invalid\r\n";
  EXPECT_EQ(Slurp(list), expected);
}

}  // namespace

namespace {

// Stands in for the USB bus. The records are handed over even when the call reports failure, so a
// dialog that ignored the result would show them.
struct FakeBus : comm::UsbEnumerator {
  bool ok = true;
  std::vector<comm::UsbDeviceRecord> devices;
  bool List(std::vector<comm::UsbDeviceRecord>& out) override {
    out = devices;
    return ok;
  }
};

TEST_F(ConnectDlgs, UsbKeepsTheMakersInstrumentsOnly) {
  FakeBus bus;
  auto dev = [](uint16_t vid, const char* maker, const char* model, const char* serial, bool hasSerial = true) {
    comm::UsbDeviceRecord r;
    r.vendor = vid;
    r.product = 0x0100;
    r.manufacturer = maker;
    r.productText = model;
    r.serial = serial;
    r.hasSerial = hasSerial;
    return r;
  };
  // Only the first record passes. Each of the others breaks one condition: a different vendor
  // number, a different maker text, no serial number.
  bus.devices = {dev(0x15A3, "Trevik, Inc", "Q47 Meter", "AB01234"), dev(0x1234, "Trevik, Inc", "Q47", "X1"),
                 dev(0x15A3, "Someone Else", "Q47", "X2"), dev(0x15A3, "Trevik, Inc", "Q47", "X3", false)};
  // The factory refers to the local bus and copies it on each call, so later changes to the bus
  // reach the next dialog opened. It has to be removed before the bus goes out of scope.
  comm::SetUsbEnumeratorFactory([&] { return std::make_unique<FakeBus>(bus); });
  {
    comm::CConnectUsbDlg one;
    EXPECT_EQ(one.DeviceCount(), 1);
    EXPECT_EQ(one.m_strModel, "Q47 Meter");
    EXPECT_EQ(one.m_strSerial, "AB01234");
  }
  // A second maker text is accepted under the same vendor number. With two devices the choice in
  // the combo box decides which model and serial number the dialog returns.
  bus.devices.push_back(dev(0x15A3, "Halvard, Inc", "Vyx", "CD05678"));
  {
    comm::CConnectUsbDlg two;
    ASSERT_EQ(two.DeviceCount(), 2);
    EXPECT_EQ(two.m_cbDevice->itemText(1), "Vyx CD05678");
    two.m_cbDevice->setCurrentIndex(1);
    two.accept();
    EXPECT_EQ(two.m_strModel, "Vyx");
    EXPECT_EQ(two.m_strSerial, "CD05678");
  }
  // The bus still holds two valid records, but a failed listing counts as no devices and gives a
  // message.
  bus.ok = false;
  comm::CConnectUsbDlg none;
  EXPECT_EQ(none.DeviceCount(), 0);
  EXPECT_EQ(script.MessageTexts(), QStringList{"Failed to get device list."});
  comm::SetUsbEnumeratorFactory(nullptr);
}


// An instrument this user may not open (no udev rule) cannot be listed, its texts unread: the
// user is told that it is there and what grants access, not only that nothing was found.
TEST_F(ConnectDlgs, UsbInstrumentWithoutPermissionIsNamed) {
  FakeBus bus;
  comm::UsbDeviceRecord refused;
  refused.vendor = 0x15A3;
  refused.product = 0x0100;
  refused.opened = false;
  refused.accessDenied = true;
  // Differs from the refused instrument in the vendor number alone, so that number decides whether
  // the user is told.
  comm::UsbDeviceRecord other = refused;
  other.vendor = 0x1234;  // someone else's device: not ours to speak of
  comm::UsbDeviceRecord listed;
  listed.vendor = 0x15A3;
  listed.product = 0x0100;
  listed.manufacturer = "Trevik, Inc";
  listed.productText = "Q47 Meter";
  listed.serial = "AB01234";
  comm::SetUsbEnumeratorFactory([&] { return std::make_unique<FakeBus>(bus); });
  bus.devices = {other};
  {
    comm::CConnectUsbDlg none;
    EXPECT_EQ(none.DeviceCount(), 0);
    EXPECT_FALSE(none.AccessRefused());
    // Finding no instrument is not reported by a message of its own.
    EXPECT_TRUE(script.MessageTexts().isEmpty());
  }
  // The refused instrument is reported although another one can be used; it is not counted among
  // the devices.
  bus.devices = {refused, listed};
  {
    comm::CConnectUsbDlg dlg;
    EXPECT_EQ(dlg.DeviceCount(), 1);
    EXPECT_TRUE(dlg.AccessRefused());
    ASSERT_EQ(script.MessageTexts().size(), 1);
    const QString text = script.MessageTexts()[0];
    EXPECT_TRUE(text.contains("not allowed to open")) << text.toStdString();
    EXPECT_TRUE(text.contains("70-corvane-instrument.rules")) << text.toStdString();
    EXPECT_TRUE(text.contains("/etc/udev/rules.d")) << text.toStdString();
  }
  comm::SetUsbEnumeratorFactory(nullptr);
}

}  // namespace
