// What users type or paste into the connect dialogs' fields: a value the link would cut,
// wrap or take as a modem command is refused on OK with a message, and nothing is stored.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>

#include "comm/connect_dlgs.h"
#include "platform/registry.h"
#include "platform/ui/scripted_dialogs.h"
#include "platform/ui/ui_test_support.h"

namespace {
using platform::Profile;

struct ConnectInputs : ::testing::Test {
  void SetUp() override {
    platform::uitest::TestApp();
    comm::PortRoots() = {xdg.Path("sys").toStdString(), xdg.Path("dev").toStdString()};
    Profile::WriteInt("RecordDefaults", "Analog Use TAPI", 0);
    // The call-back address is given: the machine's own may be unknown where the test runs.
    Profile::WriteInt("RecordDefaults", "Wireless Address", 0x7F000001);
  }
  void TearDown() override { comm::PortRoots() = {}; }
  platform::uitest::TempXdg xdg;
  platform::ScriptedDialogServices script;
  platform::DialogServicesInstall install{&script};

  static int Int(const char* key) { return Profile::GetInt("RecordDefaults", key, -12345); }
  static QString Text(const char* key) {
    return QString::fromStdU16String(Profile::GetString("RecordDefaults", key, u"<none>"));
  }
  // The one message said since the last call (empty: none).
  QString TakeMessage() {
    QStringList all = script.MessageTexts();
    QString last = all.size() > seen ? all.back() : QString();
    EXPECT_LE(all.size(), seen + 1) << all.join(" | ").toStdString();
    seen = all.size();
    return last;
  }
  qsizetype seen = 0;
};

struct Input {
  const char* text;
  bool accepted;
  const char* message;  // said when refused
};

// The number goes to the modem behind "ATDT" and ends at the carriage return the port library
// adds; the server keeps only its first 15 characters.
TEST_F(ConnectInputs, PhoneNumbersTheModemWouldCutOrTakeAsACommandAreRefused) {
  const char* tooLong = "The phone number can be at most 15 characters long.";
  const char* control = "The phone number cannot contain a line break or other control character.";
  const Input cases[] = {
      {"5551234", true, ""},
      {"555 123-4567", true, ""},
      {"123456789012345", true, ""},
      {"1234567890123456", false, tooLong},
      {"0049 (0)30 1234-5678", false, tooLong},
      {"555\rATH0", false, control},
      {"555\nATZ", false, control},
      {"5551234\t", false, control},
  };
  for (const Input& c : cases) {
    SCOPED_TRACE(c.text);
    Profile::WriteString("RecordDefaults", "Analog Phone Number", u"stored");
    comm::CConnectAnalogDlg dlg(nullptr, xdg.Path("program"));
    dlg.m_cbPhone->setEditText(QString::fromLatin1(c.text));
    dlg.accept();
    EXPECT_EQ(dlg.result() == QDialog::Accepted, c.accepted);
    EXPECT_EQ(Text("Analog Phone Number"), c.accepted ? QString::fromLatin1(c.text) : QString("stored"));
    EXPECT_EQ(TakeMessage(), QString::fromLatin1(c.message));
  }

  // A number copied with its line end: the edit keeps what was pasted.
  QApplication::clipboard()->setText("5551234\r\n");
  comm::CConnectAnalogDlg dlg(nullptr, xdg.Path("program"));
  dlg.m_cbPhone->lineEdit()->clear();
  dlg.m_cbPhone->lineEdit()->paste();
  dlg.accept();
  EXPECT_NE(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(TakeMessage(), control);
}

// "(1-8 digits)": a text that is no such number was stored as 0 (or wrapped), and the
// instrument then refused the link for a password the user never typed.
TEST_F(ConnectInputs, NumericPasswordsAreOneToEightDigitsInBothModemDialogs) {
  const char* refused = "The password must be a number of at most 8 digits.";
  const Input cases[] = {
      {"52960374", true, ""}, {"7", true, ""},          {"123456789", false, refused},
      {"12ab", false, refused}, {"99999999999", false, refused}, {"-5", false, refused},
  };
  for (const Input& c : cases) {
    SCOPED_TRACE(c.text);
    const int expected = c.accepted ? QString(c.text).toInt() : 4321;
    Profile::WriteInt("RecordDefaults", "Analog Password", 4321);
    comm::CConnectAnalogDlg analog(nullptr, xdg.Path("program"));
    analog.m_cbPhone->setEditText("5551234");
    analog.m_edPassword->setText(c.text);
    analog.accept();
    EXPECT_EQ(analog.result() == QDialog::Accepted, c.accepted);
    EXPECT_EQ(Int("Analog Password"), expected);
    EXPECT_EQ(TakeMessage(), QString::fromLatin1(c.message));

    Profile::WriteInt("RecordDefaults", "Wireless Password", 4321);
    comm::CConnectWirelessDlg wireless(nullptr, xdg.Path("program"));
    wireless.m_cbAddress->setEditText("a@sms.example.invalid");
    wireless.m_edPort->setText("19576");
    wireless.m_edPassword->setText(c.text);
    wireless.accept();
    EXPECT_EQ(wireless.result() == QDialog::Accepted, c.accepted);
    EXPECT_EQ(Int("Wireless Password"), expected);
    EXPECT_EQ(TakeMessage(), QString::fromLatin1(c.message));
  }
}

// The call-back is awaited on a 16-bit port: 70000 was stored, the link listened on 4464 and
// the wake-up text told the instrument 70000.
TEST_F(ConnectInputs, WirelessCallBackPortIsATcpPort) {
  const char* refused = "Must enter an address and tcp/ip port.";
  const Input cases[] = {{"1000", true, ""},     {"65535", true, ""},     {"65536", false, refused},
                         {"70000", false, refused}, {"999", false, refused}, {"port", false, refused}};
  for (const Input& c : cases) {
    SCOPED_TRACE(c.text);
    Profile::WriteInt("RecordDefaults", "Wireless Port", 19576);
    comm::CConnectWirelessDlg dlg(nullptr, xdg.Path("program"));
    dlg.m_cbAddress->setEditText("a@sms.example.invalid");
    dlg.m_edPort->setText(c.text);
    dlg.accept();
    EXPECT_EQ(dlg.result() == QDialog::Accepted, c.accepted);
    EXPECT_EQ(Int("Wireless Port"), c.accepted ? QString(c.text).toInt() : 19576);
    EXPECT_EQ(TakeMessage(), QString::fromLatin1(c.message));
  }
}

// The network link's login frame has room for 63 characters; a longer password was stored and
// then failed at every connect. The connection string has no quoting but ";" alone separates:
// "=", ",", quotes, blanks and letters beyond ASCII travel as typed.
TEST_F(ConnectInputs, NetworkPasswordsWithinTheLoginFrameAreKeptAsTyped) {
  Profile::WriteInt("RecordDefaults", "SBC IP Address", 0x7F000001);
  Profile::WriteString("RecordDefaults", "SBC Host Address", u"127.0.0.1");
  const QString tooLong = "The password can be at most 63 characters long.";
  const struct {
    QString text;
    bool accepted;
    QString message;
  } cases[] = {
      {QString(63, u'x'), true, {}},
      {QString(64, u'x'), false, tooLong},
      {QString::fromUtf8(" a=b,c\"d' "), true, {}},
      {QString::fromUtf8("Äpfel€"), true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    Profile::WriteString("RecordDefaults", "SBC Network Password", u"stored");
    comm::CConnectInternetDlg dlg;
    dlg.m_edPassword->setText(c.text);
    dlg.accept();
    EXPECT_EQ(dlg.result() == QDialog::Accepted, c.accepted);
    EXPECT_EQ(Text("SBC Network Password"), c.accepted ? c.text : QString("stored"));
    EXPECT_EQ(TakeMessage(), c.message);
  }
}

}  // namespace
