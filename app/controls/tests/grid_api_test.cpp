// The grid's operations: counts and fixed counts with the cell flags they keep, colours
// going back to the default marker, out-of-range calls, virtual mode's shared cell, the two
// expand rules, a foreign cell class and running out of memory while growing.
#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>
#include <new>

#include "grid_test_support.h"

using namespace gridtest;

namespace {

// Drives a CGridCtrl through its public calls and checks the outcome through its getters and cell
// pointers, so each refusal is tested by its return value, by what the grid still holds, or both.
// GoogleTest builds a new fixture for each test, so no grid state carries over; the cell budget
// near the end is a global and is set again before each growth that depends on it. The member app
// stands before grid because members are built in order and a widget needs the application first.
// Only the expand test shows a window; the drawing test paints into an image.
struct GridApiTest : ::testing::Test {
  AppFirst app;
  CGridCtrl grid;
};

// Fixed flags of every cell match the fixed counts.
void ExpectFixedFlags(const CGridCtrl& g) {
  // Visits the whole grid, not just the fixed part, so a flag left behind on a cell that has
  // stopped being fixed fails as well.
  for (int r = 0; r < g.GetRowCount(); ++r)
    for (int c = 0; c < g.GetColumnCount(); ++c) {
      const std::uint32_t s = g.GetItemState(r, c);
      SCOPED_TRACE(testing::Message() << r << "," << c);
      EXPECT_EQ(bool(s & GVIS_FIXEDROW), r < g.GetFixedRowCount());
      EXPECT_EQ(bool(s & GVIS_FIXEDCOL), c < g.GetFixedColumnCount());
      // GVIS_FIXED is expected when either side is fixed. With 3 fixed rows and 1 fixed column,
      // cell (0, 2) has it through its row, (4, 0) through its column, and (0, 0) carries all
      // three flags.
      EXPECT_EQ(bool(s & GVIS_FIXED), r < g.GetFixedRowCount() || c < g.GetFixedColumnCount());
    }
}

TEST_F(GridApiTest, NewGridAndCellDefaults) {
  EXPECT_EQ(grid.GetGridLines(), 3);
  EXPECT_EQ(grid.GetGridLineColor(), GridRGB(192, 192, 192));
  EXPECT_TRUE(grid.IsEditable());
  EXPECT_FALSE(grid.GetDragAndDrop());
  EXPECT_FALSE(grid.GetHeaderSort());
  EXPECT_EQ(grid.GetSortColumn(), -1);
  EXPECT_TRUE(grid.GetShadedPrintOut());
  const CGridDefaultCell* def = grid.GetDefaultCell(false, false);
  EXPECT_EQ(def->GetFormat(), 0x8824u);
  EXPECT_TRUE(def->GetState() & GVIS_READONLY);
  EXPECT_EQ(def->GetTextClr(), GridColorRef(grid.palette().color(QPalette::WindowText)));
  EXPECT_EQ(grid.GetDefaultCell(true, false)->GetBackClr(), GridColorRef(grid.palette().color(QPalette::Button)));

  grid.SetRowCount(2);
  grid.SetColumnCount(2);
  const CGridCellBase* cell = grid.GetCell(1, 1);
  ASSERT_NE(cell, nullptr);
  // An ordinary cell holds the marker where the default cell above holds real palette colours, so
  // "no colour of its own" can be told from a colour that happens to match.
  EXPECT_EQ(cell->GetTextClr(), CLR_DEFAULT_MARKER);
  EXPECT_EQ(cell->GetBackClr(), CLR_DEFAULT_MARKER);
  EXPECT_EQ(cell->GetImage(), -1);
  EXPECT_EQ(cell->GetFormat(), 0x8824u);
  EXPECT_EQ(cell->GetMargin(), def->GetMargin());
  EXPECT_TRUE(cell->IsDefaultFont());
  EXPECT_EQ(grid.GetRowHeight(1), std::uint32_t(def->GetHeight()));
  EXPECT_EQ(grid.GetColumnWidth(1), std::uint32_t(def->GetWidth()));
}

TEST_F(GridApiTest, FixedCountsGrowTheGridAndKeepTheFlags) {
  grid.SetRowCount(1);
  grid.SetColumnCount(4);
  EXPECT_TRUE(grid.SetFixedRowCount(3));  // grows to 3 rows first
  EXPECT_EQ(grid.GetRowCount(), 3);
  EXPECT_TRUE(grid.SetFixedColumnCount(1));
  ExpectFixedFlags(grid);

  grid.SetRowCount(6);  // new rows are plain cells
  grid.SetColumnCount(5);
  // Rows 3 to 5 lie below the three fixed rows, yet their column 0 still needs the fixed-column
  // flag.
  ExpectFixedFlags(grid);

  grid.SetRowCount(2);  // the fixed count is cut to the count
  EXPECT_EQ(grid.GetFixedRowCount(), 2);
  ExpectFixedFlags(grid);
}

TEST_F(GridApiTest, CellsLeavingTheFixedAreaGoBackToTheMarkerColours) {
  Fill(grid, 4, 3, 2, 1);
  for (int c = 0; c < 3; ++c) {
    grid.SetItemBkColor(1, c, GridRGB(1, 2, 3));
    grid.SetItemFgColor(1, c, GridRGB(4, 5, 6));
  }
  // Going from two fixed rows to one releases row 1 only. Its cell in column 0 is still held by
  // the fixed column, which is why the checks below treat it apart.
  grid.SetFixedRowCount(1);
  // Inside the fixed column: only the fixed-row flag goes, colours stay.
  EXPECT_EQ(grid.GetItemState(1, 0) & (GVIS_FIXED | GVIS_FIXEDROW | GVIS_FIXEDCOL), GVIS_FIXED | GVIS_FIXEDCOL);
  EXPECT_EQ(grid.GetCell(1, 0)->GetBackClr(), GridRGB(1, 2, 3));
  for (int c = 1; c < 3; ++c) {
    EXPECT_EQ(grid.GetItemState(1, c) & (GVIS_FIXED | GVIS_FIXEDROW), 0u);
    EXPECT_EQ(grid.GetCell(1, c)->GetBackClr(), CLR_DEFAULT_MARKER);
    EXPECT_EQ(grid.GetCell(1, c)->GetTextClr(), CLR_DEFAULT_MARKER);
  }
  // Becoming fixed resets the colours as well.
  grid.SetItemBkColor(2, 2, GridRGB(9, 9, 9));
  // Rows 1 and 2 become fixed here, so (2, 2) crosses the border in the other direction.
  grid.SetFixedRowCount(3);
  EXPECT_EQ(grid.GetCell(2, 2)->GetBackClr(), CLR_DEFAULT_MARKER);
  ExpectFixedFlags(grid);
}

TEST_F(GridApiTest, CountChangesAndTextChangesClearTheSortColumn) {
  Fill(grid, 5, 3);
  grid.SortTextItems(2, true);
  ASSERT_EQ(grid.GetSortColumn(), 2);
  // Cleared so that the GetModified check below can only be met by the SetItemText call, not by
  // the steps before it.
  grid.SetModified(false);
  grid.SetItemText(3, 1, QStringLiteral("other column"));
  EXPECT_EQ(grid.GetSortColumn(), 2);
  EXPECT_TRUE(grid.GetModified());
  EXPECT_TRUE(grid.GetItemState(3, 1) & GVIS_MODIFIED);
  grid.SetItemText(3, 2, QStringLiteral("sort column"));
  EXPECT_EQ(grid.GetSortColumn(), -1);

  // The text change has just reset the sort column to -1, so the grid is sorted again to give the
  // row count change something to clear.
  grid.SortTextItems(1, true);
  grid.SetModified(false);
  grid.SetRowCount(7);
  EXPECT_EQ(grid.GetSortColumn(), -1);
  EXPECT_TRUE(grid.GetModified());
}

TEST_F(GridApiTest, OutOfRangeCallsChangeNothing) {
  Fill(grid, 3, 3);
  // The grid is 3 by 3, so index 3 is the first one past the end; row and column are each tried
  // alone on both sides.
  const struct { int row, col; } cases[] = {{-1, 0}, {0, -1}, {3, 0}, {0, 3}, {100, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.row << "," << c.col);
    EXPECT_FALSE(grid.SetItemText(c.row, c.col, QStringLiteral("x")));
    EXPECT_TRUE(grid.GetItemText(c.row, c.col).isEmpty());
    EXPECT_EQ(grid.GetCell(c.row, c.col), nullptr);
    EXPECT_FALSE(grid.SetItemState(c.row, c.col, GVIS_SELECTED));
    EXPECT_FALSE(grid.SetItemBkColor(c.row, c.col, 0));
    GridRect rect;
    EXPECT_FALSE(grid.GetCellRect(c.row, c.col, rect));
  }
  // The sizes are unsigned, so an index outside the grid is answered with all bits set rather than
  // with 0, which is a valid size for a hidden row or column.
  EXPECT_EQ(grid.GetRowHeight(3), 0xFFFFFFFFu);
  EXPECT_EQ(grid.GetColumnWidth(-1), 0xFFFFFFFFu);
  EXPECT_FALSE(grid.SetRowHeight(1, -1));
  EXPECT_FALSE(grid.SetColumnWidth(1, -5));
  EXPECT_FALSE(grid.SetRowCount(-1));
  EXPECT_EQ(grid.GetSelectedCount(), 0);
  EXPECT_EQ(grid.GetItemText(1, 1), QStringLiteral("1,1"));
}

TEST_F(GridApiTest, SetItemAppliesTheMaskedFieldsAndStateKeepsTheSelection) {
  Fill(grid, 3, 3);
  GridItemInfo item;
  item.row = 1;
  item.col = 2;
  item.mask = GVIF_TEXT | GVIF_IMAGE | GVIF_STATE | GVIF_EDITATTR | GVIF_FORMAT;
  item.text = QStringLiteral("new");
  item.image = 4;
  // Selecting through the state must also enter the cell in the grid's own selection, which the
  // count of 1 below confirms.
  item.state = GVIS_SELECTED | GVIS_READONLY;
  item.editAttr = 31;
  item.format = gridfmt::DT_RIGHT;
  item.bkClr = GridRGB(1, 1, 1);  // not in the mask
  EXPECT_TRUE(grid.SetItem(item));
  const CGridCellBase* cell = grid.GetCell(1, 2);
  EXPECT_EQ(cell->GetText(), QStringLiteral("new"));
  EXPECT_EQ(cell->GetImage(), 4);
  EXPECT_EQ(cell->GetEditAttr(), 31u);
  EXPECT_EQ(cell->GetFormat(), gridfmt::DT_RIGHT);
  EXPECT_EQ(cell->GetBackClr(), CLR_DEFAULT_MARKER);
  EXPECT_TRUE(cell->IsReadOnly());
  EXPECT_TRUE(grid.IsCellSelected(1, 2));
  EXPECT_EQ(grid.GetSelectedCount(), 1);
  // Writing a state without the selected flag takes the cell out of the selection too; the cell
  // and the grid must not disagree.
  grid.SetItemState(1, 2, 0);
  EXPECT_EQ(grid.GetSelectedCount(), 0);

  // Copying a cell takes the default font as none.
  CGridCell copy;
  copy = *cell;
  EXPECT_EQ(copy.GetText(), QStringLiteral("new"));
  EXPECT_EQ(copy.GetEditAttr(), 31u);
  EXPECT_TRUE(copy.IsDefaultFont());
}

TEST_F(GridApiTest, VirtualModeAsksTheOwnerThroughOneSharedCell) {
  Recorder owner;
  grid.SetListener(&owner);
  // Switched on before the counts are set: 100,000 rows by 20 columns would otherwise call for two
  // million cell objects.
  grid.SetVirtualMode(true);
  grid.SetRowCount(100000);
  grid.SetColumnCount(20);
  grid.SetFixedRowCount(1);
  grid.SetFixedColumnCount(1);
  // The text is built from the row and column asked for, so each answer shows which cell the
  // request was for.
  owner.fill = [](GridDisplayInfo& d) {
    d.item.text = QStringLiteral("r%1c%2").arg(d.item.row).arg(d.item.col);
  };
  EXPECT_FALSE(grid.SetItemText(5, 5, QStringLiteral("x")));
  GridItemInfo item;
  item.row = item.col = 5;
  item.mask = GVIF_TEXT;
  EXPECT_FALSE(grid.SetItem(item));
  EXPECT_FALSE(grid.SetItemBkColor(5, 5, 0));

  CGridCellBase* a = grid.GetCell(99999, 19);
  EXPECT_EQ(a->GetText(), QStringLiteral("r99999c19"));
  // This call refills the object that a points to, so text or state read from a virtual cell must
  // be used or copied before the next GetCell.
  CGridCellBase* b = grid.GetCell(0, 0);
  EXPECT_EQ(a, b);  // the same shared object, now filled for (0, 0)
  EXPECT_EQ(b->GetText(), QStringLiteral("r0c0"));
  EXPECT_EQ(b->GetState() & (GVIS_FIXED | GVIS_FIXEDROW | GVIS_FIXEDCOL), GVIS_FIXED | GVIS_FIXEDROW | GVIS_FIXEDCOL);

  grid.SetSelectedRange(3, 3, 3, 4);
  grid.SetFocusCell(CCellID(3, 4));
  // The owner's fill sets text only, so these flags come from the grid's own selection and focus.
  EXPECT_EQ(grid.GetCell(3, 4)->GetState() & (GVIS_SELECTED | GVIS_FOCUSED), GVIS_SELECTED | GVIS_FOCUSED);
  EXPECT_EQ(grid.GetCell(3, 5)->GetState() & GVIS_SELECTED, 0u);
  // Rows 65,536 apart stay apart in the selection.
  grid.SetSelectedRange(3 + 65536, 4, 3 + 65536, 4);
  EXPECT_TRUE(grid.IsCellSelected(3 + 65536, 4));
  // Cell (3, 4) was selected a moment ago, so the new range must replace the old one. It also
  // guards the row's width: 65,539 cut to 16 bits would be 3.
  EXPECT_FALSE(grid.IsCellSelected(3, 4));
  EXPECT_EQ(grid.GetSelectedCellRange(), CellRange(3 + 65536, 4, 3 + 65536, 4));

  // A callback, when set, is asked instead of the owner's notification.
  grid.SetCallbackFunc([](GridDisplayInfo& d, std::intptr_t p) {
    d.item.text = QString::number(p);
    return true;
  }, 42);
  // The owner's fill would have given "r7c7"; "42" is the number registered with the callback,
  // handed back as p.
  EXPECT_EQ(grid.GetItemText(7, 7), QStringLiteral("42"));
}

TEST_F(GridApiTest, VirtualDrawingIsFramedByCacheHints) {
  Recorder owner;
  grid.SetListener(&owner);
  grid.SetVirtualMode(true);
  grid.SetRowCount(1000);
  grid.SetColumnCount(5);
  grid.SetFixedRowCount(1);
  grid.resize(300, 200);
  QImage image(300, 200, QImage::Format_RGB32);
  QPainter p(&image);
  grid.OnDraw(p, QRect(0, 0, 300, 200));
  // One hint before drawing names the cells about to be needed, and an empty one afterwards ends
  // the frame. The first starts at row 1 because row 0 is fixed.
  ASSERT_EQ(owner.hints.size(), 2u);
  EXPECT_TRUE(owner.hints[0].IsValid());
  EXPECT_EQ(owner.hints[0].minRow, 1);
  EXPECT_EQ(owner.hints[1], CellRange());
}

TEST_F(GridApiTest, ExpandRules) {
  grid.resize(400, 200);
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  grid.SetRowCount(2);
  grid.SetColumnCount(4);
  grid.SetColumnWidth(2, 0);  // hidden: takes no part
  const int client = grid.viewport()->width();
  // Leaves 7 pixels spare over three visible columns, shared as 3, 2 and 2. With a client width of
  // 398, w is 130 and the widths 130, 130 and 131 become 133, 132 and 133, which fill it exactly.
  const int w = (client - 7) / 3;
  grid.SetColumnWidth(0, w);
  grid.SetColumnWidth(1, w);
  grid.SetColumnWidth(3, client - 7 - 2 * w);
  grid.ExpandColumnsToFit();
  EXPECT_EQ(grid.GetColumnWidth(0), std::uint32_t(w + 3));
  EXPECT_EQ(grid.GetColumnWidth(1), std::uint32_t(w + 2));
  EXPECT_EQ(grid.GetColumnWidth(2), 0u);
  EXPECT_EQ(grid.GetColumnWidth(3), std::uint32_t(client - 7 - 2 * w + 2));

  // The last visible column takes the room left; it never narrows.
  grid.SetColumnWidth(0, 10);
  grid.SetColumnWidth(1, 10);
  grid.SetColumnWidth(3, 10);
  grid.ExpandLastColumn();
  // The 20 is columns 0 and 1 at 10 each; the hidden column adds nothing.
  EXPECT_EQ(grid.GetColumnWidth(3), std::uint32_t(grid.viewport()->width() - 20));
  grid.SetColumnWidth(3, client * 2);
  grid.ExpandLastColumn();
  EXPECT_EQ(grid.GetColumnWidth(3), std::uint32_t(client * 2));
}

struct NotACell {};

TEST_F(GridApiTest, AForeignCellClassYieldsNoCells) {
  // The cell class has to be chosen before the counts, since setting the counts is what creates
  // cells.
  grid.SetDefaultCellType<NotACell>();
  grid.SetRowCount(2);
  grid.SetColumnCount(2);
  // (1, 1) is within the 2 by 2 grid, so null means that no cell was made, not that the index was
  // bad.
  EXPECT_EQ(grid.GetCell(1, 1), nullptr);
  EXPECT_FALSE(grid.SetItemText(1, 1, QStringLiteral("x")));
  EXPECT_FALSE(grid.SetItemState(1, 1, GVIS_SELECTED));
  EXPECT_TRUE(grid.GetItemText(1, 1).isEmpty());
}

int g_cellBudget = 0;
struct ScarceCell : CGridCell {
  ScarceCell() {
    // The count drops before the test: a budget of 3 lets three cells through at 2, 1 and 0, and
    // the fourth reaches -1 and throws. It stays negative after a failure, so it must be set again
    // before more cells can be built.
    if (--g_cellBudget < 0) throw std::bad_alloc();
  }
};

TEST_F(GridApiTest, RunningOutOfMemoryKeepsTheWholeRowsAndColumns) {
  grid.SetDefaultCellType<ScarceCell>();
  // The budget is still 0, so this relies on columns added to a grid without rows building no
  // cells.
  grid.SetColumnCount(3);
  // Of the 14 cells, 12 fill rows 0 to 3 and two go to row 4, whose third cell throws. That part
  // row must be dropped whole.
  g_cellBudget = 3 * 4 + 2;  // four whole rows and part of a fifth
  EXPECT_FALSE(grid.SetRowCount(10));
  EXPECT_EQ(grid.GetRowCount(), 4);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NE(grid.GetCell(r, c), nullptr);
  // The row heights must be cut back along with the cells, so row 4 is out of range here too.
  EXPECT_EQ(grid.GetRowHeight(4), 0xFFFFFFFFu);

  // A column now needs four cells, one for each surviving row. Column 3 gets its four, and column
  // 4 fails on its second.
  g_cellBudget = 4 + 1;  // one whole column and part of the next
  EXPECT_FALSE(grid.SetColumnCount(6));
  EXPECT_EQ(grid.GetColumnCount(), 4);
  EXPECT_NE(grid.GetCell(3, 3), nullptr);
  g_cellBudget = 1000;
  // A failed growth must leave the grid able to grow again; the new row has to span all four
  // columns, including the one added last.
  EXPECT_TRUE(grid.SetRowCount(5));
  EXPECT_NE(grid.GetCell(4, 3), nullptr);
}

}  // namespace
