// A text pasted while a cell's editor is open, as a user brings it from a spreadsheet or a text
// editor: the one-line editor shows its line breaks and tabs as blanks, and the cell keeps the
// blanks it showed, never line ends hidden in one line that a later copy would turn into rows.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QTest>

#include "grid_test_support.h"

using namespace gridtest;

namespace {

struct GridValuesEditorPaste : ::testing::Test {
  AppFirst app;
  CGridCtrl grid;
  void SetUp() override {
    Fill(grid, 4, 3);
    grid.resize(400, 300);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  }
};

TEST_F(GridValuesEditorPaste, KeepsOneLineAsShown) {
  struct Case {
    const char* name;
    QString clipboard;
    bool overSelection;  // the editor's text selected (F2 then select all) or the caret at its end
    QString cell;
  };
  const Case cases[] = {
      {"a column of levels, CR LF", QStringLiteral("40,5\r\n41,5\r\n"), true, QStringLiteral("40,5  41,5  ")},
      {"a column of levels, LF", QStringLiteral("40.5\n41.5"), true, QStringLiteral("40.5 41.5")},
      {"a row of a sheet with its line end", QStringLiteral("M\u00fcller \u00b0C\t114\r\n"), true,
       QStringLiteral("M\u00fcller \u00b0C 114  ")},
      {"appended at the caret", QStringLiteral("7\r\n8"), false, QStringLiteral("1,17  8")},
      {"one line, kept whole", QStringLiteral("\u20ac 12,50"), true, QStringLiteral("\u20ac 12,50")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    grid.SetItemText(1, 1, QStringLiteral("1,1"));
    grid.SetItemText(2, 1, QStringLiteral("2,1"));
    grid.SetFocusCell(CCellID(1, 1));
    grid.OnEditCell(1, 1, QPoint(-1, -1), GRID_KEY_MOUSE_CLICK);
    CInPlaceEdit* editor = grid.GetInPlaceEdit();
    ASSERT_NE(editor, nullptr);
    if (c.overSelection) editor->selectAll();
    QGuiApplication::clipboard()->setText(c.clipboard);
    grid.OnEditPaste();  // Ctrl+V on the grid while its editor is open
    EXPECT_EQ(editor->text(), c.cell);
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(grid.GetItemText(1, 1), c.cell);
    EXPECT_EQ(grid.GetItemText(2, 1), QStringLiteral("2,1")) << "the next row is not touched";
  }

  // Ctrl+V typed in the open editor itself takes the same road.
  grid.SetFocusCell(CCellID(2, 2));
  grid.OnEditCell(2, 2, QPoint(-1, -1), Qt::Key_F2);
  CInPlaceEdit* editor = grid.GetInPlaceEdit();
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QGuiApplication::clipboard()->setText(QStringLiteral("-3,5\r\n-4,5"));
  QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_EQ(grid.GetItemText(2, 2), QStringLiteral("-3,5  -4,5"));

  // What the cell then holds copies as one field of one row.
  grid.SetSelectedRange(2, 2, 2, 2);
  grid.OnEditCopy();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("-3,5  -4,5"));
}

}  // namespace
