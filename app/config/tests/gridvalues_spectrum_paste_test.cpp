// Levels brought into "Edit Reference Spectrum" from a spreadsheet with Ctrl+V, under the C and
// the German locale: each line of the column lands in its band, the levels OK takes are the
// numbers the cells show (either decimal symbol), lines beyond the last band are dropped, an
// empty line leaves its band as it was, and a cell pasted empty is refused without anything
// taken. A column pasted into a cell's open editor stays in that cell on one line, as shown (no
// line ends hidden in it), and OK reads its leading number. The dialog then shows each taken
// level again with one decimal.
#include <QApplication>
#include <QClipboard>
#include <QTest>

#include "comm_test_support.h"
#include "config/edit_spectrum_dlg.h"
#include "controls/grid/grid_ctrl.h"
#include "platform/ui/scripted_dialogs.h"
#include "platform/ui/ui_test_support.h"

namespace {

struct GridValuesSpectrumPaste : ::testing::Test {
  GridValuesSpectrumPaste() { commtest::App(); }
  platform::ScriptedDialogServices dialogs;
  platform::DialogServicesInstall install{&dialogs};
};

// The dialog on 12 bands of 40, 41, ... dB, shown, with the level of band `band` (1-based) focused.
struct SpectrumEditorShown {
  explicit SpectrumEditorShown(int band) {
    for (int k = 0; k < 12; ++k) levels[k] = 40.0f + float(k);
    dlg.SetSpectrum(12, u"Hum", levels);
    dlg.show();
    dlg.activateWindow();
    ok = QTest::qWaitForWindowExposed(&dlg);
    dlg.Grid()->setFocus();
    dlg.Grid()->SetFocusCell(CCellID(band, 1));
    dlg.Grid()->SetSelectedRange(band, 1, band, 1);
  }
  void Paste(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(dlg.Grid(), Qt::Key_V, Qt::ControlModifier);
  }
  QStringList Column() const {
    QStringList out;
    for (int r = 1; r < dlg.Grid()->GetRowCount(); ++r) out << dlg.Grid()->GetItemText(r, 1);
    return out;
  }
  float levels[12];
  CEditSpectrumDlg dlg;
  bool ok = false;
};

TEST_F(GridValuesSpectrumPaste, AColumnFromASpreadsheetIsTakenAsShown) {
  struct Case {
    const char* locale;
    QString clipboard;
    QStringList shownFrom3;  // bands 3.. after the paste at band 3
    std::vector<float> taken;  // levels of bands 3.. after OK
    QStringList reopened;      // as the dialog shows them when opened again
  };
  const Case cases[] = {
      {"C", "40.5\n41.25\n-3.25\n", {"40.5", "41.25", "-3.25", "45.0"}, {40.5f, 41.25f, -3.25f, 45.0f},
       {"40.5", "41.3", "-3.3", "45.0"}},
      {"de_DE.UTF-8", "40,5\r\n41,25\r\n-3,25\r\n", {"40,5", "41,25", "-3,25", "45,0"}, {40.5f, 41.25f, -3.25f, 45.0f},
       {"40,5", "41,3", "-3,3", "45,0"}},
      // Typed with the other symbol than the user's: the same numbers.
      {"de_DE.UTF-8", "40.5\r\n41.25\r\n", {"40.5", "41.25", "44,0"}, {40.5f, 41.25f, 44.0f}, {"40,5", "41,3", "44,0"}},
      // An empty line only moves on: band 4 keeps its 43.
      {"de_DE.UTF-8", "1,5\r\n\r\n2,5", {"1,5", "43,0", "2,5"}, {1.5f, 43.0f, 2.5f}, {"1,5", "43,0", "2,5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.clipboard.toStdString());
    platform::uitest::ScopedLocale locale(c.locale);
    ASSERT_TRUE(locale.ok());
    SpectrumEditorShown shown(3);
    ASSERT_TRUE(shown.ok);
    shown.Paste(c.clipboard);
    EXPECT_EQ(shown.Column().mid(2, c.shownFrom3.size()), c.shownFrom3);
    EXPECT_EQ(shown.Column().mid(0, 2), (QStringList{c.locale[0] == 'C' ? "40.0" : "40,0", c.locale[0] == 'C' ? "41.0" : "41,0"}));
    shown.dlg.accept();
    ASSERT_EQ(shown.dlg.result(), QDialog::Accepted) << dialogs.MessageTexts().join('\n').toStdString();
    for (size_t i = 0; i < c.taken.size(); ++i) EXPECT_EQ(shown.dlg.Levels()[2 + i], c.taken[i]) << "band " << 3 + i;
    EXPECT_EQ(shown.dlg.Levels()[0], 40.0f);

    CEditSpectrumDlg again;
    again.SetSpectrum(12, shown.dlg.Name(), shown.dlg.Levels());
    QStringList reopened;
    for (int r = 3; r < 3 + c.reopened.size(); ++r) reopened << again.Grid()->GetItemText(r, 1);
    EXPECT_EQ(reopened, c.reopened);
  }
}

TEST_F(GridValuesSpectrumPaste, MoreLinesThanBandsAndAnEmptyCell) {
  // Fourteen lines at band 1: the twelve bands take the first twelve, the rest is dropped.
  SpectrumEditorShown all(1);
  ASSERT_TRUE(all.ok);
  QString fourteen;
  for (int k = 0; k < 14; ++k) fourteen += QStringLiteral("%1.5\r\n").arg(60 + k);
  all.Paste(fourteen);
  all.dlg.accept();
  ASSERT_EQ(all.dlg.result(), QDialog::Accepted);
  for (int k = 0; k < 12; ++k) EXPECT_EQ(all.dlg.Levels()[k], 60.5f + float(k)) << k;
  EXPECT_EQ(all.dlg.Grid()->GetRowCount(), 13);

  // A blank field pastes an empty cell: OK refuses it and takes none of the levels.
  SpectrumEditorShown blank(2);
  ASSERT_TRUE(blank.ok);
  blank.Paste("12.5\r\n \r\n");
  EXPECT_EQ(blank.Column().mid(1, 2), (QStringList{"12.5", ""}));
  blank.dlg.accept();
  EXPECT_NE(blank.dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dialogs.MessageTexts().value(0), "Not all values are in the range [-999.9...369.0]");
  EXPECT_EQ(blank.dlg.Levels()[1], 41.0f) << "nothing taken from a refused OK";
}

TEST_F(GridValuesSpectrumPaste, AColumnPastedIntoAnOpenCellStaysOnItsOneLine) {
  platform::uitest::ScopedLocale locale("de_DE.UTF-8");
  ASSERT_TRUE(locale.ok());
  SpectrumEditorShown shown(2);
  ASSERT_TRUE(shown.ok);
  QTest::keyClick(shown.dlg.Grid(), Qt::Key_F2);
  CInPlaceEdit* editor = shown.dlg.Grid()->GetInPlaceEdit();
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QGuiApplication::clipboard()->setText("12,5\r\n99,5\r\n");
  QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_EQ(shown.Column().mid(0, 3), (QStringList{"40,0", "12,5  99,5  ", "42,0"}));
  shown.dlg.accept();
  ASSERT_EQ(shown.dlg.result(), QDialog::Accepted);
  EXPECT_EQ(shown.dlg.Levels()[1], 12.5f);
  EXPECT_EQ(shown.dlg.Levels()[2], 42.0f);
}

}  // namespace
