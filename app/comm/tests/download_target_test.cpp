// A download into a container file the user named in the save dialog, over the simulator and
// the real server, binary and by ZMODEM (folders then converted): every name the file system
// takes (the longest, letters the instrument's character set lacks) receives the container,
// whose record is the instrument's, and nothing of the transfer stays behind; a name that is a
// link receives it in the file the link names; files the list shows under one name keep their
// own records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include "../../../commserver/tests/zmodem_peer.h"
#include "comm/download_engine.h"
#include "comm/translate_mngr.h"
#include "comm_test_support.h"
#include "fake_download_host.h"
#include "platform/ui/ui_test_support.h"
#include "records/record/norv_record.h"
#include "records/record/record_list.h"
#include "tools/sim/hand_setup.h"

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

// The instrument's line made again with `sender` answering its ZMODEM requests.
void DownloadTargetSendWith(Instrument& in, std::function<void(int)> sender) {
  sim::SerialFrontend::Options zo;
  zo.zmodemSender = std::move(sender);
  in.line->Stop();
  in.line = std::make_unique<sim::SerialFrontend>(in.model, zo);
  ASSERT_TRUE(in.line->Start());
  TheConfig().PointCom1At(in.line->slavePath());
  in.model.SetZModemFileCount(0);
  in.frame.zmodem = true;
}

// The instrument sends the selected stored file by ZMODEM (sz), as a real one does.
void DownloadTargetSendBySz(Instrument& in) {
  DownloadTargetSendWith(in, [&in](int fd) { sim::SendSelectedFileWithZModem(in.model, fd); });
}

comm::DownloadEngine::Options DownloadTargetOptions() {
  comm::DownloadEngine::Options o;
  o.saveContainer = true;
  o.openProgress = [](bool) { return std::make_unique<DownloadTargetWindow>(); };
  o.convertFolders = [](const std::vector<CString>& from, const CString& out, CString*) {
    CTranslateMngr mngr;
    return mngr.ConvertUsbFiles(from, out) ? comm::DownloadEngine::kDone : comm::DownloadEngine::kStopped;
  };
  return o;
}

std::vector<std::string> DownloadTargetIdentifiers(CRecordList& records) {
  std::vector<std::string> out;
  for (int i = 0; i < records.GetCount(); ++i)
    out.push_back(platform::ToUtf8(records.GetRecordAt(i)->headerTexts[CNorvRecord::kTextIdentifier]));
  return out;
}

// What a link names; empty when the path is no link (any more).
fs::path DownloadTargetLinkText(const fs::path& link) {
  std::error_code ec;
  fs::path text = fs::read_symlink(link, ec);
  return ec ? fs::path() : text;
}

std::vector<std::string> DownloadTargetNames(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Newer firmware lists "SITE.s" as "SITE", and a file kept from firmware that wrote no kind
// ending is "SITE" too: downloaded together, each gives its own record, in list order, by
// either transfer, and nothing of the transfer stays behind.
TEST(DownloadTarget, TwoFilesListedUnderOneNameEachGiveTheirOwnRecord) {
  platform::uitest::TestApp();
  fixtures::TempDir dir;
  for (const bool zmodem : {false, true}) {
    SCOPED_TRACE(zmodem ? "ZMODEM" : "binary");
    Instrument in(Link::kSerial);
    in.model.ClearFiles();
    fixtures::Measurement first, second;
    first.identifier = "SLM0001";
    second.identifier = "SLM0002";
    second.startTime = first.startTime + 3600;
    in.model.AddFile({"SITE", fixtures::SoundLevelDataFile(first), 1700000000});
    in.model.AddFile({"SITE.s", fixtures::SoundLevelDataFile(second), 1700003600});
    if (zmodem) DownloadTargetSendBySz(in);
    ASSERT_EQ(in.Connect(), 1);
    DownloadTargetHost host;
    host.zmodem = zmodem;
    host.q47 = 2.0f;
    comm::DownloadEngine engine(in.facade.get(), &host);
    zpeer::TempDir folders;
    engine.zmodemRoot = folders.path;
    ASSERT_TRUE(engine.ReadFileList(nullptr));
    ASSERT_EQ(engine.Entries().size(), 2u);
    EXPECT_EQ(engine.Entries()[0].display, u"SITE");
    EXPECT_EQ(engine.Entries()[1].display, u"SITE");
    const fs::path target = dir / "site.hvbin";
    in.dialogs.Clear();
    in.dialogs.AnswerFile(QString::fromStdString(target.string()));
    in.dialogs.AnswerText("delete all files", platform::IDNO);
    EXPECT_TRUE(engine.Download({0, 1}, 2, DownloadTargetOptions()));
    EXPECT_EQ(in.dialogs.MessageTexts().join("|").toStdString(),
              "The files have been downloaded and a record window has been created.\nWould you like to delete all "
              "files from the instrument?");
    EXPECT_EQ(DownloadTargetIdentifiers(host.records), (std::vector<std::string>{"SLM0001", "SLM0002"}));
    EXPECT_EQ(engine.TransferredNames(), (std::vector<CString>{u"SITE", u"SITE"}));
    EXPECT_EQ(DownloadTargetNames(dir.path()), std::vector<std::string>{"site.hvbin"});
    EXPECT_TRUE(fs::is_empty(folders.path));
    fs::remove(target);
  }
}

// A container saved under a link (into a shared folder, say) replaces the file the link names,
// through a relative link and a chain of them, and the links stay; nothing of the transfer is
// left in either folder. A loop of links is refused with the system's reason.
TEST(DownloadTarget, AContainerSavedUnderALinkGoesIntoTheFileItNames) {
  platform::uitest::TestApp();
  for (const bool zmodem : {false, true}) {
    SCOPED_TRACE(zmodem ? "ZMODEM" : "binary");
    fixtures::TempDir dir;
    fs::create_directories(dir / "shared");
    fs::create_directories(dir / "mine");
    fixtures::WriteFile(dir / "shared" / "week.hvbin", fixtures::Bytes(10, 1));
    fs::create_symlink("../shared/week.hvbin", dir / "mine" / "hop.hvbin");
    fs::create_symlink("hop.hvbin", dir / "mine" / "week.hvbin");
    Instrument in(Link::kSerial);
    in.model.ClearFiles();
    fixtures::Measurement m;
    m.identifier = "SLM0042";
    in.model.AddFile({"SLM0042.s", fixtures::SoundLevelDataFile(m), 1700000000});
    if (zmodem) DownloadTargetSendBySz(in);
    ASSERT_EQ(in.Connect(), 1);
    DownloadTargetHost host;
    host.zmodem = zmodem;
    comm::DownloadEngine engine(in.facade.get(), &host);
    zpeer::TempDir folders;
    engine.zmodemRoot = folders.path;
    ASSERT_TRUE(engine.ReadFileList(nullptr));
    in.dialogs.Clear();
    in.dialogs.AnswerFile(QString::fromStdString((dir / "mine" / "week.hvbin").string()));
    in.dialogs.AnswerText("delete all files", platform::IDNO);
    EXPECT_TRUE(engine.Download({0}, 1, DownloadTargetOptions()));
    EXPECT_EQ(DownloadTargetLinkText(dir / "mine" / "week.hvbin"), fs::path("hop.hvbin"));
    EXPECT_EQ(DownloadTargetLinkText(dir / "mine" / "hop.hvbin"), fs::path("../shared/week.hvbin"));
    EXPECT_EQ(DownloadTargetNames(dir / "mine"), (std::vector<std::string>{"hop.hvbin", "week.hvbin"}));
    EXPECT_EQ(DownloadTargetNames(dir / "shared"), std::vector<std::string>{"week.hvbin"});
    CRecordList shared;
    CTranslateMngr mngr;
    std::vector<CString> failed;
    mngr.TranslateFile(platform::FromUtf8((dir / "shared" / "week.hvbin").string()), &shared, FALSE, 0, &failed);
    EXPECT_EQ(DownloadTargetIdentifiers(shared), std::vector<std::string>{"SLM0042"});

    if (zmodem) continue;
    fs::create_symlink("loop-b.hvbin", dir / "loop-a.hvbin");
    fs::create_symlink("loop-a.hvbin", dir / "loop-b.hvbin");
    host.opened.clear();
    in.dialogs.Clear();
    in.dialogs.AnswerFile(QString::fromStdString((dir / "loop-a.hvbin").string()));
    EXPECT_TRUE(engine.Download({0}, 1, DownloadTargetOptions()));
    EXPECT_EQ(in.dialogs.MessageTexts().join("|").toStdString(),
              "Unable to write the file " + (dir / "loop-a.hvbin").string() + ":\n" + std::strerror(ELOOP));
    EXPECT_TRUE(host.opened.empty());
    EXPECT_EQ(DownloadTargetLinkText(dir / "loop-a.hvbin"), fs::path("loop-b.hvbin"));
    EXPECT_EQ(in.model.files().size(), 1u);
  }
}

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
      DownloadTargetSendWith(in, [&](int fd) {
        zpeer::Sender sz({"Overall", "Slog"}, fd, source.path);
        sz.Wait(60000);
      });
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
    comm::DownloadEngine::Options o = DownloadTargetOptions();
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
