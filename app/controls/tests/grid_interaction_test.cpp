// QTest scripts of the grid's interaction: keyboard navigation with its edges, divider drags,
// how an edit starts and ends (typed characters, Backspace, F2, a click on the focus cell's
// text, Escape, Tab moving on), the owner's two vetoes, a click turning into a drag and the
// tips of the sound-recording cells.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "grid_test_support.h"

using namespace gridtest;

namespace {

struct DragCountingGrid : CGridCtrl {
  int drags = 0;
  void OnBeginDrag() override { ++drags; }
};

struct GridInteractionTest : ::testing::Test {
  AppFirst app;
  QWidget window;
  DragCountingGrid* grid = new DragCountingGrid;
  QLineEdit* after = new QLineEdit;
  Recorder owner;

  void SetUp() override {
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(grid);
    layout->addWidget(after);
    window.resize(700, 300);
    grid->SetListener(&owner);
    Fill(*grid, 4, 4);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    grid->setFocus();
  }
  QPoint CellPoint(int row, int col, int dx = 0) {
    GridRect r;
    EXPECT_TRUE(grid->GetCellRect(row, col, r));
    return QPoint(r.left + 10 + dx, (r.top + r.bottom) / 2);
  }
  QLineEdit* Editor() { return grid->GetInPlaceEdit(); }
  void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), mods);
  }
};

TEST_F(GridInteractionTest, KeyboardNavigationAndItsEdges) {
  grid->SetFocusCell(CCellID(1, 1));
  const struct { int key; Qt::KeyboardModifiers mods; CCellID expect; } script[] = {
      {Qt::Key_Up, Qt::NoModifier, {1, 1}},      // not into the fixed row
      {Qt::Key_Left, Qt::NoModifier, {1, 1}},    // not into the fixed column
      {Qt::Key_Down, Qt::NoModifier, {2, 1}},
      {Qt::Key_Down, Qt::NoModifier, {3, 1}},
      {Qt::Key_Down, Qt::NoModifier, {3, 1}},    // the last row stays
      {Qt::Key_Tab, Qt::NoModifier, {3, 2}},
      {Qt::Key_Right, Qt::NoModifier, {3, 3}},
      {Qt::Key_Backtab, Qt::ShiftModifier, {3, 2}},
      {Qt::Key_Home, Qt::ControlModifier, {1, 1}},
      {Qt::Key_End, Qt::NoModifier, {1, 3}},
      {Qt::Key_Tab, Qt::NoModifier, {2, 1}},     // wraps to the next row's first column
      {Qt::Key_Backtab, Qt::ShiftModifier, {1, 3}},
  };
  for (const auto& s : script) {
    Key(s.key, s.mods);
    EXPECT_EQ(grid->GetFocusCell(), s.expect) << "key " << std::hex << s.key;
  }
  // Moving selects the reached cell and tells the owner before and after.
  EXPECT_TRUE(grid->IsCellSelected(1, 3));
  EXPECT_EQ(grid->GetSelectedCount(), 1);
  EXPECT_GT(owner.Count(GVN_SELCHANGING), 0);
  EXPECT_EQ(owner.Count(GVN_SELCHANGING), owner.Count(GVN_SELCHANGED));

  // Tab on the last cell leaves the grid.
  grid->SetFocusCell(CCellID(3, 3));
  Key(Qt::Key_Tab);
  EXPECT_EQ(grid->GetFocusCell(), CCellID(3, 3));
  EXPECT_TRUE(after->hasFocus());
}

TEST_F(GridInteractionTest, PagingScrollsAndMovesTheFocusByTheRowsScrolled) {
  Fill(*grid, 200, 4);
  grid->SetFocusCell(CCellID(1, 1));
  Key(Qt::Key_PageDown);
  const int top = grid->GetTopleftNonFixedCell().row;
  EXPECT_GT(top, 1);
  EXPECT_EQ(grid->GetFocusCell(), CCellID(top, 1));  // moved as far as the top row
  EXPECT_TRUE(grid->IsCellVisible(top, 1));
  Key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(grid->GetFocusCell(), CCellID(199, 3));
  EXPECT_TRUE(grid->IsCellVisible(199, 3));
  Key(Qt::Key_PageDown);  // nothing left to scroll: the last row, never past it
  EXPECT_EQ(grid->GetFocusCell(), CCellID(199, 3));
  Key(Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(grid->GetFocusCell(), CCellID(1, 1));
  EXPECT_EQ(grid->GetTopleftNonFixedCell(), CCellID(1, 1));
  Key(Qt::Key_PageUp);  // nothing scrolled: the first non-fixed row
  EXPECT_EQ(grid->GetFocusCell(), CCellID(1, 1));
  // Down at the foot of the window scrolls one line.
  const int bottom = grid->GetVisibleNonFixedCellRange().maxRow;
  grid->SetFocusCell(CCellID(bottom, 1));
  Key(Qt::Key_Down);
  Key(Qt::Key_Down);
  EXPECT_TRUE(grid->IsCellVisible(bottom + 2, 1));
  EXPECT_GT(grid->GetTopleftNonFixedCell().row, 1);
}

TEST_F(GridInteractionTest, DraggingADividerPastTheLeftEdgeHidesTheColumn) {
  for (bool hiding : {true, false}) {
    SCOPED_TRACE(hiding);
    grid->SetColumnWidth(2, 80);
    grid->SetColumnHiding(hiding);
    GridRect r;
    ASSERT_TRUE(grid->GetCellRect(0, 2, r));
    const QPoint divider(r.right, hiding ? 5 : 6);  // QTest drops a move to the point it last moved to
    QTest::mouseMove(grid->viewport(), divider);
    EXPECT_EQ(grid->GetMouseMode(), MOUSE_OVER_COL_DIVIDE);
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, divider);
    EXPECT_EQ(grid->GetMouseMode(), MOUSE_SIZING_COL);
    QTest::mouseMove(grid->viewport(), QPoint(r.left - 20, 5));
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, QPoint(r.left - 20, 5));
    EXPECT_EQ(grid->GetColumnWidth(2), hiding ? 0u : 1u);
    EXPECT_EQ(grid->GetMouseMode(), MOUSE_NOTHING);
  }
  // A drag to the right widens the column to the release point.
  grid->SetColumnWidth(1, 50);
  GridRect r;
  ASSERT_TRUE(grid->GetCellRect(0, 1, r));
  QTest::mouseMove(grid->viewport(), QPoint(r.right, 5));
  QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, QPoint(r.right, 5));
  QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, QPoint(r.left + 90, 5));
  EXPECT_EQ(grid->GetColumnWidth(1), 90u);
}

TEST_F(GridInteractionTest, TheFirstKeyDecidesHowAnEditStarts) {
  grid->SetItemText(1, 1, QStringLiteral("123"));
  grid->SetFocusCell(CCellID(1, 1));
  const struct { int key; QString text; QString selected; } cases[] = {
      {Qt::Key_7, QStringLiteral("7"), QString()},        // a digit replaces the text
      {Qt::Key_Backspace, QStringLiteral("12"), QString()},  // the last character goes
      {Qt::Key_F2, QStringLiteral("123"), QString()},      // caret at the end
      {Qt::Key_Return, QStringLiteral("123"), QString()},
      {Qt::Key_ParenLeft, QStringLiteral("("), QString()},  // a character, never a key code
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    Key(c.key);
    ASSERT_NE(Editor(), nullptr);
    EXPECT_EQ(Editor()->text(), c.text);
    EXPECT_EQ(Editor()->selectedText(), c.selected);
    Key(Qt::Key_Escape);  // puts the text back
    EXPECT_EQ(Editor(), nullptr);
    EXPECT_EQ(grid->GetItemText(1, 1), QStringLiteral("123"));
    EXPECT_EQ(grid->GetFocusCell(), CCellID(1, 1));
  }
  EXPECT_EQ(owner.Count(GVN_ENDLABELEDIT), 0);
  EXPECT_EQ(owner.Count(GVN_BEGINLABELEDIT), 5);
}

TEST_F(GridInteractionTest, TheEditorTakesTheCellsAlignmentAndWidens) {
  const struct { std::uint32_t format; Qt::Alignment align; } cases[] = {
      {gridfmt::DT_RIGHT | gridfmt::DT_CENTER, Qt::AlignRight},  // right wins
      {gridfmt::DT_CENTER, Qt::AlignHCenter},
      {gridfmt::kDefaultFormat, Qt::AlignLeft},
  };
  grid->SetFocusCell(CCellID(1, 1));
  for (const auto& c : cases) {
    grid->SetItemFormat(1, 1, c.format);
    Key(Qt::Key_F2);
    ASSERT_NE(Editor(), nullptr);
    EXPECT_EQ(Editor()->alignment() & Qt::AlignHorizontal_Mask, c.align);
    Key(Qt::Key_Escape);
  }
  Key(Qt::Key_F2);
  const int width = Editor()->width();
  QTest::keyClicks(Editor(), QString(40, QLatin1Char('m')));
  EXPECT_GT(Editor()->width(), width);
  EXPECT_LE(Editor()->x() + Editor()->width(), grid->viewport()->width());
  Key(Qt::Key_Escape);
}

TEST_F(GridInteractionTest, ClipboardKeysSelectAllCopyClearAndPaste) {
  grid->SetFocusCell(CCellID(1, 1));
  Key(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(grid->GetSelectedCellRange(), CellRange(1, 1, 3, 3));
  grid->SetSelectedRange(1, 1, 1, 2);  // replaces the whole selection
  Key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("1,1\t1,2"));
  Key(Qt::Key_Delete);
  EXPECT_EQ(grid->GetItemText(1, 1), QString());
  EXPECT_EQ(grid->GetItemText(1, 2), QString());
  grid->SetSelectedRange(3, 2, 3, 2);
  Key(Qt::Key_V, Qt::ControlModifier);  // pasted at the selection's top left
  EXPECT_EQ(grid->GetItemText(3, 2), QStringLiteral("1"));
  EXPECT_EQ(grid->GetItemText(3, 3), QStringLiteral("1"));  // the comma split "1,1"
}

TEST_F(GridInteractionTest, TabAndReturnEndTheEditAndTabMovesOnEditing) {
  grid->SetFocusCell(CCellID(1, 1));
  Key(Qt::Key_X);
  QTest::keyClicks(Editor(), QStringLiteral("yz"));
  Key(Qt::Key_Tab);
  EXPECT_EQ(grid->GetItemText(1, 1), QStringLiteral("xyz"));
  EXPECT_TRUE(grid->GetItemState(1, 1) & GVIS_MODIFIED);
  EXPECT_EQ(grid->GetFocusCell(), CCellID(1, 2));
  ASSERT_NE(Editor(), nullptr);
  EXPECT_EQ(Editor()->selectedText(), QStringLiteral("1,2"));  // opened by Tab: all selected
  Key(Qt::Key_Return);
  EXPECT_EQ(Editor(), nullptr);
  EXPECT_EQ(grid->GetFocusCell(), CCellID(1, 2));
  EXPECT_EQ(owner.Count(GVN_ENDLABELEDIT), 1);  // the unchanged second cell is not announced
  EXPECT_NE(std::find(owner.notes.begin(), owner.notes.end(), Note{GVN_ENDLABELEDIT, 1, 1}), owner.notes.end());
}

TEST_F(GridInteractionTest, TheOwnerVetoesEditsAndChanges) {
  grid->SetItemState(1, 1, grid->GetItemState(1, 1) & ~GVIS_MODIFIED);
  grid->SetFocusCell(CCellID(1, 1));
  owner.replies[GVN_BEGINLABELEDIT] = -1;
  Key(Qt::Key_A);
  EXPECT_EQ(Editor(), nullptr);

  owner.replies.clear();
  owner.replies[GVN_ENDLABELEDIT] = -1;
  Key(Qt::Key_A);
  ASSERT_NE(Editor(), nullptr);
  Key(Qt::Key_Return);
  EXPECT_EQ(grid->GetItemText(1, 1), QStringLiteral("1,1"));
  EXPECT_FALSE(grid->GetItemState(1, 1) & GVIS_MODIFIED);

  // Focus loss ends an edit too, and a read-only cell is never edited.
  owner.replies.clear();
  Key(Qt::Key_B);
  after->setFocus();
  EXPECT_EQ(grid->GetItemText(1, 1), QStringLiteral("b"));
  grid->setFocus();
  grid->SetItemState(1, 1, grid->GetItemState(1, 1) | GVIS_READONLY);
  Key(Qt::Key_C);
  EXPECT_EQ(Editor(), nullptr);
}

TEST_F(GridInteractionTest, ASecondPressOnTheFocusCellEditsAtReleaseOrStartsADrag) {
  const QPoint p = CellPoint(2, 2);
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, p);
  EXPECT_EQ(grid->GetFocusCell(), CCellID(2, 2));
  EXPECT_EQ(Editor(), nullptr);
  EXPECT_EQ(owner.Count(GN_CLICK), 1);

  QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, p);
  EXPECT_EQ(grid->GetMouseMode(), MOUSE_PREPARE_EDIT);
  EXPECT_EQ(Editor(), nullptr);
  QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, p);
  ASSERT_NE(Editor(), nullptr);
  EXPECT_EQ(Editor()->cursorPosition(), Editor()->text().size());  // caret at the end, nothing selected
  EXPECT_FALSE(Editor()->hasSelectedText());
  Key(Qt::Key_Escape);

  QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, p);
  QTest::mouseMove(grid->viewport(), p + QPoint(4, 0));
  EXPECT_EQ(grid->drags, 1);
  EXPECT_EQ(grid->GetMouseMode(), MOUSE_PREPARE_DRAG);
  QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, p + QPoint(4, 0));
  EXPECT_EQ(Editor(), nullptr);
}

TEST_F(GridInteractionTest, PressAndMoveSelectsARectangle) {
  QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, CellPoint(1, 1));
  QTest::mouseMove(grid->viewport(), CellPoint(3, 2));
  QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, CellPoint(3, 2));
  EXPECT_EQ(grid->GetSelectedCellRange(), CellRange(1, 1, 3, 2));
  EXPECT_EQ(grid->GetSelectedCount(), 6);
  EXPECT_EQ(grid->GetFocusCell(), CCellID(3, 2));
  // A press on a heading selects the column.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, CellPoint(0, 3));
  EXPECT_EQ(grid->GetSelectedCellRange(), CellRange(1, 3, 3, 3));
}

TEST_F(GridInteractionTest, SoundCellsShowTheirTipsWhateverTheirText) {
  const QPixmap speaker(8, 8);
  const QList<QPixmap> images{speaker, speaker, speaker};
  grid->SetImageList(&images);
  grid->SetItemText(1, 1, QStringLiteral("a"));
  grid->SetItemImage(1, 1, 0);
  grid->SetItemImage(2, 1, 2);
  grid->SetItemText(3, 1, QStringLiteral("short"));
  QTest::mouseMove(grid->viewport(), CellPoint(1, 1));
  ASSERT_NE(grid->GetTitleTip(), nullptr);
  EXPECT_TRUE(grid->GetTitleTip()->isVisible());
  EXPECT_EQ(grid->GetTitleTip()->Text().trimmed(), QStringLiteral("Click the 'speaker' icon to play the sound file."));
  QTest::mouseMove(grid->viewport(), CellPoint(2, 1));
  EXPECT_EQ(grid->GetTitleTip()->Text().trimmed(), QStringLiteral("Sound recording file is missing and cannot be played."));
  QTest::mouseMove(grid->viewport(), CellPoint(3, 1));  // a text that fits shows no tip
  EXPECT_FALSE(grid->GetTitleTip()->isVisible());
  grid->SetItemText(3, 2, QString(60, QLatin1Char('w')));
  QTest::mouseMove(grid->viewport(), CellPoint(3, 2));
  EXPECT_TRUE(grid->GetTitleTip()->isVisible());
  EXPECT_EQ(grid->GetTitleTip()->Text().trimmed(), QString(60, QLatin1Char('w')));
}

}  // namespace
