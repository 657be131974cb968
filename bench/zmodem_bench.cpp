// ZMODEM receive speed: one 50 MB file from `sz` over a socket pair, received by our
// receiver and, in the same run, by the standard `rz`, each timed until its file is on the disk
// (fsync) and checked byte for byte afterwards. The counters "ratio_median", "_min" and "_max"
// are our throughput as a share of rz's over paired rounds (goal: median at least 1.0).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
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

int WaitExit(pid_t pid) {
  int st = 0;
  if (waitpid(pid, &st, 0) != pid) return -1;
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

// Seconds to receive the file with our receiver; negative on failure.
double ReceiveOurs(const Source& src) {
  fs::path dst = MakeDir("zbench-ours-");
  int sp[2];
  socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sp);
  auto t0 = Clock::now();
  pid_t sz = Spawn({"sz", "big.bin"}, sp[1], src.dir);
  close(sp[1]);
  double seconds = -1;
  {
    zmodem::FdStream stream(sp[0], true);
    FolderEvents events(dst);
    zmodem::Receiver receiver(stream, events, nullptr);
    int r = receiver.Run();
    int status = WaitExit(sz);
    if (r == zmodem::kOk && status == 0) seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  }
  if (!SameContent(dst / "big.bin", src.bytes)) seconds = -1;
  std::error_code ec;
  fs::remove_all(dst, ec);
  return seconds;
}

// Seconds for the standard receiver; negative on failure.
double ReceiveRz(const Source& src) {
  fs::path dst = MakeDir("zbench-rz-");
  int sp[2];
  socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sp);
  auto t0 = Clock::now();
  pid_t rz = Spawn({"rz", "-y"}, sp[0], dst);
  pid_t sz = Spawn({"sz", "big.bin"}, sp[1], src.dir);
  close(sp[0]);
  close(sp[1]);
  int rzStatus = WaitExit(rz);
  int szStatus = WaitExit(sz);
  double seconds = -1;
  if (rzStatus == 0 && szStatus == 0 && SyncFile(dst / "big.bin"))
    seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  if (!SameContent(dst / "big.bin", src.bytes)) seconds = -1;
  std::error_code ec;
  fs::remove_all(dst, ec);
  return seconds;
}

// Paired rounds, the receiver that goes first alternating from round to round, so neither is
// always the one that meets a cold cache or a disk still writing the other's file back.
void BM_ZmodemReceive50MB(benchmark::State& state) {
  Source src;
  double ours = 0, theirs = 0;
  std::vector<double> ratios;
  for (auto _ : state) {
    const bool oursFirst = ratios.size() % 2 == 0;
    double a = oursFirst ? ReceiveOurs(src) : 0;
    double b = ReceiveRz(src);
    if (!oursFirst) a = ReceiveOurs(src);
    if (a <= 0 || b <= 0) {
      state.SkipWithError("a transfer failed or the received file differs from the sent one");
      return;
    }
    ours += a;
    theirs += b;
    ratios.push_back(b / a);
    state.SetIterationTime(a);
  }
  const double mb = static_cast<double>(kFileSize) / (1024.0 * 1024.0) * static_cast<double>(state.iterations());
  state.counters["ours_MBps"] = mb / ours;
  state.counters["rz_MBps"] = mb / theirs;
  bench::Spread(state, "ratio", ratios);
  state.SetBytesProcessed(static_cast<int64_t>(kFileSize) * state.iterations());
}
BENCHMARK(BM_ZmodemReceive50MB)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);

}  // namespace
