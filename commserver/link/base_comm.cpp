#include "commserver/link/base_comm.h"

#include <sys/time.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/folders.h"

namespace norv {

LinkLog::~LinkLog() { Close(); }

bool LinkLog::IsOpen() const {
  std::lock_guard l(mu_);
  return file_ != nullptr;
}

std::string LinkLog::lastError() const {
  std::lock_guard l(mu_);
  return last_error_;
}

bool LinkLog::Open(const std::string& path) {
  std::lock_guard l(mu_);
  if (file_) std::fclose(static_cast<FILE*>(file_));
  file_ = std::fopen(path.c_str(), "a");
  return file_ != nullptr;
}

void LinkLog::Close() {
  std::lock_guard l(mu_);
  if (file_) std::fclose(static_cast<FILE*>(file_));
  file_ = nullptr;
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
  if (!file_) return;
  std::string line = FormatLine(text);
  auto* f = static_cast<FILE*>(file_);
  if (std::fwrite(line.data(), 1, line.size(), f) != line.size() || std::fflush(f) != 0) {
    // A log that cannot be written must never disturb the link: the error is turned into
    // a text and deliberately dropped (there is nowhere sensible to put it).
    last_error_ = platform::FormatA("PostLogMessage - error writing to log file\n - [%s]",
                                    std::strerror(errno));
  }
}

std::string GetLogFolder() {
  auto f = platform::CommonDataFolder();
  if (f.empty()) return {};
  return f.string() + "/";
}

}  // namespace norv
