// The export window confirmed from a field without leaving it: Enter in the prefix field
// presses OK at once.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include "export/export_data_dlg.h"
#include "export_test_support.h"
#include "platform/ui/scripted_dialogs.h"
#include "platform/ui/ui_test_support.h"

namespace {

// A prefix the field refuses is said with its message and nothing is exported, with the old
// prefix or any other.
TEST(ExportConfirm, EnterOnARefusedPrefixExportsNothing) {
  platform::uitest::TestApp();
  platform::ScriptedDialogServices dialogs;
  platform::DialogServicesInstall install{&dialogs};
  platform::uitest::TempXdg xdg;
  auto r = export_test::SoundLevelRecord(u"SL001.dat");
  for (const char* typed : {"a/b", "much-too-long"}) {
    SCOPED_TRACE(typed);
    CExportDataDlg d;
    d.SetExportRecord(r.get());
    d.OnInitDialog();
    d.show();
    if (!d.m_bExportAll) d.m_checkExportAll->click();
    if (!d.m_bUsePrefix) d.m_checkUsePrefix->click();
    ASSERT_TRUE(d.m_editPrefix->isEnabled());
    d.m_editPrefix->setFocus();
    d.m_editPrefix->setText(typed);
    dialogs.Clear();
    QTest::keyClick(d.m_editPrefix, Qt::Key_Return);
    EXPECT_TRUE(dialogs.MessageTexts().join("|").startsWith("Prefix string is invalid:"))
        << dialogs.MessageTexts().join("|").toStdString();
    EXPECT_NE(d.result(), QDialog::Accepted) << "exported after the refusal";
    EXPECT_TRUE(QDir(xdg.Path("documents")).entryList(QDir::Files).isEmpty());
  }
}

}  // namespace
