/*
 * Moves bytes over one file descriptor, using poll to wait until it is ready. The constructor
 * classifies the descriptor once, and reads and writes choose socket calls or plain ones from
 * that. Silence is reported as 0 and a closed or failed stream as -1, so a caller can tell a retry
 * from an end.
 */
#include "commserver/zmodem/zstream.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/fd_wait.h"

namespace zmodem {

FdStream::FdStream(int fd, bool owns, int writeTimeoutMs)
    : fd_(fd), owns_(owns), writeTimeoutMs_(writeTimeoutMs) {
  struct stat st {};
  socket_ = fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
  terminal_ = !socket_ && fd >= 0 && isatty(fd) == 1;
}

FdStream::~FdStream() {
  if (owns_ && fd_ >= 0) close(fd_);
}

int FdStream::Read(uint8_t* buf, int n, int timeoutMs) {
  if (fd_ < 0) return -1;
  if (socket_) {
    // While data streams in, take it without a wait first (one call instead of two).
    ssize_t got;
    do got = recv(fd_, buf, static_cast<size_t>(n), MSG_DONTWAIT);
    while (got < 0 && errno == EINTR);
    if (got > 0) return static_cast<int>(got);
    if (got == 0) return -1;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
  }
  pollfd p{fd_, POLLIN, 0};
  // A negative timeout counts as 0, since poll itself takes one as no limit.
  const int r = platform::PollFor(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
  if (r < 0) return -1;
  if (r == 0) return 0;
  ssize_t got;
  do got = read(fd_, buf, static_cast<size_t>(n));
  while (got < 0 && errno == EINTR);
  if (got > 0) return static_cast<int>(got);
  // Readiness with nothing to read counts as silence, not as an end.
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
  return -1;  // end of stream (peer closed, pty hung up) or an error
}

bool FdStream::Write(const uint8_t* buf, int n) {
  if (fd_ < 0) return false;
  // One deadline covers all n bytes: if the first part takes 20 s of 30, the rest has 10 s.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(writeTimeoutMs_);
  while (n > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd_, POLLOUT, 0};
    int r = poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    if (p.revents & (POLLERR | POLLNVAL)) return false;
    // MSG_NOSIGNAL makes a vanished peer an error return instead of a SIGPIPE, which by default
    // ends the process.
    ssize_t w = socket_ ? send(fd_, buf, static_cast<size_t>(n), MSG_NOSIGNAL | MSG_DONTWAIT)
                        : write(fd_, buf, static_cast<size_t>(n));
    if (w < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return false;
    }
    buf += w;
    n -= static_cast<int>(w);
  }
  return true;
}

}  // namespace zmodem
