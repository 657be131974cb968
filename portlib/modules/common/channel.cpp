/*
 * Moves bytes over the descriptor the channel owns and folds errno into a few answers: 0 means try
 * again later, -2 that the other end has gone, -1 another failure.
 */
#include "channel.h"

#include <cerrno>
#include <sys/ioctl.h>
#include <unistd.h>

namespace qlmod {

Channel::~Channel() {
  if (fd_ >= 0) ::close(fd_);
}

long Channel::Read(void* buffer, size_t size) {
  ssize_t n = ::read(fd_, buffer, size);
  if (n > 0) return n;
  if (n == 0) return -2;
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  if (errno == EIO || errno == ECONNRESET || errno == ENOTCONN) return -2;
  return -1;
}

long Channel::Write(const void* buffer, size_t size) {
  ssize_t n = ::write(fd_, buffer, size);
  if (n >= 0) return n;
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  // Write has no -2 answer, so a lost peer is kept in gone_ for PeerPresent.
  if (errno == EIO || errno == EPIPE || errno == ECONNRESET) gone_ = true;
  return -1;
}

int Channel::InputQueued() const {
  int n = 0;
  return ::ioctl(fd_, FIONREAD, &n) == 0 ? n : 0;
}

int Channel::OutputQueued() const {
  int n = 0;
  return ::ioctl(fd_, TIOCOUTQ, &n) == 0 ? n : 0;
}

}  // namespace qlmod
