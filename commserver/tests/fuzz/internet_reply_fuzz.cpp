// Arbitrary bytes as the network module's answers: a loopback peer sends the input to every
// connection of the link and closes; the link connects, exchanges a request and downloads a
// file. Whatever the bytes say, every call must end (with a result or an error) and nothing
// may be read or written out of bounds.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "commserver/link/internet_comm.h"

namespace {

constexpr uint32_t kLoopback = 0x7F000001;

struct Peer {
  int lfd = -1;
  int port = 0;
  std::thread thread;
  std::atomic<bool> stop{false};

  Peer(const uint8_t* data, size_t size) {
    lfd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(kLoopback);
    ::bind(lfd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ::listen(lfd, 8);
    socklen_t len = sizeof sa;
    ::getsockname(lfd, reinterpret_cast<sockaddr*>(&sa), &len);
    port = ntohs(sa.sin_port);
    std::vector<uint8_t> bytes(data, data + size);
    thread = std::thread([this, bytes] {
      for (int served = 0; served < 6 && !stop; ) {
        pollfd p{lfd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        int fd = ::accept(lfd, nullptr, nullptr);
        if (fd < 0) continue;
        ++served;
        char first[4];
        ::recv(fd, first, sizeof first, MSG_WAITALL);
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        char sink[4096];
        pollfd q{fd, POLLIN, 0};
        while (::poll(&q, 1, 50) > 0 && ::recv(fd, sink, sizeof sink, 0) > 0) {
        }
        ::close(fd);
      }
    });
  }
  ~Peer() {
    stop = true;
    thread.join();
    ::close(lfd);
  }
};

// A download of a known size, as the container download makes it: only that length is
// accepted, and no piece may land beyond it.
struct SizedSink : norv::CInternetComm::DownloadSink {
  static constexpr int kSize = 1000;
  uint8_t bytes[kSize];
  bool Accept(int total) override { return total == kSize; }
  bool Restart(int pos) override { return pos >= 0 && pos <= kSize; }
  bool Put(int pos, const uint8_t* data, int n) override {
    if (pos < 0 || n < 0 || pos + n > kSize) __builtin_trap();
    std::memcpy(bytes + pos, data, static_cast<size_t>(n));
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  Peer peer(data, size);
  norv::CInternetComm link(kLoopback, peer.port, u"", 0);
  link.SetReceiveTimeout(100);
  link.SetDefaultReceiveTimeout(100);
  link.SetApplyTimeout(100);
  link.SetRetryPause(0);
  link.Connect();
  uint8_t request[7] = {0x9F, 0, 0, 'C', 'O', '0', '1'};
  uint8_t reply[64];
  link.Exchange(request, sizeof request, reply, sizeof reply);
  link.ExchangeEx(request, sizeof request, reply, sizeof reply, false);
  int got = 0;
  link.Read(reply, sizeof reply, &got, 0);
  std::vector<uint8_t> buffer;
  int total = 0;
  link.DownloadFile(1000, 102400, &buffer, &total, 0, nullptr, 0, 0, 0);
  SizedSink sized;
  link.DownloadFile(SizedSink::kSize, 102400, sized, &total, nullptr, 0, 0, 0);
  link.Disconnect();
  return 0;
}
