/*
 * Carries a port's data over a TCP stream, or holds a listening socket that moves no data itself.
 * Adopt, Listen and Connect each prepare a non-blocking descriptor and hand it to a new channel,
 * closing what they created on failure and reporting an errno value through error. Read and Write
 * then turn socket results into the channel's return codes, and listener_ makes both refuse to
 * touch a listening socket.
 */
#include "socket_channel.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/fd_wait.h"

namespace qlmod {

namespace {
void MakeNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }
// Turns off Nagle's algorithm, so small writes go out without waiting for earlier data to be
// acknowledged.
void NoDelay(int fd) {
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}
}  // namespace

SocketChannel::SocketChannel(int fd, bool listener) : Channel(fd), listener_(listener) { modemControl_ = 0; }

std::shared_ptr<SocketChannel> SocketChannel::Adopt(int fd, int* error) {
  int type = 0;
  socklen_t len = sizeof type;
  // The SO_TYPE query also fails for descriptors that are not sockets, so one test rejects those
  // and datagram sockets alike.
  if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_STREAM) {
    *error = ENOTSOCK;
    return nullptr;
  }
  int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) {
    *error = errno;
    return nullptr;
  }
  MakeNonBlocking(copy);
  NoDelay(copy);
  return std::make_shared<SocketChannel>(copy);
}

std::shared_ptr<SocketChannel> SocketChannel::Listen(const std::string& address, int port, int* error) {
  // Port 0 is allowed here and lets the system choose; LocalPort then tells which one it chose.
  if (port < 0 || port > 65535) {
    *error = EINVAL;
    return nullptr;
  }
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = errno;
    return nullptr;
  }
  // Must precede bind, so that a restarted listener can take its port while old connections are
  // still in TIME_WAIT.
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (address.empty()) a.sin_addr.s_addr = htonl(INADDR_ANY);
  else if (::inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1) {
    ::close(fd);
    *error = EINVAL;
    return nullptr;
  }
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0) {
    *error = errno;
    ::close(fd);
    return nullptr;
  }
  return std::make_shared<SocketChannel>(fd, true);
}

std::shared_ptr<SocketChannel> SocketChannel::Connect(const std::string& host, int port, int timeoutMs, int* error) {
  if (host.empty() || port <= 0 || port > 65535) {
    *error = EINVAL;
    return nullptr;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) {
    *error = EHOSTUNREACH;
    return nullptr;
  }
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = errno;
    ::freeaddrinfo(found);
    return nullptr;
  }
  int r = ::connect(fd, found->ai_addr, found->ai_addrlen);
  ::freeaddrinfo(found);
  // A non-blocking connect normally reports EINPROGRESS; other errors are final.
  if (r != 0 && errno != EINPROGRESS) {
    *error = errno;
    ::close(fd);
    return nullptr;
  }
  if (r != 0) {
    pollfd p{fd, POLLOUT, 0};
    int soError = 0;
    socklen_t len = sizeof soError;
    // Writability alone does not mean success, as a refused connection also ends the wait.
    // SO_ERROR holds the outcome: a refusal yields ECONNREFUSED, while a wait that runs out leaves
    // soError at 0 and reports ETIMEDOUT.
    if (platform::PollFor(&p, 1, timeoutMs) != 1 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0 || soError) {
      *error = soError ? soError : ETIMEDOUT;
      ::close(fd);
      return nullptr;
    }
  }
  NoDelay(fd);
  return std::make_shared<SocketChannel>(fd);
}

// Returns the byte count, 0 when nothing is waiting, -2 once the peer has closed or reset the
// connection, and -1 on other errors.
long SocketChannel::Read(void* buffer, size_t size) {
  if (listener_) return 0;
  ssize_t n = ::recv(fd_, buffer, size, MSG_DONTWAIT);
  if (n > 0) return n;
  if (n == 0) return -2;
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  if (errno == ECONNRESET || errno == ENOTCONN || errno == EPIPE) return -2;
  return -1;
}

// May accept fewer bytes than asked, and returns 0 when the send buffer is full, so the caller has
// to offer the rest again. A lost connection sets gone_ and returns -1.
long SocketChannel::Write(const void* buffer, size_t size) {
  if (listener_) return -1;
  // Never SIGPIPE: a peer that has gone must not end the host program.
  ssize_t n = ::send(fd_, buffer, size, MSG_NOSIGNAL | MSG_DONTWAIT);
  if (n >= 0) return n;
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  if (errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN) gone_ = true;
  return -1;
}

int SocketChannel::ModemStatus(bool) {
  if (listener_ || !PeerPresent()) return 0;
  return QL_MS_CTS | QL_MS_DSR | QL_MS_DCD;
}

int SocketChannel::LocalPort() const {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
  // The port is stored in network byte order, so 8080 (0x1F90) would read as 0x901F on a
  // little-endian machine without the conversion.
  return ntohs(a.sin_port);
}

}  // namespace qlmod
