// The far end of a serial line for tests: a pseudo-terminal pair whose slave device the
// port opens and whose master the test reads and writes.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "quenlink/quenlink.h"
#include "staged_quenlink.h"

class PtyPeer {
 public:
  PtyPeer() {
    char name[256] = {};
    termios raw{};
    ::cfmakeraw(&raw);
    if (::openpty(&master_, &slave_, name, &raw, nullptr) == 0) device_ = name;
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~PtyPeer() {
    CloseSlave();
    CloseMaster();
  }
  const std::string& Device() const { return device_; }
  int Slave() const { return slave_; }
  void CloseSlave() {
    if (slave_ >= 0) ::close(slave_);
    slave_ = -1;
  }
  void CloseMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }
  bool Send(const std::string& text) {
    return ::write(master_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }
  // Reads until `count` bytes arrived or the time-out passed.
  std::string Receive(size_t count, int timeoutMs = 2000) {
    std::string got;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got.size() < count && std::chrono::steady_clock::now() < end) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      char buf[256];
      ssize_t n = ::read(master_, buf, std::min(sizeof buf, count - got.size()));
      if (n > 0) got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
  // Reads one line ended by a carriage return (without it); empty when no line began within
  // the time-out. A line that has begun is read to its end (at most 2 s more).
  std::string ReceiveLine(int timeoutMs = 2000) {
    std::string line;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto lineEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs + 2000);
    while (std::chrono::steady_clock::now() < (line.empty() ? end : lineEnd)) {
      std::string c = Receive(1, 20);
      if (c.empty()) continue;
      if (c[0] == '\r') return line;
      if (c[0] != '\n') line += c;
    }
    return {};
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string device_;
};

// Waits (bounded) until the condition holds.
inline bool Eventually(const std::function<bool()>& condition, int timeoutMs = 2000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

// The linked library reads QUENLINK.INI from a configuration folder of the test's own.
class PortlibConfig {
 public:
  static PortlibConfig& Get() {
    static PortlibConfig config;
    return config;
  }
  void Ini(const std::string& text) { WriteIni(home_, text); }

 private:
  PortlibConfig() : home_(MakeTempFolder("quenlink-cfg-")) {
    ::setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
    Ini("");
  }
  fs::path home_;
};
