// On a small screen the main window opens inside the work area with its status bar on show:
// a 1024x600 screen, and the same room at a scale factor of 2 on a 2048x1200 screen. The
// screen is the offscreen platform's, configured before the program's toolkit starts.
#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QStatusBar>
#include <QToolButton>

#include "harness/offscreen_screen.h"
#include "harness/program_fixture.h"
#include "shell/frame/main_frame.h"

namespace acceptance {
namespace {

// One offscreen screen of this size (window frames drawn), chosen before the fixture starts
// the toolkit; the scale factor too. Each test runs in a process of its own.
class SmallRoadScreenFirst : private OffscreenScreenFirst {
 protected:
  SmallRoadScreenFirst(int width, int height, double scale) : OffscreenScreenFirst(width, height, scale) {}
};

struct SmallScreenBase : SmallRoadScreenFirst {
  SmallScreenBase() : SmallRoadScreenFirst(1024, 600, 1.0) {}
};
struct ScaledScreenBase : SmallRoadScreenFirst {
  ScaledScreenBase() : SmallRoadScreenFirst(2048, 1200, 2.0) {}
};

// The work area the main window must keep to, and what of the window must lie inside it.
void ExpectInsideWorkArea(CMainFrame* frame) {
  QScreen* screen = frame->screen();
  ASSERT_NE(screen, nullptr);
  const QRect work = screen->availableGeometry();
  EXPECT_EQ(work.size(), QSize(1024, 600)) << "the screen the test set up";
  EXPECT_TRUE(work.contains(frame->frameGeometry()))
      << "window " << frame->frameGeometry().width() << "x" << frame->frameGeometry().height() << "+"
      << frame->frameGeometry().x() << "+" << frame->frameGeometry().y();
  QStatusBar* status = frame->statusBar();
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(status->isVisible());
  const QRect statusRect(status->mapToGlobal(QPoint(0, 0)), status->size());
  EXPECT_TRUE(work.contains(statusRect)) << "status bar at y " << statusRect.y() << ", height " << statusRect.height();
  for (QAbstractButton* b : frame->findChildren<QToolButton*>()) {
    if (!b->isVisible()) continue;
    const QRect r(b->mapToGlobal(QPoint(0, 0)), b->size());
    EXPECT_TRUE(work.contains(r)) << Plain(b->text()).toStdString() << " at " << r.x() << "," << r.y();
  }
}

struct SmallScreen : SmallScreenBase, ProgramFixture {};
struct ScaledScreen : ScaledScreenBase, ProgramFixture {};

TEST_F(SmallScreen, TheMainWindowFitsTheWorkAreaWithItsStatusBar) {
  StartProgram({WriteSampleArchive("site.norvdl")});
  ExpectInsideWorkArea(Frame());
}

TEST_F(ScaledScreen, TheMainWindowFitsTheWorkAreaAtScaleTwo) {
  ASSERT_EQ(qgetenv("QT_SCALE_FACTOR"), "2");
  StartProgram({WriteSampleArchive("site.norvdl")});
  EXPECT_DOUBLE_EQ(Frame()->devicePixelRatioF(), 2.0);
  ExpectInsideWorkArea(Frame());
}

}  // namespace
}  // namespace acceptance
