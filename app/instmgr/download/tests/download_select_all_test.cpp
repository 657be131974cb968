// "Select All" on the Download page of an instrument that holds thousands of files, every kind
// shown: it selects exactly the files of the instrument's mode (recovery files of that kind
// included), drops what the user had picked of other kinds, and hands the list its selection
// in one change rather than one per file (row by row the list took seconds at a few
// thousand files and minutes beyond).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QTreeWidget>

#include <cstdio>
#include <cstring>

#include "fake_download_host.h"
#include "instmgr/download/download_page.h"
#include "platform/ui/ui_test_support.h"

namespace {

// Newer firmware (names carry their kind's ending), in sound-level mode.
struct SelectAllHost : commtest::FakeDownloadHost {
  SelectAllHost() { q47 = 99; }
};

// File i: sound level, RT-60, FFT in turn, in runs of varying length so the chosen rows form
// runs of one to several; every seventh sound-level file a recovery file.
int KindOf(int i) { return (i / (1 + i % 4)) % 3; }
bool Recovery(int i) { return i % 7 == 0; }

std::vector<comm::DownloadEntry> Files(int n) {
  std::vector<comm::DownloadEntry> files(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    char name[17];
    std::snprintf(name, sizeof name, "%s%05d.%c", Recovery(i) ? "F.RC0" : "SLM", i, "srf"[KindOf(i)]);
    std::memcpy(files[static_cast<size_t>(i)].info.listRecord, name, std::strlen(name));
  }
  return files;
}

TEST(DownloadSelectAll, ThousandsOfFilesSelectTheModesFilesInOneChange) {
  platform::uitest::TestApp();
  SelectAllHost host;
  CIMDownloadPage page(&host);
  constexpr int kFiles = 6000;
  page.Engine().SetEntries(Files(kFiles));
  page.ShowAllBox()->setChecked(true);
  page.OnShowAllFiles();
  QTreeWidget* list = page.List();
  ASSERT_EQ(list->topLevelItemCount(), kFiles);

  // The user had picked an RT-60 file and a sound-level file first.
  int firstRt60 = 0;
  while (KindOf(firstRt60) != 1) ++firstRt60;
  list->topLevelItem(firstRt60)->setSelected(true);
  list->topLevelItem(0)->setSelected(true);

  int changes = 0;
  QObject::connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, [&] { ++changes; });
  page.OnSelectAll();
  EXPECT_EQ(changes, 1);
  int selected = 0, wrong = 0;
  for (int i = 0; i < kFiles; ++i) {
    const bool want = KindOf(i) == 0;
    const bool is = list->topLevelItem(i)->isSelected();
    selected += is;
    wrong += is != want;
  }
  int expected = 0;
  for (int i = 0; i < kFiles; ++i) expected += KindOf(i) == 0;
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(selected, expected);
  EXPECT_EQ(list->selectedItems().size(), expected);

  page.OnSelectAll();  // "Deselect All"
  EXPECT_TRUE(list->selectedItems().isEmpty());
}

}  // namespace
