// Connecting over the remote links from a new user's program, started as main() starts it: the
// modem dialog cleans the phone number the user typed once the focus really leaves the box, a
// connect the instrument refuses and a wake-up mail that cannot go out each say why under the
// usual message, and the modem connect with the instrument's password opens the Instrument
// Manager.
#include <gtest/gtest.h>

#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include "comm/comm_mngr.h"
#include "comm/connect_dlgs.h"
#include "harness/program_fixture.h"
#include "instmgr/sheet/im_property_sheet.h"
#include "platform/registry.h"
#include "shell/frame/main_frame.h"

namespace acceptance {
namespace {

constexpr const char* kCannotConnect = "Cannot connect to a Model Q47.";

class RemoteConnectRoad : public ProgramFixture {
 protected:
  // Chooses the connect command whose connect is to fail (its dialog answered by a rule given
  // before): the lines of the message that says so, answered with OK. No link is left.
  QStringList FailedConnect(const QStringList& menu) {
    auto text = std::make_shared<QString>();
    answer.When(kCannotConnect, [text](QWidget* box) {
      *text = VisibleText(box);
      ClickButton(box, "OK");
    });
    if (!ChooseMenu(Frame(), menu)) return {};
    EXPECT_TRUE(WaitFor([text] { return !text->isEmpty(); }, 60000)) << answer.Seen().join('\n').toStdString();
    Settle();
    EXPECT_EQ(g_pCommMngr, nullptr);
    const QStringList lines = text->split('\n');
    EXPECT_GE(lines.size(), 2) << text->toStdString();
    EXPECT_EQ(lines.value(0), kCannotConnect);
    return lines;
  }
};

// The modem dialog on the simulator's line: COM1 rather than a TAPI line.
comm::CConnectAnalogDlg* ModemDialogOnCom1(QWidget* window) {
  auto* dialog = dynamic_cast<comm::CConnectAnalogDlg*>(window);
  if (!dialog) {
    ADD_FAILURE() << "not the modem dialog: " << window->windowTitle().toStdString();
    return nullptr;
  }
  if (dialog->m_chkTapi->isChecked()) Click(dialog->m_chkTapi);
  EXPECT_TRUE(dialog->m_cbPort->currentText().startsWith("COM1")) << dialog->m_cbPort->currentText().toStdString();
  return dialog;
}

TEST_F(RemoteConnectRoad, ModemPhoneNumberRefusedPasswordThenTheManager) {
  StartSerialSimulator({"--modem", "--dialled", "--password", "1234"});
  StartProgram();

  // What the phone box holds after the user leaves it by clicking the password field.
  QStringList left;
  bool invalidKeptTheFocus = false;
  answer.Answer("Invalid phone number", "OK");
  answer.When("Connect to Analog Modem", [&](QWidget* window) {
    comm::CConnectAnalogDlg* dialog = ModemDialogOnCom1(window);
    if (!dialog) return;
    for (const char* typed : {"555-CALL", "555.987,6", "(555) 123-4567"}) {
      // The dialog is the active window, as the window manager makes it when it opens.
      window->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(window));
      TypeInto(dialog->m_cbPhone, typed);
      // A click on the password field takes the focus there. (Sent to the field itself: the
      // offscreen platform drops the dialog's activation on a click through its window, and a
      // focus that leaves with its window is no user leaving the box.)
      QTest::mouseClick(dialog->m_edPassword, Qt::LeftButton);
      Settle();
      left << dialog->m_cbPhone->currentText();
      if (left.size() == 1) {
        QWidget* focus = window->focusWidget();
        invalidKeptTheFocus = focus == dialog->m_cbPhone || focus == dialog->m_cbPhone->lineEdit();
      }
    }
    TypeInto(dialog->m_edPassword, "9999");
    ClickButton(window, "Connect");
  });
  const QStringList refused = FailedConnect({"Connection", "Remote", "Modem"});
  EXPECT_EQ(left, (QStringList{"555-CALL", "5559876", "5551234567"}));
  // The invalid number keeps the focus in its box.
  EXPECT_TRUE(invalidKeptTheFocus);
  EXPECT_TRUE(refused.value(1).endsWith("The Model Q47 did not accept the password.")) << refused.join('|').toStdString();

  // Again with the instrument's password, on a simulator started afresh: the cleaned number was
  // kept, and the manager opens.
  sim.Stop();
  StartSerialSimulator({"--modem", "--dialled", "--password", "1234"});
  QString title;
  ConnectThrough({"Connection", "Remote", "Modem"}, "Connect to Analog Modem",
                 [](QWidget* window) {
                   comm::CConnectAnalogDlg* dialog = ModemDialogOnCom1(window);
                   if (!dialog) return;
                   EXPECT_EQ(dialog->m_cbPhone->currentText(), "5551234567");
                   TypeInto(dialog->m_edPassword, "1234");
                 },
                 "Connect", [&](CIMPropertySheet* sheet) { title = sheet->windowTitle(); });
  EXPECT_TRUE(title.startsWith("Model Q47 Instrument Manager")) << title.toStdString();
  Disconnect();
}

// The wake-up mail goes through the mail program the user named; one that is not there fails
// the connect with its reason, and no link is left.
TEST_F(RemoteConnectRoad, AWakeUpMailThatCannotGoOutSaysWhy) {
  const QString missing = home.Path() + "/nowhere/sendmail";
  platform::Profile::WriteString("Wireless", "MailProgram", missing.toStdU16String());
  platform::Profile::WriteString("Wireless", "ListenAddress", u"127.0.0.1");
  StartProgram();

  answer.When("Remote Sites", [](QWidget* window) {
    auto* dialog = dynamic_cast<comm::CConnectWirelessDlg*>(window);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->m_rbEmail->isChecked());
    TypeInto(dialog->m_cbAddress, "meter@example.invalid");
    TypeInto(dialog->m_edIpAddress, "127.0.0.1");
    TypeInto(dialog->m_edTimeout, "5");
    ClickButton(window, "Connect");
  });
  const QStringList lines = FailedConnect({"Connection", "Remote", "Wireless"});
  EXPECT_TRUE(lines.value(1).contains("The wake-up mail was not sent: the mail program [" + missing + "] cannot be run"))
      << lines.join('|').toStdString();
}

}  // namespace
}  // namespace acceptance
