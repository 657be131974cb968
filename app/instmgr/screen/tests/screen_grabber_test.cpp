// The screen viewer: the run-length decoder (and its bounds), raw and compressed screens from
// the simulator through the real server, key presses, the 8-bit bitmap, the full-screen size,
// the stored scroll offset, and a close during a fetch.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include <QDialog>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTest>

#include "comm_test_support.h"
#include "controls/window_placement.h"
#include "instmgr/screen/screen_decode.h"
#include "instmgr/screen/screen_grabber_dlg.h"
#include "platform/registry.h"
#include "platform/ui/ui_test_support.h"
#include "tools/sim/screen_sim.h"

namespace {

TEST(ScreenDecode, RunsLiteralsAndDamagedStreams) {
  struct Row {
    std::vector<uint8_t> in;
    std::vector<uint8_t> out;
  } rows[] = {
      {{0x03, 0x41, 0xFE, 0x10, 0x20, 0x00}, {0x41, 0x41, 0x41, 0x10, 0x20}},
      {{0x02, 0x07}, {0x07, 0x07}},          // no end mark: the input's end
      {{0xFC, 0x01, 0x02}, {0x01, 0x02}},    // a literal cut at the input's end
      {{0x05}, {}},                          // a repeat without its byte
  };
  for (const Row& r : rows) {
    std::vector<uint8_t> out(screen::kPixels, 0xEE);
    const size_t n = screen::DecodeRunLength(r.in.data(), r.in.size(), out.data());
    ASSERT_EQ(n, r.out.size());
    EXPECT_TRUE(std::equal(r.out.begin(), r.out.end(), out.begin()));
    EXPECT_EQ(out[n], 0xEE);
  }
  // Runs past the screen stop at its last byte.
  std::vector<uint8_t> big;
  for (int i = 0; i < 400; ++i) big.insert(big.end(), {0x7F, 0x11});
  std::vector<uint8_t> out(screen::kPixels);
  EXPECT_EQ(screen::DecodeRunLength(big.data(), big.size(), out.data()), screen::kPixels);
}

struct Grabber : ::testing::Test {
  commtest::Instrument inst{commtest::Link::kNetwork};
  std::shared_ptr<sim::ScreenSim> screenSim;
  std::unique_ptr<CScreenGrabberDlg> dlg;
  void SetUp() override {
    screenSim = sim::ScreenSim::Install(inst.model);
    ASSERT_TRUE(inst.Connect());
    HRESULT hr = 0;
    inst.facade->AfterConnect(&hr);
    dlg = std::make_unique<CScreenGrabberDlg>();
    dlg->m_pCommMngr = inst.facade.get();
  }
  void TearDown() override {
    dlg.reset();
    g_strInstrumentModel.clear();
  }
  int Pixel(int x, int y) { return dlg->m_screen.ToImage().pixelColor(x, y).red(); }
};

TEST_F(Grabber, CompressedOnTheNetworkRawOverUsbAndKeysChangeTheScreen) {
  dlg->OnInitDialog();
  dlg->m_fetchTimer.stop();
  EXPECT_TRUE(dlg->m_bCompressed);
  dlg->FetchScreen();
  ASSERT_FALSE(dlg->m_screen.IsEmpty());
  EXPECT_EQ(Pixel(0, 0), 0x40);
  EXPECT_EQ(Pixel(80, 25), 0xFF);
  // What the window shows: the white bar of the screen at its place in the picture.
  dlg->resize(500, 700);
  QImage shown(dlg->size(), QImage::Format_RGB32);
  dlg->render(&shown);
  const QRect at = dlg->ScreenRect();
  EXPECT_EQ(shown.pixelColor(at.x() + 80, at.y() + 25), QColor(255, 255, 255));
  EXPECT_EQ(shown.pixelColor(at.x() + 80, at.y() + 100), QColor(0x40, 0x40, 0x40));

  // A click on the "7" key, then another before the fetch: only the first goes out.
  dlg->resize(500, 700);
  const int x = (500 - dlg->m_nScrollBarWidth - 376) / 2;
  dlg->m_nScrollY = 160;
  QMouseEvent seven(QEvent::MouseButtonRelease, QPointF(x + 120, 640 - 160), QPointF(), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QMouseEvent eight(QEvent::MouseButtonRelease, QPointF(x + 220, 640 - 160), QPointF(), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(dlg.get(), &seven);
  QCoreApplication::sendEvent(dlg.get(), &eight);
  EXPECT_EQ(dlg->GetPendingKey(), '7');
  dlg->FetchScreen();
  EXPECT_EQ(screenSim->Keys(), std::vector<int>{'7'});
  EXPECT_EQ(Pixel(0, 0), '7');
  EXPECT_EQ(dlg->GetPendingKey(), 0);

  CScreenGrabberDlg usb;
  usb.m_pCommMngr = inst.facade.get();
  inst.facade->SetConnectionType(CONNECT_USB);
  usb.OnInitDialog();
  usb.m_fetchTimer.stop();
  EXPECT_FALSE(usb.m_bCompressed);
  inst.facade->SetConnectionType(CONNECT_IPSBC);
  usb.FetchScreen();
  EXPECT_EQ(screenSim->Channels(), (std::vector<int>{11, 11, 4}));
  EXPECT_EQ(usb.m_screen.ToImage(), dlg->m_screen.ToImage());
}

TEST_F(Grabber, SavesAnEightBitBitmapAndSizesTheFullScreen) {
  dlg->OnInitDialog();
  dlg->m_fetchTimer.stop();
  dlg->FetchScreen();
  const std::string path = (std::filesystem::temp_directory_path() / ("screen-" + std::to_string(::getpid()) + ".bmp")).string();
  inst.dialogs.AnswerFile(QString::fromStdString(path));
  dlg->OnSave();
  std::ifstream in(path, std::ios::binary);
  std::vector<char> head(30);
  in.read(head.data(), 30);
  ASSERT_TRUE(in.good());
  EXPECT_EQ(head[0], 'B');
  EXPECT_EQ(head[28], 8);  // bits per pixel
  std::filesystem::remove(path);

  dlg->resize(600, 500);
  dlg->OnFullScreen();
  EXPECT_EQ(dlg->ScreenRect().size(), QSize(323, 490));
  dlg->OnFullScreen();
}

TEST_F(Grabber, StoredNegativeOffsetStartsAt160) {
  platform::Profile::WriteInt("ScreenGrabber", "SGYOffset", -1);
  dlg->OnInitDialog();
  dlg->m_fetchTimer.stop();
  dlg->show();
  EXPECT_EQ(dlg->m_nScrollY, 160);
  dlg->hide();
}

TEST_F(Grabber, ClosingDuringAFetchWaitsForItAndEnds) {
  inst.model.SetAnswerDelay(500);
  QString caption;
  bool closedDuringFetch = false;
  // Close as soon as a fetch waits for its answer.
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!dlg->m_bFetching || !caption.isEmpty()) return;
    closedDuringFetch = true;
    dlg->close();
    caption = dlg->windowTitle();
  });
  watch.start(5);
  dlg->DoModal();
  EXPECT_TRUE(closedDuringFetch);
  EXPECT_EQ(caption, "CLOSING - PLEASE WAIT...");
  EXPECT_FALSE(dlg->m_bFetching);
  inst.model.SetAnswerDelay(0);
  // Its placement is kept in the main window's record format.
  const auto wp = WindowPlacement::Load("ScreenGrabber");
  ASSERT_TRUE(wp.has_value());
  EXPECT_EQ(wp->right - wp->left, dlg->width());
}

}  // namespace

namespace {

TEST(ScreenViewer, AskedForByTheMainFrameWhileTheSheetIsUpItRunsOverTheSheet) {
  platform::uitest::TestApp();
  platform::uitest::TempXdg xdg;  // the viewer stores its size choice in the profile
  QWidget frame;
  QDialog sheet(nullptr);
  sheet.setWindowModality(Qt::ApplicationModal);
  sheet.show();
  // Over the main frame it would raise the frame above the sheet and hide it.
  CScreenGrabberDlg over(&frame);
  EXPECT_EQ(over.parentWidget(), &sheet);
  sheet.hide();
  CScreenGrabberDlg alone(&frame);
  EXPECT_EQ(alone.parentWidget(), &frame);
}

}  // namespace
