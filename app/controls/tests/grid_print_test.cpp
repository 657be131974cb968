// Printing the grid to PDF, read back with pdftotext: the number of pages, the footer's page
// numbers, the header's texts, the headings on every page and the columns spread across
// pages when printing at screen size.
#include <gtest/gtest.h>

#include <QPainter>
#include <QProcess>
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
