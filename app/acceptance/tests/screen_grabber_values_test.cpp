// The Screen Viewer as a user connected to an instrument meets it, the program started as main()
// starts it and instrument-sim as the instrument: the grey levels the window shows where the
// instrument's screen sits in the picture (scrolled to either end) and stretched over the window,
// each key area of the picture (inside, on its edges, just outside) against the keys the
// instrument received, the screen channel asked for per model and link, the viewer's choices kept
// across a close and a reopen, and a link that goes away while the viewer is open.
#include <algorithm>
#include <cmath>

#include <csignal>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTest>

#include "controls/window_placement.h"
#include "harness/program_fixture.h"
#include "instmgr/screen/screen_grabber_dlg.h"
#include "instmgr/sheet/im_property_sheet.h"
#include "platform/registry.h"

namespace acceptance {
namespace {

// What the simulated instrument shows: its background grey (0x40 until a key was pressed, then
// that key's code) with a white bar across rows 20..29 of its 160 x 240 pixels.
constexpr int kSgvWidth = 160, kSgvHeight = 240;
int SgvInstrumentGrey(int row, int background) { return row >= 20 && row < 30 ? 255 : background; }

// The picture's key areas: left, top, width, height in picture coordinates, and the key code.
struct SgvKeyArea {
  int key, left, top, width, height;
};
constexpr SgvKeyArea kSgvKeys[] = {
    {'1', 110, 595, 34, 16}, {'2', 173, 595, 33, 16}, {'3', 233, 595, 33, 16}, {'1', 110, 530, 34, 26},
    {'2', 163, 530, 53, 26}, {'3', 233, 530, 33, 26}, {'7', 106, 630, 63, 43}, {'8', 207, 630, 64, 43},
    {'i', 152, 677, 68, 30}, {'j', 110, 696, 35, 73}, {'k', 231, 692, 37, 78}, {'m', 150, 758, 75, 29},
    {' ', 163, 717, 50, 30}, {'9', 105, 789, 42, 42}, {'t', 231, 790, 39, 40},
};
// The first area holding the picture point wins; 0: none.
int SgvKeyAt(int x, int y) {
  for (const SgvKeyArea& k : kSgvKeys)
    if (k.left <= x && x < k.left + k.width && k.top <= y && y < k.top + k.height) return k.key;
  return 0;
}

QImage SgvGrab(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }

// The picture's left edge in the client area: centred beside the scroll bar while it shows.
int SgvPictureX(CScreenGrabberDlg* dlg) {
  const int pictureWidth = static_cast<int>(std::lround(dlg->m_picture.width() / dlg->m_picture.devicePixelRatio()));
  const int bar = dlg->height() < 970 ? 45 : 0;
  return (dlg->width() - bar - pictureWidth) / 2;
}

// The instrument's pixels at (x0, y0) in the grab, unscaled, wherever they fall in the window;
// "" when every one shows the instrument's grey, else the first that does not.
std::string SgvUnscaledDifference(const QImage& grab, int x0, int y0, int background) {
  for (int y = 0; y < kSgvHeight; ++y)
    for (int x = 0; x < kSgvWidth; ++x) {
      if (!grab.rect().contains(x0 + x, y0 + y)) continue;
      const int want = SgvInstrumentGrey(y, background);
      if (grab.pixel(x0 + x, y0 + y) != qRgb(want, want, want))
        return "screen pixel " + std::to_string(x) + "," + std::to_string(y) + " shows " +
               QColor(grab.pixel(x0 + x, y0 + y)).name().toStdString() + " for grey " + std::to_string(want);
    }
  return "";
}

// The screen stretched over the client area: h = client height - 10, w = trunc(h x 0.66), at
// ((client width - w) / 2, 5); each shown pixel the instrument's pixel under it (rows next to the
// bar's edges may round either way), and the background colour around it.
std::string SgvFullScreenDifference(const QImage& grab, int background) {
  const int h = grab.height() - 10, w = static_cast<int>(h * 0.66), x0 = (grab.width() - w) / 2, y0 = 5;
  for (int j = 0; j < h; ++j) {
    const double row = (j + 0.5) * kSgvHeight / h;
    if (std::abs(row - 20) < 1.5 || std::abs(row - 30) < 1.5) continue;
    const int want = SgvInstrumentGrey(static_cast<int>(row), background);
    for (int i = 0; i < w; ++i)
      if (grab.pixel(x0 + i, y0 + j) != qRgb(want, want, want))
        return "shown pixel " + std::to_string(i) + "," + std::to_string(j) + " of " + std::to_string(w) + "x" +
               std::to_string(h) + " shows " + QColor(grab.pixel(x0 + i, y0 + j)).name().toStdString() +
               " for grey " + std::to_string(want);
  }
  const QRgb fill = qRgb(15, 38, 100);
  for (const QPoint p : {QPoint(x0 - 1, y0 + h / 2), QPoint(x0 + w, y0 + h / 2), QPoint(x0 + w / 2, y0 - 1),
                         QPoint(x0 + w / 2, y0 + h)})
    if (grab.pixel(p) != fill)
      return "around the screen at " + std::to_string(p.x()) + "," + std::to_string(p.y()) + ": " +
             QColor(grab.pixel(p)).name().toStdString();
  return "";
}

// The simulator's request log: the screen channels asked for and the keys received, in order.
struct SgvRequests {
  std::vector<int> channels, keys;
};
SgvRequests SgvReadLog(const QString& path) {
  SgvRequests r;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return r;
  for (const QByteArray& line : f.readAll().split('\n')) {
    const QList<QByteArray> w = line.split(' ');
    if (w.size() < 4 || w[0] != "request") continue;
    if (w[1] == "80" && w[2] == "00" && (w[3] == "04" || w[3] == "0b")) r.channels.push_back(w[3].toInt(nullptr, 16));
    if (line.endsWith("(5 bytes)") && w[1] == "01" && w[2] == "00" && w[3] == "00" && w[5] == "aa")
      r.keys.push_back(w[4].toInt(nullptr, 16));
  }
  return r;
}

class ScreenGrabberValues : public ProgramFixture {
 protected:
  // Manual Control > ScreenGrabber; `inViewer` runs with the viewer open once its first screen
  // is on view (when `firstScreen`), then the viewer is closed as the user closes it, and the
  // sheet is back (when `sheetStays`). False when it did not open.
  bool OpenViewer(CIMPropertySheet* sheet, const std::function<void(CScreenGrabberDlg*)>& inViewer,
                  bool sheetStays = true, bool firstScreen = true) {
    bool seen = false, done = false;
    answer.When("Screen Viewer", [&](QWidget* window) {
      seen = true;
      auto* dlg = dynamic_cast<CScreenGrabberDlg*>(window);
      EXPECT_NE(dlg, nullptr);
      if (dlg && (!firstScreen || WaitFor([&] { return !dlg->m_screen.IsEmpty() && !dlg->m_bFetching; }, 20000)))
        inViewer(dlg);
      else ADD_FAILURE() << "no screen came";
      if (window->isVisible()) window->close();
      done = true;
    });
    QWidget* manual = ShowPage(sheet, "Manual Control");
    if (!manual || !ClickButton(manual, "ScreenGrabber")) return false;
    return WaitFor([&] { return done && (!sheetStays || QApplication::activeModalWidget() == sheet); }, 60000) && seen;
  }

  // Waits until the next whole fetch has been drawn.
  static void NextScreen(CScreenGrabberDlg* dlg) {
    WaitFor([&] { return dlg->m_bFetching; }, 3000);
    WaitFor([&] { return !dlg->m_bFetching; }, 10000);
    Settle(30);
  }

  // In the picture, scrolled to each end and between: the screen's pixels at the picture's
  // left + 108 and `top` - scroll.
  void CheckPictureAtEachScroll(CScreenGrabberDlg* dlg, int top, int background) {
    ASSERT_TRUE(dlg->m_scroll->isVisible());
    for (const int scroll : {0, 160, 300, 970}) {
      SCOPED_TRACE("scrolled to " + std::to_string(scroll));
      if (scroll == 0) dlg->m_scroll->triggerAction(QAbstractSlider::SliderToMinimum);
      else if (scroll == 970) dlg->m_scroll->triggerAction(QAbstractSlider::SliderToMaximum);
      else dlg->m_scroll->setValue(scroll);
      ASSERT_EQ(dlg->m_scroll->value(), scroll);
      const QImage grab = SgvGrab(dlg);
      const int x0 = SgvPictureX(dlg) + 108, y0 = top - scroll;
      EXPECT_EQ(SgvUnscaledDifference(grab, x0, y0, background), "");
      // Nothing of the screen beside it: its first and last columns are its edges.
      if (y0 + 25 >= 0 && y0 + 25 < grab.height()) {
        EXPECT_NE(grab.pixel(x0 - 1, y0 + 25), qRgb(255, 255, 255));
        EXPECT_NE(grab.pixel(x0 + kSgvWidth, y0 + 25), qRgb(255, 255, 255));
      }
      if (y0 - 1 >= 0) EXPECT_NE(grab.pixel(x0 + 80, y0 - 1), qRgb(background, background, background));
      if (y0 + kSgvHeight >= 0 && y0 + kSgvHeight < grab.height())
        EXPECT_NE(grab.pixel(x0 + 80, y0 + kSgvHeight), qRgb(background, background, background));
    }
  }

  // Clicks the picture point (x, y) at scroll position 160 as the user does; the key it should
  // send (0 none) is added to `sent` once it went out, and the screen then shows it.
  static void ClickPicture(CScreenGrabberDlg* dlg, int x, int y, std::vector<int>* sent) {
    const int want = SgvKeyAt(x, y);
    SCOPED_TRACE("picture point " + std::to_string(x) + "," + std::to_string(y));
    QTest::mouseClick(dlg, Qt::LeftButton, {}, QPoint(SgvPictureX(dlg) + x, y - dlg->m_scroll->value()));
    EXPECT_EQ(dlg->GetPendingKey(), want);
    if (!want) return;
    sent->push_back(want);
    ASSERT_TRUE(WaitFor([&] { return dlg->GetPendingKey() == 0; }, 10000));
    NextScreen(dlg);
    const QImage grab = SgvGrab(dlg);
    const int x0 = SgvPictureX(dlg) + 108, y0 = 316 - dlg->m_scroll->value();
    EXPECT_EQ(grab.pixel(x0 + 5, y0 + 100), qRgb(want, want, want));
  }
};

// A Q47 of firmware 2.2 on the network module: the run-length channel; the instrument's pixels in
// the picture at every scroll position and stretched full screen; every key area's edges; Ctrl+F
// and the scroll position kept across a close and a reopen, with the window's size.
TEST_F(ScreenGrabberValues, Q47OnTheNetworkPixelsKeysAndKeptChoices) {
  const QString log = QDir(home.Path()).filePath("requests.log");
  StartNetworkSimulator({"--request-log", log});
  StartProgram();
  std::vector<int> sent;
  ConnectNetwork([&](CIMPropertySheet* sheet) {
    // First opening: nothing stored yet.
    EXPECT_TRUE(OpenViewer(sheet, [&](CScreenGrabberDlg* dlg) {
      EXPECT_EQ(dlg->m_scroll->value(), 160);
      dlg->resize(520, 720);
      Settle(50);
      CheckPictureAtEachScroll(dlg, 316, 0x40);

      // Each key area: its corners inside, and a step past each edge.
      dlg->m_scroll->setValue(160);
      for (const SgvKeyArea& k : kSgvKeys) {
        for (const QPoint p : {QPoint(k.left, k.top), QPoint(k.left + k.width - 1, k.top + k.height - 1),
                               QPoint(k.left - 1, k.top), QPoint(k.left + k.width, k.top + k.height - 1),
                               QPoint(k.left, k.top - 1), QPoint(k.left + k.width - 1, k.top + k.height)})
          ClickPicture(dlg, p.x(), p.y(), &sent);
      }
      const int background = sent.empty() ? 0x40 : sent.back();

      // Full screen (Ctrl+F): the screen stretched, and a click where a key was sends nothing.
      dlg->m_scroll->setValue(230);
      QTest::keyClick(dlg, Qt::Key_F, Qt::ControlModifier);
      Settle(50);
      EXPECT_FALSE(dlg->m_scroll->isVisible());
      NextScreen(dlg);
      EXPECT_EQ(SgvFullScreenDifference(SgvGrab(dlg), background), "");
      QTest::mouseClick(dlg, Qt::LeftButton, {}, QPoint(SgvPictureX(dlg) + 120, 640 - 230));
      EXPECT_EQ(dlg->GetPendingKey(), 0);
    }));
    // Kept when the viewer closed.
    EXPECT_EQ(platform::Profile::GetInt("Options", "SGFullScreen", -5), 1);
    EXPECT_EQ(platform::Profile::GetInt("ScreenGrabber", "SGYOffset", -5), 230);
    const auto wp = WindowPlacement::Load("ScreenGrabber");
    ASSERT_TRUE(wp.has_value());
    EXPECT_EQ(QSize(wp->right - wp->left, wp->bottom - wp->top), QSize(520, 720));

    // Reopened: full screen, at that size, scrolled as it was left.
    EXPECT_TRUE(OpenViewer(sheet, [&](CScreenGrabberDlg* dlg) {
      EXPECT_EQ(dlg->size(), QSize(520, 720));
      const int background = sent.empty() ? 0x40 : sent.back();
      EXPECT_EQ(SgvFullScreenDifference(SgvGrab(dlg), background), "");
      QTest::keyClick(dlg, Qt::Key_F, Qt::ControlModifier);
      Settle(50);
      EXPECT_EQ(dlg->m_scroll->value(), 230);
      const QImage grab = SgvGrab(dlg);
      EXPECT_EQ(SgvUnscaledDifference(grab, SgvPictureX(dlg) + 108, 316 - 230, background), "");
    }));
    EXPECT_EQ(platform::Profile::GetInt("Options", "SGFullScreen", -5), 0);
  });
  Disconnect();
  netSim.Stop();
  const SgvRequests got = SgvReadLog(log);
  EXPECT_EQ(got.keys, sent);
  ASSERT_FALSE(got.channels.empty());
  EXPECT_EQ(std::count(got.channels.begin(), got.channels.end(), 11), static_cast<long>(got.channels.size()));
  // Two corners of every area went out, each once.
  EXPECT_EQ(sent.size(), 2 * std::size(kSgvKeys));
}

// A Vyx on the serial line: the raw channel, its screen 318 - scroll down the picture, a key;
// then the instrument goes away while the viewer is open: the viewer closes itself, the sheet
// closes, and the user is told.
TEST_F(ScreenGrabberValues, VyxOnTheSerialLineThenTheInstrumentGoes) {
  const QString log = QDir(home.Path()).filePath("requests.log");
  StartSerialSimulator({"--model", "Vyx", "--serial", "AB01234", "--request-log", log});
  StartProgram();
  QStringList lost;
  answer.When("Connection to instrument has been lost.", [&](QWidget* window) {
    lost << MessageText(window);
    ClickButton(window, "OK");
  }, 0);
  std::vector<int> sent;
  bool viewerClosedItself = false;
  ConnectRs232([&](CIMPropertySheet* sheet) {
    EXPECT_TRUE(OpenViewer(sheet, [&](CScreenGrabberDlg* dlg) {
      dlg->resize(500, 700);
      Settle(50);
      CheckPictureAtEachScroll(dlg, 318, 0x40);
      dlg->m_scroll->setValue(160);
      QTest::mouseClick(dlg, Qt::LeftButton, {}, QPoint(SgvPictureX(dlg) + 231 + 10, 790 + 10 - 160));
      sent.push_back('t');
      ASSERT_TRUE(WaitFor([&] { return dlg->GetPendingKey() == 0; }, 10000));
      NextScreen(dlg);
      EXPECT_EQ(SgvUnscaledDifference(SgvGrab(dlg), SgvPictureX(dlg) + 108, 318 - 160, 't'), "");
      // The instrument goes.
      sim.Stop();
      viewerClosedItself = WaitFor([&] { return !dlg->isVisible(); }, 30000);
    }, false));
    EXPECT_TRUE(WaitFor([&] { return !sheet->isVisible(); }, 30000)) << "the sheet stayed open on a lost link";
  });
  EXPECT_TRUE(viewerClosedItself) << "the viewer stayed open on a lost link";
  EXPECT_TRUE(WaitFor([&] { return !lost.isEmpty(); }, 30000)) << answer.Seen().join('\n').toStdString();
  const SgvRequests got = SgvReadLog(log);
  EXPECT_EQ(got.keys, sent);
  ASSERT_FALSE(got.channels.empty());
  EXPECT_EQ(std::count(got.channels.begin(), got.channels.end(), 4), static_cast<long>(got.channels.size()));
}

// An instrument without a screen to give, then one whose screen answers turn to garbage while the
// viewer shows it: the window never shows a picture it did not get, never hangs, and closes when
// the user closes it; the sheet stays, and the instrument still answers it.
TEST_F(ScreenGrabberValues, ScreenAnswersThatFailLeaveTheViewerClosable) {
  StartNetworkSimulator({"--without", "screen"});
  StartProgram();
  ConnectNetwork([&](CIMPropertySheet* sheet) {
    EXPECT_TRUE(OpenViewer(sheet, [&](CScreenGrabberDlg* dlg) {
      dlg->resize(500, 700);
      NextScreen(dlg);
      NextScreen(dlg);
      EXPECT_TRUE(dlg->m_screen.IsEmpty());
      // Nothing but the window's background where the screen would be.
      const QImage grab = SgvGrab(dlg);
      const int x0 = SgvPictureX(dlg) + 108, y0 = 316 - dlg->m_scroll->value();
      for (const QPoint p : {QPoint(x0, y0), QPoint(x0 + 80, y0 + 25), QPoint(x0 + 159, y0 + 239)})
        EXPECT_EQ(grab.pixel(p), qRgb(15, 38, 100));
      // A key still goes out, and closing works.
      QTest::mouseClick(dlg, Qt::LeftButton, {}, QPoint(SgvPictureX(dlg) + 120, 640 - dlg->m_scroll->value()));
      EXPECT_TRUE(WaitFor([&] { return dlg->GetPendingKey() == 0; }, 10000));
    }, true, false));
    EXPECT_TRUE(sheet->isVisible());
  });
  Disconnect();
  netSim.Stop();

  StartNetworkSimulator({"--fault", "garbage", "--fault-on", "128.11", "--fault-on-signal", "--fault-count", "-1"});
  ConnectNetwork([&](CIMPropertySheet* sheet) {
    EXPECT_TRUE(OpenViewer(sheet, [&](CScreenGrabberDlg* dlg) {
      ::kill(pid_t(netSim.Pid()), SIGRTMIN);
      for (int i = 0; i < 3; ++i) NextScreen(dlg);
      EXPECT_TRUE(dlg->isVisible());
      QElapsedTimer closing;
      closing.start();
      dlg->close();
      EXPECT_TRUE(WaitFor([&] { return !dlg->isVisible(); }, 60000));
      EXPECT_LT(closing.elapsed(), 60000);
    }));
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(StatusRows(sheet).isEmpty());
  });
  Disconnect();
}

}  // namespace
}  // namespace acceptance
