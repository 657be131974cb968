// The main window offscreen: which commands a user can reach in each state of the connection,
// the connection choice and its profile value, the session-log bar, the placement record,
// the device-change reactions and the Instrument Manager with its stub sheet.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <QTimer>

#include "comm/comm_mngr.h"
#include "controls/cool_dialog_bar.h"
#include "instmgr/sheet/im_property_sheet.h"
#include "platform/registry.h"
#include "platform/ui/command_registry.h"
#include "platform/ui/scripted_dialogs.h"
#include "platform/ui/ui_test_support.h"
#include "platform/ui/window_roles_qt.h"
#include "records/support/folders_cal.h"
#include "shell/application/corvane_app.h"
#include "shell/frame/main_frame.h"
#include "shell/connect/usb_watcher.h"

using C = CMainFrame;

namespace {

struct FrameTest : ::testing::Test {
  void SetUp() override { platform::uitest::TestApp(); }
  platform::uitest::TempXdg xdg;
  platform::ScriptedDialogServices script;
  platform::DialogServicesInstall install{&script};
  CCorvaneApp app;

  // A facade that reached no server: enough for the rules that only ask whether one exists
  // and what it says of its connection.
  void AttachFacade(CMainFrame& frame, bool connected, enumConnectMode type) {
    auto facade = std::make_unique<CNorvCommMngr>(frame.Seam(), [](void**) { return E_FAIL; });
    facade->m_bConnected = connected;
    facade->SetConnectionType(type);
    app.AttachCommMngr(std::move(facade));
  }
  static bool Enabled(CMainFrame& f, int id) {
    f.Commands().UpdateAll();
    return f.Commands().Action(id)->isEnabled();
  }
};

TEST_F(FrameTest, CommandsEnableByConnectionState) {
  enum State { kNone, kNotConnected, kSerial, kUsbOne, kUsbTwo };
  struct Row {
    State state;
    bool connect, choice, disconnect, change, manager;
  } rows[] = {
      {kNone, true, true, false, false, false},
      {kNotConnected, true, true, false, false, true},
      {kSerial, false, false, true, false, true},
      {kUsbOne, false, false, true, false, true},
      {kUsbTwo, false, false, true, true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.state);
    CMainFrame frame;
    int usb = r.state == kUsbTwo ? 2 : 1;
    frame.m_countUsbInstruments = [&usb] { return usb; };
    frame.SelectConnectionType(r.state == kSerial ? 2 : 1);
    if (r.state != kNone)
      AttachFacade(frame, r.state != kNotConnected, r.state == kSerial ? CONNECT_RS232 : CONNECT_USB);
    frame.CreateInstrumentManager("Q47 Instrument Manager");
    EXPECT_EQ(Enabled(frame, C::ID_CONNECT), r.connect);
    for (int id : {C::ID_CONNECTION_USB, C::ID_CONNECTION_RS232, C::ID_CONNECTION_WIRELESS, C::ID_CONNECTION_MODEM,
                   C::ID_CONNECTION_INTERNET})
      EXPECT_EQ(Enabled(frame, id), r.choice) << id;
    EXPECT_EQ(Enabled(frame, C::ID_DISCONNECT), r.disconnect);
    EXPECT_EQ(Enabled(frame, C::ID_CHANGE_INSTRUMENT), r.change);
    EXPECT_EQ(Enabled(frame, C::ID_INSTRUMENT_MANAGER), r.manager);
    // Always there, whatever the connection.
    for (int id : {C::ID_VIEW_SESSION_LOG, C::ID_FILE_IMPORT, C::ID_UPGRADE_INSTRUMENT, 32793, 32801})
      EXPECT_TRUE(Enabled(frame, id)) << id;
    // No record window is active.
    EXPECT_FALSE(Enabled(frame, C::ID_FILE_EXPORT));
    EXPECT_FALSE(Enabled(frame, C::ID_MEAS_LOG));
    app.DeleteCommMngr();
  }
}

TEST_F(FrameTest, ConnectionChoiceWritesItsNumberAndConnects) {
  struct Row {
    int command, stored;
    BOOL CMainFrame::*flag;
  } rows[] = {{C::ID_CONNECTION_USB, 1, &CMainFrame::m_bUSB},
              {C::ID_CONNECTION_RS232, 2, &CMainFrame::m_bRS232},
              {C::ID_CONNECTION_WIRELESS, 4, &CMainFrame::m_bWireless},
              {C::ID_CONNECTION_MODEM, 3, &CMainFrame::m_bModem},
              {C::ID_CONNECTION_INTERNET, 6, &CMainFrame::m_bInternet}};
  for (const Row& r : rows) {
    CMainFrame frame;
    int connects = 0;
    frame.m_connectCommand = [&] { ++connects; };
    frame.m_strUsbDevice = u"00123";
    ASSERT_TRUE(frame.Commands().Trigger(r.command));
    EXPECT_EQ(connects, 1);
    EXPECT_EQ(platform::Profile::GetInt("Options", "LastConnection", 0), r.stored);
    EXPECT_TRUE(frame.*r.flag);
    EXPECT_EQ(frame.m_bUSB + frame.m_bRS232 + frame.m_bWireless + frame.m_bModem + frame.m_bInternet, 1);
    EXPECT_EQ(frame.m_strUsbDevice.empty(), r.command == C::ID_CONNECTION_USB);
    // The next start selects the same link (5, a modem through the telephony lines, too).
    CMainFrame next;
    EXPECT_TRUE(next.*r.flag);
  }
  platform::Profile::WriteInt("Options", "LastConnection", 5);
  EXPECT_TRUE(CMainFrame().m_bModem);
  platform::Profile::WriteInt("Options", "LastConnection", 9);
  EXPECT_TRUE(CMainFrame().m_bUSB);
}

TEST_F(FrameTest, SessionLogCommandTogglesTheBarAndItsCheck) {
  CMainFrame frame;
  frame.show();
  QAction* a = frame.Commands().Action(C::ID_VIEW_SESSION_LOG);
  frame.Commands().UpdateAll();
  EXPECT_TRUE(frame.SessionBar()->isVisible());
  EXPECT_TRUE(a->isChecked());
  ASSERT_TRUE(frame.Commands().Trigger(C::ID_VIEW_SESSION_LOG));
  EXPECT_FALSE(frame.SessionBar()->isVisible());
  EXPECT_FALSE(a->isChecked());
  ASSERT_TRUE(frame.Commands().Trigger(C::ID_VIEW_SESSION_LOG));
  EXPECT_TRUE(frame.SessionBar()->isVisible());
  EXPECT_TRUE(a->isChecked());
  frame.grab().save(xdg.Path("main_frame.png"));
  if (const char* keep = std::getenv("CORVANE_KEEP_SCREENSHOTS")) frame.grab().save(QString(keep) + "/main_frame.png");
}

TEST_F(FrameTest, PlacementRoundTripAndOnlyAWholeRecordIsApplied) {
  {
    CMainFrame frame;
    frame.show();
    frame.setGeometry(40, 50, 700, 500);
    QTest::qWait(20);
    frame.close();
  }
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(platform::Profile::GetBinary("MainFrame", "WP", &bytes));
  ASSERT_EQ(bytes.size(), 44u);
  auto wp = WindowPlacement::FromBytes(bytes);
  ASSERT_TRUE(wp);
  EXPECT_EQ(wp->length, 44);
  EXPECT_EQ(wp->showCmd, WindowPlacement::SW_SHOWNORMAL);
  EXPECT_EQ(wp->right - wp->left, 700);
  EXPECT_EQ(wp->bottom - wp->top, 500);
  {
    CMainFrame frame;
    frame.show();
    EXPECT_EQ(frame.size(), QSize(700, 500));
  }
  // A shorter record (another program's, a damaged one) is ignored.
  bytes.resize(40);
  platform::Profile::WriteBinary("MainFrame", "WP", bytes.data(), bytes.size());
  CMainFrame frame;
  frame.show();
  // The first size, as far as the screen's work area takes it with the window's frame.
  ASSERT_TRUE(frame.screen() && frame.windowHandle());
  const QSize room = frame.screen()->availableGeometry().size().shrunkBy(frame.windowHandle()->frameMargins());
  EXPECT_EQ(frame.size(), QSize(1024, 720).boundedTo(room));
  EXPECT_FALSE(WindowPlacement::FromBytes(bytes));
}

// The watcher's reports turn into the frame's reactions: removing our instrument, or any
// device change while the link does not answer, tests the link once and reports its loss;
// other devices' events without a facade cost nothing.
TEST_F(FrameTest, HotPlugEventsReachTheFrameAsDeviceChanges) {
  std::vector<std::pair<UINT, bool>> got;
  UsbDeviceWatcher watcher([&](UINT e, bool ours) { got.emplace_back(e, ours); });
  watcher.Deliver(false, 0x15A3, 0x0100);
  watcher.Deliver(false, 0x046D, 0xC52B);
  watcher.Deliver(true, 0x15A3, 0x0100);
  using W = UsbDeviceWatcher;
  EXPECT_EQ(got, (std::vector<std::pair<UINT, bool>>{{W::DBT_DEVICEREMOVECOMPLETE, true},
                                                     {W::DBT_DEVNODES_CHANGED, false},
                                                     {W::DBT_DEVNODES_CHANGED, false},
                                                     {W::DBT_DEVNODES_CHANGED, false}}));

  CMainFrame frame;
  frame.show();
  AttachFacade(frame, true, CONNECT_USB);  // a server that never answers: the link test fails
  script.Clear();
  // A burst: our removal as two events, another device, an event of no interest.
  frame.OnDeviceChange(W::DBT_DEVICEREMOVECOMPLETE, true);
  frame.OnDeviceChange(W::DBT_DEVNODES_CHANGED, false);
  frame.OnDeviceChange(W::DBT_DEVNODES_CHANGED, false);
  frame.OnDeviceChange(0x8000, false);
  // The link test waits on a server that never answers: slow under a sanitizer or a loaded
  // machine, so the loss is awaited rather than timed; the rest of the burst then settles.
  EXPECT_TRUE(QTest::qWaitFor([] { return g_pCommMngr == nullptr; }, 20000));
  QTest::qWait(300);
  int lost = 0;
  for (const auto& a : script.Asked()) lost += a.stringId == C::IDS_INSTRUMENT_DISCONNECTED;
  EXPECT_EQ(lost, 1);

  // Without a facade nothing is tested or said.
  script.Clear();
  frame.OnDeviceChange(W::DBT_DEVICEREMOVECOMPLETE, true);
  QTest::qWait(200);
  EXPECT_TRUE(script.Asked().empty());
}

TEST_F(FrameTest, UserMessagesWithoutFacadeOrUploader) {
  CMainFrame frame;
  int connects = 0;
  frame.m_connectCommand = [&] { ++connects; };
  // Format without a facade: 392.
  platform::PostToRole(platform::WindowRole::MainFrame, platform::WM_FORMAT_INSTRUMENT);
  QTest::qWait(20);
  ASSERT_EQ(script.Asked().size(), 1u);
  EXPECT_EQ(script.Asked()[0].stringId, C::IDS_FORMAT_ERROR);
  // The firmware wizard when none is installed: the user is told and the program ends up
  // disconnected, not connecting again.
  AttachFacade(frame, true, CONNECT_USB);
  script.Clear();
  platform::PostToRole(platform::WindowRole::MainFrame, platform::WM_UPGRADE_FIRMWARE);
  QTest::qWait(20);
  EXPECT_TRUE(script.MessageTexts().join("\n").contains("No firmware-upgrade component is installed"));
  EXPECT_EQ(g_pCommMngr, nullptr);
  EXPECT_EQ(connects, 0);
}

// The manuals: the first file of the manual's pattern in the documentation folder opens
// through the dialog services; a missing viewer is reported with the original text.
TEST_F(FrameTest, ManualsOpenTheFirstMatchingFile) {
  CMainFrame frame;
  const QString docs = xdg.Path("Documentation");
  QDir().mkpath(docs);
  frame.m_strDocFolder = docs;
  for (const char* name : {"Q47 Manual B.pdf", "Q47 Manual A.pdf", "Q47 Release History.pdf"}) {
    QFile f(QDir(docs).filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  ASSERT_TRUE(frame.Commands().Trigger(32794));
  ASSERT_EQ(script.Asked().size(), 1u);
  EXPECT_EQ(script.Asked()[0].kind, platform::AskedDialog::Url);
  EXPECT_TRUE(script.Asked()[0].text.endsWith("Q47%20Manual%20A.pdf") || script.Asked()[0].text.endsWith("Q47 Manual A.pdf"))
      << script.Asked()[0].text.toStdString();
  script.Clear();
  script.SetOpenUrlResult(false);
  ASSERT_TRUE(frame.Commands().Trigger(32800));
  EXPECT_TRUE(script.MessageTexts().join("").startsWith("No pdf viewer installed!"));
  script.Clear();
  ASSERT_TRUE(frame.Commands().Trigger(32793));  // no Vyx manual: nothing happens
  EXPECT_TRUE(script.Asked().empty());

  // No manuals folder: the original text, then the folder searched; nothing is created.
  const QString gone = xdg.Path("no-manuals");
  frame.m_strDocFolder = gone;
  ASSERT_TRUE(frame.Commands().Trigger(32794));
  EXPECT_EQ(script.MessageTexts(), QStringList{"Unable to find Documents folder.\n" + gone});
  EXPECT_FALSE(QFileInfo::exists(gone));
}

}  // namespace

namespace {

TEST_F(FrameTest, UpgradeOnlyOverUsbAndTellsWhenNoComponentIsInstalled) {
  CMainFrame frame;
  AttachFacade(frame, true, CONNECT_RS232);
  script.Clear();
  ASSERT_TRUE(frame.Commands().Trigger(C::ID_UPGRADE_INSTRUMENT));
  ASSERT_EQ(script.Asked().size(), 1u);
  EXPECT_EQ(script.Asked()[0].stringId, C::IDS_UPGRADE_USB_ONLY);
  EXPECT_NE(g_pCommMngr, nullptr);  // the serial connection stays

  // An existing USB connection without the upgrade component: that is said first, nothing is
  // asked, and the connection stays.
  AttachFacade(frame, true, CONNECT_USB);
  script.Clear();
  ASSERT_TRUE(frame.Commands().Trigger(C::ID_UPGRADE_INSTRUMENT));
  ASSERT_EQ(script.MessageTexts().size(), 1);
  EXPECT_TRUE(script.MessageTexts()[0].contains("No firmware-upgrade component is installed"));
  EXPECT_NE(g_pCommMngr, nullptr);

  // With one, declining the question keeps a connection that existed and runs nothing.
  struct Uploader : FirmwareUploader {
    int runs = 0;
    int UploadFirmwareWizardEx(norv::Inorvcomm*, int, int) override { return ++runs, -1; }
  };
  auto uploader = std::make_unique<Uploader>();
  Uploader* runs = uploader.get();
  frame.m_pUploader = std::move(uploader);
  script.Clear();
  script.AnswerId(C::IDS_UPGRADE_QUESTION, platform::IDNO);
  ASSERT_TRUE(frame.Commands().Trigger(C::ID_UPGRADE_INSTRUMENT));
  EXPECT_EQ(script.MessageTexts().size(), 1);
  EXPECT_NE(g_pCommMngr, nullptr);
  EXPECT_EQ(runs->runs, 0);
  app.DeleteCommMngr();
}

TEST_F(FrameTest, ImportReplacesTheOldContainerAndOpensTheNewOne) {
  CMainFrame frame;
  const QString container = QString::fromStdU16String(GetCommonDataFolder(true)) + "norv.hvbin";
  QDir().mkpath(QFileInfo(container).path());
  {
    QFile old(container);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
  }
  QStringList converted;
  bool existedAtConversion = true;
  frame.m_importDialog = [](QStringList* files, BOOL* ask) {
    *files = {"/media/usb/SLM0001.B00"};
    *ask = TRUE;
    return true;
  };
  frame.m_convertUsbFiles = [&](const QStringList& files, const QString& target) {
    converted = files;
    existedAtConversion = QFile::exists(target);
    QFile f(target);
    return f.open(QIODevice::WriteOnly) && f.write("new") == 3;
  };
  ASSERT_TRUE(frame.Commands().Trigger(C::ID_FILE_IMPORT));
  EXPECT_FALSE(existedAtConversion);
  EXPECT_EQ(converted, QStringList{"/media/usb/SLM0001.B00"});
  EXPECT_TRUE(app.m_bAskGeneralInfo);
  QFile f(container);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("new"));
}

}  // namespace
