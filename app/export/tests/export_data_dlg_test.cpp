// The export window offscreen: captions by record type, the boxes a Vyx record shows, the
// delimiter rows and the checks of the file name and prefix.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "export/export_data_dlg.h"
#include "export_test_support.h"
#include "platform/ui/scripted_dialogs.h"
#include "platform/ui/ui_test_support.h"
#include "records/record/record_list.h"

namespace {

struct Dlg : ::testing::Test {
  Dlg() { platform::uitest::TestApp(); }
  platform::ScriptedDialogServices dialogs;
  platform::DialogServicesInstall install{&dialogs};
};

TEST_F(Dlg, CaptionsByRecordType) {
  struct { int type; const char* summary; const char* statistics; const char* events; } cases[] = {
      {CNorvRecord::kSoundLevel, "&Results Summary", "&Statistical Data", "Events Data"},
      {CNorvRecord::kRt60, "Summary", "Ensemble RT60 Time Series", "RT60 Detail"},
      {CNorvRecord::kFft, "Summary", "FFT Overall", ""}};
  for (auto& k : cases) {
    auto r = export_test::Record(k.type, u"R.1");
    CExportDataDlg d;
    d.SetExportRecord(r.get());
    d.OnInitDialog();
    EXPECT_EQ(d.m_checkSummary->text().toStdString(), k.summary);
    EXPECT_EQ(d.m_checkStatistics->text().toStdString(), k.statistics);
    EXPECT_EQ(d.m_checkEvents->text().toStdString(), k.events);
    EXPECT_EQ(d.windowTitle(), "Export Data");
    if (k.type == CNorvRecord::kRt60) {
      EXPECT_TRUE(d.m_checkMeasHistory->isHidden());
      EXPECT_TRUE(d.m_checkTimeHistory->isHidden());
    }
    if (k.type == CNorvRecord::kFft) {
      EXPECT_TRUE(d.m_checkEvents->isHidden());
    }
  }
}

// The boxes follow the family the exported record's document keeps, whatever family the
// caller (the application's last file or instrument) handed in.
TEST_F(Dlg, BoxesFollowTheDocumentsFamily) {
  struct {
    const char16_t* firmware;
    int documentFamily, callersFamily;
    bool timeHistory, events;
  } cases[] = {
      {u"1.114", 1, 3, false, false},  // a Vyx document, a Q47 connected last
      {u"1.12", 2, 0, true, false},
      {u"1.114", 3, 1, true, true},    // a Q47 document, a Vyx file opened last
      {u"1.114", 0, 1, true, true},    // no family kept
  };
  for (auto& k : cases) {
    auto r = export_test::SoundLevelRecord(u"V.1", 60, u"Vyx");
    r->headerTexts[CNorvRecord::kTextFirmware] = k.firmware;
    CRecordList document;
    document.familyWord = k.documentFamily;
    CExportDataDlg d;
    d.m_pRecordList = &document;
    d.m_nInstrumentFamily = k.callersFamily;
    d.SetExportRecord(r.get());
    d.OnInitDialog();
    EXPECT_EQ(d.m_nInstrumentFamily, k.documentFamily);
    EXPECT_EQ(!d.m_checkTimeHistory->isHidden(), k.timeHistory) << k.documentFamily;
    EXPECT_EQ(!d.m_checkEvents->isHidden(), k.events) << k.documentFamily;
  }
}

TEST_F(Dlg, DelimiterRowsFileNameAndPrefix) {
  auto r = export_test::SoundLevelRecord(u"SL001.dat");
  CExportDataDlg d;
  d.SetExportRecord(r.get());
  d.m_nExportFormat = kExportTab;
  d.OnInitDialog();
  EXPECT_EQ(d.m_editFileName->text(), "SL001_dat");
  for (auto [row, format, delimiter] : {std::tuple{3, kExportTab, u'\t'}, {2, kExportDelimited, u'|'}}) {
    d.m_comboDelimiter->setCurrentIndex(row);
    d.OnDelimiterChange();
    EXPECT_EQ(d.m_nExportFormat, format);
    EXPECT_EQ(d.GetExportDelimiter(d.m_nExportFormat), delimiter);
  }
  struct { QString name; bool ok; } names[] = {{QString(256, 'a'), true}, {QString(257, 'a'), false},
                                                {"<a", false}, {"a|b", false}, {"report.XLS", true}};
  for (auto& n : names) {
    dialogs.Clear();
    d.m_editFileName->setText(n.name);
    EXPECT_EQ(d.OnKillFocusFileName(), n.ok) << n.name.toStdString();
    EXPECT_EQ(dialogs.MessageTexts().isEmpty(), n.ok);
  }
  // OK without a name keeps the window open and exports nothing.
  dialogs.Clear();
  d.m_nExportResult = -1;
  d.m_editFileName->setText("");
  d.OnOK();
  EXPECT_EQ(dialogs.MessageTexts(), QStringList({"Please specify an output filename"}));
  EXPECT_EQ(d.m_nExportResult, -1);
  EXPECT_NE(d.result(), QDialog::Accepted);
  struct { QString prefix; const char* shown; bool ok; } prefixes[] = {
      {"ab", "ab-", true}, {"ab_", "ab_", true}, {"ab-", "ab-", true}, {"", "", true}, {"abcdefghijk", "abcdefghijk", false}};
  for (auto& p : prefixes) {
    d.m_editPrefix->setText(p.prefix);
    EXPECT_EQ(d.OnKillFocusPrefix(), p.ok);
    EXPECT_EQ(d.m_editPrefix->text().toStdString(), p.shown);
  }
}

// Batch export shows its own name in the file-name box; the name the user typed there comes
// back when batch export is turned off again, and OK takes it.
TEST_F(Dlg, TypedFileNameOutlivesBatchExportOnAndOff) {
  auto r = export_test::SoundLevelRecord(u"SL001.dat");
  CExportDataDlg d;
  d.SetExportRecord(r.get());
  d.m_bExportAll = 0;
  d.OnInitDialog();
  d.m_editFileName->setText("Mine");
  d.m_checkExportAll->click();
  ASSERT_TRUE(d.m_bExportAll);
  EXPECT_EQ(d.m_editFileName->text(), "SL001_dat");
  d.m_checkExportAll->click();
  ASSERT_FALSE(d.m_bExportAll);
  EXPECT_EQ(d.m_editFileName->text(), "Mine");
  EXPECT_TRUE(d.OnKillFocusFileName());
  EXPECT_EQ(d.m_strFileName, u"Mine");
}

}  // namespace
