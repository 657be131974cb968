// The icon button: a press shows the pressed look; the one-shot buttons let go on release,
// the view buttons stay pressed until their window says otherwise.
#include <gtest/gtest.h>

#include <QTest>

#include "controls/command_button.h"
#include "platform/ui/ui_test_support.h"

namespace {

TEST(CommandButton, OnlyOneShotButtonsLetGoOnRelease) {
  platform::uitest::TestApp();
  for (int id : {1831, 1832, 1833, 1834}) {
    CCommandButton b(id);
    EXPECT_EQ(b.size(), QSize(24, 24));
    QTest::mousePress(&b, Qt::LeftButton);
    EXPECT_TRUE(b.IsPressed()) << id;
    QTest::mouseRelease(&b, Qt::LeftButton);
    EXPECT_EQ(b.IsPressed(), id == 1833 || id == 1834) << id;
  }
}

TEST(CommandButton, DisabledLookIsFramed) {
  platform::uitest::TestApp();
  CCommandButton b(1831);
  QPixmap red(24, 24);
  red.fill(Qt::red);
  b.SetIcons(QIcon(red), QIcon(red));
  b.setEnabled(false);
  const QImage img = b.grab().toImage();
  // The frame's bottom-right line in the text colour; inside, the greyed icon is no longer red.
  EXPECT_EQ(img.pixelColor(23, 10), b.palette().color(QPalette::WindowText));
  EXPECT_NE(img.pixelColor(10, 10), QColor(Qt::red));
  b.setEnabled(true);
  EXPECT_EQ(b.grab().toImage().pixelColor(10, 10), QColor(Qt::red));
}

}  // namespace
