// The program's start against a minimal Qt Widgets program (minimal_window/), from process
// start to the first window shown: each is started as a fresh process with a pipe in
// CORVANE_FIRST_PAINT_FD, on which it writes one byte when its main window's first paint has
// ended (platform/ui/first_paint_mark.h); the time runs from just before the fork to that byte.
// Paired rounds, the side that starts first alternating; both on the offscreen platform and on
// an X server of their own (Xvfb, started by the benchmark; skipped when it is missing).
// The program starts as a user starts it again: on a profile that an earlier, untimed start
// wrote, with no document named; each start has a runtime folder of its own, so no earlier
// single-instance socket is met. Printed: `ratio_to_minimal` per round (goal: median at most
// 1.5), and both times.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_rounds.h"

namespace {

constexpr int kRounds = 12;
const std::string kBin = CORVANE_BENCH_BIN_DIR;

struct Environment {
  std::string platform;  // "offscreen" or "xcb"
  std::string display;   // ":n" on X
  std::filesystem::path home;
};

// Starts `program` with the marker pipe; the seconds until its first paint, none when it did
// not paint within a minute. The child is ended (by its id) afterwards either way.
std::optional<double> TimeToFirstPaint(const std::string& program, const Environment& env, int round) {
  const std::filesystem::path runtime = env.home / ("runtime-" + std::to_string(round) + program.substr(program.rfind('/') + 1));
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    ::setenv("HOME", env.home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (env.home / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (env.home / "data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", env.platform.c_str(), 1);
    if (env.display.empty()) ::unsetenv("DISPLAY");
    else ::setenv("DISPLAY", env.display.c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("CORVANE_FIRST_PAINT_FD", std::to_string(fds[1]).c_str(), 1);
    if (!std::getenv("STARTUP_BENCH_SHOW_OUTPUT")) {
      const int devnull = open("/dev/null", O_WRONLY);
      if (devnull >= 0) {
        dup2(devnull, 1);
        dup2(devnull, 2);
      }
    }
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::optional<double> seconds;
  if (pid > 0) {
    pollfd p{fds[0], POLLIN, 0};
    char byte = 0;
    if (poll(&p, 1, 60000) == 1 && read(fds[0], &byte, 1) == 1)
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  close(fds[0]);
  std::filesystem::remove_all(runtime);
  return seconds;
}

// An X server of the benchmark's own, ended with it.
class Xvfb {
 public:
  Xvfb() {
    // The first display number nobody holds, from :90 on.
    int number = 90;
    while (number < 200 && std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock")) ++number;
    const std::string name = ":" + std::to_string(number);
    pid_ = fork();
    if (pid_ == 0) {
      const int devnull = open("/dev/null", O_WRONLY);
      if (devnull >= 0) {
        dup2(devnull, 1);
        dup2(devnull, 2);
      }
      execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1600x1200x24", "-nolisten", "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Ready when its socket is there.
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    for (int i = 0; pid_ > 0 && i < 200; ++i) {
      if (Accepts(socket)) {
        display_ = name;
        break;
      }
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      usleep(50000);
    }
  }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& Display() const { return display_; }

 private:
  // The server is ready once its socket takes a connection (the file comes first).
  static bool Accepts(const std::string& socket) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
  }
  pid_t pid_ = -1;
  std::string display_;
};

void RunRounds(benchmark::State& state, const Environment& env) {
  const std::string program = kBin + "/corvane", minimal = kBin + "/minimal_qt_window";
  // The profile the program writes at its first start, and warm caches for both.
  if (!TimeToFirstPaint(program, env, -1) || !TimeToFirstPaint(minimal, env, -1)) {
    state.SkipWithError("a program did not show its window");
    return;
  }
  std::vector<double> ratios, programMs, minimalMs;
  int round = 0;
  for (auto _ : state) {
    std::optional<double> ours, base;
    if (round % 2 == 0) {
      ours = TimeToFirstPaint(program, env, round);
      base = TimeToFirstPaint(minimal, env, round);
    } else {
      base = TimeToFirstPaint(minimal, env, round);
      ours = TimeToFirstPaint(program, env, round);
    }
    ++round;
    if (!ours || !base) {
      state.SkipWithError(ours ? "the minimal program did not show its window" : "the program did not show its window");
      return;
    }
    ratios.push_back(*ours / *base);
    programMs.push_back(*ours * 1e3);
    minimalMs.push_back(*base * 1e3);
  }
  bench::Spread(state, "ratio_to_minimal", ratios);
  bench::Spread(state, "program_ms", programMs);
  bench::Spread(state, "minimal_ms", minimalMs);
}

std::filesystem::path MakeHome() {
  char dirTemplate[] = "/tmp/startup_bench_XXXXXX";
  const char* made = mkdtemp(dirTemplate);
  return made ? std::filesystem::path(made) : std::filesystem::path();
}

void BM_StartToFirstWindowOffscreen(benchmark::State& state) {
  const std::filesystem::path home = MakeHome();
  if (home.empty()) return state.SkipWithError("no temporary folder");
  RunRounds(state, {"offscreen", "", home});
  std::filesystem::remove_all(home);
}
BENCHMARK(BM_StartToFirstWindowOffscreen)->Iterations(kRounds)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StartToFirstWindowXvfb(benchmark::State& state) {
  Xvfb server;
  if (server.Display().empty()) return state.SkipWithError("Xvfb did not start");
  const std::filesystem::path home = MakeHome();
  if (home.empty()) return state.SkipWithError("no temporary folder");
  RunRounds(state, {"xcb", server.Display(), home});
  std::filesystem::remove_all(home);
}
BENCHMARK(BM_StartToFirstWindowXvfb)->Iterations(kRounds)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
