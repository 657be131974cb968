// Connecting from the main window over the remote links, each against the simulator through
// the real server: a Hayes modem on a pty (dial, greeting, password), the network module on
// 127.0.0.1 (TLS and login), and the wireless modem that calls back over TCP after its e-mail
// wake-up (a stand-in sendmail). The dialogs are answered with OK; the sheet opens with the
// instrument's title.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "../../../../commserver/tests/link_test_helpers.h"
#include "../../../comm/tests/comm_test_support.h"
#include "comm/connect_dlgs.h"
#include "comm/usb_devices.h"
#include "platform/ui/command_registry.h"
#include "platform/dynload.h"
#include "instmgr/sheet/im_property_sheet.h"
#include "platform/registry.h"
#include "platform/ui/ui_test_support.h"
#include "shell/application/corvane_app.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/upload_library.h"
#include "tools/sim/callback_frontend.h"

namespace {
using platform::Profile;
namespace fs = std::filesystem;

// Connects with the chosen link's dialog answered by OK; the sheet's title, or empty.
QString ConnectFromTheWindow(CMainFrame& frame, int link, platform::ScriptedDialogServices& dialogs,
                             std::function<void(QDialog&)> fill = {}) {
  frame.SelectConnectionType(link);
  frame.m_runDialog = [fill](QDialog& d) {
    if (fill) fill(d);
    d.accept();
    return d.result();
  };
  QString title;
  frame.m_onSheetShown = [&](CIMPropertySheet* sheet) {
    title = sheet->windowTitle();
    sheet->reject();
  };
  frame.OnConnect();
  if (!g_pCommMngr) {
    ADD_FAILURE() << dialogs.MessageTexts().join("|").toStdString();
    return {};
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return !title.isEmpty(); }, 20000));
  return title;
}

// The wireless dialog's stored choices: the call-back on 127.0.0.1 at `port`, the instrument's
// address.
void StoreWirelessChoices(int port, int timeoutSeconds) {
  Profile::WriteInt("RecordDefaults", "Wireless Port", port);
  Profile::WriteInt("RecordDefaults", "Wireless Address", 0x7F000001);
  Profile::WriteInt("RecordDefaults", "Wireless Timeout", timeoutSeconds);
  Profile::WriteString("RecordDefaults", "Wireless Email", u"meter@example.invalid");
}

constexpr const char* kTitle = "Model Q47 Instrument Manager - NORV (4700123)";

// The modem on COM1, and the same line as the port library's TAPI0 device.
TEST(ConnectRemote, ModemDialsTheSimulatorOnAPty) {
  platform::uitest::TestApp();
  commtest::TheConfig();
  {
    std::ofstream ini(commtest::TheConfig().home / "Trevik" / "QUENLINK.INI", std::ios::app);
    ini << "[TAPI0]\nDevice=" << commtest::TheConfig().com1.string() << "\n";
  }
  struct Row {
    const char* label;
    int useTapi;
    enumConnectMode mode;
  };
  for (Row row : {Row{"modem", 0, CONNECT_MODEM}, Row{"TAPI line", 1, CONNECT_TAPI}}) {
    SCOPED_TRACE(row.label);
    sim::InstrumentModel model("Q47", "Q4700123");
    model.SetPassword(52960374);
    sim::SerialFrontend::Options o;
    o.hayesModem = true;
    o.dialled = true;
    sim::SerialFrontend line(model, o);
    ASSERT_TRUE(line.Start());
    commtest::TheConfig().PointCom1At(line.slavePath());
    Profile::WriteInt("RecordDefaults", "Analog Use TAPI", row.useTapi);
    Profile::WriteInt("RecordDefaults", "Analog TAPI Id", 0);
    Profile::WriteInt("RecordDefaults", "Analog Comm Port", 1);
    Profile::WriteString("RecordDefaults", "Analog Phone Number", u"5551234");
    platform::ScriptedDialogServices dialogs;
    platform::DialogServicesInstall install(&dialogs);
    CCorvaneApp app;
    CMainFrame frame;
    EXPECT_EQ(ConnectFromTheWindow(frame, 3, dialogs), kTitle);
    EXPECT_EQ(g_pCommMngr ? g_pCommMngr->GetConnectionType() : CONNECT_NONE, row.mode);
    EXPECT_TRUE(line.handshakeDone());
    EXPECT_NE(line.modemLog().find("ATDT5551234"), std::string::npos) << line.modemLog();
    frame.OnDisconnect();
    CNorvCommMngr::WaitForAbandonedWorkers(std::chrono::seconds(40));
  }
}

TEST(ConnectRemote, NetworkLinkLogsInOverTls) {
  platform::uitest::TestApp();
  commtest::TheConfig();
  sim::InstrumentModel model("Q47", "Q4700123");
  sim::NetFrontend::Options o;
  o.password = "secret";
  sim::NetFrontend module(model, o);
  ASSERT_TRUE(module.Start());
  Profile::WriteString("RecordDefaults", "SBC Host Address", u"127.0.0.1");
  Profile::WriteInt("RecordDefaults", "SBC IP Address", 0x7F000001);
  Profile::WriteInt("RecordDefaults", "SBC Port", module.port());
  platform::ScriptedDialogServices dialogs;
  platform::DialogServicesInstall install(&dialogs);
  CCorvaneApp app;
  CMainFrame frame;
  // The password is typed each time: the dialog does not show the stored one.
  auto typePassword = [](QDialog& d) {
    if (auto* net = dynamic_cast<comm::CConnectInternetDlg*>(&d)) QTest::keyClicks(net->m_edPassword, "secret");
  };
  EXPECT_EQ(ConnectFromTheWindow(frame, 6, dialogs, typePassword), kTitle);
  EXPECT_EQ(module.goodLogins(), 1);
  EXPECT_FALSE(module.lastTlsVersion().empty());
  EXPECT_EQ(g_pCommMngr ? g_pCommMngr->GetConnectionType() : CONNECT_NONE, CONNECT_IPSBC);
  EXPECT_FALSE(frame.KeepAliveArmed());  // no keep-alive on the network link
  frame.OnDisconnect();
  CNorvCommMngr::WaitForAbandonedWorkers(std::chrono::seconds(40));
  module.Stop();
}

TEST(ConnectRemote, WirelessModemCallsBack) {
  platform::uitest::TestApp();
  commtest::TheConfig();
  fixtures::TempDir dir;
  const fs::path mail = dir / "sendmail";
  std::ofstream(mail) << "#!/bin/sh\nd=$(dirname \"$0\")\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$d/args\"\n"
                         "cat > /dev/null\nexit 0\n";
  fs::permissions(mail, fs::perms::owner_all);
  Profile::WriteString("Wireless", "MailProgram", platform::FromUtf8(mail.string()));
  Profile::WriteString("Wireless", "ListenAddress", u"127.0.0.1");
  sim::InstrumentModel model("Q47", "Q4700123");
  model.SetPassword(52960374);
  sim::CallbackFrontend caller(model, {});
  const sim::ReservedLoopbackPort port;
  StoreWirelessChoices(port, 30);
  caller.CallBack(port);
  platform::ScriptedDialogServices dialogs;
  platform::DialogServicesInstall install(&dialogs);
  CCorvaneApp app;
  CMainFrame frame;
  EXPECT_EQ(ConnectFromTheWindow(frame, 4, dialogs), kTitle);
  EXPECT_EQ(g_pCommMngr ? g_pCommMngr->GetConnectionType() : CONNECT_NONE, CONNECT_TCPIP);
  EXPECT_TRUE(caller.handshakeDone());
  std::ifstream args(dir / "args");
  std::string text((std::istreambuf_iterator<char>(args)), {});
  EXPECT_NE(text.find("meter@example.invalid"), std::string::npos) << text;
  frame.OnDisconnect();
  CNorvCommMngr::WaitForAbandonedWorkers(std::chrono::seconds(40));
  caller.Stop();
}

// The connect dialog's view of the bus: the one simulated instrument, or none.
struct OneDevice : comm::UsbEnumerator {
  bool List(std::vector<comm::UsbDeviceRecord>& devices) override {
    comm::UsbDeviceRecord d;
    d.vendor = comm::kMakerVendorId;
    d.product = comm::kMeterProductId;
    d.manufacturer = "Trevik, Inc";
    d.productText = "Q47 Sound Level Meter";
    d.serial = "Q4700123";
    devices = {d};
    return true;
  }
};
struct NoDevice : comm::UsbEnumerator {
  bool List(std::vector<comm::UsbDeviceRecord>& devices) override {
    devices.clear();
    return true;
  }
};

// The test build of the server whose USB link reaches the simulator's bus, registered for the
// test's lifetime; the real server again afterwards.
struct UsbSimServer {
  using HrFn = HRESULT (*)();
  platform::Library library;
  platform::ScriptedDialogServices dialogs;
  platform::DialogServicesInstall install{&dialogs};
  UsbSimServer() {
    platform::uitest::TestApp();
    commtest::TheConfig();
    EXPECT_TRUE(library.Load(fs::path(CORVANE_BIN_DIR) / "libNorvServerUsbSim.so"));
    EXPECT_EQ(library.Get<HrFn>("DllRegisterServer")(), S_OK);
  }
  ~UsbSimServer() {
    comm::SetUsbEnumeratorFactory(nullptr);
    commtest::TheConfig().server.Get<HrFn>("DllRegisterServer")();
  }
};

// USB from the window: one instrument on the bus (no chooser), through a test build of the
// server whose USB link reaches the simulator's bus, registered in the test's registry.
TEST(ConnectRemote, UsbThroughTheServerOnTheSimulatedBus) {
  UsbSimServer server;
  platform::ScriptedDialogServices& dialogs = server.dialogs;
  {
    CCorvaneApp app;
    CMainFrame frame;
    // The connect dialog's view of the bus: the one simulated instrument.
    comm::SetUsbEnumeratorFactory([] { return std::make_unique<OneDevice>(); });
    int dialogsRun = 0;
    EXPECT_EQ(ConnectFromTheWindow(frame, 1, dialogs, [&](QDialog&) { ++dialogsRun; }), kTitle);
    comm::SetUsbEnumeratorFactory(nullptr);
    EXPECT_EQ(dialogsRun, 0);  // one instrument: no dialog
    EXPECT_EQ(g_pCommMngr ? g_pCommMngr->GetConnectionType() : CONNECT_NONE, CONNECT_USB);
    frame.OnDisconnect();
    CNorvCommMngr::WaitForAbandonedWorkers(std::chrono::seconds(40));
  }
}

// File > Upgrade Instrument with no connection: the frame makes its own facade and looks for
// instruments as a USB connect does. None: message 1699 and nothing is left open; one: it is
// opened without a chooser, and the wizard beside the program runs (no image chosen: it ends
// without touching the instrument).
TEST(ConnectRemote, UpgradeWithoutAConnectionOpensTheOneUsbInstrument) {
  UsbSimServer server;
  platform::ScriptedDialogServices& dialogs = server.dialogs;
  CCorvaneApp app;
  CMainFrame frame;
  frame.m_pUploader = shell::MakeLibraryUploader(CORVANE_BIN_DIR);
  comm::SetUsbEnumeratorFactory([] { return std::make_unique<NoDevice>(); });
  ASSERT_TRUE(frame.Commands().Trigger(CMainFrame::ID_UPGRADE_INSTRUMENT));
  ASSERT_EQ(dialogs.Asked().size(), 1u) << dialogs.MessageTexts().join("|").toStdString();
  EXPECT_EQ(dialogs.Asked()[0].stringId, CMainFrame::IDS_NO_INSTRUMENTS);
  EXPECT_EQ(g_pCommMngr, nullptr);

  comm::SetUsbEnumeratorFactory([] { return std::make_unique<OneDevice>(); });
  dialogs.Clear();
  dialogs.AnswerId(CMainFrame::IDS_UPGRADE_QUESTION, platform::IDYES);
  int dialogsRun = 0;
  frame.m_runDialog = [&](QDialog& d) { return ++dialogsRun, d.exec(); };
  ASSERT_TRUE(frame.Commands().Trigger(CMainFrame::ID_UPGRADE_INSTRUMENT));
  const QStringList texts = dialogs.MessageTexts();
  EXPECT_EQ(dialogsRun, 0);
  ASSERT_EQ(texts.size(), 1) << texts.join("|").toStdString();
  EXPECT_TRUE(texts[0].startsWith("Please save any unsaved measurements")) << texts.join("|").toStdString();
  EXPECT_EQ(g_pCommMngr, nullptr);
  CNorvCommMngr::WaitForAbandonedWorkers(std::chrono::seconds(40));
}

}  // namespace
