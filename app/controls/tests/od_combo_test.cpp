// The owner-drawn combo: the bitmap on the unhighlighted first 20 pixels, the text 20 pixels
// in, in the highlight colours when selected; no bitmap when the high 16 bits are 0.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "controls/od_combo.h"
#include "platform/ui/ui_test_support.h"

namespace {

TEST(ODCombo, DrawsBitmapStripAndTextByItemData) {
  platform::uitest::TestApp();
  controls::CODCombo combo;
  int loaded = 0;
  combo.bitmapLoader = [&loaded](int id) {
    ++loaded;
    EXPECT_EQ(id, 391);
    QPixmap p(16, 14);
    p.fill(Qt::green);
    return p;
  };
  combo.AddItem("with bitmap", controls::CODCombo::MakeItemData(391, 7));
  combo.AddItem("plain", controls::CODCombo::MakeItemData(0, 8));
  EXPECT_EQ(combo.ItemData(0), (391u << 16) | 7u);
  EXPECT_EQ(combo.ItemData(1) & 0xFFFF, 8u);

  const QColor highlight = combo.palette().color(QPalette::Highlight);
  const QColor base = combo.palette().color(QPalette::Base);
  struct Case {
    int index;
    bool selected;
    QColor atBitmap, right;
    int bitmapsLoaded;
  };
  const Case cases[] = {{0, true, Qt::green, highlight, 1}, {1, false, Qt::magenta, base, 0},
                        {1, true, Qt::magenta, highlight, 0}, {5, true, Qt::magenta, Qt::magenta, 0}};
  for (const Case& c : cases) {
    QImage image(200, controls::CODCombo::kItemHeight, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    loaded = 0;
    {
      QPainter p(&image);
      combo.DrawItem(p, image.rect(), c.index, c.selected);
    }
    EXPECT_EQ(QColor(image.pixel(5, 5)), c.atBitmap) << c.index;   // the strip is never highlighted
    EXPECT_EQ(QColor(image.pixel(195, 1)), c.right) << c.index;
    EXPECT_EQ(loaded, c.bitmapsLoaded);
  }
}

}  // namespace
