// Test peers for the file-transfer receiver: the real `sz` sender started on a pseudo-terminal
// pair or connected to a loopback TCP listener, plus small file helpers.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace zpeer {

namespace fs = std::filesystem;

inline std::vector<uint8_t> RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  // Plenty of the bytes that need escaping.
  for (size_t i = 0; i < n; i += 7) v[i] = static_cast<uint8_t>("\x18\x11\x13\x10\x90\x0d\x8d\x7f\xff"[i % 9]);
  return v;
}

inline void WriteFile(const fs::path& p, const std::vector<uint8_t>& bytes, time_t mtime = 0) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (mtime) {
    timespec t[2] = {{mtime, 0}, {mtime, 0}};
    utimensat(AT_FDCWD, p.c_str(), t, 0);
  }
}

inline std::vector<uint8_t> ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline time_t MTime(const fs::path& p) {
  struct stat st {};
  stat(p.c_str(), &st);
  return st.st_mtime;
}

struct TempDir {
  fs::path path;
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "zmodem_test_XXXXXX").string();
    path = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// A child process (sz) with its stdin/stdout on a given descriptor.
class Sender {
 public:
  // args: options and files (without the program name); fd: becomes stdin and stdout.
  Sender(const std::vector<std::string>& args, int fd, const fs::path& cwd) { Start(args, fd, cwd); }
  Sender(const std::vector<std::string>& args, const fs::path& cwd) { Start(args, -1, cwd); }
  ~Sender() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // Exit status, or -1 when it did not end in time.
  int Wait(int timeoutMs = 20000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
      int st = 0;
      pid_t r = waitpid(pid_, &st, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }
  void Signal(int sig) { if (pid_ > 0) kill(pid_, sig); }
  pid_t pid() const { return pid_; }

 private:
  void Start(const std::vector<std::string>& args, int fd, const fs::path& cwd) {
    std::vector<std::string> all = {"sz"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (fd >= 0) {
      posix_spawn_file_actions_adddup2(&fa, fd, 0);
      posix_spawn_file_actions_adddup2(&fa, fd, 1);
    } else {
      posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
      posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A session of its own: the pty becomes nobody's controlling terminal by accident.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    if (posix_spawnp(&pid_, "sz", &fa, &attr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
  }
  pid_t pid_ = -1;
};

// A pseudo-terminal pair in raw mode: the sender sits on the slave side.
struct Pty {
  int master = -1, slave = -1;
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    grantpt(master);
    unlockpt(master);
    slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t {};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
  }
  void CloseSlave() {
    if (slave >= 0) close(slave);
    slave = -1;
  }
  ~Pty() {
    CloseSlave();
    if (master >= 0) close(master);
  }
};

// A loopback listener for `sz --tcp-client`.
struct Listener {
  int fd = -1;
  int port = 0;
  Listener() {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd, 1);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~Listener() { if (fd >= 0) close(fd); }
  int Accept(int timeoutMs = 10000) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) != 1) return -1;
    return accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
  }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port); }
};

}  // namespace zpeer
