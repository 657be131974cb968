// The Instrument Manager on a small screen, through the program's start-up against
// instrument-sim: on a 1024 x 600 work area (also drawn at scale factor 2 on a 2048 x 1200
// screen) the sheet lies inside the work area, and on every page and sub-page each button and
// field can be scrolled into view inside it. On a screen with room, every page shows whole.
//
// The screen is the offscreen platform's, described before the test process makes its one
// application object: CTest runs every test in a process of its own. Run together in one
// process, a test that finds another screen skips.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <unistd.h>

#include "harness/offscreen_screen.h"
#include "harness/program_fixture.h"
#include "instmgr/sheet/im_property_sheet.h"

namespace acceptance {
namespace {

struct Screen {
  const char* name;
  int width, height;
  const char* scale;  // QT_SCALE_FACTOR
};

const Screen kScreens[] = {{"Small", 1024, 600, "1"}, {"SmallAtScale2", 2048, 1200, "2"}};

// Set up ahead of the fixture (and its application object): the offscreen screen of the
// test's parameter.
class ScreenFirst : private OffscreenScreenFirst {
 protected:
  explicit ScreenFirst(const Screen& s) : OffscreenScreenFirst(s.width, s.height, std::atof(s.scale)) {}
};

class SmallScreen : private ScreenFirst, public ProgramFixture, public ::testing::WithParamInterface<Screen> {
 protected:
  SmallScreen() : ScreenFirst(GetParam()) {}
};

bool InTabBar(QWidget* w) {
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
    if (qobject_cast<QTabBar*>(p)) return true;
  return false;
}

// The part of `w` that its parents leave on show, up to `top`, in global coordinates: a field
// pushed past the edge of its group or page is cut there whatever the scroll bar does.
QRect UnclippedPart(QWidget* w, QWidget* top) {
  QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
  for (QWidget* p = w->parentWidget(); p && p != top; p = p->parentWidget())
    r &= QRect(p->mapToGlobal(QPoint(0, 0)), p->size());
  return r;
}

// Every button and field shown on `page`: its whole rectangle scrolled into view as a user
// scrolls, then wholly on show (no parent cuts it), inside the sheet's visible page area and
// inside the work area.
void ExpectEveryControlReachable(CIMPropertySheet* sheet, QWidget* page, const QString& where, const QRect& area) {
  QScrollArea* scroll = sheet->PageArea();
  ASSERT_NE(scroll, nullptr);
  int checked = 0;
  for (QWidget* w : page->findChildren<QWidget*>()) {
    const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                         qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w);
    if (!control || !w->isVisibleTo(sheet) || !w->isVisible() || InTabBar(w)) continue;
    if (qobject_cast<QLineEdit*>(w) && qobject_cast<QComboBox*>(w->parentWidget())) continue;  // the combo's own
    // The whole rectangle: scrolling "to a widget" brings a text field's cursor into view, not
    // its frame.
    const QPoint centre = w->mapTo(scroll->widget(), w->rect().center());
    scroll->ensureVisible(centre.x(), centre.y(), w->width() / 2 + 1, w->height() / 2 + 1);
    Settle(0);
    const QRect global(w->mapToGlobal(QPoint(0, 0)), w->size());
    const QRect shown(scroll->viewport()->mapToGlobal(QPoint(0, 0)), scroll->viewport()->size());
    EXPECT_EQ(UnclippedPart(w, sheet), global) << where.toStdString() << ": " << w->objectName().toStdString() << " ("
                                                << w->metaObject()->className() << ") is cut by one of its parents";
    const QString name = w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName();
    QString text;
    if (auto* b = qobject_cast<QAbstractButton*>(w)) text = Plain(b->text());
    EXPECT_TRUE(shown.contains(global) && area.contains(global))
        << where.toStdString() << ": " << name.toStdString() << " \"" << text.toStdString() << "\" at ("
        << global.x() << ", " << global.y() << ") " << global.width() << "x" << global.height() << ", page area ("
        << shown.x() << ", " << shown.y() << ") " << shown.width() << "x" << shown.height();
    ++checked;
  }
  EXPECT_GT(checked, 0) << where.toStdString();
}

TEST_P(SmallScreen, EveryPageOfTheInstrumentManagerCanBeFinishedInsideTheWorkArea) {
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  const QRect area = screen->availableGeometry();
  if (area.size() != QSize(1024, 600)) GTEST_SKIP() << "the process already has another screen";
  EXPECT_DOUBLE_EQ(screen->devicePixelRatio(), std::atof(GetParam().scale)) << "the screen the test set up";
  StartNetworkSimulator();
  StartProgram();
  // What some sub-pages tell as they are first shown.
  answer.Always("Sound Recording Sample Rate changed", "OK");
  int pages = 0;
  ConnectNetwork([&](CIMPropertySheet* sheet) {
    auto* tabs = sheet->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    Settle(200);
    EXPECT_TRUE(area.contains(sheet->frameGeometry()))
        << "the sheet's frame (" << sheet->frameGeometry().x() << ", " << sheet->frameGeometry().y() << ") "
        << sheet->frameGeometry().width() << "x" << sheet->frameGeometry().height();
    const QRect close(sheet->CloseButton()->mapToGlobal(QPoint(0, 0)), sheet->CloseButton()->size());
    EXPECT_TRUE(area.contains(close)) << "Close lies outside the work area";
    pages = ForEachInstrumentManagerPage(sheet, [&](QWidget* page, QWidget*, const QString& where) {
      ExpectEveryControlReachable(sheet, page, where, area);
    });
    EXPECT_TRUE(area.contains(sheet->frameGeometry()));
  });
  // Six pages, the Settings and System pages by their sub-pages.
  EXPECT_GT(pages, 6);
  Disconnect();
}

INSTANTIATE_TEST_SUITE_P(Screens, SmallScreen, ::testing::ValuesIn(kScreens),
                         [](const ::testing::TestParamInfo<Screen>& info) { return std::string(info.param.name); });

// A screen with room for every page: a page larger than the first one shown widens and
// lengthens the sheet as it is shown, where it used to hide its edge behind scroll bars.
class RoomyScreen : private ScreenFirst, public ProgramFixture {
 protected:
  RoomyScreen() : ScreenFirst({"Roomy", 1600, 1200, "1"}) {}
};

TEST_F(RoomyScreen, EveryPageShowsWholeWithoutScrolling) {
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  const QRect area = screen->availableGeometry();
  if (area.size() != QSize(1600, 1200)) GTEST_SKIP() << "the process already has another screen";
  StartSerialSimulator();
  StartProgram();
  answer.Always("Sound Recording Sample Rate changed", "OK");
  int pages = 0;
  ConnectRs232([&](CIMPropertySheet* sheet) {
    QScrollArea* scroll = sheet->PageArea();
    ASSERT_NE(scroll, nullptr);
    pages = ForEachInstrumentManagerPage(sheet, [&](QWidget*, QWidget*, const QString& where) {
      Settle(50);
      EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << where.toStdString() << ": the page is cut at its side";
      EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << where.toStdString() << ": the page is cut at its foot";
      EXPECT_TRUE(area.contains(sheet->frameGeometry())) << where.toStdString() << ": the sheet leaves the work area";
    });
  });
  EXPECT_GT(pages, 6);
  Disconnect();
}

}  // namespace
}  // namespace acceptance
