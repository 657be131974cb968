// The reference-spectrum editor: band labels, the name rule, how a typed level is read and
// checked, and the dialog that takes the values over only on a good OK.
#include <QCoreApplication>
#include <QLineEdit>

#include "comm_test_support.h"
#include "config/edit_spectrum_dlg.h"
#include "config/spectrum_editor.h"
#include "config_test_support.h"
#include "controls/grid/grid_ctrl.h"
#include "platform/ui/scripted_dialogs.h"

namespace {

TEST(SpectrumEditor, BandLabels) {
  const auto third = SpectrumBandLabels(36);
  ASSERT_EQ(third.size(), 36u);
  EXPECT_EQ(third.front(), "6.3");
  EXPECT_EQ(third.back(), "20000");
  EXPECT_EQ(SpectrumBandLabels(12),
            (std::vector<std::string>{"8.0", "16.0", "31.5", "63.0", "125", "250", "500", "1000", "2000", "4000", "8000",
                                      "16000"}));
}

TEST(SpectrumEditor, LevelsAreReadLikeTheRuntimeAndChecked) {
  struct Case {
    const char* text;
    bool ok;
    float value;
  } cases[] = {
      {"-999.9", true, -999.9f}, {"-999.95", false, 0}, {"369.0", true, 369.0f}, {"369.05", false, 0},
      {"abc", true, 0.0f},       {"", false, 0},        {"  42.5dB", true, 42.5f}, {"1e2", true, 100.0f},
      {"nan", false, 0},
  };
  for (const Case& c : cases) {
    float v = -1;
    EXPECT_EQ(ReadSpectrumLevel(c.text, &v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_FLOAT_EQ(v, c.value) << c.text;
    }
  }
  // Either decimal symbol in either locale: the grid shows the user's, and a level typed with
  // the other one is not cut at it ("12,5" once read as 12).
  for (const char* locale : {"C", "de_DE.UTF-8"}) {
    const char* old = setlocale(LC_NUMERIC, nullptr);
    const std::string saved = old ? old : "C";
    if (!setlocale(LC_NUMERIC, locale)) continue;
    for (const char* typed : {"12.5", "12,5", " -999,9"}) {
      float v = 0;
      EXPECT_TRUE(ReadSpectrumLevel(typed, &v)) << locale << " " << typed;
      EXPECT_FLOAT_EQ(v, typed[1] == '-' ? -999.9f : 12.5f) << locale << " " << typed;
    }
    // A stored tie reads a half away from zero, as every view shows a level.
    EXPECT_EQ(FormatSpectrumLevel(-3.25f), std::string(locale[0] == 'C' ? "-3.3" : "-3,3"));
    setlocale(LC_NUMERIC, saved.c_str());
  }
}

TEST(SpectrumEditor, Names) {
  EXPECT_FALSE(IsValidSpectrumName(u""));
  EXPECT_TRUE(IsValidSpectrumName(u"ABCDEFGHIJKL"));
  EXPECT_FALSE(IsValidSpectrumName(u"ABCDEFGHIJKLM"));
}

TEST(SpectrumEditor, DialogTakesValuesOnlyOnAGoodOk) {
  commtest::App();
  platform::ScriptedDialogServices dialogs;
  platform::DialogServicesInstall install(&dialogs);
  float levels[12];
  for (int k = 0; k < 12; ++k) levels[k] = 40.0f + k;
  CEditSpectrumDlg dlg;
  dlg.SetSpectrum(12, u"Hum", levels);
  EXPECT_EQ(dlg.windowTitle(), "Edit Reference Spectrum");
  EXPECT_EQ(dlg.Grid()->GetRowCount(), 13);
  EXPECT_EQ(dlg.Grid()->GetItemText(1, 0), "8.0");
  EXPECT_EQ(dlg.Grid()->GetItemText(12, 1), "51.0");
  // Shown at its first size, both headings and every value whole, inside the grid's width.
  dlg.show();
  QCoreApplication::processEvents();
  for (int row = 0; row < dlg.Grid()->GetRowCount(); ++row)
    for (int col = 0; col < 2; ++col) {
      GridRect r;
      ASSERT_TRUE(dlg.Grid()->GetCellRect(row, col, r));
      const QString text = dlg.Grid()->GetItemText(row, col);
      EXPECT_GE(r.Width(), dlg.Grid()->fontMetrics().horizontalAdvance(text)) << text.toStdString();
      EXPECT_LE(r.right, dlg.Grid()->viewport()->width()) << text.toStdString();
    }

  dlg.Grid()->SetItemText(1, 1, "12.5");
  dlg.Grid()->SetItemText(5, 1, "400");
  dlg.accept();
  EXPECT_EQ(dialogs.MessageTexts(), QStringList{"Not all values are in the range [-999.9...369.0]"});
  EXPECT_FLOAT_EQ(dlg.Levels()[0], 40.0f) << "nothing taken from a refused OK";
  dlg.NameEdit()->setText("");
  dlg.accept();
  EXPECT_EQ(dialogs.MessageTexts().last(), "Name cannot be empty and must contain fewer than 13 characters");

  dlg.NameEdit()->setText("Fan");
  dlg.Grid()->SetItemText(5, 1, "-3");
  dlg.accept();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.Name(), u"Fan");
  EXPECT_FLOAT_EQ(dlg.Levels()[0], 12.5f);
  EXPECT_FLOAT_EQ(dlg.Levels()[4], -3.0f);
}

}  // namespace
