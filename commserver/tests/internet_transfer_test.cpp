// File transfers of the network link against the simulator's network module: downloads with
// resume, uploads with their acknowledgements and progress, ROM programming, daemon commands.
#include <algorithm>
#include <cstring>
#include <fstream>

#include "commserver/link/upload_dialogs.h"
#include "commserver/tests/internet_fixture.h"

namespace {

using norv::CInternetComm;
using nettest::MessageLog;
using nettest::NetFixture;
using sim::Bytes;
using sim::NetFault;

// Checks norv::CInternetComm's transfers from both ends. A test starts the simulated module,
// connects a link to it, sets the data, faults or answers the module is to produce, and runs one
// transfer. It then compares the link's return value, buffer and connection state with what the
// module recorded: uploaded files, raw request frames and download starts. Module settings such as
// a wrong acknowledgement or a withheld answer stay in force until set back, so tests that go on
// reset them, and they reconnect where a failure has closed the link.
Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  // i * 13 alone repeats every 256 bytes, so a chunk written at the wrong offset would go
  // unnoticed. The i >> 8 term prevents that: byte 4096 is 16 higher than byte 0.
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 13 + (i >> 8));
  return b;
}

// Sizes and starts are counted in chunks because the chunk length depends on the module's version;
// breakAfter is in plain bytes.
struct DownloadCase {
  const char* name;
  const char* version;
  size_t size;         // in chunks of the version's size, plus extra bytes
  size_t extra;
  size_t breakAfter;   // SIZE_MAX: no break
  std::vector<int32_t> starts;  // of the passes, in chunks
};

// A broken download goes on from the last whole chunk, and loose bytes after it are fetched again.
// With 25600-byte chunks and a break after 76900 bytes, three chunks (76800) are kept and the
// second pass starts at 76800, not 76900.
TEST_F(NetFixture, DownloadsWholeAndResumesAtTheLastWholeChunk) {
  const DownloadCase cases[] = {
      {"exact multiple, no break", "2.2099", 3, 0, SIZE_MAX, {0}},
      {"small chunks, ragged end", "2.2098", 5, 123, SIZE_MAX, {0}},
      {"broken after three chunks and a bit", "2.2099", 6, 17, 3 * 25600 + 100, {0, 3}},
      {"broken right after a chunk", "2.2098", 4, 0, 2 * 4096, {0, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartModule(nettest::Opts(c.version));
    auto link = MakeLink(u"", 1);
    ASSERT_TRUE(link->Connect());
    const size_t chunk = static_cast<size_t>(link->ChunkSize());
    Bytes data = Pattern(c.size * chunk + c.extra, 7);
    module->SetDownloadData(data);
    module->BreakNextDownloadAfter(c.breakAfter);
    std::vector<uint8_t> buffer;
    int size = -1;
    MessageLog progress;
    int r = link->DownloadFile(static_cast<int>(data.size()), 102400, &buffer, &size, 0, &progress,
                               0x402, 5, 1);
    EXPECT_EQ(r, static_cast<int>(data.size()));
    EXPECT_EQ(size, r);
    EXPECT_TRUE(buffer == data);
    std::vector<int32_t> starts;
    // The module records its starts in bytes, so {0, 3} becomes {0, 76800} for chunks of 25600.
    for (int32_t s : c.starts) starts.push_back(s * static_cast<int32_t>(chunk));
    EXPECT_EQ(module->downloadStarts(), starts);
    // Progress: bytes so far, growing, ending at the whole length; wParam as given.
    auto lp = progress.LParams(0x402);
    ASSERT_FALSE(lp.empty());
    EXPECT_TRUE(std::is_sorted(lp.begin(), lp.end()));
    EXPECT_EQ(lp.back(), static_cast<intptr_t>(data.size()));
    EXPECT_EQ(progress.msgs[0].wParam, 5u);
    // The request: code 9, both values, start, flag.
    Bytes f = module->rawFrames(9).at(0);
    int32_t w[5];
    // Copied out with memcpy because the frame is a plain byte buffer. The start, w[3], is left to
    // the downloadStarts comparison above.
    std::memcpy(w, f.data(), 20);
    EXPECT_EQ(w[0], 9);
    EXPECT_EQ(w[1], static_cast<int32_t>(data.size()));
    EXPECT_EQ(w[2], 102400);
    EXPECT_EQ(w[4], 1);
    EXPECT_EQ(link->receiveTimeout(), link->defaultReceiveTimeout());
    // The link goes before its module stops; the next case starts a module of another version and
    // needs a new link.
    link.reset();
    module->Stop();
  }
}

// The caller must pass an empty buffer, and a failed download has to leave it empty with size 0.
// The calls here rely on that: they share one buffer, and leftovers from one failure would turn
// the next result into kErrNullExpected.
TEST_F(NetFixture, DownloadRefusesBadLengthsAndArguments) {
  StartModule(nettest::Opts("2.2098"));
  auto link = MakeLink();
  ASSERT_TRUE(link->Connect());
  Bytes data = Pattern(5 * 4096, 3);
  module->SetDownloadData(data);
  std::vector<uint8_t> buffer;
  int size = -1;
  auto download = [&](int start = 0) {
    return link->DownloadFile(0, 0, &buffer, &size, start, nullptr, 0, 0, 0);
  };

  EXPECT_EQ(link->DownloadFile(0, 0, nullptr, &size, 0, nullptr, 0, 0, 0), CInternetComm::kErrNullPointer);
  EXPECT_EQ(link->DownloadFile(0, 0, &buffer, nullptr, 0, nullptr, 0, 0, 0), CInternetComm::kErrNullPointer);
  buffer.assign(10, 0);
  EXPECT_EQ(download(), CInternetComm::kErrNullExpected);
  // Without this the calls below would stop at the non-empty buffer and never reach the module's
  // faults.
  buffer.clear();

  for (NetFault f : {NetFault::kHugeLength, NetFault::kNegativeLength}) {
    module->InjectFault(f);
    EXPECT_EQ(download(), CInternetComm::kErrSize);
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(size, 0);
  }
  // A break before the first byte: nothing to resume from.
  module->BreakNextDownloadAfter(0);
  EXPECT_EQ(download(), CInternetComm::kErrReceive);
  EXPECT_TRUE(buffer.empty());
  // A resumed pass that announces another total would write past what the first one set up.
  module->BreakNextDownloadAfter(2 * 4096 + 5);
  // The first pass announces 5 * 4096 = 20480 bytes and breaks at 8197; the resumed one claims
  // 36864.
  module->SetResumedTotal(9 * 4096);
  EXPECT_EQ(download(), CInternetComm::kErrSize);
  EXPECT_TRUE(buffer.empty());
  EXPECT_EQ(size, 0);
  module->SetResumedTotal(-1);
  // A silent module: the error comes within the time-out.
  module->InjectFault(NetFault::kStall);
  int r = 0;
  // The bound is deliberately loose: it tells a timed-out read from a hang without depending on
  // the machine's speed.
  EXPECT_LT(nettest::TimeMs([&] { r = download(); }), 4 * kTimeoutMs + 2000);
  EXPECT_EQ(r, CInternetComm::kErrReceive);
  // And the link still downloads afterwards.
  EXPECT_EQ(download(), static_cast<int>(data.size()));
  EXPECT_TRUE(buffer == data);
}

// A cancel returns the same kErrReceive as a broken line, so cancelled() is what tells them apart.
// It must also suppress the resume that a break would trigger.
TEST_F(NetFixture, DownloadStopsWhenTheProgressWindowAnswersZero) {
  StartModule(nettest::Opts("2.2098"));
  auto link = MakeLink();
  ASSERT_TRUE(link->Connect());
  Bytes data = Pattern(6 * 4096 + 9, 5);
  module->SetDownloadData(data);
  std::vector<uint8_t> buffer;
  int size = -1;
  MessageLog progress;
  progress.stopAfter = 2;
  EXPECT_EQ(link->DownloadFile(static_cast<int>(data.size()), 102400, &buffer, &size, 0, &progress, 0x402, 0, 1),
            CInternetComm::kErrReceive);
  EXPECT_TRUE(link->cancelled());
  // The message answered with zero is still recorded, hence two entries for stopAfter = 2.
  EXPECT_EQ(progress.LParams(0x402), (std::vector<intptr_t>{4096, 2 * 4096}));
  EXPECT_TRUE(buffer.empty());
  EXPECT_EQ(size, 0);
  // Not resumed: one pass only, and the link is ready for the next request on a new connection.
  EXPECT_EQ(module->downloadStarts(), std::vector<int32_t>{0});
  EXPECT_EQ(link->receiveTimeout(), link->defaultReceiveTimeout());
  progress.stopAfter = SIZE_MAX;
  EXPECT_EQ(link->DownloadFile(0, 0, &buffer, &size, 0, &progress, 0x402, 0, 1), static_cast<int>(data.size()));
  // The flag belongs to the latest download; a new one has to clear it.
  EXPECT_FALSE(link->cancelled());
  EXPECT_TRUE(buffer == data);
}

// The temporary stream closes at the end of its statement, so the file is complete on disk before
// an upload opens it. The file is not removed here.
struct TempFile {
  std::filesystem::path path;
  TempFile(const std::filesystem::path& dir, const char* name, const Bytes& content) : path(dir / name) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(content.data()),
                                                static_cast<std::streamsize>(content.size()));
  }
};

// Progress is i * 100 / chunks, so it starts at 0 and stops short of 100. 10000 bytes make (10000
// + 4095) / 4096 = 3 chunks and the values 0, 33 and 66; an empty file makes no chunk and no
// message, yet still arrives.
TEST_F(NetFixture, UploadsInAcknowledgedChunksWithProgress) {
  StartModule(nettest::Opts("2.2098"));
  auto link = MakeLink();
  ASSERT_TRUE(link->Connect());
  for (size_t size : {size_t{10000}, size_t{3 * 4096}, size_t{0}}) {
    SCOPED_TRACE(size);
    Bytes content = Pattern(size, static_cast<uint8_t>(size));
    TempFile file(dir, "Q47FW.ROM", content);
    norv::CUploadRomFileDlg dlg;
    MessageLog log;
    // Records each message and then passes it on, so that the log and the real dialog see the same
    // sequence and the link gets the dialog's own answer.
    struct Tee : WindowTarget {
      norv::CUploadRomFileDlg& d;
      MessageLog& l;
      Tee(norv::CUploadRomFileDlg& d, MessageLog& l) : d(d), l(l) {}
      intptr_t send(uint32_t m, uintptr_t w, intptr_t lp) override {
        l.send(m, w, lp);
        return d.send(m, w, lp);
      }
    } tee(dlg, log);
    ASSERT_TRUE(dlg.Create(norv::CUploadRomFileDlg::kTemplateId, nullptr));
    EXPECT_EQ(link->UploadRomFile(file.path.string(), &tee), 0);
    auto up = module->uploads();
    // Must come before the lookup below, since operator[] would insert an empty file under a
    // missing name and let the zero-length case pass.
    ASSERT_EQ(up.count("Q47FW.ROM"), 1u);  // the name without its folder
    EXPECT_TRUE(up["Q47FW.ROM"] == content);
    const size_t chunks = (size + 4095) / 4096;
    std::vector<intptr_t> expected;
    for (size_t i = 0; i < chunks; ++i) expected.push_back(static_cast<intptr_t>(i * 100 / chunks));
    EXPECT_EQ(log.LParams(0x403), expected);
    EXPECT_EQ(log.LParams(0x1992).size(), chunks);  // a repaint after each step
    EXPECT_EQ(dlg.position(), expected.empty() ? 0 : static_cast<int>(expected.back()));
    // The module keeps the frames of earlier sizes too; the last one belongs to this pass.
    Bytes f = module->rawFrames(12).back();
    int32_t w[3];
    std::memcpy(w, f.data(), 12);
    // The frame length counts the name's 9 letters and three 4-byte words, 21 in all.
    EXPECT_EQ(w[1], 9 + 12);
    EXPECT_EQ(w[2], static_cast<int32_t>(size));
  }
}

// Once a transfer has begun, a failure closes the link, even when the module itself gave the
// verdict. That is why Connect is called again between the steps.
TEST_F(NetFixture, UploadFailures) {
  StartModule(nettest::Opts("2.2098"));
  auto link = MakeLink();
  ASSERT_TRUE(link->Connect());
  TempFile file(dir, "NWX.BIN", Pattern(5 * 4096, 1));
  struct Case {
    bool daemon;
    int expected;
  };
  // The acknowledgement for chunk 2 reads 1: chunks 0 and 1 went out, then the upload stops.
  for (Case c : {Case{false, CInternetComm::kErrRomCrc}, Case{true, CInternetComm::kErrDaemonAck}}) {
    module->SetWrongAck(2, 1);
    MessageLog log;
    int r = c.daemon ? link->UploadDaemonFile(file.path.string(), &log)
                     : link->UploadRomFile(file.path.string(), &log);
    EXPECT_EQ(r, c.expected);
    // One message for each of chunks 0 and 1; the stop at chunk 2 comes before its own.
    EXPECT_EQ(log.LParams(0x403).size(), 2u);
    EXPECT_FALSE(link->IsConnected());
    EXPECT_TRUE(module->uploads().empty());
    module->SetWrongAck(-1, 0);
    ASSERT_TRUE(link->Connect());
  }
  // An upload whose end the module never confirms is not reported as done.
  module->SetNoFinalAnswer(true);
  EXPECT_EQ(link->UploadRomFile(file.path.string(), nullptr), CInternetComm::kErrTimeout);
  EXPECT_FALSE(link->IsConnected());
  module->SetNoFinalAnswer(false);
  // The module's own verdict is passed on.
  ASSERT_TRUE(link->Connect());
  module->SetFinalAnswer(-12);
  EXPECT_EQ(link->UploadRomFile(file.path.string(), nullptr), -12);
  EXPECT_FALSE(link->IsConnected());
  module->SetFinalAnswer(0);
  // Files that cannot be read.
  EXPECT_EQ(link->UploadRomFile((dir / "missing.rom").string(), nullptr), CInternetComm::kErrFileStatus);
  // A folder counts as unreadable. The link is closed at this point, so the file error is reported
  // without a connection.
  EXPECT_EQ(link->UploadDaemonFile(dir.string(), nullptr), CInternetComm::kErrFileStatus);
}

TEST_F(NetFixture, DaemonUploadCarriesItsCheckValue) {
  StartModule();
  auto link = MakeLink();
  ASSERT_TRUE(link->Connect());
  // Worked by hand: one zero byte ends at 0xFF000000, an empty file at 0.
  struct Case {
    const char* name;
    Bytes content;
    uint32_t check;
  };
  for (const Case& c : {Case{"one.bin", Bytes{0}, 0xFF000000u}, Case{"empty.bin", Bytes{}, 0u}}) {
    TempFile file(dir, c.name, c.content);
    // Starts at a value neither case expects, so a function that left it untouched would fail even
    // for the empty file.
    uint32_t v = 1;
    ASSERT_TRUE(CInternetComm::RomFileCrc(file.path.string(), c.content.size(), &v));
    EXPECT_EQ(v, c.check);
    EXPECT_EQ(link->UploadDaemonFile(file.path.string(), nullptr), 0);
    EXPECT_EQ(module->daemonChecks().back(), c.check);
    Bytes f = module->rawFrames(30).back();
    int32_t len;
    std::memcpy(&len, f.data() + 4, 4);
    // 16 bytes besides the name, four more than a ROM upload: 23 for "one.bin", 25 for
    // "empty.bin".
    EXPECT_EQ(len, static_cast<int32_t>(std::strlen(c.name)) + 16);
  }
  // 100000 is a multiple of neither 4096 nor 25600, so the last chunk is a short one.
  Bytes big = Pattern(100000, 9);
  TempFile file(dir, "big.bin", big);
  EXPECT_EQ(link->UploadDaemonFile(file.path.string(), nullptr), 0);
  EXPECT_TRUE(module->uploads()["big.bin"] == big);
}

// A phase word holds the percentage in its high byte and the phase in its low byte: 0x6402 is
// phase 2 at 0x64 = 100. The connection is closed afterwards even on success.
TEST_F(NetFixture, ApplyRomFileReportsPhasesAndEndsTheConnection) {
  StartModule();
  auto link = MakeLink();
  ASSERT_TRUE(link->Connect());
  norv::CUploadRomFileDlg dlg;
  dlg.Create(norv::CUploadRomFileDlg::kTemplateId, nullptr);
  module->SetApplyWords({0x3201, 0x6402});  // no end word: the read that follows fails
  module->SetFinalAnswer(0);
  module->SetNoFinalAnswer(true);
  EXPECT_EQ(link->ApplyRomFile("Q47FW.ROM", &dlg), 0);  // a restarting module answers nothing
  EXPECT_EQ(dlg.text(), u"Writing ram to flash");
  EXPECT_EQ(dlg.position(), 100);
  EXPECT_FALSE(link->IsConnected());
  EXPECT_EQ(link->receiveTimeout(), link->defaultReceiveTimeout());

  // 0xFF02 is the end word. After it the link reads the final answer, so the 3 set below becomes
  // the result.
  module->SetApplyWords({0x3201, 0xFF02});
  module->SetNoFinalAnswer(false);
  module->SetFinalAnswer(3);
  MessageLog log;
  ASSERT_TRUE(link->Connect());
  EXPECT_EQ(link->ApplyRomFile("Q47FW.ROM", &log), 3);
  EXPECT_EQ(log.LParams(0x404), (std::vector<intptr_t>{0x3201, 0xFF02}));
  Bytes f = module->rawFrames(14).back();
  // Code 14, then the length 17: two 4-byte words and the 9 letters of the name, low byte first.
  EXPECT_EQ(Bytes(f.begin(), f.begin() + 8), (Bytes{14, 0, 0, 0, 17, 0, 0, 0}));
  EXPECT_EQ(link->ApplyRomFile(nullptr, &log), CInternetComm::kErrFileName);
}

// A missing answer means success here, because a restarting daemon cannot reply; for an upload the
// same silence is kErrTimeout.
TEST_F(NetFixture, DaemonCommandWithoutAnswerSucceedsAndDisconnects) {
  StartModule();
  auto link = MakeLink();
  ASSERT_TRUE(link->Connect());
  module->SetNoFinalAnswer(true);
  int r = -1;
  int64_t ms = nettest::TimeMs([&] { r = link->SendDaemonCommand("restart"); });
  EXPECT_EQ(r, 0);
  EXPECT_GE(ms, kTimeoutMs - 50);  // it waited the whole time-out for the answer
  EXPECT_FALSE(link->IsConnected());
  EXPECT_EQ(module->texts().back(), "restart");
  module->SetNoFinalAnswer(false);
  module->SetFinalAnswer(-4);
  // The first command closed the link and no Connect comes between, so the module's -4 shows that
  // the command reconnected by itself.
  EXPECT_EQ(link->SendDaemonCommand("status"), -4);
  EXPECT_EQ(link->SendDaemonCommand(nullptr), CInternetComm::kErrFileName);
  // A later operation opens a new connection by itself.
  EXPECT_TRUE(link->Connect());
}

}  // namespace
