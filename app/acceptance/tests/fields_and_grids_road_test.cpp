// The Instrument Manager's fields and grids as a German user meets them: numbers are typed with
// the user's decimal symbol ("12,5") and what cannot be read ("12.5", "abc") is refused with the
// field's range message and stores nothing; the Status page's zero is the locale's ("0,0 V");
// the multi-line "Measurement Description" takes Tab as a move to the next field; the
// "Calibrators" grid shows its headings and rows whole and takes a typed change.
#include <clocale>
#include <string>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "controls/grid/grid_ctrl.h"
#include "controls/validated_edit.h"
#include "harness/program_fixture.h"
#include "instmgr/sheet/im_property_sheet.h"

namespace acceptance {
namespace {

// The user's locale in the environment the program's start-up reads, for the test.
class UserLocale {
 public:
  explicit UserLocale(const char* name) : m_saved(qgetenv("LC_ALL")), m_had(qEnvironmentVariableIsSet("LC_ALL")) {
    const std::string before = std::setlocale(LC_ALL, nullptr);
    m_available = std::setlocale(LC_ALL, name) != nullptr;
    std::setlocale(LC_ALL, before.c_str());
    qputenv("LC_ALL", name);
  }
  ~UserLocale() {
    if (m_had) qputenv("LC_ALL", m_saved);
    else qunsetenv("LC_ALL");
  }
  bool Available() const { return m_available; }

 private:
  QByteArray m_saved;
  bool m_had;
  bool m_available = false;
};

QString StatusRow(QWidget* page, const QString& label) {
  auto* list = page->findChild<QTreeWidget*>();
  for (int i = 0; list && i < list->topLevelItemCount(); ++i)
    if (list->topLevelItem(i)->text(0).trimmed() == label) return list->topLevelItem(i)->text(1);
  return QString();
}

// Keys go where the focus is, in the active window: a wait window that came and went may have
// left none active.
bool Activate(QWidget* window) {
  window->activateWindow();
  return QTest::qWaitForWindowActive(window);
}

using FieldsAndGrids = ProgramFixture;

TEST_F(FieldsAndGrids, GermanDecimalsTabInDescriptionsAndTheCalibratorsGrid) {
  UserLocale german("de_DE.UTF-8");
  if (!german.Available()) GTEST_SKIP() << "no de_DE.UTF-8 locale on this machine";
  StartNetworkSimulator();
  StartProgram();

  const QString newName = "Acme CAL-1 4711";
  ConnectNetwork([&](CIMPropertySheet* sheet) {
    // The Status page: the supply rows in the user's digits, the missing supply's zero too.
    QWidget* status = ShowPage(sheet, "Instrument Status");
    ASSERT_NE(status, nullptr);
    ASSERT_TRUE(WaitFor([&] { return !StatusRow(status, "External Power").isEmpty(); }));
    EXPECT_EQ(StatusRow(status, "Battery Power"), "3,9 V");
    EXPECT_EQ(StatusRow(status, "External Power"), "0,0 V");

    QWidget* settings = ShowPage(sheet, "Settings");
    ASSERT_NE(SubPageTabs(settings), nullptr);

    // Measurement Description: Tab moves on, Ctrl+Tab types a tab.
    QWidget* general = ShowSubPage(settings, "General");
    ASSERT_NE(general, nullptr);
    auto* description = Find<QPlainTextEdit>(general, "OverallTitle");
    ASSERT_NE(description, nullptr);
    const QString original = description->toPlainText();
    ASSERT_TRUE(Activate(sheet));
    description->setFocus();
    description->selectAll();
    QTest::keyClicks(description, "Site A north");
    QTest::keyClick(description, Qt::Key_Tab);
    EXPECT_EQ(description->toPlainText(), "Site A north");
    EXPECT_NE(sheet->focusWidget(), description);
    description->setFocus();
    description->moveCursor(QTextCursor::End);
    QTest::keyClick(description, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(description->toPlainText(), "Site A north\t");
    EXPECT_EQ(sheet->focusWidget(), description);
    description->setPlainText(original);

    // An Ln percentile: what the user's decimal symbol cannot read is refused and stores
    // nothing (leaving the sub-page and coming back shows what the settings hold).
    QWidget* measurement = ShowSubPage(settings, "Measurement");
    ASSERT_NE(measurement, nullptr);
    auto* ln1 = Find<CMyEdit>(measurement, "Ln1");
    ASSERT_NE(ln1, nullptr);
    const QString stored = ln1->text();
    ASSERT_NE(stored, "12,50");
    int refusals = 0;
    answer.When(
        "Value must be between 0,0000 and 100,0000",
        [&](QWidget* box) {
          ++refusals;
          ClickButton(box, "OK");
        },
        0);
    for (const char* unreadable : {"12.5", "abc"}) {
      SCOPED_TRACE(unreadable);
      const int before = refusals;
      ASSERT_TRUE(Activate(sheet));
      TypeInto(ln1, unreadable);
      QTest::keyClick(ln1, Qt::Key_Tab);
      ASSERT_TRUE(WaitFor([&] { return refusals > before; })) << answer.Seen().join('\n').toStdString();
      ASSERT_TRUE(ShowSubPage(settings, "General"));
      measurement = ShowSubPage(settings, "Measurement");
      ASSERT_NE(measurement, nullptr);
      EXPECT_EQ(ln1->text(), stored);
    }
    const int refused = refusals;
    ASSERT_TRUE(Activate(sheet));
    TypeInto(ln1, "12,5");
    QTest::keyClick(ln1, Qt::Key_Tab);
    EXPECT_EQ(ln1->text(), "12,50");
    EXPECT_EQ(refusals, refused);
    ASSERT_TRUE(ShowSubPage(settings, "General"));
    ASSERT_TRUE(ShowSubPage(settings, "Measurement"));
    EXPECT_EQ(ln1->text(), "12,50");

    // Calibrate > Edit Calibrators: headings and rows whole and inside the grid; a name typed
    // into the first row is the page's new calibrator.
    QWidget* calibrate = ShowPage(sheet, "Calibrate");
    ASSERT_NE(calibrate, nullptr);
    answer.When("Calibrators", [&](QWidget* dialog) {
      auto* grid = dialog->findChild<CGridCtrl*>();
      ASSERT_NE(grid, nullptr);
      EXPECT_EQ(grid->GetItemText(0, 0), "Manufacturer - Model - Serial Number");
      EXPECT_EQ(grid->GetItemText(0, 1), "Level");
      EXPECT_EQ(grid->GetItemText(0, 2), "Frequency");
      const QFontMetrics fm(grid->font());
      for (int row = 0; row < grid->GetRowCount(); ++row)
        for (int col = 0; col < grid->GetColumnCount(); ++col) {
          SCOPED_TRACE(testing::Message() << "cell " << row << "," << col << " " << grid->GetItemText(row, col).toStdString());
          GridRect r;
          ASSERT_TRUE(grid->GetCellRect(row, col, r));
          EXPECT_GE(r.Height(), fm.height());
          EXPECT_GE(r.Width(), fm.horizontalAdvance(grid->GetItemText(row, col)));
          EXPECT_LE(r.bottom, grid->viewport()->height());
          EXPECT_LE(r.right, grid->viewport()->width());
        }
      // Levels and frequencies carry the user's decimal comma, and OK reads them back as shown.
      for (int row = 1; row < grid->GetRowCount(); ++row)
        for (int col = 1; col < 3; ++col) EXPECT_TRUE(grid->GetItemText(row, col).endsWith(",00")) << row << "," << col;
      // Typed as a user does: the cell chosen, F2, the name, Return.
      ASSERT_TRUE(Activate(dialog));
      GridRect cell;
      ASSERT_TRUE(grid->GetCellRect(1, 0, cell));
      QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(cell.left + 10, (cell.top + cell.bottom) / 2));
      grid->setFocus();
      QTest::keyClick(grid, Qt::Key_F2);
      QLineEdit* editor = grid->GetInPlaceEdit();
      ASSERT_NE(editor, nullptr);
      EXPECT_GE(editor->height(), fm.height());
      editor->selectAll();
      QTest::keyClicks(editor, newName);
      QTest::keyClick(editor, Qt::Key_Return);
      EXPECT_EQ(grid->GetItemText(1, 0), newName);
      ClickButton(dialog, "OK");
    });
    ASSERT_TRUE(ClickButton(calibrate, "Edit Calibrators"));
    ASSERT_TRUE(WaitFor([&] { return answer.Pending().isEmpty(); })) << answer.Seen().join('\n').toStdString();
    bool listed = false;
    for (QComboBox* combo : calibrate->findChildren<QComboBox*>())
      for (int i = 0; i < combo->count(); ++i)
        if (combo->itemText(i).startsWith(newName)) listed = true;
    EXPECT_TRUE(listed) << "the calibrator typed is not among the page's calibrators";
  });
}

}  // namespace
}  // namespace acceptance
