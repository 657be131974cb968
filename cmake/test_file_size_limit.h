// A file-size limit for the life of the object, standing in for a full disk: writes beyond it
// fail with EFBIG (SIGXFSZ is ignored meanwhile) for every user, root too, where a folder
// without write permission stops nobody who is root. The limit and the signal's handling in
// force before are put back at the end.
#pragma once

#include <sys/resource.h>

#include <csignal>

class TestFileSizeLimit {
 public:
  explicit TestFileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    oldSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ok_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~TestFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, oldSignal_);
  }
  TestFileSizeLimit(const TestFileSizeLimit&) = delete;
  TestFileSizeLimit& operator=(const TestFileSizeLimit&) = delete;

  // False when the limit could not be set (the test then proves nothing).
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  void (*oldSignal_)(int) = SIG_DFL;
  bool ok_ = false;
};
