#include "commserver/link/base_comm.h"

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/folders.h"

namespace norv {

LinkLog::~LinkLog() { Close(); }

bool LinkLog::IsOpen() const {
  std::lock_guard l(mu_);
  return fd_ >= 0;
}

std::string LinkLog::lastError() const {
  std::lock_guard l(mu_);
  return last_error_;
}

bool LinkLog::Open(const std::string& path) {
  std::lock_guard l(mu_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  return fd_ >= 0;
}

void LinkLog::Close() {
  std::lock_guard l(mu_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::string LinkLog::FormatLine(std::u16string_view text) {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  struct tm tm {};
  time_t secs = tv.tv_sec;
  localtime_r(&secs, &tm);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(tv.tv_usec / 1000));
  return "[" + std::string(stamp) + "]" + platform::ToUtf8(text) + "\n";
}

void LinkLog::Post(std::u16string_view text) {
  std::lock_guard l(mu_);
  if (fd_ < 0) return;
  const std::string line = FormatLine(text);
  // The line goes to the end in one piece. Where the disk takes only part of it, that part is
  // cut off again, so the log always ends with a whole line and the next line starts its own.
  const off_t end = ::lseek(fd_, 0, SEEK_END);
  size_t done = 0;
  int error = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (error != 0) {
    if (done > 0 && end >= 0) (void)::ftruncate(fd_, end);
    // A log that cannot be written must never disturb the link: the error is turned into
    // a text and deliberately dropped (there is nowhere sensible to put it).
    last_error_ = platform::FormatA("PostLogMessage - error writing to log file\n - [%s]", std::strerror(error));
  }
}

std::string GetLogFolder() {
  auto f = platform::CommonDataFolder();
  if (f.empty()) return {};
  return f.string() + "/";
}

}  // namespace norv
