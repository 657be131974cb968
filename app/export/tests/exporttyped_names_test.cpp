// What a user types or pastes into the export window's name fields, through OK and the real
// export: a refused or empty name writes nothing and keeps the window open; a name the window
// took (a prefix completed with its "-") is exported under exactly that name, in the C and the
// German locale alike.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include <clocale>

#include "export/export_data_dlg.h"
#include "export_test_support.h"
#include "platform/ui/scripted_dialogs.h"
#include "platform/ui/ui_test_support.h"
#include "records/record/record_list.h"

namespace {

struct ExportTypedNames : ::testing::Test {
  ExportTypedNames() { platform::uitest::TestApp(); }
  platform::ScriptedDialogServices dialogs;
  platform::DialogServicesInstall install{&dialogs};
  platform::uitest::TempXdg xdg;

  // Every file the export left in the output folder, hidden ones too, "|" between them.
  std::string Written() const {
    return QDir(xdg.Path("documents")).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name).join("|").toStdString();
  }
  void EmptyOutputFolder() const {
    QDir(xdg.Path("documents")).removeRecursively();
    QDir().mkpath(xdg.Path("documents"));
  }
  std::string Said() const { return dialogs.MessageTexts().join("|").toStdString(); }
  // Text put into a box the way a user pastes it.
  static void PasteInto(QLineEdit* box, const QString& text) {
    box->clear();
    QApplication::clipboard()->setText(text);
    box->paste();
  }
  static void Prepare(CExportDataDlg& d, CNorvRecord* r) {
    d.m_nExportFormat = kExportCsv;
    d.m_bLaunchViewer = 0;
    d.m_bExportAll = 0;
    d.SetExportRecord(r);
    d.OnInitDialog();
  }
};

TEST_F(ExportTypedNames, BlankOrMultiLineFileNameWritesNothingAndStaysOpen) {
  const QString invalid = "Filename is invalid:\n\n* file name contains invalid characters";
  struct {
    const char* name;
    QString typed;
    QString message;
  } cases[] = {
      {"blanks", "   ", "Please specify an output filename"},
      {"tab", "\t", invalid},
      {"two lines", "Messung\nzwei", invalid},
      {"pasted line with its break", "Messung\r\n", invalid},
  };
  auto r = export_test::SoundLevelRecord(u"SL001.dat");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EmptyOutputFolder();
    CExportDataDlg d;
    Prepare(d, r.get());
    PasteInto(d.m_editFileName, c.typed);
    ASSERT_EQ(d.m_editFileName->text(), c.typed);
    dialogs.Clear();
    d.m_nExportResult = -1;
    d.OnOK();
    EXPECT_EQ(Said(), c.message.toStdString());
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.m_nExportResult, -1) << "the export ran";
    EXPECT_EQ(Written(), "");
  }
}

// A typed name with letters beyond ASCII, a decimal comma and blanks after it is the file's
// name as typed (without the blanks), whatever the locale's decimal symbol.
TEST_F(ExportTypedNames, NameAsTypedUnderTheCAndTheGermanLocale) {
  auto r = export_test::SoundLevelRecord(u"SL001.dat");
  for (const char* locale : {"C", "de_DE.UTF-8"}) {
    SCOPED_TRACE(locale);
    if (!std::setlocale(LC_ALL, locale)) {
      ADD_FAILURE() << locale << " is not installed";
      continue;
    }
    EmptyOutputFolder();
    {
      CExportDataDlg d;
      Prepare(d, r.get());
      PasteInto(d.m_editFileName, QString::fromUtf8("Straße 1,5 dB ✓  "));
      dialogs.Clear();
      d.OnOK();
      EXPECT_EQ(Said(), "");
      EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    EXPECT_EQ(Written(), "Straße 1,5 dB ✓.csv");
  }
  std::setlocale(LC_ALL, "C");
}

// A batch prefix as typed: ten characters are taken and completed with "-", and Enter then
// exports under the completed prefix; a pasted line break is refused and nothing is written.
TEST_F(ExportTypedNames, BatchPrefixTakenIsExportedRefusedIsNot) {
  struct {
    const char* typed;
    bool paste;
    const char* message;
    const char* files;
  } cases[] = {
      {"abcdefghij", false, "", "abcdefghij-SL001_dat.csv"},
      {"ab_", false, "", "ab_SL001_dat.csv"},
      {"ab\ncd", true, "Prefix string is invalid:\n\n* prefix string contains invalid characters", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EmptyOutputFolder();
    CRecordList document;
    document.AddRecord(export_test::SoundLevelRecord(u"SL001.dat").release());
    CExportDataDlg d;
    d.m_pRecordList = &document;
    Prepare(d, document.GetRecordAt(0));
    d.show();
    d.m_checkExportAll->click();
    if (!d.m_bUsePrefix) d.m_checkUsePrefix->click();
    ASSERT_TRUE(d.m_editPrefix->isEnabled());
    d.m_editPrefix->setFocus();
    if (c.paste) {
      PasteInto(d.m_editPrefix, QString::fromUtf8(c.typed));
    } else {
      d.m_editPrefix->clear();
      QTest::keyClicks(d.m_editPrefix, QString::fromUtf8(c.typed));
    }
    dialogs.Clear();
    QTest::keyClick(d.m_editPrefix, Qt::Key_Return);
    // Enter checks the field, then OK checks it again: a refusal may be said twice.
    QStringList said = dialogs.MessageTexts();
    said.removeDuplicates();
    EXPECT_EQ(said.join("|").toStdString(), c.message);
    EXPECT_EQ(d.result() == QDialog::Accepted, *c.message == 0);
    EXPECT_EQ(Written(), c.files);
  }
}

}  // namespace
