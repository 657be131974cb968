/*
 * Stores appended audio bytes in one temporary file and reads them back by offset. Append creates
 * the file on first use, writes at size_ and returns the old size_ as the offset; ReadAt accepts
 * ranges that lie inside size_. Both reopen the file by path and compare its length with size_
 * before they touch the data, so no descriptor stays open between calls. The public methods take
 * mutex_, and those ending in Locked expect it to be held already.
 */
#include "records/measlog/audio_side_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "platform/folders.h"

namespace {

std::string Describe(const std::filesystem::path& path) {
  return "the record's temporary audio file '" + path.string() + "'";
}

// Owns one descriptor, so a throw between open and the end of a method still closes it. Copies are
// deleted because two owners would close the same number twice.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closing is where some file systems report a failed write.
  int Close() {
    int rc = ::close(fd_);
    // Cleared even when close failed, so the destructor does not close a number that may by then
    // belong to another file.
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

[[noreturn]] void ThrowOpenError(const std::filesystem::path& path, int err) {
  if (err == ENOENT)
    throw SideFileError(Describe(path) + " is missing: the audio recordings of this record are lost");
  throw SideFileError("cannot open " + Describe(path) + ": " + std::strerror(err));
}

}  // namespace

CAudioSideFile::CAudioSideFile() : folder_(platform::TempFolder()) {}

CAudioSideFile::CAudioSideFile(std::filesystem::path folder) : folder_(std::move(folder)) {}

CAudioSideFile::~CAudioSideFile() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

std::filesystem::path CAudioSideFile::Path() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return path_;
}

uint64_t CAudioSideFile::Size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return size_;
}

void CAudioSideFile::CreateLocked() {
  std::string pattern = (folder_ / "corvane-audio-XXXXXX").string();
  // mkstemp replaces the X's in place, so it needs a writable, null-terminated buffer.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0)
    throw SideFileError("cannot create the record's temporary audio file in '" + folder_.string() +
                        "': " + std::strerror(errno));
  ::close(fd);
  // Set only after success: a failed creation leaves path_ empty and the next append tries again.
  path_ = name.data();
}

void CAudioSideFile::CheckUnchangedLocked(int fd) const {
  struct stat st {};
  if (::fstat(fd, &st) != 0)
    throw SideFileError("cannot examine " + Describe(path_) + ": " + std::strerror(errno));
  if (static_cast<uint64_t>(st.st_size) != size_)
    throw SideFileError(Describe(path_) + " was changed by another program: its audio cannot be trusted");
}

int64_t CAudioSideFile::Append(const void* data, size_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  // size_ stays at or below kMaxSize, so the subtraction cannot wrap, whereas size_ + n could.
  // With size_ at 0x7FFFFFF0, 15 bytes still fit and 16 are refused.
  if (n > kMaxSize - size_)
    throw SideFileError(Describe(path_) + " cannot grow beyond 2 GiB");
  if (path_.empty()) CreateLocked();
  // Never re-created once made: a missing file means the earlier audio is gone, and a new
  // file would hand out offsets that earlier recordings already use.
  Fd fd(::open(path_.c_str(), O_WRONLY | O_CLOEXEC));
  if (fd.get() < 0) ThrowOpenError(path_, errno);
  CheckUnchangedLocked(fd.get());
  const auto* p = static_cast<const uint8_t*>(data);
  size_t done = 0;
  while (done < n) {
    // The position is explicit because a fresh descriptor starts at 0 and would overwrite earlier
    // audio.
    ssize_t w = ::pwrite(fd.get(), p + done, n - done, static_cast<off_t>(size_ + done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      // Saved before ftruncate can overwrite errno; a write that returns 0 sets no errno, so it is
      // reported as a full disk.
      const int err = w < 0 ? errno : ENOSPC;
      (void)::ftruncate(fd.get(), static_cast<off_t>(size_));  // take back the partial write
      throw SideFileError("writing to " + Describe(path_) + " failed: " + std::strerror(err));
    }
    done += static_cast<size_t>(w);
  }
  if (fd.Close() != 0) {
    const int err = errno;
    // The first descriptor is already gone, so taking the bytes back needs a new one.
    if (int again = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC); again >= 0) {
      (void)::ftruncate(again, static_cast<off_t>(size_));
      ::close(again);
    }
    throw SideFileError("writing to " + Describe(path_) + " failed: " + std::strerror(err));
  }
  const auto offset = static_cast<int64_t>(size_);
  // Advanced only once write and close have succeeded. From size_ 100, appending 50 bytes returns
  // 100 and leaves 150.
  size_ += n;
  return offset;
}

void CAudioSideFile::ReadAt(int64_t offset, void* data, size_t n) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Compares n with the room left, so offset + n cannot overflow: with size_ 100 and offset 90, 10
  // bytes pass and 11 throw.
  if (offset < 0 || static_cast<uint64_t>(offset) > size_ || n > size_ - static_cast<uint64_t>(offset))
    throw SideFileError(Describe(path_) + " does not hold the audio asked for");
  if (n == 0) return;
  Fd fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) ThrowOpenError(path_, errno);
  CheckUnchangedLocked(fd.get());
  auto* p = static_cast<uint8_t*>(data);
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::pread(fd.get(), p + done, n - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) throw SideFileError("reading " + Describe(path_) + " failed: " + std::strerror(errno));
    if (r == 0) throw SideFileError(Describe(path_) + " ended early: its audio is incomplete");
    done += static_cast<size_t>(r);
  }
}
