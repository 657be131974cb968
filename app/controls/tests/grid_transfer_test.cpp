// Cell text out to the clipboard and in by paste and drop, and sorting by a column.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>

#include "grid_test_support.h"

using namespace gridtest;

namespace {

struct GridTransferTest : ::testing::Test {
  AppFirst app;
  CGridCtrl grid;
  Recorder owner;
  void SetUp() override {
    grid.SetListener(&owner);
    Fill(grid, 4, 5);
    const char* texts[2][3] = {{"a", "b", "c"}, {"d", "e", "f"}};
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 3; ++c) grid.SetItemText(r + 1, c + 1, QString::fromUtf8(texts[r][c]));
  }
  std::unique_ptr<QMimeData> Text(const QByteArray& bytes) {
    auto data = std::make_unique<QMimeData>();
    data->setData(QStringLiteral("text/plain"), bytes);
    return data;
  }
  QStringList Row(int row) {
    QStringList out;
    for (int c = 1; c < grid.GetColumnCount(); ++c) out << grid.GetItemText(row, c);
    return out;
  }
};

TEST_F(GridTransferTest, CopyingABlock) {
  grid.SetSelectedRange(1, 1, 2, 3);
  EXPECT_EQ(grid.CopyTextBlock(), QByteArray("a\tb\tc\r\nd\te\tf\0", 13));
  grid.OnEditCopy();
  EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("text/plain")), QByteArray("a\tb\tc\r\nd\te\tf"));

  // Only the two diagonal cells selected: the others give empty fields.
  grid.ResetSelectedRange();
  grid.SetItemState(1, 1, grid.GetItemState(1, 1) | GVIS_SELECTED);
  grid.SetItemState(2, 3, grid.GetItemState(2, 3) | GVIS_SELECTED);
  EXPECT_EQ(grid.CopyTextBlock(), QByteArray("a\t\t\r\n\t\tf\0", 9));

  // Hidden columns and rows leave no field and no line; texts keep every byte.
  grid.SetSelectedRange(1, 1, 3, 3);
  grid.SetColumnWidth(2, 0);
  grid.SetRowHeight(2, 0);
  grid.SetItemText(3, 3, QStringLiteral("°C"));
  EXPECT_EQ(grid.CopyTextBlock(), QByteArray("a\tc\r\n3,1\t°C\0", 13));

  grid.ResetSelectedRange();
  EXPECT_TRUE(grid.CopyTextBlock().isEmpty());
  EXPECT_EQ(grid.CopyTextFromGrid(), nullptr);
}

TEST_F(GridTransferTest, PastingSplitsLinesAndFieldsAndDropsTheOverflow) {
  EXPECT_TRUE(grid.PasteTextToGrid(CCellID(3, 1), Text("x,y\tz").get()));
  EXPECT_EQ(Row(3), (QStringList{"x", "y", "z", "3,4"}));
  EXPECT_EQ(grid.GetSelectedCellRange(), CellRange(3, 1, 3, 3));

  // Into the last column and row: what does not fit is dropped; fields are trimmed.
  EXPECT_TRUE(grid.PasteTextToGrid(CCellID(3, 4), Text(" p , q\nr\ts\n").get()));
  EXPECT_EQ(grid.GetItemText(3, 4), QStringLiteral("p"));
  EXPECT_EQ(grid.GetRowCount(), 4);

  // A field and CR LF: the empty line after it only advances the row.
  EXPECT_TRUE(grid.PasteTextToGrid(CCellID(1, 1), Text(QByteArray("°C\r\n\0junk", 10)).get(), false));
  EXPECT_EQ(grid.GetItemText(1, 1), QStringLiteral("°C"));
  EXPECT_EQ(grid.GetItemText(2, 1), QStringLiteral("d"));
  EXPECT_EQ(grid.GetSelectedCount(), 0);

  // Refused: outside, read-only, no text.
  EXPECT_FALSE(grid.PasteTextToGrid(CCellID(9, 1), Text("x").get()));
  grid.SetItemState(2, 2, grid.GetItemState(2, 2) | GVIS_READONLY);
  EXPECT_FALSE(grid.PasteTextToGrid(CCellID(2, 2), Text("x").get()));
  QMimeData none;
  EXPECT_FALSE(grid.PasteTextToGrid(CCellID(1, 1), &none));
}

// What the grid puts on the clipboard pastes back into a grid as the same cells, also where a
// cell shows the user's decimal comma or characters beyond ASCII; a text editor reads the same
// characters, a tab between cells and CR LF between rows.
TEST_F(GridTransferTest, CopiedCellsPasteBackAsTheSameCells) {
  struct Case {
    const char* locale;
    QStringList cells;  // one row of three
  };
  const Case cases[] = {
      {"C", {"M\u00fcller 4231", "114.00", "1000.00"}},
      {"de_DE.UTF-8", {"\"Messe\" M\u00fcller 4231", "114,00", "1000,00"}},
      {"de_DE.UTF-8", {"20 \u00b5Pa", "-3,5 \u00b0C", "12,50 \u20ac"}},
      // Grouped as the French and the Swiss group thousands: the separator is no field's end.
      {"fr_FR.UTF-8", {"1\u202f234,50", "1 000,00", "-3,5 \u00b0C"}},
      {"de_CH.UTF-8", {"1\u2019234.50", "1'000.00", "114.00"}},
  };
  for (const Case& c : cases) {
    platform::uitest::ScopedLocale locale(c.locale);
    ASSERT_TRUE(locale.ok()) << c.locale;
    for (int col = 0; col < 3; ++col) grid.SetItemText(1, col + 1, c.cells[col]);
    grid.SetSelectedRange(1, 1, 1, 3);
    grid.OnEditCopy();
    const QString expected = c.cells.join(QLatin1Char('\t'));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected) << c.locale;

    grid.SetSelectedRange(2, 1, 2, 1);
    grid.OnEditPaste();
    EXPECT_EQ(Row(2).mid(0, 3).join(QLatin1Char('|')).toStdString(), c.cells.join(QLatin1Char('|')).toStdString())
        << c.locale;
  }

  // Where the comma is the decimal symbol, text from elsewhere splits at ';' as at a tab.
  platform::uitest::ScopedLocale german("de_DE.UTF-8");
  EXPECT_TRUE(grid.PasteTextToGrid(CCellID(3, 1), Text("1,5;2\t3").get()));
  EXPECT_EQ(Row(3).mid(0, 3).join(QLatin1Char('|')).toStdString(), "1,5|2|3");
}

TEST_F(GridTransferTest, TheOwnerRefusesSingleCellsOfAPasteOrClear) {
  struct RefuseSecondColumn : Recorder {
    int OnGridNotify(const GridNotifyInfo& i) override {
      Recorder::OnGridNotify(i);
      return i.hdr.code == GVN_ENDLABELEDIT && i.col == 2 ? -1 : 0;
    }
  } refuse;
  grid.SetListener(&refuse);
  grid.PasteTextToGrid(CCellID(1, 1), Text("1\t2\t3").get());
  EXPECT_EQ(Row(1), (QStringList{"1", "b", "3", "1,4"}));

  grid.SetSelectedRange(2, 1, 2, 3);
  grid.CutSelectedText();
  EXPECT_EQ(Row(2), (QStringList{"", "e", "", "2,4"}));
}

TEST_F(GridTransferTest, SortingByCodeUnits) {
  const QStringList texts{"b", "10", "B", "9", "a"};
  grid.SetRowCount(1 + texts.size());
  for (int i = 0; i < texts.size(); ++i) {
    grid.SetItemText(i + 1, 2, texts[i]);
    grid.SetItemText(i + 1, 1, QString::number(i));  // travels with its row
  }
  grid.SetRowHeight(4, 33);  // row "9": its height moves with it
  ASSERT_TRUE(grid.SortTextItems(2, true));
  QStringList sorted, partner;
  for (int r = 1; r < grid.GetRowCount(); ++r) sorted << grid.GetItemText(r, 2), partner << grid.GetItemText(r, 1);
  EXPECT_EQ(sorted, (QStringList{"10", "9", "B", "a", "b"}));
  EXPECT_EQ(partner, (QStringList{"1", "3", "2", "4", "0"}));
  EXPECT_EQ(grid.GetRowHeight(2), 33u);
  EXPECT_EQ(grid.GetItemText(0, 2), QStringLiteral("0,2"));  // the heading stays
  EXPECT_EQ(grid.GetSortColumn(), 2);

  ASSERT_TRUE(grid.SortTextItems(2, false));
  sorted.clear();
  for (int r = 1; r < grid.GetRowCount(); ++r) sorted << grid.GetItemText(r, 2);
  EXPECT_EQ(sorted, (QStringList{"b", "a", "B", "9", "10"}));
  EXPECT_FALSE(grid.SortTextItems(9, true));
}

TEST_F(GridTransferTest, HeadingClickSortsAndTurnsTheDirection) {
  grid.SetHeaderSort(true);
  grid.resize(700, 300);
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  GridRect r;
  ASSERT_TRUE(grid.GetCellRect(0, 1, r));
  const QPoint heading(r.left + 10, r.top + 5);
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, heading);
  EXPECT_EQ(grid.GetSortColumn(), 1);
  EXPECT_TRUE(grid.GetSortAscending());
  EXPECT_EQ(grid.GetItemText(1, 1), QStringLiteral("3,1"));
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, heading + QPoint(1, 0), 300);
  EXPECT_FALSE(grid.GetSortAscending());
  EXPECT_EQ(grid.GetItemText(1, 1), QStringLiteral("d"));
}

TEST_F(GridTransferTest, ADropPastesWithoutSelectingAndARead_OnlyCellRefusesIt) {
  grid.EnableDragAndDrop(true);
  grid.resize(700, 300);
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  grid.SetItemState(2, 2, grid.GetItemState(2, 2) | GVIS_READONLY);
  auto data = Text("dropped");
  auto dropAt = [&](int row, int col) {
    GridRect r;
    EXPECT_TRUE(grid.GetCellRect(row, col, r));
    const QPoint p(r.left + 5, r.top + 5);
    QDragEnterEvent enter(p, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid.viewport(), &enter);
    const bool highlighted = grid.GetItemState(row, col) & GVIS_DROPHILITED;
    QDropEvent drop(p, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid.viewport(), &drop);
    EXPECT_FALSE(grid.GetItemState(row, col) & GVIS_DROPHILITED);
    return std::make_pair(highlighted, drop.isAccepted());
  };
  EXPECT_EQ(dropAt(2, 2), std::make_pair(false, false));
  EXPECT_EQ(grid.GetItemText(2, 2), QStringLiteral("e"));
  grid.SetSelectedRange(1, 1, 1, 1);
  EXPECT_EQ(dropAt(2, 3), std::make_pair(true, true));
  EXPECT_EQ(grid.GetItemText(2, 3), QStringLiteral("dropped"));
  EXPECT_EQ(grid.GetSelectedCount(), 0);

  grid.EnableDragAndDrop(false);
  EXPECT_EQ(dropAt(1, 3), std::make_pair(false, false));
}

}  // namespace
