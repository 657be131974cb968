// The keep-alive timer against the simulated instrument on a serial pty, through the real
// server: it polls nothing while the Instrument Manager is closed, polls while the stub sheet
// is open, and a dropped line closes the sheet and is reported once, leaving no facade and no
// timer. The Instrument Manager's question 1187 comes only from the second opening.
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

#include "comm_test_support.h"
#include "instmgr/sheet/im_property_sheet.h"
#include "platform/ui/scripted_dialogs.h"
#include "platform/ui/ui_test_support.h"
#include "platform/ui/window_roles.h"
#include "shell/application/corvane_app.h"
#include "shell/frame/main_frame.h"

namespace {

using namespace std::chrono_literals;

struct KeepAlive : ::testing::Test {
  void SetUp() override {
    auto facade = std::make_unique<CNorvCommMngr>(frame.Seam(), [this](void** ppv) {
      void* p = nullptr;
      HRESULT hr = CoCreateInstance(norv::CLSID_norvcomm, nullptr, CLSCTX_INPROC_SERVER, norv::IID_Inorvcomm, &p);
      if (FAILED(hr)) return hr;
      comm = new commtest::RecordingComm(static_cast<norv::Inorvcomm*>(p));
      *ppv = comm;
      return S_OK;
    });
    facade->deadlines.serialLink = 2s;
    facade->deadlines.margin = 1s;
    ASSERT_EQ(facade->Connect(in.ConnectionString()), 1);
    app.AttachCommMngr(std::move(facade));
    frame.m_nKeepAlivePeriod = 100;
    frame.CreateInstrumentManager("Q47 Instrument Manager");
  }
  void TearDown() override {
    app.DeleteCommMngr();
    CNorvCommMngr::WaitForAbandonedWorkers(std::chrono::seconds(40));
  }
  int Asked(int id) const {
    int n = 0;
    for (const auto& a : script.Asked()) n += a.stringId == id;
    return n;
  }
  QApplication& qapp = platform::uitest::TestApp();
  commtest::Instrument in{commtest::Link::kSerial};
  platform::ScriptedDialogServices script;
  platform::DialogServicesInstall install{&script};
  CCorvaneApp app;
  CMainFrame frame;
  commtest::RecordingComm* comm = nullptr;
};

TEST_F(KeepAlive, PollsOnlyWithTheSheetOpenAndADroppedLineIsReportedOnce) {
  // Closed sheet: the first tick kills the timer and asks nothing.
  frame.RestartKeepAliveTimer();
  const size_t idle = in.Received();
  // The bound only ends a broken wait: the tick comes whenever the loop gets to it.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !frame.KeepAliveArmed(); }, 60000));
  EXPECT_EQ(in.Received(), idle);

  size_t atOpen = 0, polled = 0;
  bool closedByLoss = false;
  frame.m_onSheetShown = [&](CIMPropertySheet* sheet) {
    atOpen = in.Received();
    frame.RestartKeepAliveTimer();
    // The line drops once the sheet has polled three times, however slowly the ticks come.
    auto* watch = new QTimer(sheet);
    QObject::connect(watch, &QTimer::timeout, sheet, [&, watch] {
      if (in.Received() - atOpen < 3) return;
      watch->stop();
      polled = in.Received() - atOpen;
      in.model.InjectFault(sim::Fault::kDropLine, -1);
    });
    watch->start(10);
    // Never hang the test: the loss must have closed it long before.
    QTimer::singleShot(120000, sheet, [sheet] { sheet->reject(); });
    QObject::connect(sheet, &QDialog::finished, sheet, [&] { closedByLoss = polled > 0; });
  };
  frame.OnInstrumentManager();
  // The loss is told and the link let go after the sheet has closed.
  EXPECT_TRUE(QTest::qWaitFor([&] { return g_pCommMngr == nullptr && Asked(CMainFrame::IDS_CONNECTION_LOST) > 0; }, 60000));
  QTest::qWait(300);  // room for a second report, which must not come
  EXPECT_GE(polled, 3u);
  EXPECT_TRUE(closedByLoss);
  EXPECT_EQ(g_pCommMngr, nullptr);
  EXPECT_EQ(Asked(CMainFrame::IDS_CONNECTION_LOST), 1);
  EXPECT_FALSE(frame.KeepAliveArmed());
  EXPECT_FALSE(frame.m_bKeepAliveRunning);
  EXPECT_EQ(frame.m_pInstrumentManager->GetPageCount(), 0);
}

TEST_F(KeepAlive, SettingsQuestionOnlyFromTheSecondOpeningAndNoKeepsTheLink) {
  in.model.SetSettingsEdited(true);
  std::vector<QString> pages;
  frame.m_onSheetShown = [&](CIMPropertySheet* sheet) {
    pages.clear();
    for (int i = 0; i < sheet->GetPageCount(); ++i) pages.push_back(sheet->GetPage(i)->Caption());
    sheet->reject();
  };
  const int remote = comm->Count(0x30005);
  frame.OnInstrumentManager();
  EXPECT_EQ(Asked(CMainFrame::IDS_SETTINGS_EDITED), 0);
  EXPECT_EQ(pages, (std::vector<QString>{"Instrument Status", "Settings", "Manual Control", "Download", "Calibrate", "System"}));
  EXPECT_EQ(comm->Count(0x30005), remote + 2);  // remote flag on, then off

  pages.clear();
  script.AnswerId(CMainFrame::IDS_SETTINGS_EDITED, platform::IDNO);
  frame.OnInstrumentManager();
  EXPECT_EQ(Asked(CMainFrame::IDS_SETTINGS_EDITED), 1);
  EXPECT_TRUE(pages.empty());
  EXPECT_NE(g_pCommMngr, nullptr);
  EXPECT_TRUE(g_pCommMngr->IsConnected());
}

}  // namespace

namespace {

struct FakeUploader : FirmwareUploader {
  int result = -1;
  std::vector<std::tuple<bool, int, int>> calls;  // interface given, reserved, connection type
  int UploadFirmwareWizardEx(norv::Inorvcomm* comm, int reserved, int type) override {
    calls.emplace_back(comm != nullptr, reserved, type);
    return result;
  }
};

// The wizard gets the live interface, 0 and the connection type; -1 leaves the program
// disconnected, any other result connects again.
TEST_F(KeepAlive, FirmwareWizardResultDecidesWhetherToReconnect) {
  for (int result : {-1, 0}) {
    SCOPED_TRACE(result);
    if (!g_pCommMngr) SetUp();
    auto uploader = std::make_unique<FakeUploader>();
    FakeUploader* fake = uploader.get();
    fake->result = result;
    frame.m_pUploader = std::move(uploader);
    int connects = 0;
    frame.m_connectCommand = [&] { ++connects; };
    frame.OnUpgradeFirmware();
    ASSERT_EQ(fake->calls.size(), 1u);
    EXPECT_EQ(fake->calls[0], std::make_tuple(true, 0, static_cast<int>(CONNECT_RS232)));
    EXPECT_EQ(g_pCommMngr, nullptr);
    EXPECT_EQ(connects, result == -1 ? 0 : 1);
  }
}

// A mode switch asked by a page sets 'IM01' and sends 37143 through the request lock, then
// closes the sheet; a change the instrument made itself shows 789.
TEST_F(KeepAlive, ModeChangeSendsTheSwitchAndClosesTheSheet) {
  int closedWith = -1;
  frame.m_onSheetShown = [&](CIMPropertySheet* sheet) {
    QObject::connect(sheet, &QDialog::finished, sheet, [&](int r) { closedWith = r; });
    platform::PostToRole(platform::WindowRole::MainFrame, platform::WM_MODE_CHANGED, 1, 2);
    QTimer::singleShot(10000, sheet, [sheet] { sheet->reject(); });
  };
  const int before = comm->Count(37143);
  frame.OnInstrumentManager();
  EXPECT_EQ(comm->Count(37143), before + 1);
  EXPECT_EQ(closedWith, QDialog::Rejected);
  EXPECT_EQ(comm->maxConcurrent(), 1);
  EXPECT_EQ(Asked(CMainFrame::IDS_MODE_CHANGE_DETECTED), 0);
  frame.OnModeChanged(0, 1);
  EXPECT_EQ(Asked(CMainFrame::IDS_MODE_CHANGE_DETECTED), 1);
  EXPECT_NE(g_pCommMngr, nullptr);
}

}  // namespace
