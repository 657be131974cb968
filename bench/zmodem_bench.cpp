// ZMODEM receive speed: one 50 MB file from `sz` over a socket pair and over a pseudo-terminal
// pair, received by our receiver and, in the same run, by the standard `rz`, each timed until
// its file is on the disk (fsync) and checked byte for byte afterwards. The counters
// "ratio_median", "_min" and "_max" are our throughput as a share of rz's over paired rounds
// (goal: median at least 1.0). "ours_waits" and "rz_waits" count the times the receiver went to
// sleep for data, "sz_preempted_ours" and "_rz" the times the sender lost its processor, each
// the median of the rounds: how the receivers wait, which is where the time goes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_rounds.h"
#include "commserver/zmodem/zreceiver.h"
#include "commserver/zmodem/zstream.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t kFileSize = 50u * 1024 * 1024;

fs::path MakeDir(const char* stem) {
  std::string pattern = (fs::temp_directory_path() / (std::string(stem) + "XXXXXX")).string();
  return fs::path(mkdtemp(pattern.data()));
}

// A program with stdin and stdout on fd, in folder cwd.
pid_t Spawn(const std::vector<std::string>& args, int fd, const fs::path& cwd) {
  std::vector<std::string> all = args;
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fd, 0);
  posix_spawn_file_actions_adddup2(&fa, fd, 1);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

// Exit status; use (when given) receives the child's resource use.
int WaitExit(pid_t pid, rusage* use = nullptr) {
  int st = 0;
  rusage ru{};
  if (wait4(pid, &st, 0, &ru) != pid) return -1;
  if (use) *use = ru;
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

class FolderEvents : public zmodem::ReceiverEvents {
 public:
  explicit FolderEvents(fs::path dir) : dir_(std::move(dir)) {}
  zmodem::FileDecision OnFile(const zmodem::IncomingFile& f, fs::path* target) override {
    *target = dir_ / fs::path(f.name).filename();
    return zmodem::FileDecision::kReceive;
  }

 private:
  fs::path dir_;
};

struct Source {
  fs::path dir;
  std::vector<char> bytes;
  Source() : dir(MakeDir("zbench-src-")), bytes(kFileSize) {
    std::mt19937 rng(5);
    for (auto& b : bytes) b = static_cast<char>(rng());
    std::ofstream(dir / "big.bin", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  ~Source() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// The line between sender and receiver: a socket pair, or a pseudo-terminal pair in raw mode
// (what a serial line looks like), with the receiver on the terminal side and the sender on
// the master side.
enum class Line { kSocket = 0, kPty = 1 };

struct LinePair {
  int receiver = -1, sender = -1;
  explicit LinePair(Line line) {
    if (line == Line::kSocket) {
      int sp[2];
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sp) == 0) {
        receiver = sp[0];
        sender = sp[1];
      }
      return;
    }
    sender = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (sender < 0 || grantpt(sender) != 0 || unlockpt(sender) != 0) return;
    receiver = ::open(ptsname(sender), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t{};
    if (receiver >= 0 && tcgetattr(receiver, &t) == 0) {
      cfmakeraw(&t);
      tcsetattr(receiver, TCSANOW, &t);
    }
  }
  ~LinePair() {
    CloseReceiver();
    CloseSender();
  }
  LinePair(const LinePair&) = delete;
  LinePair& operator=(const LinePair&) = delete;
  bool ok() const { return receiver >= 0 && sender >= 0; }
  void CloseReceiver() {
    if (receiver >= 0) close(receiver);
    receiver = -1;
  }
  void CloseSender() {
    if (sender >= 0) close(sender);
    sender = -1;
  }
};

// Whether the received file holds the bytes sent (read after the timing).
bool SameContent(const fs::path& file, const std::vector<char>& expected) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> got(expected.size() + 1);
  in.read(got.data(), static_cast<std::streamsize>(got.size()));
  return static_cast<size_t>(in.gcount()) == expected.size() &&
         std::equal(expected.begin(), expected.end(), got.begin());
}

// Flushes a received file to the disk, as our receiver does before it reports the file done,
// so that both receivers are timed to the same point.
bool SyncFile(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

// One receive: seconds (negative on failure), the receiver's sleeps for data and the times the
// sender was preempted.
struct Round {
  double seconds = -1;
  long receiverWaits = 0;
  long senderPreempted = 0;
};

Round ReceiveOurs(const Source& src, Line line) {
  fs::path dst = MakeDir("zbench-ours-");
  Round round;
  {
    LinePair pair(line);
    if (pair.ok()) {
      auto t0 = Clock::now();
      pid_t sz = Spawn({"sz", "big.bin"}, pair.sender, src.dir);
      pair.CloseSender();
      zmodem::FdStream stream(pair.receiver);
      FolderEvents events(dst);
      zmodem::Receiver receiver(stream, events, nullptr);
      rusage before{}, after{}, szUse{};
      getrusage(RUSAGE_THREAD, &before);
      int r = receiver.Run();
      getrusage(RUSAGE_THREAD, &after);
      int status = sz > 0 ? WaitExit(sz, &szUse) : -1;
      if (r == zmodem::kOk && status == 0) round.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
      round.receiverWaits = after.ru_nvcsw - before.ru_nvcsw;
      round.senderPreempted = szUse.ru_nivcsw;
    }
  }
  if (!SameContent(dst / "big.bin", src.bytes)) round.seconds = -1;
  std::error_code ec;
  fs::remove_all(dst, ec);
  return round;
}

Round ReceiveRz(const Source& src, Line line) {
  fs::path dst = MakeDir("zbench-rz-");
  Round round;
  {
    LinePair pair(line);
    if (pair.ok()) {
      auto t0 = Clock::now();
      pid_t rz = Spawn({"rz", "-y"}, pair.receiver, dst);
      pid_t sz = Spawn({"sz", "big.bin"}, pair.sender, src.dir);
      pair.CloseReceiver();
      pair.CloseSender();
      rusage rzUse{}, szUse{};
      int rzStatus = rz > 0 ? WaitExit(rz, &rzUse) : -1;
      int szStatus = sz > 0 ? WaitExit(sz, &szUse) : -1;
      if (rzStatus == 0 && szStatus == 0 && SyncFile(dst / "big.bin"))
        round.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
      round.receiverWaits = rzUse.ru_nvcsw;
      round.senderPreempted = szUse.ru_nivcsw;
    }
  }
  if (!SameContent(dst / "big.bin", src.bytes)) round.seconds = -1;
  std::error_code ec;
  fs::remove_all(dst, ec);
  return round;
}

// Paired rounds, the receiver that goes first alternating from round to round, so neither is
// always the one that meets a cold cache or a disk still writing the other's file back.
void BM_ZmodemReceive50MB(benchmark::State& state) {
  const Line line = static_cast<Line>(state.range(0));
  Source src;
  double ours = 0, theirs = 0;
  std::vector<double> ratios, oursWaits, rzWaits, oursPreempted, rzPreempted;
  for (auto _ : state) {
    const bool oursFirst = ratios.size() % 2 == 0;
    Round a = oursFirst ? ReceiveOurs(src, line) : Round{};
    Round b = ReceiveRz(src, line);
    if (!oursFirst) a = ReceiveOurs(src, line);
    if (a.seconds <= 0 || b.seconds <= 0) {
      state.SkipWithError("a transfer failed or the received file differs from the sent one");
      return;
    }
    ours += a.seconds;
    theirs += b.seconds;
    ratios.push_back(b.seconds / a.seconds);
    oursWaits.push_back(static_cast<double>(a.receiverWaits));
    rzWaits.push_back(static_cast<double>(b.receiverWaits));
    oursPreempted.push_back(static_cast<double>(a.senderPreempted));
    rzPreempted.push_back(static_cast<double>(b.senderPreempted));
    state.SetIterationTime(a.seconds);
  }
  const double mb = static_cast<double>(kFileSize) / (1024.0 * 1024.0) * static_cast<double>(state.iterations());
  state.counters["ours_MBps"] = mb / ours;
  state.counters["rz_MBps"] = mb / theirs;
  bench::Spread(state, "ratio", ratios);
  state.counters["ours_waits"] = bench::Median(oursWaits);
  state.counters["rz_waits"] = bench::Median(rzWaits);
  state.counters["sz_preempted_ours"] = bench::Median(oursPreempted);
  state.counters["sz_preempted_rz"] = bench::Median(rzPreempted);
  state.SetBytesProcessed(static_cast<int64_t>(kFileSize) * state.iterations());
}
BENCHMARK(BM_ZmodemReceive50MB)
    ->ArgName("pty")
    ->Arg(static_cast<int>(Line::kSocket))
    ->Arg(static_cast<int>(Line::kPty))
    ->UseManualTime()
    ->Iterations(12)
    ->Unit(benchmark::kMillisecond);

}  // namespace
