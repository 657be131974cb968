// The Manual Control page against a simulated Q47 on its network module, through the real
// server: the run and lock display, run and stop, unlock and lock, storing a named file (the
// name checks and the proposed names), and what it hands to the main frame (mode change,
// restore, upgrade).
#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <fstream>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "comm_test_support.h"
#include "instmgr/manual/file_list_dlg.h"
#include "instmgr/manual/file_name_dlg.h"
#include <QCheckBox>
#include <QListWidget>
#include "instmgr/manual/manual_control_page.h"
#include "instmgr/sheet/im_property_sheet.h"
#include "platform/ui/qt_ui_hook.h"
#include "platform/ui/ui_click.h"
#include "platform/ui/window_roles_qt.h"
#include "platform/resources.h"
#include "records/instrument/block_field.h"
#include "records/instrument/preferences_block.h"
#include "tools/sim/manual_control_sim.h"

namespace {

using sim::Tag;

// The main frame as the page sees it: notes the messages posted to it.
struct FrameStandIn : QObject {
  std::vector<std::tuple<uint32_t, uintptr_t, intptr_t>> posted;
  FrameStandIn() { platform::RegisterRoleWindow(platform::WindowRole::MainFrame, this); }
  ~FrameStandIn() override { platform::UnregisterRoleWindow(platform::WindowRole::MainFrame, this); }
  void customEvent(QEvent* e) override {
    auto* m = dynamic_cast<platform::RoleMessageEvent*>(e);
    // Asked before an upgrade starts: the upgrade component is there.
    if (m && m->message() == platform::WM_UPGRADE_AVAILABLE) return e->accept();
    if (m) posted.emplace_back(m->message(), m->wParam(), m->lParam());
  }
  std::vector<std::tuple<uint32_t, uintptr_t, intptr_t>> Posted() {
    QCoreApplication::sendPostedEvents();
    return posted;
  }
};

struct ManualControl : ::testing::Test {
  commtest::Instrument inst{commtest::Link::kNetwork};
  std::shared_ptr<sim::ManualControlSim> mc;
  std::unique_ptr<CIMManualControlPage> page;
  FrameStandIn frame;
  void SetUp() override {
    mc = sim::ManualControlSim::Install(inst.model);
    ASSERT_TRUE(inst.Connect());
    HRESULT hr = 0;
    inst.facade->AfterConnect(&hr);
    g_pCommMngr = inst.facade.get();
    page = std::make_unique<CIMManualControlPage>();
    page->m_pause = [](int) {};
    page->OnSetActive();
    page->m_pollTimer.stop();  // the tests refresh by hand
  }
  void TearDown() override {
    page.reset();
    g_pCommMngr = nullptr;
    g_strInstrumentModel.clear();
  }
  bool Logged(int id) {
    std::lock_guard l(inst.frame.mu);
    return std::find(inst.frame.log.begin(), inst.frame.log.end(), id) != inst.frame.log.end();
  }
  // Answers the next modal file-name dialog: notes its proposal, types `name` (when given), OK.
  QString AnswerFileName(const char* name) {
    auto proposed = std::make_shared<QString>();
    QTimer::singleShot(0, [proposed, name] {
      auto* dlg = dynamic_cast<CNorvFileNameDlg*>(QApplication::activeModalWidget());
      if (!dlg) return;
      *proposed = dlg->m_edit->text();
      if (name) dlg->m_edit->setText(name);
      dlg->accept();
      if (dlg->isVisible()) dlg->reject();
    });
    page->OnStoreFile();
    return *proposed;
  }
};

// The keypad as a user left it: locked with Manual Store (a reset instrument's is unlocked).
struct LockedManualControl : ManualControl {
  void SetUp() override {
    inst.model.SetControl(Tag("LK01"), 0, {1, 0, 0, 0});
    ManualControl::SetUp();
  }
};

TEST_F(ManualControl, StatusRunStopAndTheLinksOwnButtons) {
  EXPECT_EQ(page->m_runStatus->text(), " STOPPED");
  EXPECT_EQ(page->m_lockStatus->text(), "Unlocked");
  EXPECT_TRUE(page->m_btnRun->isEnabled());
  EXPECT_FALSE(page->m_btnStop->isEnabled());
  EXPECT_TRUE(page->m_btnStore->isEnabled());
  EXPECT_TRUE(page->m_btnUpgrade->isEnabled());
  EXPECT_TRUE(page->m_btnRestore->isEnabled());
  EXPECT_FALSE(page->m_modeGroup->isVisibleTo(page.get()));  // no mode options

  page->OnRun();
  EXPECT_EQ(inst.comm->Count(256), 1);
  inst.model.SetStatusWords(0x80000, 0x1, 0);
  page->OnRefresh();
  EXPECT_EQ(page->m_runStatus->text(), " RUNNING");
  EXPECT_TRUE(page->m_btnStop->isEnabled());
  inst.model.SetStatusWords(0x80000, 0x4, 0);
  page->OnRefresh();
  EXPECT_EQ(page->m_runStatus->text(), "RUN PENDING");
  EXPECT_FALSE(page->m_btnRun->isEnabled());

  inst.facade->SetConnectionType(CONNECT_RS232);
  page->OnRefresh();
  EXPECT_FALSE(page->m_btnUpgrade->isEnabled());
  EXPECT_FALSE(page->m_btnRestore->isEnabled());
  page->OnUpgradeFirmware();  // nothing on this link
  EXPECT_TRUE(frame.Posted().empty());
  EXPECT_TRUE(inst.dialogs.Asked().empty());
}

TEST_F(LockedManualControl, UnlockAndLockThroughTheLockDialog) {
  EXPECT_EQ(page->m_lockStatus->text(), "Locked with Manual Store");
  page->OnUnlock();
  page->OnRefresh();
  EXPECT_EQ(page->m_lockStatus->text(), "Unlocked");
  EXPECT_TRUE(Logged(1199));
  // Unlocked, with dialogs open on the instrument (status word 0 bit 0x4 clear): refused.
  int asked = 0;
  page->m_lockDialog = [&](int* mode, int* code, int* cal) {
    ++asked;
    *mode = 2, *code = 1234, *cal = 1;
    return true;
  };
  page->OnLock();
  EXPECT_EQ(inst.dialogs.MessageTexts(), QStringList({"Q47 has open dialogs and cannot be locked."}));
  EXPECT_EQ(asked, 0);
  inst.model.SetLinkPermissions(0x4);
  page->OnLock();
  EXPECT_EQ(asked, 1);
  page->OnRefresh();
  EXPECT_EQ(page->m_lockStatus->text(), "Locked with Auto Store");
  EXPECT_TRUE(Logged(1198));
  // The session log writes the entry's text, and skips an entry without one.
  EXPECT_EQ(platform::LoadResString(1198), u"Locked");
}

// The instrument refuses a lock setting ("Invalid Request"): the user is told, the session log
// gets no entry, and the status shows the lock the instrument kept.
TEST_F(LockedManualControl, ARefusedLockOrUnlockIsSaidAndTheStatusStaysTheInstruments) {
  const QString check = "\nCheck the battery and the connection and try again.";
  struct Case {
    uint32_t refused;   // the control the instrument refuses
    bool unlockButton;  // Unlock, or Lock with the dialog's choice
    QString message;
    bool fullyLocked;   // the refused step came after the mode was taken
  } cases[] = {
      {Tag("LK01"), true, "The instrument was not unlocked." + check, false},
      {Tag("LK04"), false, "The lock was not set." + check, false},  // the code
      {Tag("LK01"), false, "The lock was not set." + check, false},  // the mode, after the code went through
      {Tag("LK02"), false, "The lock was not set." + check, true},   // calibration while locked, last
  };
  page->m_lockDialog = [](int* mode, int* code, int* cal) {
    *mode = 3, *code = 4321, *cal = 1;
    return true;
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.message.toStdString() + (k.fullyLocked ? " fully" : ""));
    inst.model.RefuseControl(k.refused);
    inst.dialogs.Clear();
    if (k.unlockButton) page->OnUnlock();
    else page->OnLock();
    inst.model.RefuseControl(k.refused, false);
    EXPECT_EQ(inst.dialogs.MessageTexts(), QStringList({k.message}));
    // What the page shows is read back from the instrument: a refusal of the last step leaves it
    // fully locked; one before the mode, still locked with Manual Store.
    EXPECT_EQ(page->m_lockStatus->text().toStdString(), k.fullyLocked ? "Fully Locked" : "Locked with Manual Store");
    EXPECT_EQ(norv::blocks::GetInt(inst.model.Block(2), norv::preferences_block::LockMode), k.fullyLocked ? 3 : 1);
    EXPECT_FALSE(Logged(1199));
    EXPECT_FALSE(Logged(1198));
  }
}

TEST(FileName, ChecksInTheirOrder) {
  struct Row {
    const char* name;
    const char* message;  // empty: accepted
  } rows[] = {
      {"abcdefgh.abc", ""},
      {"", "Please enter a name."},
      {"abcdefghijklm", "File name is too long"},
      {"ab*c", "Invalid character in filename!"},
      {"abc.defg", "An extension must be 3 and only 3 characters long."},
      {"abc.de", "An extension must be 3 and only 3 characters long."},
      {"abcdefghi", "File name is too long"},
      {"Q47_data.HV0", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const QString got = CNorvFileNameDlg::CheckName(platform::FromUtf8(r.name));
    if (!*r.message) EXPECT_TRUE(got.isEmpty()) << got.toStdString();
    else EXPECT_TRUE(got.startsWith(r.message)) << got.toStdString();
  }
}

TEST_F(ManualControl, StoreProposesTheDefaultNameAndStores) {
  EXPECT_EQ(AnswerFileName(nullptr), "Q47_data.000");
  EXPECT_EQ(mc->StoredNames(), std::vector<std::string>{"Q47_data.000"});
  EXPECT_TRUE(inst.dialogs.MessageTexts().contains("Stored file Q47_data.000."));
  EXPECT_FALSE(page->m_btnStore->isEnabled());

  // A new measurement; daily store with measurement control 3: the "HV" pattern with number 0.
  inst.model.SetStatusWords(0x80000, 0x80, 0);
  inst.facade->SetControlInt(1, Tag("RM08"), 0);
  inst.facade->SetControlString(u"SITE", Tag("FN01"), 0);
  page->OnRefresh();
  inst.dialogs.AnswerText("exists. Overwrite?", platform::IDYES);
  EXPECT_EQ(AnswerFileName("SLM0001.B00"), "SITE.HV0");
  EXPECT_TRUE(inst.dialogs.MessageTexts().contains("The file SLM0001.B00 exists. Overwrite? yes/no."));
  EXPECT_EQ(mc->StoredNames().back(), "SLM0001.B00");
}

TEST_F(ManualControl, StoreRefusedWhileRunningOrWithNothingToStore) {
  struct Row {
    uint32_t word2;
    const char* message;
  } rows[] = {{0x1, "The Q47 is running, Must stop before storing file."},
              {0x10000000, "Data and Files have been reset\nNo data to save."},
              {0x20000000, "File was already saved by unit."}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.message);
    inst.dialogs.Clear();
    inst.model.SetStatusWords(0x80000, r.word2, 0);
    page->OnRefresh();
    page->OnStoreFile();
    EXPECT_EQ(inst.dialogs.MessageTexts(), QStringList({r.message}));
  }
  EXPECT_TRUE(mc->StoredNames().empty());
}

TEST_F(ManualControl, ModeChangeRestoreAndUpgradeGoToTheMainFrame) {
  inst.dialogs.AnswerText("Changing the instrument mode", platform::IDYES);
  inst.dialogs.AnswerText("There is unsaved data in the Q47", platform::IDOK);
  page->OnModeChange(2);
  inst.dialogs.AnswerText("WARNING!\nThis will delete all data files", platform::IDYES);
  page->OnRestoreDefaults();
  page->m_unsavedWarning = [](int files) { return files == 3 ? 1 : 0; };
  page->OnUpgradeFirmware();
  using P = std::tuple<uint32_t, uintptr_t, intptr_t>;
  EXPECT_EQ(frame.Posted(), (std::vector<P>{P{platform::WM_MODE_CHANGED, 1, 2}, P{platform::WM_FORMAT_INSTRUMENT, 0, 0},
                                            P{platform::WM_UPGRADE_FIRMWARE, 0, 0}}));
  EXPECT_EQ(inst.comm->Count(1), 1);  // the reset before the mode change
  EXPECT_TRUE(Logged(1214));
  // The restore question has No as its default.
  for (const auto& a : inst.dialogs.Asked())
    if (a.text.startsWith("WARNING!")) {
      EXPECT_EQ(a.type & 0x100u, 0x100u);
    }
}

// Once the instrument changed mode the page stays inactive and polls nothing.
TEST_F(ManualControl, ARefusedActivationStartsNoPolling) {
  CIMPage::SetModeCheck([](bool fromPage) { return fromPage; });
  const bool active = page->OnSetActive();
  CIMPage::SetModeCheck(nullptr);
  EXPECT_FALSE(active);
  EXPECT_FALSE(page->m_pollTimer.isActive());
  EXPECT_TRUE(page->OnSetActive());
  EXPECT_TRUE(page->m_pollTimer.isActive());
  page->m_pollTimer.stop();
}

// An instrument on the network link that goes away while the page polls: the page sees the
// loss itself, as the Status page does, tells the sheet once and stops polling, instead of
// asking the dead link every second for as long as the window stays open. Nothing brings the
// poll back: neither the main frame's restart after its modal windows nor a button.
TEST_F(ManualControl, ALostNetworkLinkStopsThePollAndIsReportedOnce) {
  CIMPropertySheet sheet("Instrument Manager");
  int lost = 0;
  sheet.m_onLinkLost = [&lost] { ++lost; };
  sheet.AddPage(page.get());
  double now = 1e6;
  page->m_clock = [&now] { return now; };
  // Two ticks two seconds apart read the instrument once, whatever the throttle noted before.
  auto twoTicks = [&] {
    for (int i = 0; i < 2; ++i) {
      now += 2;
      page->OnTimer();
    }
  };
  page->RestartPollTimer();
  twoTicks();
  ASSERT_EQ(lost, 0);
  ASSERT_TRUE(page->m_pollTimer.isActive());

  inst.module->InjectFault(sim::NetFault::kDrop, -1);
  twoTicks();
  EXPECT_EQ(lost, 1);
  EXPECT_FALSE(page->m_pollTimer.isActive());
  const int calls = inst.comm->calls();
  page->RestartPollTimer();
  EXPECT_FALSE(page->m_pollTimer.isActive());
  twoTicks();
  EXPECT_EQ(inst.comm->calls(), calls);
  EXPECT_EQ(lost, 1);
  sheet.RemovePage(page.get());
}

TEST_F(ManualControl, NetworkModuleUpgradeRunsItsFourStepsOneAtATime) {
  EXPECT_TRUE(page->m_btnNetworkUpgrade->isVisibleTo(page.get()));  // module 2.2099
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("nwx-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (const char* name : {"Q47-NWX-KB_2.sbc", "other file.sbc", "firmware.sbc"}) {
    std::ofstream(dir / name) << "module image";
    inst.dialogs.AnswerFile(QString::fromStdString((dir / name).string()));
  }
  inst.dialogs.AnswerText("Are you sure you want to upgrade using this file?", platform::IDYES);
  page->OnNetworkModuleUpgrade();
  std::vector<LONG> ops;
  for (LONG op : inst.comm->Ops())
    if (op >= 520 && op <= 523) ops.push_back(op);
  EXPECT_EQ(ops, (std::vector<LONG>{521, 523, 522, 520})) << inst.dialogs.MessageTexts().join("|").toStdString();
  EXPECT_EQ(inst.comm->maxConcurrent(), 1);
  ASSERT_FALSE(frame.Posted().empty());
  EXPECT_EQ(std::get<0>(frame.Posted().back()), platform::WM_DISCONNECT_INSTRUMENT);
  // A name with a blank, and one that is not the module's, are refused before anything is sent.
  page->OnNetworkModuleUpgrade();
  page->OnNetworkModuleUpgrade();
  const QStringList texts = inst.dialogs.MessageTexts();
  EXPECT_TRUE(texts.contains("You may not use a filename that contains any special characters, including: (),!@#$%^&*:/;'"));
  EXPECT_TRUE(texts.contains("\"firmware.sbc\" does not appear to be compatible with the Q47-NWX-KB."));
  EXPECT_EQ(inst.comm->Count(521), 1);
  std::filesystem::remove_all(dir);
}

// A fresh instrument and the page on a sheet beside a page to switch to, for the tests that
// click through the sheet's window as a user does.
struct ManualControlInSheet {
  commtest::Instrument inst{commtest::Link::kNetwork};
  FrameStandIn frame;
  CIMPropertySheet sheet{"Instrument Manager"};
  CIMManualControlPage* page = new CIMManualControlPage;
  ManualControlInSheet() {
    sim::ManualControlSim::Install(inst.model);
    EXPECT_TRUE(inst.Connect());
    HRESULT hr = 0;
    inst.facade->AfterConnect(&hr);
    g_pCommMngr = inst.facade.get();
    page->m_pause = [](int) {};
    sheet.AddPage(new platform::PropertyPage("Status"));
    sheet.AddPage(page);
  }
  ~ManualControlInSheet() {
    g_pCommMngr = nullptr;
    g_strInstrumentModel.clear();
  }
};

// Run and Stop pause a quarter second for the instrument before they read its state, with the
// sheet answering the user. The second click of a double click lands in that pause: it is not
// taken, so the instrument is asked once and the session log says it once.
TEST(ManualControlClicks, RunOrStopPressedAgainDuringTheirPauseIsNotTaken) {
  struct Row {
    const char* what;
    QPushButton* CIMManualControlPage::*button;
    sim::InstrumentModel::RunState from;
    LONG op;
    int logged;
  } rows[] = {
      {"Run", &CIMManualControlPage::m_btnRun, sim::InstrumentModel::RunState::kStopped, 256, 1188},
      {"Stop", &CIMManualControlPage::m_btnStop, sim::InstrumentModel::RunState::kRunning, 257, 1193},
  };
  commtest::App();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ManualControlInSheet m;
    m.inst.model.SetRunState(row.from);
    m.sheet.show();
    m.sheet.SetActivePage(1);
    m.page->m_pollTimer.stop();  // the clicks refresh the page
    QPushButton* button = m.page->*row.button;
    ASSERT_TRUE(button->isEnabled());
    bool again = false;
    m.page->m_pause = [&](int) {
      if (!again) again = true, platform::uitest::ClickThroughWindow(button);
    };
    ASSERT_TRUE(platform::uitest::ClickThroughWindow(button));
    EXPECT_TRUE(again);
    EXPECT_EQ(m.inst.comm->Count(row.op), 1);
    std::lock_guard l(m.inst.frame.mu);
    EXPECT_EQ(m.inst.frame.log, std::vector<int>{row.logged});
    EXPECT_TRUE(m.page->isEnabled());
    m.page->m_pollTimer.stop();
  }
}

// The module's file goes over the network link from inside the page's handler, on the
// program's own thread, and the server's progress window keeps the program answering while it
// moves. A click in the sheet meanwhile would run beside the upload: its requests are refused
// as busy and the user is told that the instrument did not start, or that the upload failed,
// while it goes on. The window holds the sheet instead; the upgrade runs its four steps once.
TEST(ManualControlClicks, TheModuleUploadsWindowHoldsTheSheetWhileItPumps) {
  auto tabClick = [](CIMPropertySheet& sheet, CIMManualControlPage&) {
    auto* bar = sheet.findChild<QTabBar*>();
    QWidget* top = bar->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, bar->mapTo(top, bar->tabRect(0).center()));
    return sheet.GetActiveIndex() == 0;
  };
  struct Row {
    const char* what;
    std::function<bool(CIMPropertySheet&, CIMManualControlPage&)> click;  // true: taken
  } rows[] = {
      {"Upgrade Q47-NWX-KB again",
       [](CIMPropertySheet&, CIMManualControlPage& p) { return platform::uitest::ClickThroughWindow(p.m_btnNetworkUpgrade); }},
      {"Run", [](CIMPropertySheet&, CIMManualControlPage& p) { return platform::uitest::ClickThroughWindow(p.m_btnRun); }},
      {"the other tab", tabClick},
      {"Close", [](CIMPropertySheet& s, CIMManualControlPage&) { return platform::uitest::ClickThroughWindow(s.CloseButton()); }},
  };
  commtest::App();
  platform::QtUiHookInstall hook;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("nwx-hold-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / "Q47-NWX-KB_3.sbc";
  std::ofstream(file, std::ios::binary) << std::string(256 * 1024, 'M');  // many blocks, each acknowledged
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ManualControlInSheet m;
    m.inst.dialogs.AnswerFile(QString::fromStdString(file.string()));
    m.inst.dialogs.AnswerFile(QString::fromStdString(file.string()));  // for a second upgrade, should one start
    m.inst.dialogs.AnswerText("Are you sure you want to upgrade using this file?", platform::IDYES, 0);
    // The user clicks once the upload's window shows.
    std::optional<bool> taken;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
      if (taken) return;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == "Upload Q47-NWX-KB File Progress Dialog")
          taken = row.click(m.sheet, *m.page);
    });
    user.start(1);
    QTimer::singleShot(0, &m.sheet, [&] {
      m.sheet.SetActivePage(1);
      platform::uitest::ClickThroughWindow(m.page->m_btnNetworkUpgrade);
      if (m.sheet.isVisible()) m.sheet.done(0);
    });
    const int result = m.sheet.exec();
    user.stop();
    ASSERT_TRUE(taken.has_value()) << "the upload's window never showed";
    EXPECT_FALSE(*taken);
    EXPECT_EQ(result, 1835);  // the page ended the sheet, for the disconnect
    std::vector<LONG> ops;
    for (LONG op : m.inst.comm->Ops())
      if (op >= 520 && op <= 523) ops.push_back(op);
    EXPECT_EQ(ops, (std::vector<LONG>{521, 523, 522, 520}));
    EXPECT_EQ(m.inst.dialogs.MessageTexts().join("|").toStdString(),
              "Are you sure you want to upgrade using this file?\n\"Q47-NWX-KB_3.sbc\"");
  }
  std::filesystem::remove_all(dir);
}

// ---------------------------------------------------------------- the instrument's files

struct FileList : ManualControl {
  std::unique_ptr<CNorvFileListDlg> dlg;
  void SetUp() override {
    ManualControl::SetUp();
    inst.model.ClearFiles();
    for (const char* n : {"NOISE1.s", "ROOM1.r", "PUMP1.f", "OLDNAME"}) inst.model.AddFile({n, sim::Bytes(64, 1), 1700000000});
    dlg = std::make_unique<CNorvFileListDlg>(inst.facade.get(), 0);
    dlg->OnInitDialog();
  }
  QStringList Shown() {
    QStringList out;
    for (int i = 0; i < dlg->m_list->count(); ++i) out << dlg->m_list->item(i)->text();
    return out;
  }
  std::vector<std::string> OnInstrument() {
    std::vector<std::string> out;
    for (const auto& f : inst.model.files()) out.push_back(f.name);
    return out;
  }
};

TEST_F(FileList, CurrentModesFilesUntilShowAll) {
  EXPECT_EQ(dlg->windowTitle(), "Q47 Files");
  EXPECT_EQ(Shown(), QStringList({"NOISE1", "OLDNAME"}));
  dlg->m_checkShowAll->click();
  EXPECT_EQ(Shown(), QStringList({"NOISE1", "ROOM1", "PUMP1", "OLDNAME"}));
}

TEST_F(FileList, RenameKeepsTheEndingAndFollowsEightPlusThree) {
  ASSERT_TRUE(dlg->OnBeginLabelEdit(0));
  EXPECT_TRUE(dlg->OnEndLabelEdit(0, "NOISE1"));  // unchanged: nothing sent
  EXPECT_EQ(inst.comm->Count(37139), 0);
  EXPECT_TRUE(dlg->OnEndLabelEdit(0, "QUIET.001"));
  EXPECT_EQ(OnInstrument().front(), "QUIET.001.s");
  for (const char* bad : {"abc.defg", "abcdefghi.ab", "abcd"}) EXPECT_FALSE(CNorvFileListDlg::NameLengthOk(bad)) << bad;
  for (const char* good : {"abcdefgh.abc", "ab.cd"}) EXPECT_TRUE(CNorvFileListDlg::NameLengthOk(good)) << good;
  EXPECT_FALSE(dlg->OnEndLabelEdit(0, "ab*d.efg"));
  EXPECT_EQ(inst.comm->Count(37139), 1);
}

TEST_F(FileList, RefusedWhileTheDataExplorerIsOpen) {
  // An edit begun before the data explorer opened is not sent when it ends.
  ASSERT_TRUE(dlg->OnBeginLabelEdit(0));
  inst.model.SetLinkPermissions(0x80);
  EXPECT_FALSE(dlg->OnEndLabelEdit(0, "QUIET.001"));
  EXPECT_EQ(inst.comm->Count(37139), 0);
  EXPECT_FALSE(dlg->OnBeginLabelEdit(0));
  dlg->m_list->item(0)->setSelected(true);
  dlg->OnDelete();
  EXPECT_EQ(inst.dialogs.MessageTexts(),
            QStringList(3, "Please close Data Explorer on Q47\nbefore modifying/deleting files."));
  EXPECT_EQ(OnInstrument().size(), 4u);
  EXPECT_EQ(OnInstrument().front(), "NOISE1.s");
}

// Rows picked bottom first: Delete asks in the list's order and deletes the file asked about,
// Rename edits the first selected row of the list.
TEST_F(FileList, DeleteAndRenameGoByTheListsOrderNotTheOrderOfPicking) {
  dlg->m_checkShowAll->click();
  ASSERT_EQ(Shown(), QStringList({"NOISE1", "ROOM1", "PUMP1", "OLDNAME"}));
  dlg->m_list->item(3)->setSelected(true);
  dlg->m_list->item(2)->setSelected(true);
  dlg->m_list->item(0)->setSelected(true);
  dlg->OnRename();
  EXPECT_EQ(dlg->m_oldName, u"NOISE1");

  inst.dialogs.Clear();
  inst.dialogs.AnswerText("Delete file PUMP1?", platform::IDYES);
  dlg->OnDelete();
  EXPECT_EQ(inst.dialogs.MessageTexts(),
            QStringList({"Delete file NOISE1?", "Delete file PUMP1?", "Delete file OLDNAME?"}));
  EXPECT_EQ(OnInstrument(), (std::vector<std::string>{"NOISE1.s", "ROOM1.r", "OLDNAME"}));
}

TEST_F(FileList, DeleteAllRemovesOnlyTheRowsShown) {
  inst.dialogs.AnswerText("Do you really want to delete all files?", platform::IDYES);
  dlg->OnDeleteAll();
  EXPECT_EQ(OnInstrument(), (std::vector<std::string>{"ROOM1.r", "PUMP1.f"}));
  EXPECT_TRUE(Shown().isEmpty());
}

// The window lives while the instrument deletes, renames or stores a file: on a slow line that
// can take a minute. A request made with a wait window registered is held back here until the
// window has handled a tick of a zero-interval timer (at most 60 s: a window that pumps nothing
// never gets one); every worker notes how many ticks the window handled while its operation
// ran. Zero means the window was frozen for it. What reaches the instrument stays the same.
TEST_F(FileList, DeletesRenamesAndStoresKeepTheWindowAlive) {
  struct Ticks {
    std::mutex mu;
    std::condition_variable cv;
    int ticks = 0;
    std::vector<std::pair<LONG, int>> perOp;  // operation code, ticks while it ran
  };
  auto t = std::make_shared<Ticks>();
  QTimer ticker;
  ticker.setInterval(0);
  QObject::connect(&ticker, &QTimer::timeout, [t] {
    std::lock_guard l(t->mu);
    ++t->ticks;
    t->cv.notify_all();
  });
  commtest::RecordingComm* comm = inst.comm;
  CNorvCommMngr* facade = inst.facade.get();
  inst.facade->SetWorkerStarter([t, comm, facade](std::function<void()> work) {
    int before;
    {
      std::lock_guard l(t->mu);
      before = t->ticks;
    }
    const bool slow = facade->GetWaitWindow() != nullptr;  // nothing else could tick meanwhile
    return comm::StartDetachedWorker([t, comm, work = std::move(work), before, slow] {
      if (slow) {
        std::unique_lock l(t->mu);
        t->cv.wait_for(l, std::chrono::seconds(60), [&] { return t->ticks > before; });
      }
      const size_t opsBefore = comm->Ops().size();
      work();
      const std::vector<LONG> ops = comm->Ops();
      std::lock_guard l(t->mu);
      for (size_t i = opsBefore; i < ops.size(); ++i) t->perOp.emplace_back(ops[i], t->ticks - before);
    });
  });
  using Names = std::vector<std::string>;
  struct Case {
    const char* name;
    std::function<void()> act;
    LONG op;
    int sent;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"Delete", [&] {
         inst.dialogs.AnswerText("Delete file NOISE1?", platform::IDYES);
         dlg->m_list->item(0)->setSelected(true);
         dlg->OnDelete();
       }, 37138, 1, [&] { EXPECT_EQ(OnInstrument(), (Names{"ROOM1.r", "PUMP1.f", "OLDNAME"})); }},
      {"Delete All", [&] {
         inst.dialogs.AnswerText("Do you really want to delete all files?", platform::IDYES);
         dlg->OnDeleteAll();
       }, 37138, 2, [&] { EXPECT_EQ(OnInstrument(), (Names{"ROOM1.r", "PUMP1.f"})); }},
      {"Rename", [&] {
         ASSERT_TRUE(dlg->OnBeginLabelEdit(0));
         EXPECT_TRUE(dlg->OnEndLabelEdit(0, "QUIET.001"));
       }, 37139, 1, [&] { EXPECT_EQ(OnInstrument(), (Names{"QUIET.001.s", "ROOM1.r", "PUMP1.f", "OLDNAME"})); }},
      {"Store", [&] { EXPECT_EQ(AnswerFileName(nullptr), "Q47_data.000"); }, 263, 1,
       [&] {
         EXPECT_EQ(mc->StoredNames(), Names{"Q47_data.000"});
         EXPECT_TRUE(inst.dialogs.MessageTexts().contains("Stored file Q47_data.000."));
       }},
  };
  ticker.start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    inst.model.ClearFiles();
    for (const char* n : {"NOISE1.s", "ROOM1.r", "PUMP1.f", "OLDNAME"}) inst.model.AddFile({n, sim::Bytes(64, 1), 1700000000});
    dlg->RefreshFileList();
    inst.dialogs.Clear();
    {
      std::lock_guard l(t->mu);
      t->perOp.clear();
    }
    c.act();
    std::vector<int> ticksOfOp;
    {
      std::lock_guard l(t->mu);
      for (const auto& [op, n] : t->perOp)
        if (op == c.op) ticksOfOp.push_back(n);
    }
    ASSERT_EQ(static_cast<int>(ticksOfOp.size()), c.sent);
    for (int n : ticksOfOp) EXPECT_GT(n, 0) << "the window was frozen while the operation ran";
    c.check();
    EXPECT_FALSE(inst.dialogs.MessageTexts().join("|").contains("Failed"));
  }
  ticker.stop();
  inst.facade->SetWorkerStarter(comm::StartDetachedWorker);  // the disconnect waits for no tick
}

// Names the instrument spells with bytes of its own character set (its delta, omega, less- and
// greater-or-equal and almost-equal signs sit where the Western code page has no character, the
// euro sign and the umlaut where it has them): the list shows the instrument's characters, and
// Delete and Rename reach the file of that name, not another spelling of it.
TEST_F(FileList, NamesWithTheInstrumentsOwnCharactersAreDeletedAndRenamed) {
  for (bool rename : {false, true}) {
    for (const fixtures::InstrumentSpelledName& c : fixtures::kInstrumentSpelledNames) {
      SCOPED_TRACE(std::string(rename ? "rename " : "delete ") + QString::fromStdU16String(c.shown).toStdString());
      inst.model.ClearFiles();
      inst.model.AddFile({c.raw, sim::Bytes(64, 1), 1700000000});
      inst.dialogs.Clear();
      dlg->RefreshFileList();
      ASSERT_EQ(Shown(), QStringList{QString::fromStdU16String(c.shown)});
      if (rename) {
        ASSERT_TRUE(dlg->OnBeginLabelEdit(0));
        EXPECT_TRUE(dlg->OnEndLabelEdit(0, "NEW.001"));
        EXPECT_EQ(OnInstrument(), std::vector<std::string>{"NEW.001.s"});
      } else {
        inst.dialogs.AnswerText(QString("Delete file %1?").arg(QString::fromStdU16String(c.shown)), platform::IDYES);
        dlg->m_list->item(0)->setSelected(true);
        dlg->OnDelete();
        EXPECT_TRUE(OnInstrument().empty());
      }
      EXPECT_FALSE(inst.dialogs.MessageTexts().join("|").contains("Failed")) << inst.dialogs.MessageTexts().join("|").toStdString();
    }
  }
}

// Advice to reset the instrument is for one that answers and still refuses its list; after a
// dead line the list says the connection was lost.
TEST_F(FileList, ARefusedListAdvisesAResetADeadLineSaysTheConnectionWasLost) {
  struct Case {
    bool refuse;
    const char* said;
  };
  for (const Case& c : {Case{true, "Could not read the File names. May need to reset to factory defaults."},
                        Case{false, "Connection to instrument has been lost."}}) {
    SCOPED_TRACE(c.said);
    inst.dialogs.Clear();
    inst.model.AddBehaviour(std::make_shared<commtest::FailsAfterTheCount>(156, c.refuse));
    dlg->RefreshFileList();
    EXPECT_EQ(inst.dialogs.MessageTexts(), QStringList{c.said});
    EXPECT_TRUE(Shown().isEmpty());
  }
}

}  // namespace
