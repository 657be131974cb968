// The dockable dialog bar: the hosted dialog's size becomes the bar's sizes (the docked
// dimension grows by border and edge); a bar docked at the bottom keeps a new height, not a
// width; a floating bar never gets smaller than the system's minimum window size.
#include <gtest/gtest.h>

#include <QMainWindow>
#include <QTest>

#include "controls/cool_dialog_bar.h"
#include "platform/ui/ui_test_support.h"

TEST(CoolDialogBar, SizesFollowTheDialogAndTheEdgeThatWasDragged) {
  platform::uitest::TestApp();
  QMainWindow frame;
  frame.setCentralWidget(new QWidget);
  frame.resize(800, 600);
  auto* dialog = new QWidget;
  dialog->resize(200, 150);
  auto* bar = new CCoolDialogBar;
  ASSERT_TRUE(bar->Create(&frame, dialog, "Log", 298, 0xFFFFFFFF));
  EXPECT_EQ(bar->m_dwStyle, 0x40FFFFu);
  EXPECT_EQ(bar->m_sizeHorz, QSize(200, 159));
  EXPECT_EQ(bar->m_sizeVert, QSize(209, 150));
  EXPECT_EQ(bar->m_sizeFloat, QSize(200, 150));

  frame.addDockWidget(Qt::BottomDockWidgetArea, bar);
  frame.show();
  QTest::qWait(20);
  EXPECT_EQ(bar->DockSide(), CCoolDialogBar::AFX_IDW_DOCKBAR_BOTTOM);
  const QSize vert = bar->m_sizeVert;
  frame.resizeDocks({bar}, {230}, Qt::Vertical);
  QTest::qWait(20);
  EXPECT_EQ(bar->m_sizeHorz.height(), bar->height());
  EXPECT_NE(bar->m_sizeHorz.height(), 159);
  EXPECT_EQ(bar->m_sizeVert, vert);
  EXPECT_EQ(bar->CalcFixedLayout(TRUE, TRUE), QSize(32767, bar->m_sizeHorz.height()));

  bar->setFloating(true);
  QTest::qWait(20);
  bar->resize(20, 10);
  QTest::qWait(20);
  const QSize min = CCoolDialogBar::MinimumWindowSize();
  EXPECT_GE(bar->m_sizeFloat.width(), min.width());
  EXPECT_GE(bar->m_sizeFloat.height(), min.height());
  EXPECT_EQ(bar->CalcFixedLayout(FALSE, TRUE), bar->m_sizeFloat);
}
