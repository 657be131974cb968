// The receiver against the real `sz` sender over a pty pair and loopback TCP.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>

#include "commserver/tests/zmodem_peer.h"
#include "commserver/zmodem/zreceiver.h"
#include "signal_storm.h"

namespace {

using namespace zmodem;
using zpeer::ReadFile;
using zpeer::TempDir;
namespace fs = std::filesystem;

// Receives every file into one folder under its own name.
class FolderEvents : public ReceiverEvents {
 public:
  explicit FolderEvents(fs::path folder) : folder_(std::move(folder)) {}
  FileDecision OnFile(const IncomingFile& f, fs::path* target) override {
    files.push_back(f);
    *target = folder_ / fs::path(f.name).filename();
    firstPosition = -1;
    return decision;
  }
  bool OnProgress(int64_t pos) override {
    if (firstPosition < 0) firstPosition = pos;
    return onProgress ? onProgress(pos) : true;
  }
  void OnRetry(int64_t) override { ++retries; }
  void OnFileDone(const fs::path& p, int64_t size) override { done.emplace_back(p, size); }
  void OnBatchEnd() override { batchEnded = true; }

  FileDecision decision = FileDecision::kReceive;
  std::function<bool(int64_t)> onProgress;
  std::vector<IncomingFile> files;
  std::vector<std::pair<fs::path, int64_t>> done;
  int retries = 0;
  int64_t firstPosition = -1;
  bool batchEnded = false;

 private:
  fs::path folder_;
};

// Flips one byte of the incoming stream at given offsets (line noise).
class NoisyStream : public ZStream {
 public:
  NoisyStream(ZStream& inner, std::vector<int64_t> at) : inner_(inner), at_(std::move(at)) {}
  int Read(uint8_t* buf, int n, int timeoutMs) override {
    int got = inner_.Read(buf, n, timeoutMs);
    for (int i = 0; i < got; ++i, ++offset_)
      for (int64_t a : at_)
        if (offset_ == a) buf[i] ^= 0x21;
    return got;
  }
  bool Write(const uint8_t* buf, int n) override { return inner_.Write(buf, n); }

 private:
  ZStream& inner_;
  std::vector<int64_t> at_;
  int64_t offset_ = 0;
};

struct Source {
  std::string name;
  std::vector<uint8_t> bytes;
  time_t mtime;
};

std::vector<Source> MakeSources(const fs::path& dir, const std::vector<size_t>& sizes) {
  std::vector<Source> out;
  for (size_t i = 0; i < sizes.size(); ++i) {
    Source s{"file" + std::to_string(i) + ".bin", zpeer::RandomBytes(sizes[i], 7 + static_cast<unsigned>(i)),
             1600000000 + static_cast<time_t>(i) * 86400 + 3};
    zpeer::WriteFile(dir / s.name, s.bytes, s.mtime);
    out.push_back(s);
  }
  return out;
}

std::vector<std::string> Args(std::vector<std::string> opts, const std::vector<Source>& files) {
  for (auto& f : files) opts.push_back(f.name);
  return opts;
}

void ExpectReceived(const fs::path& dst, const std::vector<Source>& sources) {
  for (auto& s : sources) {
    SCOPED_TRACE(s.name);
    ASSERT_TRUE(fs::exists(dst / s.name));
    EXPECT_TRUE(ReadFile(dst / s.name) == s.bytes);
    EXPECT_EQ(zpeer::MTime(dst / s.name), s.mtime);
  }
  for (auto& e : fs::directory_iterator(dst)) EXPECT_EQ(e.path().extension(), ".bin") << e.path();
}

struct MatrixCase {
  const char* label;
  std::vector<std::string> options;
  bool tcp;
};
// Test names and failure messages show the case's label rather than its bytes.
void PrintTo(const MatrixCase& c, std::ostream* os) { *os << c.label; }

class SzMatrix : public ::testing::TestWithParam<MatrixCase> {};

TEST_P(SzMatrix, ReceivesBatchIntact) {
  const MatrixCase& c = GetParam();
  TempDir src, dst;
  auto sources = MakeSources(src.path, {0, 1, 70000, 260000});
  FolderEvents ev(dst.path);
  std::atomic<bool> abort{false};
  ReceiverOptions opt;
  opt.headerTimeoutMs = 5000;
  int result;
  int szStatus;
  if (c.tcp) {
    zpeer::Listener l;
    auto args = Args(c.options, sources);
    args.insert(args.begin(), {"--tcp-client", l.Address()});
    zpeer::Sender sz(args, src.path);
    int fd = l.Accept();
    ASSERT_GE(fd, 0);
    FdStream s(fd, true);
    Receiver r(s, ev, &abort, nullptr, opt);
    result = r.Run();
    szStatus = sz.Wait();
  } else {
    zpeer::Pty pty;
    zpeer::Sender sz(Args(c.options, sources), pty.slave, src.path);
    pty.CloseSlave();
    FdStream s(pty.master);
    Receiver r(s, ev, &abort, nullptr, opt);
    result = r.Run();
    szStatus = sz.Wait();
  }
  EXPECT_EQ(result, kOk);
  EXPECT_EQ(szStatus, 0);
  EXPECT_TRUE(ev.batchEnded);
  ASSERT_EQ(ev.files.size(), sources.size());
  EXPECT_EQ(ev.files[2].size, 70000);
  EXPECT_EQ(ev.files[2].mtime, sources[2].mtime);
  EXPECT_TRUE(ev.files[2].extended);
  EXPECT_EQ(ev.files[0].filesLeft, 4);
  ExpectReceived(dst.path, sources);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SzMatrix,
    ::testing::Values(MatrixCase{"pty_crc32", {}, false}, MatrixCase{"pty_crc16", {"-o"}, false},
                      MatrixCase{"pty_escape_all", {"-e"}, false}, MatrixCase{"pty_8k", {"-8"}, false},
                      MatrixCase{"pty_window", {"-w", "4096"}, false},
                      MatrixCase{"pty_crc16_escape_window_8k", {"-o", "-e", "-w", "16384", "--start-8k"}, false},
                      MatrixCase{"tcp_crc32", {}, true}, MatrixCase{"tcp_escape_8k_window", {"-e", "-8", "-w", "8192"}, true},
                      MatrixCase{"tcp_crc16", {"-o"}, true}),
    [](const auto& info) { return std::string(info.param.label); });

// A stream that holds far more than a terminal (a socket pair) with a fast sender: the reader
// sleeps between reads while the sender streams, and takes what came in one read. Several
// megabytes arrive intact, streaming and with a window (the sender then waits for our
// acknowledgements, which a sleeping reader must not hold back for good).
TEST(ZmodemReceiver, FastSenderOverASocketPairArrivesIntact) {
  for (const auto& options : {std::vector<std::string>{}, std::vector<std::string>{"-w", "32768"}}) {
    SCOPED_TRACE(options.empty() ? "streaming" : "window");
    TempDir src, dst;
    auto sources = MakeSources(src.path, {6000000, 3000});
    FolderEvents ev(dst.path);
    int sp[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sp), 0);
    zpeer::Sender sz(Args(options, sources), sp[1], src.path);
    close(sp[1]);
    FdStream s(sp[0], true);
    Receiver r(s, ev, nullptr, nullptr, {});
    EXPECT_EQ(r.Run(), kOk);
    EXPECT_EQ(sz.Wait(), 0);
    EXPECT_EQ(ev.retries, 0);
    ExpectReceived(dst.path, sources);
  }
}

// Signals that keep interrupting the receiving thread (a child ending, a profiler) cost
// neither the transfer nor its time-outs: a silent line still times out while they come.
TEST(ZmodemReceiver, SignalsNeitherBreakTheTransferNorStopTheTimeOut) {
  TempDir src, dst;
  auto sources = MakeSources(src.path, {300000, 1000});
  FolderEvents ev(dst.path);
  zpeer::Pty pty;
  zpeer::Sender sz(Args({}, sources), pty.slave, src.path);
  pty.CloseSlave();
  int silent[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, silent), 0);
  std::promise<int> received;
  std::promise<int> timedOut;
  auto timeOutDone = timedOut.get_future();
  std::thread receiver([&] {
    FdStream s(pty.master);
    Receiver r(s, ev, nullptr, nullptr, {});
    received.set_value(r.Run());
    FdStream quiet(silent[0]);
    uint8_t byte;
    timedOut.set_value(quiet.Read(&byte, 1, 100));
  });
  fixtures::SignalStorm storm(receiver.native_handle());
  EXPECT_EQ(received.get_future().get(), kOk);
  // Only a guard against a hang: a wait that began its 100 ms afresh after each signal
  // would never end while they keep coming.
  const bool ended = timeOutDone.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  storm.Stop();
  receiver.join();
  EXPECT_TRUE(ended);
  EXPECT_EQ(timeOutDone.get(), 0);
  // The storm reached the receiving thread; how often depends on the machine's load.
  EXPECT_GT(fixtures::SignalStorm::Hits().load(), 0);
  EXPECT_EQ(sz.Wait(), 0);
  ExpectReceived(dst.path, sources);
  close(silent[0]);
  close(silent[1]);
}

TEST(ZmodemReceiver, RecoversFromLineNoise) {
  TempDir src, dst;
  auto sources = MakeSources(src.path, {200000});
  FolderEvents ev(dst.path);
  zpeer::Pty pty;
  zpeer::Sender sz(Args({}, sources), pty.slave, src.path);
  pty.CloseSlave();
  FdStream raw(pty.master);
  NoisyStream noisy(raw, {30000, 90000, 150001});
  Receiver r(noisy, ev, nullptr, nullptr, {});
  EXPECT_EQ(r.Run(), kOk);
  EXPECT_EQ(sz.Wait(), 0);
  EXPECT_GE(ev.retries, 1);
  ExpectReceived(dst.path, sources);
}

// A user break in the middle leaves no file under its final name, and the sender stops;
// `sz -r` then continues from the partial data instead of starting over.
TEST(ZmodemReceiver, UserBreakThenResume) {
  TempDir src, dst;
  auto sources = MakeSources(src.path, {400000});
  {
    FolderEvents ev(dst.path);
    ev.onProgress = [](int64_t pos) { return pos < 100000; };
    zpeer::Pty pty;
    zpeer::Sender sz(Args({}, sources), pty.slave, src.path);
    pty.CloseSlave();
    FdStream s(pty.master);
    Receiver r(s, ev, nullptr, nullptr, {});
    EXPECT_EQ(r.Run(), kErrUserBreak);
    EXPECT_NE(sz.Wait(), 0);
    EXPECT_FALSE(fs::exists(dst.path / sources[0].name));
    EXPECT_GE(fs::file_size(PartialPathFor(dst.path / sources[0].name)), 100000u);
  }
  FolderEvents ev(dst.path);
  zpeer::Pty pty;
  zpeer::Sender sz(Args({"-r"}, sources), pty.slave, src.path);
  pty.CloseSlave();
  FdStream s(pty.master);
  Receiver r(s, ev, nullptr, nullptr, {});
  EXPECT_EQ(r.Run(), kOk);
  EXPECT_EQ(sz.Wait(), 0);
  EXPECT_GE(ev.firstPosition, 100000);
  ExpectReceived(dst.path, sources);
  EXPECT_FALSE(fs::exists(PartialPathFor(dst.path / sources[0].name)));
}

// Without a resume request, a stale partial file is not continued.
TEST(ZmodemReceiver, StalePartialIgnoredWithoutResume) {
  TempDir src, dst;
  auto sources = MakeSources(src.path, {5000});
  zpeer::WriteFile(PartialPathFor(dst.path / sources[0].name), std::vector<uint8_t>(3000, 'x'));
  FolderEvents ev(dst.path);
  zpeer::Pty pty;
  zpeer::Sender sz(Args({}, sources), pty.slave, src.path);
  pty.CloseSlave();
  FdStream s(pty.master);
  Receiver r(s, ev, nullptr, nullptr, {});
  EXPECT_EQ(r.Run(), kOk);
  EXPECT_EQ(ev.firstPosition, 0);
  ExpectReceived(dst.path, sources);
}

TEST(ZmodemReceiver, SkippedFileIsNotWritten) {
  TempDir src, dst;
  auto sources = MakeSources(src.path, {1000, 2000});
  FolderEvents ev(dst.path);
  ev.decision = FileDecision::kSkip;
  zpeer::Pty pty;
  zpeer::Sender sz(Args({}, sources), pty.slave, src.path);
  pty.CloseSlave();
  FdStream s(pty.master);
  Receiver r(s, ev, nullptr, nullptr, {});
  EXPECT_EQ(r.Run(), kOk);
  EXPECT_EQ(sz.Wait(), 0);
  EXPECT_EQ(ev.files.size(), 2u);
  EXPECT_TRUE(fs::is_empty(dst.path));
}

// The sender cancels (terminated): the session ends with the sender's cancel and the
// complete files stay. Over TCP, so the sender's last bytes are not lost with its hang-up.
TEST(ZmodemReceiver, SenderCancel) {
  TempDir src, dst;
  auto sources = MakeSources(src.path, {3000, 4000000});
  FolderEvents ev(dst.path);
  zpeer::Listener l;
  auto args = Args({}, sources);
  args.insert(args.begin(), {"--tcp-client", l.Address()});
  zpeer::Sender sz(args, src.path);
  int fd = l.Accept();
  ASSERT_GE(fd, 0);
  bool signalled = false;
  ev.onProgress = [&](int64_t pos) {
    if (!signalled && ev.files.size() == 2 && pos > 50000) {
      sz.Signal(SIGTERM);
      signalled = true;
    }
    return true;
  };
  FdStream s(fd, true);
  Receiver r(s, ev, nullptr, nullptr, {});
  EXPECT_EQ(r.Run(), kErrRemoteCancel);
  EXPECT_TRUE(fs::exists(dst.path / sources[0].name));
  EXPECT_FALSE(fs::exists(dst.path / sources[1].name));
}

TEST(ZmodemReceiver, AbortStopsPromptly) {
  TempDir src, dst;
  auto sources = MakeSources(src.path, {4000000});
  FolderEvents ev(dst.path);
  std::atomic<bool> abort{false};
  ev.onProgress = [&](int64_t pos) {
    if (pos > 50000) abort = true;
    return true;
  };
  zpeer::Pty pty;
  zpeer::Sender sz(Args({}, sources), pty.slave, src.path);
  pty.CloseSlave();
  FdStream s(pty.master);
  Receiver r(s, ev, &abort, nullptr, {});
  EXPECT_EQ(r.Run(), kErrAborted);
  EXPECT_NE(sz.Wait(), 0);  // the cancel sequence ends the sender
  EXPECT_FALSE(fs::exists(dst.path / sources[0].name));
}

// On a raw terminal silence reads as nothing, what came is read whole, a hung-up line reads as
// closed (not as endless silence), and the terminal's settings are as before once the stream
// is gone. A terminal says it passes little at once, a socket does not.
TEST(ZmodemStream, RawTerminalReadsAndComesBackUnchanged) {
  zpeer::Pty pty;
  termios before{};
  ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
  {
    FdStream s(pty.slave);
    EXPECT_TRUE(s.PassesLittleAtOnce());
    uint8_t buf[64];
    EXPECT_EQ(s.Read(buf, sizeof buf, 150), 0);
    ASSERT_EQ(write(pty.master, "abcdef", 6), 6);
    int got = 0;
    while (got < 6) {
      int n = s.Read(buf + got, static_cast<int>(sizeof buf) - got, 1000);
      ASSERT_GT(n, 0);
      got += n;
    }
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 6), "abcdef");
    ASSERT_EQ(write(pty.master, "g", 1), 1);
    int n;
    while ((n = s.Read(buf, sizeof buf, 0)) == 0) {
    }
    EXPECT_EQ(n, 1);
    EXPECT_EQ(buf[0], 'g');
  }
  termios after{};
  ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
  EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
  EXPECT_EQ(after.c_cc[VTIME], before.c_cc[VTIME]);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  {
    FdStream s(pty.slave);
    close(pty.master);
    pty.master = -1;
    uint8_t buf[8];
    EXPECT_EQ(s.Read(buf, sizeof buf, 150), -1);
  }

  int sp[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sp), 0);
  FdStream sock(sp[0], true);
  EXPECT_FALSE(sock.PassesLittleAtOnce());
  close(sp[1]);
}

TEST(ZmodemReceiver, FileInfoParsing) {
  struct Row {
    std::string raw;
    bool ok;
    std::string name;
    int64_t size, mtime;
    int files;
    std::string serial;
  } rows[] = {
      {std::string("a.bin\0" "123 14000000000 100644 0 3 999", 36), true, "a.bin", 123, 014000000000, 3, "0"},
      {std::string("b\0", 2), true, "b", -1, -1, -1, ""},
      {std::string("c\0" "77", 4), true, "c", 77, -1, -1, ""},
      {"noterminator", false, "", -1, -1, -1, ""},
      {std::string("d\0" "99999999999999999999999 1", 27), true, "d", -1, -1, -1, ""},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.raw);
    IncomingFile f;
    ASSERT_EQ(ParseFileInfo(reinterpret_cast<const uint8_t*>(r.raw.data()), r.raw.size(), &f), r.ok);
    if (!r.ok) continue;
    EXPECT_EQ(f.name, r.name);
    EXPECT_EQ(f.size, r.size);
    if (r.mtime >= 0) {
      EXPECT_EQ(f.mtime, 014000000000);
    }
    EXPECT_EQ(f.filesLeft, r.files);
    EXPECT_EQ(f.serial, r.serial);
  }
}

}  // namespace
