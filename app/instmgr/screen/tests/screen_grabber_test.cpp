// The screen viewer: the run-length decoder (and its bounds), raw and compressed screens from
// the simulator through the real server, key presses, the 8-bit bitmap, the full-screen size,
// the stored scroll offset, and a close during a fetch.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <fstream>

#include <QClipboard>
#include <QDialog>
#include <QElapsedTimer>
#include <QImageReader>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

#include "comm_test_support.h"
#include "controls/window_placement.h"
#include "instmgr/screen/screen_decode.h"
#include "instmgr/screen/screen_grabber_dlg.h"
#include "platform/registry.h"
#include "platform/ui/ui_test_support.h"
#include "test_file_size_limit.h"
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

// The scroll bar's steps: a line is 10, a page the client height (never below 0 or past 970).
TEST_F(Grabber, ScrollStepsByLineAndByWindowHeight) {
  dlg->OnInitDialog();
  dlg->m_fetchTimer.stop();
  dlg->show();
  dlg->resize(400, 300);
  const int page = dlg->height();
  ASSERT_LT(page, 970);
  struct Step { int from; QAbstractSlider::SliderAction action; int to; };
  for (const Step& st : {Step{160, QAbstractSlider::SliderSingleStepSub, 150},
                         Step{160, QAbstractSlider::SliderSingleStepAdd, 170},
                         Step{500, QAbstractSlider::SliderPageStepSub, 500 - page},
                         Step{500, QAbstractSlider::SliderPageStepAdd, 500 + page},
                         Step{page - 1, QAbstractSlider::SliderPageStepSub, 0},
                         Step{970 - page + 1, QAbstractSlider::SliderPageStepAdd, 970},
                         Step{5, QAbstractSlider::SliderToMaximum, 970}}) {
    dlg->m_scroll->setValue(st.from);
    dlg->m_scroll->triggerAction(st.action);
    EXPECT_EQ(dlg->m_scroll->value(), st.to) << "from " << st.from << ", action " << st.action;
  }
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

namespace {

// A display in which every pixel differs from its neighbours in its row and its column: the
// upper half changes at every pixel, the lower half in runs of eight (so the run-length form
// carries both kinds of count). `width` lays out a display of another size.
sim::Bytes SgDisplay(size_t bytes = screen::kPixels, int width = screen::kWidth) {
  sim::Bytes s(bytes);
  for (size_t i = 0; i < bytes; ++i) {
    const int x = static_cast<int>(i % width), y = static_cast<int>(i / width);
    s[i] = y < 120 ? static_cast<uint8_t>(x * 5 + y * 3 + 1) : static_cast<uint8_t>((x / 8) * 29 + y * 7);
  }
  return s;
}

// The picture the user should see: the grey level of screen byte y * 160 + x at (x, y).
QImage SgPicture(const sim::Bytes& screenBytes) {
  QImage img(screen::kWidth, screen::kHeight, QImage::Format_RGB32);
  for (int y = 0; y < screen::kHeight; ++y)
    for (int x = 0; x < screen::kWidth; ++x) {
      const int v = screenBytes[static_cast<size_t>(y) * screen::kWidth + x];
      img.setPixel(x, y, qRgb(v, v, v));
    }
  return img;
}

// "" when equal, else where the first difference is.
std::string SgFirstDifference(const QImage& got, const QImage& want) {
  if (got.size() != want.size()) return "size " + std::to_string(got.width()) + "x" + std::to_string(got.height());
  for (int y = 0; y < want.height(); ++y)
    for (int x = 0; x < want.width(); ++x)
      if (got.pixel(x, y) != want.pixel(x, y))
        return "at " + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(qGray(got.pixel(x, y))) +
               " for " + std::to_string(qGray(want.pixel(x, y)));
  return "";
}

// An instrument on a link, its display, and the viewer over its facade (not yet initialised).
struct SgBench {
  commtest::Instrument inst;
  std::shared_ptr<sim::ScreenSim> display;
  std::unique_ptr<CScreenGrabberDlg> dlg;
  SgBench(commtest::Link link, const char* model, const char* serial, int fwMinor)
      : inst(link, model, serial) {
    platform::uitest::TestApp();
    display = sim::ScreenSim::Install(inst.model);
    inst.model.SetFirmware(1, fwMinor, 0);
    EXPECT_TRUE(inst.Connect());
    HRESULT hr = 0;
    inst.facade->AfterConnect(&hr);
    if (link == commtest::Link::kSerial) inst.facade->SetConnectionType(CONNECT_RS232);
    dlg = std::make_unique<CScreenGrabberDlg>();
    dlg->m_pCommMngr = inst.facade.get();
  }
  ~SgBench() {
    dlg.reset();
    g_strInstrumentModel.clear();
  }
  void Init() {
    dlg->OnInitDialog();
    dlg->m_fetchTimer.stop();  // the test fetches
  }
  // What the window shows where the screen is drawn.
  QImage Shown() {
    QImage all(dlg->size(), QImage::Format_RGB32);
    dlg->render(&all);
    return all.copy(dlg->ScreenRect());
  }
};

TEST(ScreenViewerPixels, EveryModelAndLinkShowsTheInstrumentsPixelsUprightAndWhole) {
  struct Case {
    const char* what;
    commtest::Link link;
    const char* model;
    const char* serial;
    int fwMinor;  // firmware 1.<minor>
    bool usb;
    int channel;
  } cases[] = {
      {"Q47 1.5 on the network module", commtest::Link::kNetwork, "Q47", "Q4700123", 5, false, 11},
      {"Q47 1.5 on the serial line", commtest::Link::kSerial, "Q47", "Q4700123", 5, false, 11},
      {"Q47 1.5 on USB", commtest::Link::kNetwork, "Q47", "Q4700123", 5, true, 4},
      {"Q47 1.4", commtest::Link::kNetwork, "Q47", "Q4700123", 4, false, 4},
      {"Vyx on the serial line", commtest::Link::kSerial, "Vyx", "AB01234", 5, false, 4},
  };
  const sim::Bytes bytes = SgDisplay();
  const QImage want = SgPicture(bytes);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SgBench b(c.link, c.model, c.serial, c.fwMinor);
    b.display->SetScreen(bytes);
    if (c.usb) b.inst.facade->SetConnectionType(CONNECT_USB);
    b.Init();
    b.dlg->FetchScreen();
    EXPECT_EQ(b.display->Channels(), std::vector<int>{c.channel});
    ASSERT_FALSE(b.dlg->m_screen.IsEmpty());
    EXPECT_EQ(SgFirstDifference(b.dlg->m_screen.ToImage(), want), "");
    // The bitmap keeps its rows bottom-up, as a bitmap file does: its first row is the last.
    EXPECT_TRUE(std::equal(bytes.end() - screen::kWidth, bytes.end(), b.dlg->m_screen.GetDIBits()));
    // In the picture of the instrument, unscaled.
    b.dlg->resize(500, 700);
    EXPECT_EQ(SgFirstDifference(b.Shown(), want), "");
  }
}

TEST(ScreenViewerPixels, FullScreenRepeatsPixelsWithoutBlendingThem) {
  // Sent raw: this display has no runs, its run-length form would not fit the answer.
  SgBench b(commtest::Link::kNetwork, "Q47", "Q4700123", 4);
  // Neighbours far apart in grey: dark levels on one chequer colour, light ones on the other,
  // so any blend of two lands in the middle range no pixel has.
  sim::Bytes bytes(screen::kPixels);
  for (size_t i = 0; i < bytes.size(); ++i) {
    const int x = static_cast<int>(i % screen::kWidth), y = static_cast<int>(i / screen::kWidth);
    bytes[i] = static_cast<uint8_t>((x + y) % 2 ? 0xFF - (x + 2 * y) % 64 : (3 * x + y) % 64);
  }
  b.display->SetScreen(bytes);
  b.Init();
  b.dlg->FetchScreen();
  for (QSize client : {QSize(600, 500), QSize(420, 260), QSize(900, 1000)}) {
    SCOPED_TRACE(client.height());
    b.dlg->resize(client);
    if (!b.dlg->m_bFullScreen) b.dlg->OnFullScreen();
    const QRect r = b.dlg->ScreenRect();
    const QImage shown = b.Shown();
    ASSERT_EQ(shown.size(), r.size());
    int wrong = 0;
    for (int j = 0; j < r.height(); ++j)
      for (int i = 0; i < r.width(); ++i) {
        // Each shown pixel is the screen pixel under its centre, give or take one for rounding.
        const int sx = (2 * i + 1) * screen::kWidth / (2 * r.width());
        const int sy = (2 * j + 1) * screen::kHeight / (2 * r.height());
        const QRgb got = shown.pixel(i, j);
        bool found = false;
        for (int dy = -1; dy <= 1 && !found; ++dy)
          for (int dx = -1; dx <= 1 && !found; ++dx) {
            const int x = sx + dx, y = sy + dy;
            if (x < 0 || y < 0 || x >= screen::kWidth || y >= screen::kHeight) continue;
            const int v = bytes[static_cast<size_t>(y) * screen::kWidth + x];
            found = got == qRgb(v, v, v);
          }
        wrong += found ? 0 : 1;
      }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(ScreenViewerPixels, AnswersOfAnotherLengthShowWhatCameAndNeverMore) {
  // After a whole screen, the instrument sends another answer; the viewer shows the bytes it
  // got as screen bytes, and where a run-length stream ends early the last screen stays.
  const sim::Bytes first(screen::kPixels, 0x33);
  struct Case {
    const char* what;
    bool compressed;
    sim::Bytes display;
    size_t arrives;  // bytes of the display that reach the picture
    int keep;        // the byte the rest shows: the last screen's (0x33) or the unused array's (0)
  } cases[] = {
      {"raw, a short transfer", false, SgDisplay(20000), 20000, 0},
      {"raw, a display twice as wide", false, SgDisplay(2 * screen::kPixels, 2 * screen::kWidth), screen::kPixels, 0},
      {"raw, one byte", false, SgDisplay(1), 1, 0},
      {"run-length, a short stream", true, SgDisplay(20000), 20000, 0x33},
      {"run-length, a display twice as high", true, SgDisplay(2 * screen::kPixels), screen::kPixels, 0x33},
      {"run-length, only the end mark", true, {}, 0, 0x33},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SgBench b(commtest::Link::kNetwork, "Q47", "Q4700123", c.compressed ? 5 : 4);
    b.display->SetScreen(first);
    b.Init();
    b.dlg->FetchScreen();
    b.display->SetScreen(c.display);
    if (c.compressed) {
      ASSERT_LE(sim::EncodeRunLength(c.display).size(), screen::kReceived);
    }
    b.dlg->FetchScreen();
    sim::Bytes want(screen::kPixels, static_cast<uint8_t>(c.keep));
    std::copy_n(c.display.begin(), c.arrives, want.begin());
    EXPECT_EQ(SgFirstDifference(b.dlg->m_screen.ToImage(), SgPicture(want)), "");
    EXPECT_EQ(b.display->Channels().size(), 2u);
  }
  // No answer at all (a zero length on the serial line): the request fails and the last
  // screen stays.
  SgBench b(commtest::Link::kSerial, "Q47", "Q4700123", 4);
  b.display->SetScreen(first);
  b.Init();
  b.dlg->FetchScreen();
  b.display->SetScreen({});
  b.dlg->FetchScreen();
  EXPECT_EQ(SgFirstDifference(b.dlg->m_screen.ToImage(), SgPicture(first)), "");
}

TEST(ScreenViewerPixels, SavedFileAndClipboardHoldTheScreensPixels) {
  SgBench b(commtest::Link::kNetwork, "Q47", "Q4700123", 5);
  const sim::Bytes bytes = SgDisplay();
  b.display->SetScreen(bytes);
  b.Init();
  b.dlg->FetchScreen();
  const QImage want = SgPicture(bytes);
  const auto dir = std::filesystem::temp_directory_path() / ("sg-save-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);

  const auto path = dir / "shot.bmp";
  b.inst.dialogs.AnswerFile(QString::fromStdString(path.string()));
  b.dlg->OnSave();
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(std::filesystem::file_size(path), 14u + 40 + 1024 + 38400);
  QImageReader reader(QString::fromStdString(path.string()));
  EXPECT_EQ(reader.format(), "bmp");
  const QImage saved = reader.read();
  EXPECT_EQ(saved.format(), QImage::Format_Indexed8);
  EXPECT_EQ(SgFirstDifference(saved.convertToFormat(QImage::Format_RGB32), want), "");
  const auto asked = b.inst.dialogs.Asked();
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back().kind, platform::AskedDialog::SaveFile);

  b.dlg->OnCopy();
  const QImage copied = QGuiApplication::clipboard()->image();
  EXPECT_EQ(SgFirstDifference(copied.convertToFormat(QImage::Format_RGB32), want), "");

  // A save that cannot be written says so, naming the file, and leaves nothing behind.
  std::ofstream(dir / "plain") << "x";
  std::filesystem::create_directories(dir / "taken.bmp");
  for (const std::string name : {"missing/shot.bmp", "plain/shot.bmp", "taken.bmp"}) {
    SCOPED_TRACE(name);
    const auto before = std::distance(std::filesystem::recursive_directory_iterator(dir), {});
    b.inst.dialogs.Clear();
    const QString target = QString::fromStdString((dir / name).string());
    b.inst.dialogs.AnswerFile(target);
    b.dlg->OnSave();
    const QStringList said = b.inst.dialogs.MessageTexts();
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].contains(target)) << said[0].toStdString();
    EXPECT_TRUE(std::filesystem::is_directory(dir / "taken.bmp"));
    EXPECT_EQ(std::distance(std::filesystem::recursive_directory_iterator(dir), {}), before);
  }
  // A disk that fills half-way (or has no room at all): the reason is said, the earlier picture
  // of that name stays as it was, and no piece of the new one is left anywhere.
  const std::string earlier = "an earlier picture";
  for (const uintmax_t room : {uintmax_t{0}, std::filesystem::file_size(path) - 1}) {
    SCOPED_TRACE(room);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << earlier;
    const auto before = std::distance(std::filesystem::recursive_directory_iterator(dir), {});
    b.inst.dialogs.Clear();
    b.inst.dialogs.AnswerFile(QString::fromStdString(path.string()));
    {
      TestFileSizeLimit full(room);
      ASSERT_TRUE(full.ok());
      b.dlg->OnSave();
    }
    const QStringList said = b.inst.dialogs.MessageTexts();
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].contains(QString::fromStdString(path.string()))) << said[0].toStdString();
    EXPECT_TRUE(said[0].contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << said[0].toStdString();
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), earlier);
    EXPECT_EQ(std::distance(std::filesystem::recursive_directory_iterator(dir), {}), before);
  }
  // So does a save asked for before the first screen arrived.
  CScreenGrabberDlg early;
  early.m_pCommMngr = b.inst.facade.get();
  b.inst.dialogs.Clear();
  b.inst.dialogs.AnswerFile(QString::fromStdString((dir / "early.bmp").string()));
  early.OnSave();
  EXPECT_EQ(b.inst.dialogs.MessageTexts().size(), 1);
  EXPECT_FALSE(std::filesystem::exists(dir / "early.bmp"));
  std::filesystem::remove_all(dir);
}

TEST(ScreenViewerPixels, ALinkLostDuringARefreshEndsTheViewerAndKeepsTheLastScreen) {
  SgBench b(commtest::Link::kSerial, "Q47", "Q4700123", 5);
  const sim::Bytes bytes = SgDisplay();
  b.display->SetScreen(bytes);
  b.inst.roles.Show(&b.inst.roles.sheet, true);  // the Instrument Manager is open
  bool dropped = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (dropped || b.dlg->m_screen.IsEmpty()) return;
    dropped = true;
    b.inst.model.InjectFault(sim::Fault::kDropLine, -1);
  });
  watch.start(5);
  b.dlg->DoModal();  // returns: the viewer closed itself
  watch.stop();
  EXPECT_TRUE(dropped);
  EXPECT_GT(b.inst.frame.linkLost.load(), 0);  // the main frame tells the user
  EXPECT_FALSE(b.dlg->m_bFetching);
  EXPECT_EQ(SgFirstDifference(b.dlg->m_screen.ToImage(), SgPicture(bytes)), "");
  b.inst.roles.Show(&b.inst.roles.sheet, false);
}

}  // namespace

namespace {

// The viewer on a screen drawn at a scale factor (QT_SCALE_FACTOR, read when the test process
// makes its one application object: CTest runs every test in a process of its own; run
// together, a test that finds another scale skips).
struct SgScale {
  const char* name;
  const char* factor;
};
void PrintTo(const SgScale& s, std::ostream* os) { *os << s.factor; }

class ScaledScreenViewer : public ::testing::TestWithParam<SgScale> {
 protected:
  ScaledScreenViewer() {
    if (!QCoreApplication::instance()) qputenv("QT_SCALE_FACTOR", GetParam().factor);
    platform::uitest::TestApp();
  }
};

// Where, in a grab of the window, the screen's pixels stand each as a whole square of device
// pixels: the square's side k and the top left corner; k 0 when nowhere inside `within`.
struct SgPlacement {
  int k = 0;
  QPoint at;
};
SgPlacement SgFindWholePixels(const QImage& grab, const QImage& want, const QRect& within) {
  for (int k = 1; k <= 3; ++k)
    for (int oy = within.top(); oy + want.height() * k <= within.bottom() + 1; ++oy)
      for (int ox = within.left(); ox + want.width() * k <= within.right() + 1; ++ox) {
        bool all = true;
        for (int y = 0; all && y < want.height() * k; ++y) {
          const auto* line = reinterpret_cast<const QRgb*>(grab.constScanLine(oy + y));
          const auto* source = reinterpret_cast<const QRgb*>(want.constScanLine(y / k));
          for (int x = 0; all && x < want.width() * k; ++x) all = (line[ox + x] | 0xFF000000) == source[x / k];
        }
        if (all) return {k, QPoint(ox, oy)};
      }
  return {};
}

TEST_P(ScaledScreenViewer, ShowsEachInstrumentPixelAsWholeDevicePixelsAndSavesTheScreenAtItsOwnSize) {
  const double factor = std::atof(GetParam().factor);
  if (qApp->devicePixelRatio() != factor) GTEST_SKIP() << "the process already has another scale";
  SgBench b(commtest::Link::kNetwork, "Q47", "Q4700123", 5);
  const sim::Bytes bytes = SgDisplay();
  const QImage want = SgPicture(bytes);
  b.display->SetScreen(bytes);
  b.Init();
  b.dlg->FetchScreen();
  b.dlg->resize(500, 700);
  b.dlg->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(b.dlg.get()));
  EXPECT_DOUBLE_EQ(b.dlg->devicePixelRatioF(), factor);

  // In the instrument's screen window of the picture: every instrument pixel a square of the
  // largest whole number of device pixels the scale gives, never blended with its neighbours.
  const QImage grab = b.dlg->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QRect place = b.dlg->ScreenRect();
  const QRect devicePlace(QPoint(int(std::floor(place.left() * factor)), int(std::floor(place.top() * factor))),
                          QPoint(int(std::ceil((place.right() + 1) * factor)) - 1, int(std::ceil((place.bottom() + 1) * factor)) - 1));
  const SgPlacement found = SgFindWholePixels(grab, want, devicePlace & grab.rect());
  EXPECT_EQ(found.k, std::max(1, int(std::floor(factor))))
      << "the screen's pixels are not whole squares of device pixels within " << devicePlace.x() << "," << devicePlace.y()
      << " " << devicePlace.width() << "x" << devicePlace.height();

  // The keys are hit where they are drawn: the "7" key's middle, in the window's own units.
  b.dlg->m_nScrollY = 160;
  b.dlg->m_scroll->setValue(160);
  const int pictureX = (b.dlg->width() - b.dlg->m_nScrollBarWidth - 376) / 2;
  QTest::mouseClick(b.dlg.get(), Qt::LeftButton, {}, QPoint(pictureX + 106 + 31, 630 + 21 - 160));
  EXPECT_EQ(b.dlg->GetPendingKey(), '7');
  b.dlg->SetPendingKey(0);

  // Saved: the instrument's 160 x 240 pixels, whatever the window's scale.
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("scaled-screen-" + std::to_string(::getpid()) + ".bmp");
  b.inst.dialogs.AnswerFile(QString::fromStdString(path.string()));
  b.dlg->OnSave();
  const QImage saved(QString::fromStdString(path.string()));
  std::filesystem::remove(path);
  EXPECT_EQ(SgFirstDifference(saved.convertToFormat(QImage::Format_RGB32), want), "");
  b.dlg->hide();
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaledScreenViewer,
                         ::testing::Values(SgScale{"At100", "1"}, SgScale{"At150", "1.5"}, SgScale{"At200", "2"}),
                         [](const ::testing::TestParamInfo<SgScale>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A screen whose halves and rows differ: left half grey y, right half grey 255 - y.
int SgEdgeGrey(size_t i) {
  const int x = static_cast<int>(i % screen::kWidth), y = static_cast<int>(i / screen::kWidth);
  return x < 80 ? y : 255 - y;
}

// Where the picture view puts the screen, from the window's size alone: the picture centred
// beside the scroll bar, the screen 108 to its right and 316 (Q47) or 318 down, less the scroll.
QPoint SgEdgeScreenAt(CScreenGrabberDlg* dlg, int family, int scroll) {
  const int pictureWidth = static_cast<int>(dlg->m_picture.width() / dlg->m_picture.devicePixelRatio());
  const int bar = dlg->height() < 970 ? 45 : 0;
  return {(dlg->width() - bar - pictureWidth) / 2 + 108, (family == 3 ? 316 : 318) - scroll};
}

// What the window shows of the screen `want` (grey per byte) in the picture at scroll 0 and 970
// and stretched full screen; "" when all of it is right.
std::string SgEdgeShownDifference(CScreenGrabberDlg* dlg, int family, const std::vector<int>& want) {
  dlg->resize(500, 700);
  for (const int scroll : {0, CScreenGrabberDlg::kScrollMax}) {
    dlg->m_scroll->setValue(scroll);
    QImage all(dlg->size(), QImage::Format_RGB32);
    dlg->render(&all);
    const QPoint at = SgEdgeScreenAt(dlg, family, scroll);
    for (int y = 0; y < screen::kHeight; ++y)
      for (int x = 0; x < screen::kWidth; ++x) {
        if (!all.rect().contains(at + QPoint(x, y))) continue;
        const int v = want[static_cast<size_t>(y) * screen::kWidth + x];
        if (all.pixel(at + QPoint(x, y)) != qRgb(v, v, v))
          return "scroll " + std::to_string(scroll) + " pixel " + std::to_string(x) + "," + std::to_string(y) + ": " +
                 std::to_string(qGray(all.pixel(at + QPoint(x, y)))) + " for " + std::to_string(v);
      }
  }
  dlg->OnFullScreen();
  QImage all(dlg->size(), QImage::Format_RGB32);
  dlg->render(&all);
  dlg->OnFullScreen();
  const int h = dlg->height() - 10, w = static_cast<int>(h * 0.66), x0 = (dlg->width() - w) / 2;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      const int sx = (2 * i + 1) * screen::kWidth / (2 * w), sy = (2 * j + 1) * screen::kHeight / (2 * h);
      bool found = false;
      for (int dy = -1; dy <= 1 && !found; ++dy)
        for (int dx = -1; dx <= 1 && !found; ++dx) {
          const int x = sx + dx, y = sy + dy;
          if (x < 0 || y < 0 || x >= screen::kWidth || y >= screen::kHeight) continue;
          const int v = want[static_cast<size_t>(y) * screen::kWidth + x];
          found = all.pixel(x0 + i, 5 + j) == qRgb(v, v, v);
        }
      if (!found)
        return "full screen pixel " + std::to_string(i) + "," + std::to_string(j) + ": " +
               std::to_string(qGray(all.pixel(x0 + i, 5 + j)));
    }
  return "";
}

// Run-length streams an instrument may send at the edges of the screen and of the answer, as the
// Q47 sends them on a link that is not USB, and the raw screen of each family.
TEST(ScreenViewerPixels, RunLengthEdgesAndEachFamilysPlaceInEveryView) {
  SgBench b(commtest::Link::kNetwork, "Q47", "Q4700123", 5);
  b.Init();
  ASSERT_TRUE(b.dlg->m_bCompressed);
  std::vector<int> pattern(screen::kPixels);
  for (size_t i = 0; i < screen::kPixels; ++i) pattern[i] = SgEdgeGrey(i);

  // First screen: a stream that ends early (20000 bytes, then the end mark); nothing was shown
  // before, so the rest is black.
  sim::Bytes early;
  for (size_t i = 0; i < 20000;) {
    const size_t n = std::min<size_t>(100, 20000 - i);
    early.push_back(static_cast<uint8_t>(-static_cast<int>(n)));
    for (size_t k = 0; k < n; ++k) early.push_back(static_cast<uint8_t>(SgEdgeGrey(i + k)));
    i += n;
  }
  early.push_back(0);
  b.display->SetStream(early);
  b.dlg->FetchScreen();
  std::vector<int> want(screen::kPixels, 0);
  std::copy_n(pattern.begin(), 20000, want.begin());
  EXPECT_EQ(SgEdgeShownDifference(b.dlg.get(), 3, want), "");

  // A run across the screen's end: two runs a row, the last run 20 past the end, then a run that
  // must not show anywhere.
  sim::Bytes across;
  for (int y = 0; y < screen::kHeight; ++y) {
    across.insert(across.end(), {80, static_cast<uint8_t>(y)});
    across.insert(across.end(), {static_cast<uint8_t>(y == 239 ? 100 : 80), static_cast<uint8_t>(255 - y)});
  }
  across.insert(across.end(), {0x7F, 0xAB, 0x00});
  b.display->SetStream(across);
  b.dlg->FetchScreen();
  EXPECT_EQ(SgEdgeShownDifference(b.dlg.get(), 3, pattern), "");

  // A plain grey screen, then a stream of literals longer than the answer: 300 copies of 127
  // bytes (38100 pixels, 38400 stream bytes), then a copy of 100 of which 3 are received (the
  // answer's 38404 bytes); the bytes past the answer and the rest of the screen are not the
  // instrument's, and the screen before shows there.
  sim::Bytes grey;
  for (int k = 0; k < 303; ++k) grey.insert(grey.end(), {0x7F, 0x33});
  grey.push_back(0);
  b.display->SetStream(grey);
  b.dlg->FetchScreen();
  sim::Bytes literals;
  size_t pixel = 0;
  for (int k = 0; k < 300; ++k) {
    literals.push_back(static_cast<uint8_t>(-127));
    for (int j = 0; j < 127; ++j) literals.push_back(static_cast<uint8_t>(SgEdgeGrey(pixel++)));
  }
  literals.push_back(static_cast<uint8_t>(-100));
  for (int j = 0; j < 100; ++j) literals.push_back(static_cast<uint8_t>(j < 3 ? SgEdgeGrey(pixel++) : 0xEE));
  literals.push_back(0);
  ASSERT_EQ(literals.size(), 38400u + 1 + 100 + 1);
  b.display->SetStream(literals);
  b.dlg->FetchScreen();
  want.assign(screen::kPixels, 0x33);
  std::copy_n(pattern.begin(), 38103, want.begin());
  EXPECT_EQ(SgEdgeShownDifference(b.dlg.get(), 3, want), "");
  EXPECT_EQ(b.display->Channels(), (std::vector<int>{11, 11, 11, 11}));

  // Each family's raw screen at its own place in its own picture.
  sim::Bytes raw(screen::kPixels);
  for (size_t i = 0; i < screen::kPixels; ++i) raw[i] = static_cast<uint8_t>(pattern[i]);
  struct Family {
    const char* model;
    const char* serial;
    int family;
  } families[] = {{"Q47", "Q4700123", 3}, {"Vyx", "AB01234", 1}};
  for (const Family& f : families) {
    SCOPED_TRACE(f.model);
    SgBench r(commtest::Link::kSerial, f.model, f.serial, 4);
    r.display->SetScreen(raw);
    r.Init();
    ASSERT_EQ(r.dlg->m_nFamily, f.family);
    r.dlg->FetchScreen();
    EXPECT_EQ(r.display->Channels(), std::vector<int>{4});
    EXPECT_EQ(SgEdgeShownDifference(r.dlg.get(), f.family, pattern), "");
  }
}

}  // namespace
