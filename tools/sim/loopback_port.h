// A loopback TCP port kept for one test while the program under test listens on it.
//
// A port found free and then let go can be taken before the program binds it: every outgoing
// connection on the machine (other tests, or an instrument that dials the port while the
// program is not yet listening, which can land on the port itself) draws from the same range.
// A socket bound to the port and never listening keeps the kernel from handing the port out,
// while a listener that asks for address reuse, as the program's does, still binds it.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sim {

class ReservedLoopbackPort {
 public:
  ReservedLoopbackPort() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) == 0)
      port_ = ntohs(a.sin_port);
  }
  ~ReservedLoopbackPort() {
    if (fd_ >= 0) close(fd_);
  }
  ReservedLoopbackPort(const ReservedLoopbackPort&) = delete;
  ReservedLoopbackPort& operator=(const ReservedLoopbackPort&) = delete;

  // 0 when no port could be had.
  int port() const { return port_; }
  operator int() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace sim
