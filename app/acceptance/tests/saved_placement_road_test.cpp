// Saved window placements the screen no longer matches: the program started as main() starts it on
// a 1024x600 screen (window frames drawn) with a placement left by a larger screen, a monitor that
// is gone, a damaged profile or a window closed minimised or maximised. Whatever the profile holds,
// the main window and the screen viewer open on the screen with their title bars and edges inside
// the work area, a maximised one comes back to a size that fits, and runs at scale 2 keep the
// stored size from one run to the next.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLayout>
#include <QScreen>
#include <QStatusBar>
#include <QWindow>
#include <cstdint>
#include <vector>

#include "harness/offscreen_screen.h"
#include "harness/program_fixture.h"
#include "instmgr/sheet/im_property_sheet.h"
#include "platform/registry.h"
#include "shell/frame/main_frame.h"

namespace acceptance {
namespace {

constexpr int kPlacementScreenW = 1024, kPlacementScreenH = 600;

// The screen, set up before the fixture starts the toolkit.
class PlacementScreenFirst : private OffscreenScreenFirst {
 protected:
  // The logical work area is 1024x600 either way: 1024x600 at scale 1, 2048x1200 at scale 2.
  explicit PlacementScreenFirst(int scale = 1)
      : OffscreenScreenFirst(kPlacementScreenW * scale, kPlacementScreenH * scale, scale) {}
};

// The stored record as the profile keeps it: int32 values, little-endian.
std::vector<uint8_t> PlacementBytes(const std::vector<int32_t>& values) {
  std::vector<uint8_t> out;
  for (int32_t v : values)
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * b)));
  return out;
}
// length 44, flags 0, show state, minimised and maximised positions unset, normal rectangle.
std::vector<uint8_t> PlacementRecord(int32_t show, int32_t l, int32_t t, int32_t r, int32_t b) {
  return PlacementBytes({44, 0, show, -1, -1, -1, -1, l, t, r, b});
}

struct SavedPlacementCase {
  const char* what;
  std::vector<uint8_t> bytes;
  bool opensMaximised;
};

void PrintTo(const SavedPlacementCase& c, std::ostream* os) { *os << c.what; }

const int32_t kMinInt = INT32_MIN, kMaxInt = INT32_MAX;

const SavedPlacementCase kSavedPlacements[] = {
    {"right of and below a larger screen", PlacementRecord(1, 2600, 1500, 3400, 2000), false},
    {"on a monitor left of this one, now gone", PlacementRecord(1, -1700, -900, -900, -400), false},
    {"wider and taller than the screen", PlacementRecord(1, -10, -10, 2550, 1430), false},
    {"a rectangle of no size", PlacementRecord(1, 300, 200, 300, 200), false},
    {"a rectangle of a few pixels", PlacementRecord(1, 300, 200, 303, 202), false},
    {"a rectangle turned inside out", PlacementRecord(1, 900, 500, 100, 100), false},
    {"extreme numbers", PlacementRecord(1, kMinInt, kMinInt, kMaxInt, kMaxInt), false},
    {"extreme corner far out", PlacementRecord(1, kMaxInt - 1000, kMaxInt - 1000, kMaxInt, kMaxInt), false},
    {"closed minimised", PlacementRecord(2, 100, 50, 900, 550), false},
    {"closed minimised far off", PlacementRecord(2, -32000, -32000, -31840, -31969), false},
    {"an unknown show state", PlacementRecord(77, 100, 50, 900, 550), false},
    {"closed maximised on a larger screen", PlacementRecord(3, 2600, 1500, 4400, 2700), true},
    // A record without a rectangle is taken as damaged as a whole: the first size, not maximised.
    {"closed maximised, restore rectangle of no size", PlacementRecord(3, 0, 0, 0, 0), false},
    {"a record cut short",
     [] {
       auto b = PlacementRecord(1, 2600, 1500, 3400, 2000);
       b.resize(40);
       return b;
     }(),
     false},
    {"a record too long",
     [] {
       auto b = PlacementRecord(1, 2600, 1500, 3400, 2000);
       b.resize(48, 0);
       return b;
     }(),
     false},
    {"44 bytes of noise", std::vector<uint8_t>(44, 0xA5), false},
};

class SavedPlacementRoad : private PlacementScreenFirst,
                           public ProgramFixture,
                           public ::testing::WithParamInterface<SavedPlacementCase> {};

// The whole frame, title bar included, inside the work area; the window not smaller than its layout
// allows.
void ExpectFrameOnScreen(CMainFrame* frame, const char* when) {
  const QRect work = frame->screen()->availableGeometry();
  ASSERT_EQ(work.size(), QSize(kPlacementScreenW, kPlacementScreenH)) << "the screen the test set up";
  const QRect outer = frame->frameGeometry();
  EXPECT_TRUE(work.contains(outer)) << when << ": window " << outer.width() << "x" << outer.height() << "+" << outer.x()
                                    << "+" << outer.y();
  EXPECT_GT(outer.top(), work.top() - 1) << when << ": title bar above the screen";
  const QSize least = frame->layout()->minimumSize();
  EXPECT_GE(frame->width(), least.width()) << when;
  EXPECT_GE(frame->height(), least.height()) << when;
  QStatusBar* status = frame->statusBar();
  ASSERT_NE(status, nullptr);
  const QRect statusRect(status->mapToGlobal(QPoint(0, 0)), status->size());
  EXPECT_TRUE(work.contains(statusRect)) << when << ": status bar at y " << statusRect.y();
}

TEST_P(SavedPlacementRoad, TheMainWindowOpensOnTheScreen) {
  const SavedPlacementCase& c = GetParam();
  platform::Profile::WriteBinary("MainFrame", "WP", c.bytes.data(), c.bytes.size());
  StartProgram();
  CMainFrame* frame = Frame();
  ASSERT_NE(frame, nullptr);
  EXPECT_FALSE(frame->isMinimized()) << c.what;
  EXPECT_EQ(frame->isMaximized(), c.opensMaximised) << c.what;
  ExpectFrameOnScreen(frame, "opened");
  if (frame->isMaximized()) {
    // The user takes it out of maximised: the restore size fits this screen too.
    frame->showNormal();
    WaitFor([&] { return !frame->isMaximized(); });
    Settle();
    ExpectFrameOnScreen(frame, "restored");
  }
}

// Runs at scale 2 after one on a larger screen at scale 1: the stored size is this screen's, and
// the next run neither grows nor shrinks it.
class ScaledPlacementRoad : private PlacementScreenFirst, public ProgramFixture {
 protected:
  ScaledPlacementRoad() : PlacementScreenFirst(2) {}
};

TEST_F(ScaledPlacementRoad, TheStoredSizeStaysTheSameFromRunToRun) {
  ASSERT_EQ(qgetenv("QT_SCALE_FACTOR"), "2");
  const auto big = PlacementRecord(1, 10, 10, 1910, 1110);
  platform::Profile::WriteBinary("MainFrame", "WP", big.data(), big.size());
  std::vector<QRect> stored;
  for (int run = 0; run < 3; ++run) {
    StartProgram();
    EXPECT_DOUBLE_EQ(Frame()->devicePixelRatioF(), 2.0);
    ExpectFrameOnScreen(Frame(), "opened");
    EndProgram();
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(platform::Profile::GetBinary("MainFrame", "WP", &bytes));
    ASSERT_EQ(bytes.size(), 44u);
    auto at = [&](int i) {
      uint32_t u = 0;
      for (int b = 0; b < 4; ++b) u |= static_cast<uint32_t>(bytes[i * 4 + b]) << (8 * b);
      return static_cast<int32_t>(u);
    };
    stored.push_back(QRect(QPoint(at(7), at(8)), QPoint(at(9) - 1, at(10) - 1)));
    EXPECT_LE(stored.back().width(), kPlacementScreenW) << "run " << run;
    EXPECT_LE(stored.back().height(), kPlacementScreenH) << "run " << run;
  }
  EXPECT_EQ(stored[1], stored[0]);
  EXPECT_EQ(stored[2], stored[0]);
}

// The screen viewer keeps its own placement: one left by a larger screen or a monitor that is gone
// opens it inside the work area too.
class SavedViewerPlacementRoad : private PlacementScreenFirst, public ProgramFixture {};

TEST_F(SavedViewerPlacementRoad, TheScreenViewerOpensOnTheScreen) {
  StartNetworkSimulator();
  StartProgram();
  const std::vector<uint8_t> places[] = {PlacementRecord(1, 2600, 1500, 3300, 2100),
                                         PlacementRecord(1, -1700, -900, -1000, -300),
                                         PlacementRecord(3, 2600, 1500, 3300, 2100)};
  ConnectNetwork([&](CIMPropertySheet* sheet) {
    QWidget* manual = ShowPage(sheet, "Manual Control");
    ASSERT_NE(manual, nullptr);
    for (const auto& place : places) {
      platform::Profile::WriteBinary("ScreenGrabber", "WP", place.data(), place.size());
      bool seen = false;
      QRect outer, work;
      answer.When("Screen Viewer", [&](QWidget* window) {
        seen = true;
        work = window->screen()->availableGeometry();
        outer = window->isMaximized() ? window->normalGeometry() : window->frameGeometry();
        window->close();
      });
      ASSERT_TRUE(ClickButton(manual, "ScreenGrabber"));
      ASSERT_TRUE(WaitFor([&] { return seen && QApplication::activeModalWidget() == sheet; }, 20000));
      EXPECT_TRUE(work.contains(outer)) << "viewer at " << outer.width() << "x" << outer.height() << "+" << outer.x()
                                        << "+" << outer.y();
    }
  });
  Disconnect();
}

INSTANTIATE_TEST_SUITE_P(Saved, SavedPlacementRoad, ::testing::ValuesIn(kSavedPlacements),
                         [](const ::testing::TestParamInfo<SavedPlacementCase>& info) {
                           return "Case" + std::to_string(info.index);
                         });

}  // namespace
}  // namespace acceptance
