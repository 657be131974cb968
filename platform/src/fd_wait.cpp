/*
 * Restarts poll and write when a signal interrupts them. A non-negative timeout is turned into one
 * fixed deadline, so repeated signals cannot stretch the wait; a negative one waits without limit.
 */
#include "platform/fd_wait.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace platform {

int PollUntil(pollfd* fds, nfds_t count, std::chrono::steady_clock::time_point deadline) {
  using namespace std::chrono;
  for (;;) {
    // Rounded up, so that a wait never ends a fraction of a millisecond early and spins.
    const auto left = ceil<milliseconds>(deadline - steady_clock::now()).count();
    const int r = ::poll(fds, count, static_cast<int>(std::clamp<int64_t>(left, 0, 1 << 30)));
    if (r >= 0 || errno != EINTR) return r;
    // Interrupted with no time left: reported as a timeout.
    if (left <= 0) return 0;
  }
}

int PollFor(pollfd* fds, nfds_t count, int timeoutMs) {
  if (timeoutMs >= 0)
    return PollUntil(fds, count, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs));
  for (;;) {
    const int r = ::poll(fds, count, -1);
    if (r >= 0 || errno != EINTR) return r;
  }
}

bool WriteFully(int fd, const void* data, size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return false;
    if (w == 0) {
      // A write of zero bytes sets no error, so errno is cleared to keep callers from reading a
      // stale one.
      errno = 0;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace platform
