// Waits and writes that signals keep interrupting: they neither fail nor lose bytes, and a
// time-out still ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/fd_wait.h"
#include "signal_storm.h"

namespace {

struct FdWaitPipe {
  int fd[2] = {-1, -1};
  FdWaitPipe() { EXPECT_EQ(::pipe2(fd, O_CLOEXEC), 0); }
  ~FdWaitPipe() {
    for (int f : fd)
      if (f >= 0) ::close(f);
  }
};

TEST(FdWait, PollWaitsThroughSignalsUntilTheDataComes) {
  for (int timeoutMs : {-1, 60'000}) {
    SCOPED_TRACE(timeoutMs);
    FdWaitPipe pipe;
    std::promise<std::pair<int, short>> result;
    auto answered = result.get_future();
    std::thread poller([&] {
      pollfd p{pipe.fd[0], POLLIN, 0};
      const int r = platform::PollFor(&p, 1, timeoutMs);
      result.set_value({r, p.revents});
    });
    {
      fixtures::SignalStorm storm(poller.native_handle());
      EXPECT_TRUE(storm.AwaitHits(50, [&] { return answered.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
      EXPECT_EQ(::write(pipe.fd[1], "x", 1), 1);
      auto answer = answered.get();
      EXPECT_EQ(answer.first, 1);
      EXPECT_TRUE(answer.second & POLLIN);
    }
    poller.join();
  }
}

TEST(FdWait, TimeOutEndsWhileSignalsKeepComing) {
  FdWaitPipe pipe;
  std::promise<int> result;
  auto done = result.get_future();
  std::thread poller([&] {
    pollfd p{pipe.fd[0], POLLIN, 0};
    result.set_value(platform::PollFor(&p, 1, 100));
  });
  fixtures::SignalStorm storm(poller.native_handle());
  // Only a guard against a hang: a wait that started its 100 ms afresh after every signal
  // would never end while they come.
  const bool ended = done.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  storm.Stop();
  poller.join();
  EXPECT_TRUE(ended);
  EXPECT_EQ(done.get(), 0);
}

TEST(FdWait, WriteFullyMovesEveryByteThroughInterruptionsAndShortWrites) {
  FdWaitPipe pipe;
  ::fcntl(pipe.fd[1], F_SETPIPE_SZ, 4096);  // the writer blocks again and again
  std::vector<unsigned char> sent(1 << 20);
  for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<unsigned char>((i * 7 + i / 251) & 0xFF);
  std::promise<bool> result;
  auto done = result.get_future();
  std::thread writer([&] {
    result.set_value(platform::WriteFully(pipe.fd[1], sent.data(), sent.size()));
    ::close(pipe.fd[1]);
    pipe.fd[1] = -1;
  });
  std::vector<unsigned char> got;
  {
    fixtures::SignalStorm storm(writer.native_handle());
    unsigned char piece[97];
    for (ssize_t n; (n = ::read(pipe.fd[0], piece, sizeof piece)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        ADD_FAILURE() << "read: " << errno;
        break;
      }
      got.insert(got.end(), piece, piece + n);
    }
    EXPECT_TRUE(done.get());
    EXPECT_GT(fixtures::SignalStorm::Hits().load(), 0);
  }
  writer.join();
  EXPECT_EQ(got.size(), sent.size());
  EXPECT_TRUE(got == sent);

  // A real error ends the write instead of being tried again.
  FdWaitPipe other;
  errno = 0;
  EXPECT_FALSE(platform::WriteFully(other.fd[0], "x", 1));
  EXPECT_EQ(errno, EBADF);
}

}  // namespace
