// The links' file receive: counts of a request, the file-name decisions against local files,
// and whole receives from the real `sz` over a serial line (a pty opened through the port
// library), with progress, recordings, cancels and a silent instrument.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <thread>

#include "commserver/link/serial_comm.h"
#include "commserver/link/zmodem_transfer.h"
#include "commserver/tests/link_test_helpers.h"
#include "commserver/tests/zmodem_peer.h"

namespace {

using namespace norv;
using zpeer::ReadFile;
using zpeer::TempDir;
namespace fs = std::filesystem;

class QuietLink : public CBaseComm {
 public:
  bool Connect() override { return false; }
  bool Disconnect() override { return true; }
  bool IsConnected() override { return false; }
  int Write(const void*, int, int*, int*) override { return -1; }
  int Read(void*, int, int*, int) override { return 0; }
  void PurgeInput() override {}
};

TEST(ZModemTransfer, CountsOfARequest) {
  struct Row {
    uint32_t mask;
    int recordings;
    int base, recordingFiles, passes;
  } rows[] = {
      {0x1 | 0x2, 0, 2, 0, 1},
      {0x1 | 0x40, 25, 1, 25, 4},
      {0x80, 10, 0, 10, 2},
      {0x13F, 3, 7, 0, 1},  // recordings count only with 0x40 or 0x80
      {0x1 | 0x80, 0, 1, 0, 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.mask);
    QuietLink link;
    ZModemTransfer t(link, nullptr);
    EXPECT_EQ(t.Receive(nullptr, "/tmp", r.mask, r.recordings, nullptr), kErrZModemFailed);
    EXPECT_EQ(t.baseFilesLeft(), r.base);
    EXPECT_EQ(t.recordingFilesLeft(), r.recordingFiles);
    EXPECT_EQ(t.queuePassesExpected(), r.passes);
  }
}

TEST(ZModemTransfer, SenderNamesAreReducedToALeaf) {
  struct Row {
    const char* sent;
    const char* leaf;
  } rows[] = {
      {"DATA0001.BIN", "DATA0001.BIN"}, {"../../etc/passwd", "passwd"}, {"C:\\Q47\\SR0001.WAV", "SR0001.WAV"},
      {"dir/", ""},                     {"..", ""},                     {"a/.", ""},
      {"bad\nname", ""},                {"", ""},                       {"x\x7f", ""},
  };
  for (const auto& r : rows) EXPECT_EQ(ZModemTransfer::SafeLeafName(r.sent), r.leaf) << r.sent;
}

// The file-name action: where a file goes and whether an existing local file is received
// again (1), skipped (0) or continued (2).
TEST(ZModemTransfer, FileNameDecisions) {
  TempDir dir;
  const time_t day = 1700000000;  // 2023-11-14 22:13:20 UTC
  zpeer::WriteFile(dir.path / "SAME", std::vector<uint8_t>(100, 1), day);
  zpeer::WriteFile(dir.path / "SHORT", std::vector<uint8_t>(40, 1), day);
  zpeer::WriteFile(dir.path / "LONG", std::vector<uint8_t>(400, 1), day);
  zpeer::WriteFile(dir.path / "OLD", std::vector<uint8_t>(100, 1), day - 3 * 86400);
  zpeer::WriteFile(dir.path / "EMPTY", {}, day);
  struct Row {
    const char* sent;
    bool extended;
    int decision;
    const char* saved;  // relative to the folder; null when refused
  } rows[] = {
      {"SAME.BIN", false, 0, "SAME"},  {"SHORT.BIN", false, 2, "SHORT"}, {"LONG.BIN", false, 1, "LONG"},
      {"OLD.BIN", false, 1, "OLD"},    {"EMPTY.BIN", false, 1, "EMPTY"}, {"NEW.BIN", false, 1, "NEW"},
      {"SAME.BIN", true, 1, "SAME"},   {"x/../SAME", false, 0, "SAME"},  {"..", false, 0, nullptr},
      {".BIN", false, 1, ".BIN"},      {"bad\r.BIN", false, 0, nullptr},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.sent);
    QuietLink link;
    ZModemTransfer t(link, nullptr);
    t.Receive(nullptr, dir.path.string(), 0x1, 0, nullptr);
    zmodem::FileRecord rec;
    ASSERT_TRUE(rec.SetName(r.sent));
    rec.SetProtocol(zmodem::kProtocolZmodem);
    rec.SetSize(100);
    rec.SetDate(2023, 11, 14, 23, 0, 0);
    rec.SetExtended(r.extended);
    EXPECT_EQ(t.OnAction(nullptr, zmodem::kActFileName, 1, &rec), r.decision);
    if (r.saved) {
      EXPECT_EQ(rec.Name(), (dir.path / r.saved).string());
    }
  }
}

// A file of 2 GiB and more: the receive reports its position as the 32-bit word it is (up to
// 4 GiB - 1), and the progress window gets the bytes received, never a wrapped count.
TEST(ZModemTransfer, ProgressOfFilesOf2GiBAndMore) {
  struct LargeZModemWindow : WindowTarget {
    std::vector<int64_t> counts;
    intptr_t send(uint32_t msg, uintptr_t, intptr_t l) override {
      if (msg == WM_USER + 2) counts.push_back(l);
      return 1;
    }
  };
  for (const uint32_t size : {0x80000001u, 0xC0000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(size);
    QuietLink link;
    LargeZModemWindow wnd;
    link.SetNotifyWindow(&wnd);
    ZModemTransfer t(link, nullptr);
    const std::vector<int64_t> positions = {int64_t{1} << 30, 0x7FFFFFFF, int64_t{size} - 100, int64_t{size}};
    for (int64_t p : positions)
      t.OnAction(nullptr, zmodem::kActRxing, static_cast<int>(static_cast<uint32_t>(p)), nullptr);
    EXPECT_EQ(wnd.counts, positions);
    link.SetNotifyWindow(nullptr);
  }
}

// A serial link on a pty (opened through the port library) and `sz` on the other side.
class SerialReceive : public ::testing::Test {
 protected:
  void SetUp() override {
    com = linktest::ComPortOfPty(pty.master);
    if (com < 1 || com > 255) GTEST_SKIP() << "pty number out of the COM range";
    link = std::make_unique<CSerialComm>(com, 115200, 0, "", "");
    ASSERT_TRUE(link->registered());
    ASSERT_TRUE(link->Connect());
    link->SetNotifyWindow(&window);
  }
  // Starts `sz` on the pty's master side.
  std::unique_ptr<zpeer::Sender> Send(const std::vector<std::string>& args) {
    return std::make_unique<zpeer::Sender>(args, pty.master, src.path);
  }
  std::vector<uint8_t> MakeFile(const std::string& name, size_t size, time_t mtime, unsigned seed) {
    auto bytes = zpeer::RandomBytes(size, seed);
    zpeer::WriteFile(src.path / name, bytes, mtime);
    return bytes;
  }

  zpeer::Pty pty;
  TempDir src, dst;
  int com = -1;
  linktest::RecordingWindow window;
  std::unique_ptr<CSerialComm> link;
};

TEST_F(SerialReceive, BatchArrivesUnderItsNamesWithProgress) {
  for (auto opts : {std::vector<std::string>{}, std::vector<std::string>{"-e", "-8", "-w", "8192"}}) {
    SCOPED_TRACE(opts.size());
    fs::remove_all(dst.path);
    fs::create_directory(dst.path);
    window.progress.clear();
    auto a = MakeFile("A0001.BIN", 150000, 1600000001, 1);
    auto b = MakeFile("B0002.BIN", 3000, 1600100000, 2);
    opts.push_back("A0001.BIN");
    opts.push_back("B0002.BIN");
    auto sz = Send(opts);
    EXPECT_EQ(link->ReceiveZModem(dst.path.string(), 0x1 | 0x2, 0), 0);
    EXPECT_EQ(sz->Wait(), 0);
    EXPECT_TRUE(ReadFile(dst.path / "A0001") == a);
    EXPECT_TRUE(ReadFile(dst.path / "B0002") == b);
    EXPECT_EQ(zpeer::MTime(dst.path / "A0001"), 1600000001);
    EXPECT_EQ(link->transfer().baseFilesLeft(), 0);
    EXPECT_EQ(link->transfer().queuePassesDone(), 1);
    auto progress = window.Progress();
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 153000);
    EXPECT_EQ(link->transfer().bytesReceived(), 153000);
    size_t count = 0;
    for (auto& e : fs::directory_iterator(dst.path)) count += e.is_regular_file();
    EXPECT_EQ(count, 2u);  // no temporary file left
  }
}

// Recordings come in further passes and go to the "SRec" subfolder.
TEST_F(SerialReceive, RecordingsGoToTheirSubfolder) {
  auto base = MakeFile("BASE.BIN", 2000, 1600000000, 3);
  auto r1 = MakeFile("SR0001.WAV", 5000, 1600000000, 4);
  auto r2 = MakeFile("sr0002.wav", 6000, 1600000000, 5);
  std::thread peer([&] {
    auto first = Send({"BASE.BIN"});
    first->Wait();
    auto second = Send({"SR0001.WAV", "sr0002.wav"});
    second->Wait();
  });
  EXPECT_EQ(link->ReceiveZModem(dst.path.string(), 0x1 | 0x40, 2), 0);
  peer.join();
  EXPECT_EQ(link->transfer().queuePassesDone(), 2);
  EXPECT_TRUE(ReadFile(dst.path / "BASE") == base);
  EXPECT_TRUE(ReadFile(dst.path / "SRec" / "SR0001") == r1);
  EXPECT_TRUE(ReadFile(dst.path / "SRec" / "sr0002") == r2);
}

// The user cancels through the notify window: the transfer stops, the sender is told, and
// no partial file stands under a final name.
TEST_F(SerialReceive, UserCancelLeavesNoPartialFile) {
  MakeFile("DONE.BIN", 1000, 1600000000, 6);
  MakeFile("BIG.BIN", 3000000, 1600000000, 7);
  window.stopAfter = 200000;
  auto sz = Send({"DONE.BIN", "BIG.BIN"});
  EXPECT_EQ(link->ReceiveZModem(dst.path.string(), 0x1 | 0x2, 0), kErrZModemCancelled);
  EXPECT_NE(sz->Wait(), 0);
  EXPECT_TRUE(link->transfer().cancelled());
  EXPECT_TRUE(fs::exists(dst.path / "DONE"));
  EXPECT_FALSE(fs::exists(dst.path / "BIG"));
  EXPECT_TRUE(fs::exists(zmodem::PartialPathFor(dst.path / "BIG")));
}

// The line drops in the middle: the complete file stays, the broken one does not appear,
// and the receive fails.
TEST_F(SerialReceive, LineDropKeepsCompleteFiles) {
  MakeFile("DONE.BIN", 1000, 1600000000, 8);
  MakeFile("BIG.BIN", 3000000, 1600000000, 9);
  auto sz = Send({"DONE.BIN", "BIG.BIN"});
  std::atomic<bool> stop{false};
  std::thread killer([&] {
    while (!stop && window.Progress().size() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    sz->Signal(SIGKILL);
    sz->Wait();
    close(pty.master);  // the far end of the line is gone
    pty.master = -1;
  });
  EXPECT_EQ(link->ReceiveZModem(dst.path.string(), 0x1 | 0x2, 0), kErrZModemFailed);
  stop = true;
  killer.join();
  EXPECT_TRUE(fs::exists(dst.path / "DONE"));
  EXPECT_FALSE(fs::exists(dst.path / "BIG"));
}

// A sender that stops in the middle of a file while the line stays up: the protocol alone
// would ask again for minutes (twenty times ten seconds) and the floor rate would leave the
// file hours (3 MB at 100 bytes/s); the stall ends it after the grace time without a byte,
// and the partial file stays under its temporary name for a resume.
TEST_F(SerialReceive, AStoppedSenderEndsAfterTheGraceTimeWithoutAByte) {
  MakeFile("BIG.BIN", 3000000, 1600000000, 10);
  link->transfer().SetDeadline(1000, 100);  // 1 s of grace
  auto sz = Send({"BIG.BIN"});
  std::atomic<bool> stop{false};
  std::thread stopper([&] {
    while (!stop && window.Progress().size() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    sz->Signal(SIGSTOP);
  });
  EXPECT_EQ(link->ReceiveZModem(dst.path.string(), 0x1, 0), kErrZModemFailed);
  stop = true;
  stopper.join();
  sz->Signal(SIGKILL);
  EXPECT_FALSE(fs::exists(dst.path / "BIG"));
  EXPECT_TRUE(fs::exists(zmodem::PartialPathFor(dst.path / "BIG")));
}

TEST_F(SerialReceive, SilentInstrumentFails) {
  link->transfer().SetStartWaitMs(1000);
  EXPECT_EQ(link->ReceiveZModem(dst.path.string(), 0x1, 0), kErrZModemFailed);
  EXPECT_TRUE(fs::is_empty(dst.path));
}

}  // namespace
