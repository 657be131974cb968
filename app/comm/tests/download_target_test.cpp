// A download into a container file the user named in the save dialog, over the simulator and
// the real server, binary and by ZMODEM (folders then converted): every name the file system
// takes (the longest, letters the instrument's character set lacks) receives the container,
// whose record is the instrument's, and nothing of the transfer stays behind.
#include <gtest/gtest.h>

#include "../../../commserver/tests/zmodem_peer.h"
#include "comm/download_engine.h"
#include "comm/translate_mngr.h"
#include "comm_test_support.h"
#include "fake_download_host.h"
#include "platform/ui/ui_test_support.h"
#include "records/record/norv_record.h"
#include "records/record/record_list.h"

namespace {

using namespace commtest;
namespace fs = std::filesystem;

// Goes on whatever is asked (progress and "cancelled?").
struct DownloadTargetWindow : WindowTarget, comm::TransferWindow {
  intptr_t send(uint32_t, uintptr_t, intptr_t) override { return 1; }
  HWND Handle() override { return this; }
  void SetRange(int, int) override {}
  void SetPos(int) override {}
  void SetText(const CString&) override {}
  bool Cancelled() override { return false; }
};

// Opens the container as the document would: its records, and their container positions.
struct DownloadTargetHost : FakeDownloadHost {
  bool zmodem = false;
  CString opened;
  bool CanUseZModem() override { return zmodem; }
  CRecordList records;
  bool OpenContainer(const CString& path, std::vector<int>* positions) override {
    opened = path;
    CTranslateMngr mngr;
    std::vector<CString> failed;
    if (mngr.TranslateFile(path, &records, FALSE, 0, &failed) == 0) return false;
    for (int i = 0; i < records.GetCount(); ++i) positions->push_back(records.GetRecordAt(i)->recordNumber);
    return true;
  }
};

TEST(DownloadTarget, AnyFileNameTheFileSystemTakesReceivesTheContainer) {
  platform::uitest::TestApp();
  fixtures::TempDir dir;
  const std::string cjk = "\xE6\xB8\xAC";  // one letter, three bytes
  std::string cjkName;
  for (int i = 0; i < 83; ++i) cjkName += cjk;  // 249 bytes
  const struct {
    const char* label;
    std::string name;
    bool zmodem;
    std::string folder;  // where the ZMODEM folders are made, below the test's folder
  } cases[] = {
      {"short", "week 12.hvbin", false, "z"},
      {"letters outside the instrument's set", "Stra\xC3\x9F" "e \xCE\xA9 \xE2\x82\xAC " + cjk + ".hvbin", false, "z"},
      {"255 bytes, the longest name", std::string(249, 'c') + ".hvbin", false, "z"},
      {"255 bytes of non-ASCII letters", cjkName + ".hvbin", false, "z"},
      {"255 bytes by ZMODEM", std::string(249, 'd') + ".hvbin", true, "z"},
      {"ZMODEM folders below non-ASCII letters", "week 12.hvbin", true, "Ordner \xCE\xA9 \xE2\x82\xAC " + cjk},
  };
  fixtures::Measurement m;
  m.identifier = "SLM0042";
  const fixtures::Bytes data = fixtures::SoundLevelDataFile(m);
  // What the instrument sends by ZMODEM: the file's download folder.
  zpeer::TempDir source, folders;
  const size_t half = data.size() / 2;
  fixtures::WriteFile(source.path / "Overall", fixtures::UsbFile(fixtures::Bytes(data.begin(), data.begin() + long(half))));
  fixtures::WriteFile(source.path / "Slog", fixtures::UsbFile(fixtures::Bytes(data.begin() + long(half), data.end())));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Instrument in(Link::kSerial);
    in.model.ClearFiles();
    in.model.AddFile({"SLM0042.s", data, 1700000000});
    if (c.zmodem) {
      sim::SerialFrontend::Options zo;
      zo.zmodemSender = [&](int fd) {
        zpeer::Sender sz({"Overall", "Slog"}, fd, source.path);
        sz.Wait(60000);
      };
      in.line->Stop();
      in.line = std::make_unique<sim::SerialFrontend>(in.model, zo);
      ASSERT_TRUE(in.line->Start());
      TheConfig().PointCom1At(in.line->slavePath());
      in.model.SetZModemFileCount(0);
      in.frame.zmodem = true;
    }
    ASSERT_EQ(in.Connect(), 1);
    ASSERT_LE(c.name.size(), 255u);
    const fs::path target = dir / c.name;
    DownloadTargetHost host;
    host.zmodem = c.zmodem;
    comm::DownloadEngine engine(in.facade.get(), &host);
    engine.zmodemRoot = folders.path / c.folder;
    ASSERT_TRUE(engine.ReadFileList(nullptr));
    ASSERT_EQ(engine.Entries().size(), 1u);
    comm::DownloadEngine::Options o;
    o.saveContainer = true;
    o.openProgress = [](bool) { return std::make_unique<DownloadTargetWindow>(); };
    o.convertFolders = [](const std::vector<CString>& from, const CString& out, CString*) {
      CTranslateMngr mngr;
      return mngr.ConvertUsbFiles(from, out) ? comm::DownloadEngine::kDone : comm::DownloadEngine::kStopped;
    };
    in.dialogs.Clear();
    in.dialogs.AnswerFile(QString::fromStdString(target.string()));
    in.dialogs.AnswerText("delete all files", platform::IDNO);
    EXPECT_TRUE(engine.Download({0}, 1, o));
    EXPECT_EQ(in.dialogs.MessageTexts().join("|").toStdString(),
              "The files have been downloaded and a record window has been created.\nWould you like to delete all "
              "files from the instrument?");
    EXPECT_EQ(platform::ToUtf8(host.opened), target.string());
    EXPECT_EQ(host.records.GetCount(), 1);
    if (host.records.GetCount() == 1) {
      EXPECT_EQ(host.records.GetRecordAt(0)->headerTexts[CNorvRecord::kTextIdentifier], u"SLM0042");
    }
    // Only the container: nothing of the transfer stays beside it.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{c.name});
    if (c.zmodem) {
      EXPECT_TRUE(fs::is_empty(engine.zmodemRoot));  // the transfer's folders are gone
    }
    EXPECT_EQ(in.model.files().size(), 1u);
    fs::remove(target);
  }
}

}  // namespace
