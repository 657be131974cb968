// The Download page's ZMODEM road against the simulator through the real server: `sz` on the
// instrument's side sends each file's folder, and the page turns the folders into the
// container through the translation manager, as File > Import does: its "Converting file..."
// window stands over the page with the conversion's progress, and its Cancel ends the download
// as cancelled, with no container, no document and nothing deleted.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeWidget>

#include <cerrno>
#include <cstring>
#include <set>

#include "../../../../commserver/tests/zmodem_peer.h"
#include "comm/translate_mngr.h"
#include "comm_test_support.h"
#include "instmgr/download/download_page.h"
#include "platform/registry.h"
#include "platform/ui/ui_test_support.h"
#include "records/support/folders_cal.h"
#include "test_file_size_limit.h"

namespace {

namespace fs = std::filesystem;

// The program's side of a download: ZMODEM allowed, and the container it is asked to open.
struct Host : comm::DownloadHost {
  std::vector<CString> opened;
  bool IsQ47FirmwareAtLeast(float) override { return false; }
  bool IsVyxFirmwareAtLeast(float) override { return false; }
  int InstrumentMode() override { return 0; }
  int SerialNumber() override { return 123; }
  bool InstrumentModeChanged() override { return false; }
  bool CanUseZModem() override { return true; }
  void SetUseZModem(bool) override {}
  void SetAskGeneralInfo(bool) override {}
  bool OpenContainer(const CString& path, std::vector<int>* positions) override {
    opened.push_back(path);
    if (positions) *positions = {1};
    return true;
  }
  bool SaveActiveDocumentAs() override { return false; }
  void AddLogEntry(int) override {}
};

// What the conversion's window showed while it stood, and a Cancel press when asked.
struct ConversionWatch {
  bool cancel = false;
  bool seen = false, ownerBlocked = false;
  QString title;
  int upper = 0;
  QTimer timer;
  explicit ConversionWatch(QWidget* owner) {
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [this, owner] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dlg = dynamic_cast<CTranslatorProgDlg*>(w);
        if (!dlg || !dlg->isVisible() || dlg->windowTitle() != "Converting file...") continue;
        seen = true;
        title = dlg->windowTitle();
        upper = std::max(upper, dlg->Upper());
        // The page's window takes no input while the conversion stands: the window is modal
        // over it.
        ownerBlocked = ownerBlocked || (dlg->windowModality() != Qt::NonModal && dlg->parentWidget() &&
                                        dlg->parentWidget()->window() == owner->window());
        if (auto* button = dlg->findChild<QPushButton*>("cancel"); cancel && button && button->isVisible()) button->click();
      }
    });
    timer.start();
  }
};

class ZModemDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::uitest::TestApp();
    const fixtures::Bytes data = fixtures::SoundLevelDataFile({});
    const size_t half = data.size() / 2;
    fs::create_directories(src.path / "a");
    fixtures::WriteFile(src.path / "a" / "Overall", fixtures::UsbFile(fixtures::Bytes(data.begin(), data.begin() + long(half))));
    fixtures::WriteFile(src.path / "a" / "Slog", fixtures::UsbFile(fixtures::Bytes(data.begin() + long(half), data.end())));
    in.model.ClearFiles();
    in.model.AddFile({"SLM0001.s", data, 1700000000});
    in.model.SetZModemFileCount(0);
    sim::SerialFrontend::Options o;
    o.zmodemSender = [this](int fd) {
      ++transfers;
      zpeer::Sender sz({"Overall", "Slog"}, fd, src.path / "a");
      sz.Wait(60000);
    };
    in.line->Stop();
    in.line = std::make_unique<sim::SerialFrontend>(in.model, o);
    ASSERT_TRUE(in.line->Start());
    commtest::TheConfig().PointCom1At(in.line->slavePath());
    ASSERT_EQ(in.Connect(), 1) << std::hex << in.facade->LastResult();
    in.facade->SetConnectionType(CONNECT_RS232);
    in.frame.zmodem = true;
    g_pCommMngr = in.facade.get();
    g_strInstrumentModel = u"Q47";
  }
  void TearDown() override {
    g_pCommMngr = nullptr;
    g_strInstrumentModel.clear();
  }

  // Downloads SLM0001 on a fresh page; the delete question is answered No.
  void Download(ConversionWatch& watch, CIMDownloadPage& page) {
    page.Engine().zmodemRoot = root.path;
    page.OnRefresh();
    ASSERT_EQ(page.List()->topLevelItemCount(), 1) << in.dialogs.MessageTexts().join("|").toStdString();
    page.List()->topLevelItem(0)->setSelected(true);
    page.m_askDeleteNamed = [](const std::vector<CString>&) { return platform::IDNO; };
    in.dialogs.AnswerText("save the downloaded file(s)", platform::IDNO);
    page.OnDownloadFiles();
    watch.timer.stop();
  }

  // The default container, with the bytes of an earlier download in it.
  fs::path EarlierContainer() {
    const fs::path container = fs::path(platform::ToUtf8(GetCommonDataFolder(true))) / "norv.hvbin";
    fixtures::WriteFile(container, fixtures::Bytes(10, 1));
    return container;
  }

  // After a download that failed on the disk: one transfer made, nothing opened, the earlier
  // container and the instrument's file as they were, no download folder left; then, with room
  // again, a second download over the same link opens its container.
  void ExpectNothingLostAndADownloadAgain(CIMDownloadPage& page, const fs::path& container) {
    EXPECT_EQ(transfers.load(), 1);
    EXPECT_TRUE(host.opened.empty());
    EXPECT_EQ(fs::file_size(container), 10u);
    EXPECT_TRUE(fs::is_empty(root.path));
    EXPECT_EQ(in.model.files().size(), 1u);
    in.dialogs.Clear();
    ConversionWatch again(&page);
    Download(again, page);
    EXPECT_EQ(transfers.load(), 2);
    ASSERT_EQ(host.opened.size(), 1u) << in.dialogs.MessageTexts().join("|").toStdString();
  }

  commtest::Instrument in{commtest::Link::kSerial};
  zpeer::TempDir src, root;
  std::atomic<int> transfers{0};
  Host host;
};

TEST_F(ZModemDownload, FoldersAreConvertedBehindTheTranslationManagersWindow) {
  CIMDownloadPage page(&host);
  page.show();
  ConversionWatch watch(&page);
  Download(watch, page);
  EXPECT_EQ(transfers.load(), 1);
  EXPECT_TRUE(watch.seen);
  EXPECT_EQ(watch.title, "Converting file...");
  EXPECT_GT(watch.upper, 0);
  EXPECT_TRUE(watch.ownerBlocked);
  EXPECT_TRUE(page.window()->isEnabled());
  ASSERT_EQ(host.opened.size(), 1u) << in.dialogs.MessageTexts().join("|").toStdString();
  EXPECT_GT(fs::file_size(platform::ToUtf8(host.opened[0])), 0u);
  EXPECT_TRUE(fs::is_empty(root.path));  // the folders are gone
}

TEST_F(ZModemDownload, CancelInTheConversionEndsTheDownloadAsCancelled) {
  CIMDownloadPage page(&host);
  page.show();
  ConversionWatch watch(&page);
  watch.cancel = true;
  Download(watch, page);
  EXPECT_EQ(transfers.load(), 1);
  EXPECT_TRUE(watch.seen);
  EXPECT_TRUE(host.opened.empty());
  EXPECT_EQ(in.dialogs.MessageTexts(), QStringList{"The download has been canceled."});
  EXPECT_TRUE(fs::is_empty(root.path));
  EXPECT_EQ(in.model.files().size(), 1u);  // nothing deleted on the instrument
}

std::set<fs::path> ZmFolderEntries(const fs::path& folder) {
  std::set<fs::path> out;
  for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path());
  return out;
}

// The system's words for a write past the file-size limit, as the program's locale gives them.
QString ZmFileTooLarge() { return QString::fromLocal8Bit(std::strerror(EFBIG)); }

// A disk that takes no byte while the instrument's file arrives: besides the cause the user
// reads where the file was going and the system's reason; no container is made, the earlier
// one stays, the folders go, nothing leaves the instrument, and the link stays up: with room
// again the same page downloads.
TEST_F(ZModemDownload, FullDiskWhileReceivingNamesTheReasonAndKeepsTheLink) {
  const fs::path container = EarlierContainer();
  CIMDownloadPage page(&host);
  page.show();
  {
    ConversionWatch watch(&page);
    TestFileSizeLimit full(0);
    ASSERT_TRUE(full.ok());
    Download(watch, page);
  }
  const QStringList messages = in.dialogs.MessageTexts();
  const QRegularExpression expected(
      "\\A" + QRegularExpression::escape("Failed to download file SLM0001.s.\n\nCause: E_FAILEDDOWNLOAD\nThe file " +
                                          QString::fromStdString(root.path.string()) + "/corvane-zmodem-") +
      "[^/]+" +
      QRegularExpression::escape("/SLM0001.s could not be written:\n" + ZmFileTooLarge() +
                                 "\n\nThe file may be in use on the meter or connection to the meter was "
                                 "interrupted.  Please try again.") +
      "\\z");
  ASSERT_EQ(messages.size(), 1) << messages.join("|").toStdString();
  EXPECT_TRUE(expected.match(messages[0]).hasMatch()) << messages[0].toStdString();
  ExpectNothingLostAndADownloadAgain(page, container);
  EXPECT_GT(fs::file_size(container), 10u);
  EXPECT_TRUE(fs::is_empty(root.path));
}

// Room for every received file but not for the whole container (its last byte): the conversion
// says why it failed, the earlier container stays and nothing of the attempt is left beside it
// or in the download folders, and the link stays up for the next download.
TEST_F(ZModemDownload, FullDiskWhileConvertingNamesTheReason) {
  const fs::path container = EarlierContainer();
  const std::set<fs::path> before = ZmFolderEntries(container.parent_path());
  const uintmax_t overall = fs::file_size(src.path / "a" / "Overall"), slog = fs::file_size(src.path / "a" / "Slog");
  // Header (magic, "BIN", version, count), one size word, then each file without its 32-byte head.
  const uintmax_t containerSize = 16 + 4 + (overall - 32) + (slog - 32);
  const rlim_t room = containerSize - 1;
  ASSERT_GE(room, std::max(overall, slog));
  CIMDownloadPage page(&host);
  page.show();
  {
    ConversionWatch watch(&page);
    TestFileSizeLimit full(room);
    ASSERT_TRUE(full.ok());
    Download(watch, page);
  }
  EXPECT_EQ(in.dialogs.MessageTexts().join("|").toStdString(),
            ("Unable to convert the downloaded files into " + QString::fromStdString(container.string()) + ".\n" +
             ZmFileTooLarge())
                .toStdString());
  EXPECT_EQ(ZmFolderEntries(container.parent_path()), before);
  ExpectNothingLostAndADownloadAgain(page, container);
  EXPECT_EQ(fs::file_size(container), containerSize);
}

}  // namespace
