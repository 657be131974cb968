// Printing the grid to PDF, read back with pdftotext: the number of pages, the footer's page
// numbers, the header's texts, the headings on every page and the columns spread across
// pages when printing at screen size.
#include <gtest/gtest.h>

#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QPrinter>

#include "grid_test_support.h"

using namespace gridtest;

namespace {

struct GridPrintTest : ::testing::Test {
  AppFirst app;
  QWidget parent;
  CGridCtrl* grid = new CGridCtrl(&parent);
  QTemporaryDir dir;

  void SetUp() override {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
      GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    parent.setWindowTitle(QStringLiteral("Calibrators"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Corvane"));
  }
  void Fill(int rows, int cols) {
    gridtest::Fill(*grid, rows, cols, 1, 1);
    for (int c = 1; c < cols; ++c) grid->SetItemText(0, c, QStringLiteral("Head%1").arg(c));
    for (int r = 1; r < rows; ++r) grid->SetItemText(r, 0, QStringLiteral("Row%1").arg(r));
  }
  int PagesFor(int rows, int cols) {
    Fill(rows, cols);
    platform::PrintDriver::SharedPrinter().setPageSize(QPageSize(QPageSize::A4));
    EXPECT_TRUE(platform::PrintDriver::PrintToPdf(*grid, dir.filePath(QStringLiteral("probe.pdf"))));
    return grid->GetPrintPageCount();
  }
  // Prints every page through the print driver; returns the text of each page.
  QStringList Print() {
    const QString path = dir.filePath(QStringLiteral("grid.pdf"));
    platform::PrintDriver::SharedPrinter().setPageSize(QPageSize(QPageSize::A4));
    EXPECT_TRUE(platform::PrintDriver::PrintToPdf(*grid, path));
    QProcess run;
    run.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    EXPECT_TRUE(run.waitForFinished(30000));
    QStringList pages = QString::fromUtf8(run.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    return pages;
  }
};

TEST_F(GridPrintTest, PagesFooterAndHeaderOfAScaledPrint) {
  int rows = 20;
  while (PagesFor(rows, 4) < 5) rows += 20;
  while (PagesFor(rows, 4) > 5) --rows;
  ASSERT_EQ(PagesFor(rows, 4), 5);
  const QStringList pages = Print();
  ASSERT_EQ(pages.size(), 5);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_TRUE(pages[i].contains(QStringLiteral("Page %1 of 5").arg(i + 1)));
    EXPECT_TRUE(pages[i].contains(QStringLiteral("Calibrators")));
    EXPECT_TRUE(pages[i].contains(QStringLiteral("Corvane")));
    EXPECT_TRUE(pages[i].contains(QStringLiteral("Head3")));  // headings on every page
  }
  EXPECT_TRUE(pages[0].contains(QStringLiteral("Row1\n")));
  EXPECT_FALSE(pages[1].contains(QStringLiteral("Row1\n")));
  EXPECT_TRUE(pages[4].contains(QStringLiteral("Row%1").arg(rows - 1)));

  // However wide, the grid is scaled to one page across.
  Fill(rows, 60);
  const QStringList wide = Print();
  EXPECT_TRUE(wide[0].contains(QStringLiteral("Head1\n")) && wide[0].contains(QStringLiteral("Head59")));
  for (const QString& page : wide) EXPECT_TRUE(page.contains(QStringLiteral("Head59")));
}

TEST_F(GridPrintTest, ScreenSizePrintingSpreadsTheColumnsAcross) {
  grid->SetPrintScreenSize(true);
  Fill(6, 40);
  for (int c = 1; c < 40; ++c) grid->SetColumnWidth(c, 90);
  const QStringList pages = Print();
  ASSERT_GE(pages.size(), 2);
  const int across = pages.size();  // six rows fit on one page down
  EXPECT_TRUE(pages[0].contains(QStringLiteral("Head1\n")) || pages[0].contains(QStringLiteral("Head1 ")));
  EXPECT_FALSE(pages[1].contains(QStringLiteral("Head1\n")));
  EXPECT_TRUE(pages[across - 1].contains(QStringLiteral("Head39")));
  EXPECT_TRUE(pages[1].contains(QStringLiteral("Row5")));  // row headings on every page
  EXPECT_TRUE(pages[1].contains(QStringLiteral("Page 2 of %1").arg(across)));
}

}  // namespace

namespace {

// The row headings ("RowN") each page shows, read back from the PDF.
std::vector<QList<int>> RowsByPage(const QStringList& pages) {
  std::vector<QList<int>> out;
  const QRegularExpression heading(QStringLiteral("\\bRow(\\d+)\\b"));
  for (const QString& page : pages) {
    QList<int>& rows = out.emplace_back();
    for (auto it = heading.globalMatch(page); it.hasNext();) rows << it.next().captured(1).toInt();
  }
  return out;
}

// Every row of the grid is printed exactly once, in order, across pages that each carry
// their own "Page i of N" where N is the number of pages really printed; the headings repeat.
TEST_F(GridPrintTest, EveryRowOnceOnPagesThatCountThemselves) {
  struct Case {
    const char* name;
    QPageSize::PageSizeId paper;
    QPageLayout::Orientation orientation;
    int cols, colWidth, rowHeight;
  };
  const Case cases[] = {
      {"A4 portrait", QPageSize::A4, QPageLayout::Portrait, 4, 0, 0},
      {"Letter portrait", QPageSize::Letter, QPageLayout::Portrait, 4, 0, 0},
      {"A4 landscape", QPageSize::A4, QPageLayout::Landscape, 4, 0, 0},
      // A grid so narrow that the page scaled to its width is shorter than one row.
      {"narrow", QPageSize::A4, QPageLayout::Portrait, 3, 120, 500},
  };
  QPrinter& shared = platform::PrintDriver::SharedPrinter();
  const QPageLayout saved = shared.pageLayout();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    shared.setPageLayout(QPageLayout(QPageSize(k.paper), k.orientation, saved.margins(), saved.units()));
    auto print = [&](int rows) {
      Fill(rows, k.cols);
      if (k.colWidth) for (int c = 0; c < k.cols; ++c) grid->SetColumnWidth(c, k.colWidth);
      if (k.rowHeight) for (int r = 1; r < rows; ++r) grid->SetRowHeight(r, k.rowHeight);
      const QString path = dir.filePath(QStringLiteral("rows.pdf"));
      EXPECT_TRUE(platform::PrintDriver::PrintToPdf(*grid, path));
      QProcess run;
      run.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
      EXPECT_TRUE(run.waitForFinished(30000));
      QStringList pages = QString::fromUtf8(run.readAllStandardOutput()).split(QLatin1Char('\f'));
      pages.removeLast();  // after the last form feed
      return pages;
    };
    // The most rows that one page holds: its last row ends the page exactly.
    int one = 2;
    while (one < 400 && print(one + 1).size() == 1) ++one;
    for (const int rows : {one - 1, one, one + 1, 3 * one}) {
      SCOPED_TRACE(rows);
      const QStringList pages = print(rows);
      const std::vector<QList<int>> byPage = RowsByPage(pages);
      QList<int> all;
      for (const QList<int>& p : byPage) all << p;
      QList<int> expected;
      for (int r = 1; r < rows; ++r) expected << r;
      EXPECT_EQ(all, expected);
      for (int i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i + 1);
        if (rows > 1) {
          EXPECT_FALSE(byPage[size_t(i)].isEmpty()) << "no page without rows";
        }
        EXPECT_TRUE(pages[i].contains(QStringLiteral("Page %1 of %2").arg(i + 1).arg(pages.size())));
        EXPECT_TRUE(pages[i].contains(QStringLiteral("Head1")));
      }
    }
  }
  shared.setPageLayout(saved);
}

// Printed at screen size, a column wider than the page gets a page of its own, cut at the
// page's edge, and the columns after it follow on the next pages across.
TEST_F(GridPrintTest, AColumnWiderThanThePageIsPrintedNotSkipped) {
  grid->SetPrintScreenSize(true);
  Fill(4, 4);
  grid->SetColumnWidth(2, 5000);
  const QStringList pages = Print();
  ASSERT_EQ(pages.size(), 3) << "Head1, Head2 alone, Head3";
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_TRUE(pages[i].contains(QStringLiteral("Head%1").arg(i + 1)));
    EXPECT_TRUE(pages[i].contains(QStringLiteral("Page %1 of 3").arg(i + 1)));
    EXPECT_TRUE(pages[i].contains(QStringLiteral("Row3")));
  }
}

}  // namespace
