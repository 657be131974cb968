// The built connection strings open the simulator through the real server, and the main
// window's Connect command reaches it over RS-232.
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "../../../comm/tests/comm_test_support.h"
#include "controls/session_log.h"
#include "controls/wait_dlg.h"
#include "instmgr/sheet/im_property_sheet.h"
#include "platform/registry.h"
#include "platform/ui/ui_test_support.h"
#include "shell/connect/connect_flow.h"
#include "shell/connect/connection_strings.h"
#include "shell/application/corvane_app.h"
#include "shell/frame/main_frame.h"

namespace {
using commtest::Instrument;
using commtest::Link;
using platform::Profile;

TEST(ConnectLink, SerialStringOpensTheSimulatorOnCom1) {
  platform::uitest::TestApp();
  Instrument in(Link::kSerial);
  Profile::WriteInt("RecordDefaults", "Direct Port", 1);
  Profile::WriteInt("RecordDefaults", "Direct BaudRate", 115200);
  shell::BuiltConnection built = shell::BuildConnection(CONNECT_RS232, u"", 0);
  // The password is 0 and the last two fields are empty, which leaves the two trailing separators.
  // A change in field count or order shows up here before the server sees the string.
  ASSERT_EQ(built.text, u"RS232;1;115200;0;;");
  ASSERT_EQ(in.facade->Connect(built.text), 1) << std::hex << in.facade->LastResult();
  in.facade->Disconnect(TRUE);
}

TEST(ConnectLink, NetworkStringOpensTheSimulatorsNetworkModule) {
  platform::uitest::TestApp();
  Instrument in(Link::kNetwork);
  // The address is stored with its first octet in the highest byte, so 0x7F000001 is 127.0.0.1.
  Profile::WriteInt("RecordDefaults", "SBC IP Address", 0x7F000001);
  // The port is taken from the running module, so the fixture must exist before the choices are
  // stored and the string is built.
  Profile::WriteInt("RecordDefaults", "SBC Port", static_cast<int>(in.module->port()));
  Profile::WriteInt("RecordDefaults", "SBC Timeout", 0);
  Profile::WriteString("RecordDefaults", "SBC Network Password", u"secret");
  shell::BuiltConnection built = shell::BuildConnection(CONNECT_IPSBC, u"", 0);
  ASSERT_EQ(built.mode, CONNECT_IPSBC);
  ASSERT_EQ(in.facade->Connect(built.text), 1) << std::hex << in.facade->LastResult();
  in.facade->Disconnect(TRUE);
}

}  // namespace

namespace {

TEST(ConnectLink, SequenceNamesTheManagerOrLeavesNothing) {
  platform::uitest::TestApp();
  Instrument in(Link::kSerial);
  Profile::WriteInt("RecordDefaults", "Direct Port", 1);
  // The factory moves the fixture's facade out, so it can deliver only once. From here on the link
  // is reached through out.facade, and in.facade is null.
  shell::ConnectSequence seq([&] { return std::move(in.facade); });
  shell::ConnectOutcome out;
  ASSERT_TRUE(seq.Run(CONNECT_RS232, u"", u"", out)) << in.dialogs.MessageTexts().join("|").toStdString();
  ASSERT_NE(out.facade, nullptr);
  EXPECT_EQ(out.facade->GetConnectionType(), CONNECT_RS232);
  EXPECT_EQ(out.serialText, u"Q4700123");
  EXPECT_EQ(out.managerTitle, u"Model Q47 Instrument Manager - NORV (4700123)");
  out.facade->Disconnect(TRUE);

  // Stored choices that reach nothing: the message before any link, no facade.
  bool made = false;
  // The factory records that it was called. It would return null, so the runs below must fail
  // before they need a facade.
  shell::ConnectSequence none([&] { made = true; return std::unique_ptr<CNorvCommMngr>(); });
  // 999 is one below the lowest accepted port, so the wireless builder returns nothing whatever
  // address is stored.
  Profile::WriteInt("RecordDefaults", "Wireless Port", 999);
  Profile::WriteInt("RecordDefaults", "Analog Use TAPI", 0);
  EXPECT_FALSE(none.Run(CONNECT_TCPIP, u"", u"", out));
  // This relies on no phone number being stored in the test profile; with one, the builder would
  // return a MODEM string and the factory would be called.
  EXPECT_FALSE(none.Run(CONNECT_MODEM, u"", u"", out));
  EXPECT_FALSE(made);
  // The outcome is reused from the successful run and still held that facade, so null here shows
  // that a failed run clears what the caller passed in.
  EXPECT_EQ(out.facade, nullptr);
  EXPECT_EQ(in.dialogs.MessageTexts(),
            (QStringList{"No data available for Remote Connect. Use the Connection Menu.",
                         "No data available for Remote Connect. Use the Connection Menu."}));
}

// Over every link but USB the program starts from the model text "Q47"; the instrument's own
// model answer decides the family, the product and the manager's title.
TEST(ConnectLink, SequenceNamesTheModelTheInstrumentReports) {
  platform::uitest::TestApp();
  struct Case {
    const char* model;
    const char* serial;
    int family;
    const char16_t* title;
  } cases[] = {
      {"Q47", "Q4700123", 3, u"Model Q47 Instrument Manager - NORV (4700123)"},
      {"Vyx", "VX00042", 1, u"Tidewell Vyx\u00AE Instrument Manager - NORV (0000042)"},
      {"Vyx SE", "VS01234", 2, u"Pellacord\u2122 Vyx Instrument Manager - NORV (0001234)"},
  };
  Profile::WriteInt("RecordDefaults", "Direct Port", 1);
  // The serials also cover the padding: VX00042 gives 42 and prints as 0000042, while 4700123
  // already fills the seven places.
  for (const Case& c : cases) {
    // Each case needs its own instrument, because the factory below moves the facade out of it.
    Instrument in(Link::kSerial, c.model, c.serial);
    shell::ConnectSequence seq([&] { return std::move(in.facade); });
    shell::ConnectOutcome out;
    ASSERT_TRUE(seq.Run(CONNECT_RS232, u"", u"", out)) << c.model;
    EXPECT_EQ(out.family, c.family) << c.model;
    EXPECT_EQ(out.managerTitle, c.title) << c.model;
    out.facade->Disconnect(TRUE);
  }
}

}  // namespace


namespace {

// Flattens the log tree into "session / entry" texts. The children of the first top-level item are
// the sessions, and their children are the entries, of which only the first word is kept, so
// whatever follows it cannot upset a comparison. An empty tree has no root item and gives an empty
// list.
QStringList SessionEntries(CSessionLogDlg* log) {
  QStringList out;
  QTreeWidgetItem* root = log->Tree()->topLevelItem(0);
  for (int i = 0; root && i < root->childCount(); ++i)
    for (int j = 0; j < root->child(i)->childCount(); ++j)
      out << root->child(i)->text(0) + " / " + root->child(i)->child(j)->text(0).section(' ', 0, 0);
  return out;
}

// RS-232 on COM1 chosen, its dialog answered with OK.
void ChooseRs232(CMainFrame& frame) {
  Profile::WriteInt("RecordDefaults", "Direct Port", 1);
  Profile::WriteInt("RecordDefaults", "Direct BaudRate", 115200);
  // The selection is the frame's own number for the link, 2 for RS-232, and not an enumConnectMode
  // value.
  frame.SelectConnectionType(2);
  frame.m_runDialog = [](QDialog& d) {
    d.accept();
    return d.result();
  };
}

// Follows one frame through three connect attempts: a successful one, one while already connected,
// and one whose port has no device. The steps build on each other, so their order matters.
TEST(ConnectCommand, Rs232FromTheFrameOpensTheNamedSheetAndARefusalLeavesNothing) {
  platform::uitest::TestApp();
  Instrument in(Link::kSerial);
  CCorvaneApp app;
  CMainFrame frame;
  ChooseRs232(frame);
  int dialogs = 0;
  // Replaces the handler ChooseRs232 has just installed, so it must come after that call. It gives
  // the same OK answer and also counts the dialogs.
  frame.m_runDialog = [&](QDialog& d) {
    ++dialogs;
    d.accept();
    return d.result();
  };
  QString title;
  bool keepAliveWithSheet = false, managerOpen = false;
  // The state is sampled inside the callback, while the sheet is up, and checked later. Rejecting
  // the sheet at the end closes it, so the test does not wait for a user.
  frame.m_onSheetShown = [&](CIMPropertySheet* sheet) {
    title = sheet->windowTitle();
    keepAliveWithSheet = frame.KeepAliveArmed();
    managerOpen = app.m_bManagerOpen;
    sheet->reject();
  };

  frame.OnConnect();
  ASSERT_NE(g_pCommMngr, nullptr) << in.dialogs.MessageTexts().join("|").toStdString();
  EXPECT_EQ(dialogs, 1);
  EXPECT_TRUE(g_pCommMngr->IsConnected());
  EXPECT_EQ(g_pCommMngr->GetConnectionType(), CONNECT_RS232);
  EXPECT_TRUE(frame.KeepAliveArmed());
  EXPECT_EQ(frame.m_nInstrumentType, 3);
  EXPECT_EQ(app.m_nSerialNumber, 4700123);
  // The sheet opens from a posted command, once the connect command has returned.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !title.isEmpty(); }, 10000));
  EXPECT_EQ(title, "Model Q47 Instrument Manager - NORV (4700123)");
  EXPECT_TRUE(keepAliveWithSheet);
  EXPECT_TRUE(managerOpen);
  EXPECT_EQ(SessionEntries(frame.SessionLog()), QStringList{"Q47 - Q4700123 / Connected"});
  EXPECT_TRUE(in.dialogs.MessageTexts().isEmpty()) << in.dialogs.MessageTexts().join("|").toStdString();

  // Connected already: the command says so and keeps the link.
  CNorvCommMngr* facade = g_pCommMngr;
  // The same facade pointer and an unchanged dialog count show that the command stops before it
  // asks for link parameters or creates a second facade.
  frame.OnConnect();
  EXPECT_EQ(g_pCommMngr, facade);
  EXPECT_EQ(in.dialogs.Asked().back().stringId, CMainFrame::IDS_ALREADY_CONNECTED);
  EXPECT_EQ(dialogs, 1);

  // A port whose device is gone: refused, and no facade, timer or sheet is left.
  frame.OnDisconnect();
  // The disconnect above is needed first, or the next attempt would end at the already-connected
  // message instead of reaching the port. COM1 now maps to a path that does not exist, so the
  // server's open fails.
  commtest::TheConfig().PointCom1At((commtest::TheConfig().home / "missing-device").string());
  // Drops the already-connected message, so that the count of 1 below covers the failed attempt
  // alone.
  in.dialogs.Clear();
  frame.OnConnect();
  // The server's reason follows on a second line.
  ASSERT_EQ(in.dialogs.MessageTexts().size(), 1);
  EXPECT_TRUE(in.dialogs.MessageTexts()[0].startsWith("Cannot connect to a Model Q47.\nNORVComm Error = e0100101; Cannot open COM1"))
      << in.dialogs.MessageTexts()[0].toStdString();
  EXPECT_EQ(g_pCommMngr, nullptr);
  EXPECT_FALSE(frame.KeepAliveArmed());
  EXPECT_EQ(frame.m_pInstrumentManager, nullptr);
  EXPECT_EQ(frame.m_nInstrumentType, 0);
  // The sheet opens from a posted command, so events must run for a while before its absence
  // proves anything.
  QTest::qWait(50);
  EXPECT_EQ(in.dialogs.MessageTexts().size(), 1);  // no sheet was opened after the failure
  // Gives workers the facade left behind up to 40 seconds to finish before the fixture they may
  // still use is destroyed.
  CNorvCommMngr::WaitForAbandonedWorkers(std::chrono::seconds(40));
}

}  // namespace

namespace {

// Stands in for the upgrade wizard and logs the arguments of each call. The frame takes ownership
// of the uploader, so the log lives in the test's own vector, which must outlive the frame. Only
// whether an interface was given is kept, not the pointer, as the link is closed by the time the
// log is read.
struct RecordingUploader : FirmwareUploader {
  std::vector<std::tuple<bool, int, int>>* calls;  // interface given, reserved, connection type
  explicit RecordingUploader(std::vector<std::tuple<bool, int, int>>* c) : calls(c) {}
  int UploadFirmwareWizardEx(norv::Inorvcomm* comm, int reserved, int type) override {
    calls->emplace_back(comm != nullptr, reserved, type);
    return 0;
  }
};

// Vyx firmware below 1.117 is refused even when the user lets the wizard upgrade it; 1.117
// connects. The wizard gets the open link, 0 and the connection type.
TEST(ConnectCommand, VyxFirmwareFloor) {
  platform::uitest::TestApp();
  commtest::TheConfig();
  struct Row {
    int build;
    bool connects;
  };
  // The build number supplies the last two digits of the version: 1, 1, 16 is 1.116, just under
  // the floor, and 1, 1, 17 is 1.117, exactly on it.
  for (Row row : {Row{16, false}, Row{17, true}}) {
    SCOPED_TRACE(row.build);
    sim::InstrumentModel vyx("Vyx", "AB01234");
    vyx.SetFirmware(1, 1, row.build);
    sim::SerialFrontend line(vyx, sim::SerialFrontend::Options{});
    ASSERT_TRUE(line.Start());
    commtest::TheConfig().PointCom1At(line.slavePath());
    platform::ScriptedDialogServices dialogs;
    platform::DialogServicesInstall install(&dialogs);
    // The answer is matched by part of the question's text and is scripted for both rows; in the
    // row that connects the question must not come up at all.
    dialogs.AnswerText("prior to version 1.117", platform::IDYES);
    CCorvaneApp app;
    CMainFrame frame;
    std::vector<std::tuple<bool, int, int>> wizard;
    frame.m_pUploader = std::make_unique<RecordingUploader>(&wizard);
    ChooseRs232(frame);
    frame.m_onSheetShown = [](CIMPropertySheet* sheet) { sheet->reject(); };

    frame.OnConnect();
    // Lets the posted sheet command run, so that the manager exists in the accepted row and its
    // absence means something in the refused one.
    QTest::qWait(50);
    if (row.connects) {
      ASSERT_NE(g_pCommMngr, nullptr) << dialogs.MessageTexts().join("|").toStdString();
      EXPECT_TRUE(wizard.empty());
      EXPECT_EQ(app.m_nSerialNumber, 1234);
      ASSERT_NE(frame.m_pInstrumentManager, nullptr);
      EXPECT_TRUE(frame.m_pInstrumentManager->windowTitle().endsWith("(0001234)"));
      frame.OnDisconnect();
    } else {
      // Exactly one wizard call, made with an interface present, and still no connection
      // afterwards: answering Yes does not turn the refusal into a success.
      EXPECT_EQ(wizard, (std::vector<std::tuple<bool, int, int>>{{true, 0, static_cast<int>(CONNECT_RS232)}}));
      EXPECT_EQ(g_pCommMngr, nullptr);
      EXPECT_EQ(frame.m_pInstrumentManager, nullptr);
      EXPECT_FALSE(frame.KeepAliveArmed());
      EXPECT_EQ(frame.m_nInstrumentType, 0);
    }
    // Workers are waited for before the line stops, since they may still be using it.
    CNorvCommMngr::WaitForAbandonedWorkers(std::chrono::seconds(40));
    line.Stop();
  }
}

// Cancel in the wait window: "Connection canceled." and nothing is left.
TEST(ConnectCommand, CancelInTheWaitWindowLeavesNoConnection) {
  platform::uitest::TestApp();
  Instrument in(Link::kSerial);
  CCorvaneApp app;
  CMainFrame frame;
  ChooseRs232(frame);
  // Replaces the handler from ChooseRs232: the link dialog is still answered with OK, but a cancel
  // is queued behind it.
  frame.m_runDialog = [](QDialog& d) {
    d.accept();
    // The wait window does not exist yet while this dialog is being answered. A zero-delay timer
    // fires when events are next processed, by which time the window is up and can be found among
    // the top-level widgets. Calling OnCancel directly here would find nothing to cancel.
    QTimer::singleShot(0, [] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* wait = dynamic_cast<CWaitDlg*>(w)) wait->OnCancel();
    });
    return d.result();
  };
  frame.OnConnect();
  // Gives a wrongly posted sheet command the chance to run before the checks that nothing is left.
  QTest::qWait(50);
  EXPECT_EQ(in.dialogs.MessageTexts(), QStringList{"Connection canceled."});
  EXPECT_EQ(g_pCommMngr, nullptr);
  EXPECT_EQ(frame.m_pInstrumentManager, nullptr);
  EXPECT_FALSE(frame.KeepAliveArmed());
  CNorvCommMngr::WaitForAbandonedWorkers(std::chrono::seconds(40));
}

}  // namespace
