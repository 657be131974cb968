// System calls that a signal may cut short. poll() comes back with EINTR whatever the
// handler's flags, and a write to a pipe, socket or terminal may move fewer bytes than asked:
// these go on until the whole is done, the time is up, or a real error comes.
#pragma once
#include <poll.h>

#include <chrono>
#include <cstddef>

namespace platform {

// poll() until an event, an error other than EINTR, or `deadline`; after an interruption it
// waits only for the time left. Returns what poll returns (0 once the deadline has passed).
int PollUntil(pollfd* fds, nfds_t count, std::chrono::steady_clock::time_point deadline);
// The same with a time-out in milliseconds from now; a negative one waits without end.
int PollFor(pollfd* fds, nfds_t count, int timeoutMs);

// Writes all `n` bytes to a blocking descriptor, going on after interruptions and short
// writes. False on a real error (errno tells) or when the descriptor takes nothing (errno 0).
bool WriteFully(int fd, const void* data, size_t n);

}  // namespace platform
