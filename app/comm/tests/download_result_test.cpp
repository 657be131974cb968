// The cause a failed file is reported with is that transfer's own. The progress window pumps
// events between files, and what runs there (a page's timer reading the instrument) makes
// requests of its own through the same facade.
#include <gtest/gtest.h>

#include "comm/download_engine.h"
#include "comm_test_support.h"
#include "controls/wait_dlg.h"
#include "fake_download_host.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/ui_test_support.h"

namespace {

using namespace commtest;

TEST(DownloadResult, ARequestMadeWhileTheWindowPumpsLeavesTheFilesCause) {
  platform::uitest::TestApp();
  fixtures::TempDir dir;
  Instrument in(Link::kNetwork);
  in.model.ClearFiles();
  // The network module announces a length of 0 for the empty file: that file alone fails.
  in.model.AddFile({"EMPTY01.s", {}, 1700000000});
  in.model.AddFile({"SLM0002.s", fixtures::Bytes(3000, 0x5A), 1700000100});
  ASSERT_EQ(in.Connect(), 1);
  FakeDownloadHost host;
  comm::DownloadEngine engine(in.facade.get(), &host);
  ASSERT_TRUE(engine.ReadFileList(nullptr));
  ASSERT_EQ(engine.Entries().size(), 2u);
  for (comm::DownloadEntry& e : engine.Entries()) e.info.SetSelected(true);

  // Something asks the instrument whenever the progress window pumps.
  int asked = 0;
  CProgDlg dlg;
  comm::DownloadEngine::Options o;
  o.saveContainer = true;
  o.openProgress = [&](bool) {
    auto win = std::make_unique<ProgDlgTestWindow>(dlg);
    win->whilePumping = [&] { asked += in.facade->CheckLink() ? 1 : 0; };
    return win;
  };
  in.dialogs.Clear();
  in.dialogs.AnswerFile(QString::fromStdString((dir / "two.hvbin").string()));
  in.dialogs.AnswerText("Download remaining files?", platform::IDYES);
  engine.TransferBinary(o);

  EXPECT_GT(asked, 0) << "nothing asked the instrument while the window pumped";
  EXPECT_EQ(in.dialogs.MessageTexts().value(0).toStdString(),
            "Failed to download file EMPTY01.s\n\nCause: E_FAILEDDOWNLOAD\n\nDownload remaining files?");
}

}  // namespace
