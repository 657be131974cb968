/*
 * Plays the calling end of a TCP connection. CallBack starts a thread in Run, which connects,
 * greets, checks the password and then cuts the byte stream into frames for OnFrame, where the
 * model produces the answers. The socket is shared through the atomic fd_: Stop and OnFrame take
 * it out with exchange(-1), so just one of them closes it. Without a greeting there is no password
 * step, and the first bytes received already count as a frame.
 */
#include "tools/sim/callback_frontend.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace sim {
namespace {
constexpr size_t kMaxFrame = 1 << 20;

int TryLoopback(int tcpPort) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(tcpPort));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  // With nobody listening yet, the kernel may pick the port itself as this socket's own and
  // connect the socket to itself; it would then hold the port the PC is about to listen on.
  sockaddr_in self{};
  socklen_t n = sizeof self;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&self), &n) == 0 && self.sin_port == a.sin_port) {
    close(fd);
    return -1;
  }
  return fd;
}
}  // namespace

int ConnectLoopback(int tcpPort, int retryMs, const std::atomic<bool>* stop) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(retryMs);
  int fd = -1;
  // The socket is assigned inside the condition, so a stop before any success leaves -1 to return.
  // A retryMs of 0 still allows one attempt.
  while (!(stop && *stop) && (fd = TryLoopback(tcpPort)) < 0) {
    if (std::chrono::steady_clock::now() > deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return fd;
}

void CallbackFrontend::CallBack(int tcpPort, int retryMs) {
  // The old thread must be joined first: assigning to a std::thread that is still joinable ends
  // the program.
  Stop();
  stop_ = false;
  finished_ = false;
  connected_ = false;
  handshakeDone_ = false;
  thread_ = std::thread([this, tcpPort, retryMs] { Run(tcpPort, retryMs); });
}

void CallbackFrontend::Stop() {
  stop_ = true;
  // Joins before taking the socket, because Run may still store one in fd_. The 20 ms sleep and
  // poll limits let it notice stop_ soon. Must not be called from the service thread, which would
  // join itself.
  if (thread_.joinable()) thread_.join();
  int fd = fd_.exchange(-1);
  if (fd >= 0) close(fd);
}

void CallbackFrontend::HangUp() {
  const int fd = fd_.load();
  // Shuts down without closing: Run's recv then returns 0 and its loop ends, while the descriptor
  // stays reserved until Stop closes it.
  if (fd >= 0) shutdown(fd, SHUT_RDWR);
}

std::string CallbackFrontend::answerText() const {
  std::lock_guard l(mu_);
  return answer_;
}

bool CallbackFrontend::WriteAll(const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t w = send(fd_.load(), p, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

void CallbackFrontend::Run(int tcpPort, int retryMs) {
  struct Finish {
    std::atomic<bool>& flag;
    // Runs on each return from Run, including a failed connection.
    ~Finish() { flag = true; }
  } finish{finished_};
  const int fd = ConnectLoopback(tcpPort, retryMs, &stop_);
  if (fd < 0) return;
  fd_ = fd;
  connected_ = true;
  if (options_.sendGreeting) {
    std::string g = model_.Greeting();
    WriteAll(reinterpret_cast<const uint8_t*>(g.data()), g.size());
  }
  Bytes frame;
  size_t frameLen = 0;
  uint8_t buf[4096];
  while (!stop_) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;  // the PC hung up
    if (options_.sendGreeting && !handshakeDone_) {
      // The password answer comes whole, unframed.
      std::string text(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
      {
        std::lock_guard l(mu_);
        answer_ = text;
      }
      // The password is what follows the last colon, compared exactly: "a:b:123" gives "123".
      // Without a colon it is empty and cannot match.
      size_t colon = text.rfind(':');
      std::string given = colon == std::string::npos ? std::string() : text.substr(colon + 1);
      if (given == std::to_string(model_.password())) {
        handshakeDone_ = true;
        if (options_.answerReady) WriteAll(reinterpret_cast<const uint8_t*>("Ready\r\n"), 7);
      } else {
        WriteAll(reinterpret_cast<const uint8_t*>("Wrong password\r\n"), 16);
      }
      continue;
    }
    for (ssize_t i = 0; i < n; ++i) {
      frame.push_back(buf[i]);
      if (frame.size() == 4) {
        uint32_t len;
        std::memcpy(&len, frame.data(), 4);
        if (len > kMaxFrame) {
          frame.clear();
          continue;
        }
        frameLen = len + 4;
      }
      // TCP may split or join frames. A length of 3 completes at 7 bytes; a length of 0 completes
      // at once with an empty payload.
      if (frameLen != 0 && frame.size() == frameLen) {
        OnFrame(Bytes(frame.begin() + 4, frame.end()));
        frame.clear();
        frameLen = 0;
      }
    }
  }
}

void CallbackFrontend::OnFrame(const Bytes& payload) {
  Answer a = model_.Handle(payload, LinkKind::kWireless);
  if (a.dropLine) {
    int fd = fd_.exchange(-1);
    if (fd >= 0) close(fd);
    stop_ = true;
    return;
  }
  for (const auto& c : a.chunks) WriteAll(c.data(), c.size());
  if (!payload.empty() && payload[0] == 178 && options_.zmodemSender) options_.zmodemSender(fd_.load());
}

}  // namespace sim
