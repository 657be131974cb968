// How cells look: highlight and plain colours probed on a grabbed picture, grid lines over
// hidden rows, the ampersand that shows as itself, measuring word-broken text, an image that
// must fit on screen but always prints, and the grey of text on a two-colour printer.
#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QTest>

#include "grid_test_support.h"

using namespace gridtest;

namespace {

struct GridDrawTest : ::testing::Test {
  AppFirst app;
  CGridCtrl grid;
  void Show(int w = 640, int h = 200) {
    grid.resize(w, h);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  }
  QImage Grab() { return grid.viewport()->grab().toImage(); }
  // A pixel inside the cell, clear of its text (cells are left-aligned).
  QColor Probe(const QImage& img, int row, int col) {
    GridRect r;
    EXPECT_TRUE(grid.GetCellRect(row, col, r));
    return img.pixelColor(r.right - 3, r.bottom - 3);
  }
};

TEST_F(GridDrawTest, ColoursOfPlainSelectedAndFocusedCells) {
  Fill(grid, 5, 4);
  grid.SetItemBkColor(3, 3, GridRGB(10, 200, 30));
  grid.SetSelectedRange(1, 1, 2, 2);
  grid.SetFocusCell(CCellID(2, 2));
  Show();
  const QImage img = Grab();
  const QPalette& pal = grid.palette();
  EXPECT_EQ(Probe(img, 1, 1), pal.color(QPalette::Highlight));  // selected
  EXPECT_EQ(Probe(img, 2, 2), pal.color(QPalette::Highlight));  // focused and selected
  EXPECT_EQ(Probe(img, 3, 1), pal.color(QPalette::Base));       // plain
  EXPECT_EQ(Probe(img, 3, 3), QColor(10, 200, 30));             // its own background
  EXPECT_EQ(Probe(img, 0, 2), pal.color(QPalette::Button));     // heading
  const QString png = QDir::temp().filePath(QStringLiteral("corvane-grid-5x4.png"));
  EXPECT_TRUE(img.save(png));

  // A focused cell that is not selected keeps its background; in list mode a focused,
  // selected cell is highlighted all the same.
  grid.ResetSelectedRange();
  grid.SetFocusCell(CCellID(1, 1));
  grid.repaint();
  EXPECT_EQ(Probe(Grab(), 1, 1), pal.color(QPalette::Base));
  grid.SetListMode(true);
  grid.SetSelectedRange(1, 1, 1, 3);
  grid.repaint();
  EXPECT_EQ(Probe(Grab(), 1, 1), pal.color(QPalette::Highlight));
}

// A grid of headings only (a log with no entries yet) shows its headings, not a blank band.
TEST_F(GridDrawTest, HeadingsShowWithoutAnyRowBelowThem) {
  Fill(grid, 1, 4);
  Show();
  const QImage img = Grab();
  const QPalette& pal = grid.palette();
  for (int col = 1; col < 4; ++col) {
    GridRect r;
    ASSERT_TRUE(grid.GetCellRect(0, col, r));
    EXPECT_EQ(Probe(img, 0, col), pal.color(QPalette::Button)) << col;
    int ink = 0;
    for (int y = r.top; y <= r.bottom; ++y)
      for (int x = r.left; x <= r.right; ++x) ink += img.pixelColor(x, y) == pal.color(QPalette::ButtonText);
    EXPECT_GT(ink, 0) << "no heading text in column " << col;
  }
}

TEST_F(GridDrawTest, AHiddenRowIsNeitherDrawnNorCrossedByAGridLine) {
  Fill(grid, 5, 3);
  grid.SetGridLineColor(GridRGB(255, 0, 0));
  grid.SetRowHeight(2, 0);
  Show();
  const QImage img = Grab();
  GridRect r;
  ASSERT_TRUE(grid.GetCellRect(1, 1, r));
  const int x = (r.left + r.right) / 2;
  int lines = 0;
  for (int y = 0; y < img.height(); ++y) lines += img.pixelColor(x, y) == QColor(255, 0, 0);
  EXPECT_EQ(lines, 3);  // rows 1, 3 and 4
  // The row below the hidden one starts where row 1 ends.
  GridRect r3;
  ASSERT_TRUE(grid.GetCellRect(3, 1, r3));
  EXPECT_EQ(r3.top, r.bottom + 1);
  EXPECT_EQ(grid.GetCellFromPt(QPoint(x, r.bottom)), CCellID(1, 1));
  EXPECT_EQ(grid.GetCellFromPt(QPoint(x, r.bottom + 1)), CCellID(3, 1));
}

// The rightmost column with dark ink in the picture.
int InkRight(const QImage& img) {
  int right = -1;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qGray(img.pixel(x, y)) < 100) right = std::max(right, x);
  return right;
}

QImage DrawCell(CGridCellBase& cell, int w, int h) {
  QImage img(w + 1, h + 1, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  cell.Draw(p, 1, 1, GridRect{0, 0, w - 1, h - 1}, true);
  return img;
}

TEST_F(GridDrawTest, EmptyRectanglesDrawNothingAndAmpersandsShow) {
  Fill(grid, 2, 2);
  grid.SetItemBkColor(1, 1, GridRGB(255, 255, 255));
  grid.SetItemFgColor(1, 1, GridRGB(0, 0, 0));
  CGridCellBase& cell = *grid.GetCell(1, 1);
  QImage img(50, 20, QImage::Format_RGB32);
  QPainter p(&img);
  EXPECT_FALSE(cell.Draw(p, 1, 1, GridRect{5, 0, 5, 19}, true));
  EXPECT_FALSE(cell.Draw(p, 1, 1, GridRect{0, 5, 49, 5}, true));
  p.end();

  cell.SetText(QStringLiteral("A&B"));
  const int withAmpersand = InkRight(DrawCell(cell, 120, 24));
  cell.SetText(QStringLiteral("AB"));
  const int without = InkRight(DrawCell(cell, 120, 24));
  const QFontMetrics fm(cell.DrawFont());
  EXPECT_GE(withAmpersand - without, fm.horizontalAdvance(QLatin1Char('&')) - 2);
}

TEST_F(GridDrawTest, WordBrokenTextMeasuresItsWidestLine) {
  Fill(grid, 2, 2);
  CGridCellBase& cell = *grid.GetCell(1, 1);
  cell.SetFormat(gridfmt::DT_WORDBREAK);
  cell.SetText(QStringLiteral("short\nthe much longer line"));
  const QFontMetrics fm(cell.DrawFont());
  const int margin = int(cell.GetMargin());
  const QSize extent = cell.GetTextExtent(cell.GetText());
  EXPECT_NEAR(extent.width(), fm.horizontalAdvance(QStringLiteral("the much longer line")) + 2 * margin, 1);
  EXPECT_GE(extent.height(), 2 * fm.height() + 2 * margin - 1);

  // Single-line text measures in one line; vertical text swaps the axes.
  cell.SetFormat(gridfmt::kDefaultFormat);
  cell.SetText(QStringLiteral("abc"));
  const QSize flat = cell.GetTextExtent(cell.GetText());
  EXPECT_EQ(flat, QSize(fm.horizontalAdvance(QStringLiteral("abc")) + 2 * margin, fm.height() + 2 * margin));
  GridFont vertical{cell.DrawFont(), 900};
  cell.SetFont(&vertical);
  EXPECT_EQ(cell.GetTextExtent(cell.GetText()), QSize(flat.height(), flat.width() + 4 * margin));
}

TEST_F(GridDrawTest, AnImageTooWideIsLeftOffScreenButPrinted) {
  Fill(grid, 2, 2);
  QPixmap red(12, 8);
  red.fill(Qt::red);
  const QList<QPixmap> images{red};
  grid.SetImageList(&images);
  CGridCellBase& cell = *grid.GetCell(1, 1);
  cell.SetText(QString());
  cell.SetImage(0);
  const int margin = int(cell.GetMargin());
  auto hasRed = [](const QImage& img) {
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (img.pixelColor(x, y) == QColor(Qt::red)) return true;
    return false;
  };
  // Room for the image after the margins: width - 1 - 2 * margin + 1.
  EXPECT_TRUE(hasRed(DrawCell(cell, 12 + 2 * margin, 30)));
  EXPECT_FALSE(hasRed(DrawCell(cell, 11 + 2 * margin, 30)));
  QImage paper(40, 31, QImage::Format_RGB32);
  paper.fill(Qt::white);
  QPainter p(&paper);
  EXPECT_TRUE(cell.PrintCell(p, 1, 1, GridRect{0, 0, 10 + 2 * margin, 29}));
  p.end();
  EXPECT_TRUE(hasRed(paper));
}

TEST(GridPrintGrey, TextOnATwoColourPrinterIsGreyInAllChannels) {
  const struct { COLORREF in, out; } cases[] = {
      {GridRGB(255, 0, 0), GridRGB(76, 76, 76)},
      {GridRGB(0, 255, 0), GridRGB(150, 150, 150)},
      {GridRGB(0, 0, 255), GridRGB(28, 28, 28)},
      {GridRGB(0, 0, 0), GridRGB(0, 0, 0)},
  };
  for (const auto& c : cases) EXPECT_EQ(GridPrintGrey(c.in), c.out) << std::hex << c.in;
}

}  // namespace
