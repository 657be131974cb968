// The import dialog on a temporary folder tree: download folders are offered by name (any
// case, files or folders), other folders are walked, Up climbs to the top, the folder is
// remembered also after Cancel, and a remembered folder that is gone falls back to the top.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QTreeWidget>

#include "comm/file_alert_dlg.h"
#include "comm/import_dlg.h"
#include "controls/command_button.h"
#include "fixtures.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/ui/ui_test_support.h"

namespace {
namespace fs = std::filesystem;

using platform::uitest::QPath;

QStringList Items(QTreeWidget* list) {
  QStringList out;
  for (int i = 0; i < list->topLevelItemCount(); ++i) out << list->topLevelItem(i)->text(0);
  return out;
}
QStringList Items(QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

class ImportDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::uitest::TestApp();
    fs::create_directories(dir / "data" / "Rec2" / "OVERALL");
    fixtures::WriteFile(dir / "data" / "Rec2" / "slog", {1});
    fs::create_directories(dir / "data" / "rec1" / "Overall");
    fs::create_directories(dir / "data" / "rec1" / "Slog");
    fs::create_directories(dir / "data" / "beta" / "Overall");  // no "Slog": an ordinary folder
    fs::create_directories(dir / "data" / "Alpha");
  }
  platform::uitest::TempXdg xdg;
  fixtures::TempDir dir;
};

TEST_F(ImportDialog, OffersDownloadFoldersAndWalksUpToTheTop) {
  platform::Profile::WriteString("Import", "Last Dir", QPath(dir / "data").toStdU16String());
  {
    CImportDataDlg dlg;
    EXPECT_EQ(Items(dlg.RecordList()), (QStringList{"rec1", "Rec2"}));
    EXPECT_EQ(Items(dlg.FolderList()), (QStringList{"Alpha", "beta"}));
    EXPECT_EQ(dlg.GetSelectedFolder(), QPath(dir / "data"));
    EXPECT_EQ(dlg.LookIn()->currentText().trimmed(), "data");

    dlg.OnDetailsView();
    ASSERT_EQ(dlg.FolderList()->columnCount(), 4);
    EXPECT_EQ(dlg.FolderList()->topLevelItem(0)->text(2), "File Folder");
    EXPECT_FALSE(dlg.FolderList()->topLevelItem(0)->text(3).isEmpty());

    dlg.OnOpenFolder(1);  // "beta"
    EXPECT_EQ(dlg.CurrentFolder(), QPath(dir / "data" / "beta"));
    EXPECT_TRUE(Items(dlg.RecordList()).isEmpty());
    int ups = 0;
    while (dlg.UpButton()->isEnabled() && ups < 64) {
      dlg.OnUpOneLevel();
      ++ups;
    }
    EXPECT_EQ(dlg.CurrentFolder(), QString());  // the desktop level: the home folder
    EXPECT_EQ(dlg.GetSelectedFolder(), QString::fromStdString(platform::HomeFolder().string()));
    EXPECT_EQ(Items(dlg.FolderList()).value(0), "Computer");

    dlg.OnLookInSelect(QPath(dir / "data"));
    dlg.RecordList()->item(1)->setSelected(true);
    dlg.accept();
    EXPECT_EQ(dlg.ResultNames(), QStringList{"Rec2"});
  }
  // Cancel too leaves the folder remembered.
  {
    CImportDataDlg dlg;
    dlg.OnOpenFolder(0);
    dlg.reject();
  }
  EXPECT_EQ(QString::fromStdU16String(platform::Profile::GetString("Import", "Last Dir", u"")),
            QPath(dir / "data" / "Alpha"));
  // A remembered folder that is gone: the top level.
  fs::remove_all(dir / "data" / "Alpha");
  CImportDataDlg again;
  EXPECT_EQ(again.CurrentFolder(), QString());
}

// Names sort ignoring case whatever the session's language: under a Turkish locale the C
// library keeps "I" a capital, and "Izmir" came before "Alpha".
TEST_F(ImportDialog, NamesSortIgnoringCaseInEveryLocale) {
  fs::create_directories(dir / "data" / "Izmir");
  fs::create_directories(dir / "data" / "RIVER" / "OVERALL");
  fixtures::WriteFile(dir / "data" / "RIVER" / "SLOG", {1});
  platform::Profile::WriteString("Import", "Last Dir", QPath(dir / "data").toStdU16String());
  for (const char* locale : {"C", "tr_TR.UTF-8", "de_DE.UTF-8"}) {
    SCOPED_TRACE(locale);
    platform::uitest::ScopedLocale loc(locale);
    ASSERT_TRUE(loc.ok()) << "not generated (tools/install-deps --test)";
    CImportDataDlg dlg;
    EXPECT_EQ(Items(dlg.RecordList()), (QStringList{"rec1", "Rec2", "RIVER"}));
    EXPECT_EQ(Items(dlg.FolderList()), (QStringList{"Alpha", "beta", "Izmir"}));
  }
}

TEST(ImportFolders, TheRootFileSystemIsAlwaysAVolume) {
  const auto volumes = importdlg::MountedVolumes();
  EXPECT_EQ(std::count_if(volumes.begin(), volumes.end(), [](const importdlg::Volume& v) { return v.root == "/"; }), 1);
}

TEST(ImportFolders, ModifiedTimeOnATwelveHourClock) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  struct Row {
    std::time_t t;
    const char* text;
  } rows[] = {{1700000000 - 1700000000 % 86400 + 12 * 3600 + 5 * 60, "11/14/23 12:05 PM"},
              {1700000000 - 1700000000 % 86400 + 5 * 60, "11/14/23 12:05 AM"},
              {1700000000 - 1700000000 % 86400 + 15 * 3600 + 9 * 60, "11/14/23 3:09 PM"}};
  for (const Row& r : rows) EXPECT_EQ(importdlg::FormatModified(r.t), r.text);
}

}  // namespace
