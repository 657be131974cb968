// Files of 2 GiB and more (the instrument lists sizes up to 4 GiB - 1) in the download's
// progress window: the engine gives the window the file's whole size as its range, and the
// server's byte counts land inside it. The simulated instrument holds a small file; the list
// entry claims the large size, and the window cancels at the first block, so no gigabytes move.
#include <gtest/gtest.h>

#include <QProgressBar>

#include "comm/download_engine.h"
#include "comm_test_support.h"
#include "controls/wait_dlg.h"
#include "fake_download_host.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/ui_test_support.h"

namespace {

using namespace commtest;

// The page's progress window, which takes a snapshot at the server's first block report and
// then cancels.
struct LargeFileProgDlg : CProgDlg {
  int64_t upperAtFirstBlock = 0, posAtFirstBlock = -1;
  int barMaxAtFirstBlock = 0, barValueAtFirstBlock = -1;
  QString titleAtFirstBlock;
  intptr_t SetPos(uintptr_t wParam, intptr_t lParam) override {
    const intptr_t r = CProgDlg::SetPos(wParam, lParam);
    if (lParam > 0 && posAtFirstBlock < 0) {
      upperAtFirstBlock = m_nUpper;
      posAtFirstBlock = m_nPos;
      auto* bar = findChild<QProgressBar*>("bar");
      barMaxAtFirstBlock = bar->maximum();
      barValueAtFirstBlock = bar->value();
      titleAtFirstBlock = windowTitle();
      OnCancel();
    }
    return r;
  }
};

TEST(DownloadLargeFile, TheProgressRangeIsTheListedSizeUpTo4GiB) {
  platform::uitest::TestApp();
  fixtures::TempDir dir;
  const struct {
    const char* what;
    uint32_t listed;
  } cases[] = {
      {"2 GiB + 1", 0x80000001u},
      {"3 GiB", 0xC0000000u},
      {"4 GiB - 1", 0xFFFFFFFFu},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case on a link of its own.
    Instrument in(Link::kSerial);
    in.model.ClearFiles();
    // Several serial blocks of its own, so that the first block arrives whole.
    in.model.AddFile({"LONGREC.s", fixtures::Bytes(3 * 5120, 0x5A), 1700000000});
    ASSERT_EQ(in.Connect(), 1);
    FakeDownloadHost host;
    comm::DownloadEngine engine(in.facade.get(), &host);
    ASSERT_TRUE(engine.ReadFileList(nullptr));
    ASSERT_EQ(engine.Entries().size(), 1u);
    std::vector<comm::DownloadEntry> entries = engine.Entries();
    std::memcpy(entries[0].info.listRecord + 16, &c.listed, 4);
    engine.SetEntries(std::move(entries));
    engine.Entries()[0].info.SetSelected(true);

    LargeFileProgDlg dlg;
    comm::DownloadEngine::Options o;
    o.saveContainer = true;
    o.openProgress = [&dlg](bool) { return std::make_unique<ProgDlgTestWindow>(dlg); };
    in.dialogs.Clear();
    in.dialogs.AnswerFile(QString::fromStdString((dir / "big.hvbin").string()));
    EXPECT_EQ(engine.TransferBinary(o), comm::DownloadEngine::kCancelled);

    ASSERT_GE(dlg.posAtFirstBlock, 0) << "no block was reported";
    // The whole size, never a wrapped or negative one; the first block's bytes inside it.
    EXPECT_EQ(dlg.upperAtFirstBlock, int64_t{c.listed});
    EXPECT_EQ(dlg.posAtFirstBlock, 5120);
    EXPECT_GT(dlg.barMaxAtFirstBlock, 0);
    EXPECT_GE(dlg.barValueAtFirstBlock, 0);
    EXPECT_LE(dlg.barValueAtFirstBlock, dlg.barMaxAtFirstBlock);
    // 5,120 bytes of 2 GiB and more are well below 1 %.
    EXPECT_EQ(dlg.titleAtFirstBlock.toStdString(), "Downloading 0%");
  }
}

}  // namespace
