#include "platform/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

namespace platform {

namespace {
// The failure of the system call just made; errno is taken before anything else can change it.
FileError ErrnoError(const char* what, const std::filesystem::path& p) {
  const int code = errno;
  return FileError(std::string(what) + " '" + p.string() + "': " + std::strerror(code), code);
}
}  // namespace

std::filesystem::path FileNamedBy(std::filesystem::path path) {
  for (int hop = 0; hop < 40; ++hop) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec))) return path;
    const std::filesystem::path next = std::filesystem::read_symlink(path, ec);
    if (ec) return path;
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  errno = ELOOP;
  throw ErrnoError("cannot follow the links of", path);
}

File::File(const std::filesystem::path& path, Mode mode) {
  if (!Open(path, mode)) throw ErrnoError("cannot open", path);
}

File::~File() { Close(); }

File::File(File&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

bool File::Open(const std::filesystem::path& path, Mode mode) {
  Close();
  int flags = O_CLOEXEC;
  switch (mode) {
    case kRead: flags |= O_RDONLY; break;
    case kReadWrite: flags |= O_RDWR; break;
    case kCreate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
  }
  // Opened without blocking: a named pipe (or a device) given as a file would otherwise wait
  // for a writer forever. Only regular files are files here; blocking reads come back after
  // the kind is known.
  fd_ = ::open(path.c_str(), flags | O_NONBLOCK, 0644);
  if (fd_ < 0) return false;
  struct stat st;
  int refuse = 0;
  if (::fstat(fd_, &st) != 0) refuse = errno;
  else if (S_ISDIR(st.st_mode)) refuse = EISDIR;
  else if (!S_ISREG(st.st_mode)) refuse = EINVAL;
  else if (::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK) != 0) refuse = errno;
  if (refuse) {
    ::close(fd_);
    fd_ = -1;
    errno = refuse;
    return false;
  }
  path_ = path;
  return true;
}

void File::Adopt(int fd, const std::filesystem::path& name) {
  Close();
  fd_ = fd;
  path_ = name;
}

void File::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

size_t File::Read(void* buf, size_t n) {
  size_t done = 0;
  auto* p = static_cast<uint8_t*>(buf);
  while (done < n) {
    ssize_t r = ::read(fd_, p + done, n - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      throw ErrnoError("cannot read", path_);
    }
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return done;
}

void File::Write(const void* buf, size_t n) {
  size_t done = 0;
  auto* p = static_cast<const uint8_t*>(buf);
  while (done < n) {
    ssize_t r = ::write(fd_, p + done, n - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      throw ErrnoError("cannot write", path_);
    }
    done += static_cast<size_t>(r);
  }
}

uint64_t File::Position() const {
  off_t p = ::lseek(fd_, 0, SEEK_CUR);
  return p < 0 ? 0 : static_cast<uint64_t>(p);
}

void File::Seek(uint64_t pos) {
  if (::lseek(fd_, static_cast<off_t>(pos), SEEK_SET) < 0) throw ErrnoError("cannot seek", path_);
}

uint64_t File::Length() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return 0;
  return static_cast<uint64_t>(st.st_size);
}

void File::Flush() {
  if (fd_ >= 0 && ::fsync(fd_) != 0 && errno != EINVAL) throw ErrnoError("cannot flush", path_);
}

void File::Truncate(uint64_t length) {
  if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) throw ErrnoError("cannot truncate", path_);
}

MemFile::MemFile(const void* data, size_t n)
    : bytes_(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n) {}

size_t MemFile::Read(void* buf, size_t n) {
  if (pos_ >= bytes_.size()) return 0;
  size_t k = std::min<uint64_t>(n, bytes_.size() - pos_);
  if (k == 0) return 0;  // an empty read may name no buffer at all
  std::memcpy(buf, bytes_.data() + pos_, k);
  pos_ += k;
  return k;
}

void MemFile::Write(const void* buf, size_t n) {
  if (n == 0) return;
  auto* p = static_cast<const uint8_t*>(buf);
  if (pos_ == bytes_.size()) {
    bytes_.insert(bytes_.end(), p, p + n);  // appending: no zeros written first
  } else {
    if (pos_ + n > bytes_.size()) bytes_.resize(pos_ + n);
    std::memcpy(bytes_.data() + pos_, p, n);
  }
  pos_ += n;
}

size_t SpanFile::Read(void* buf, size_t n) {
  if (pos_ >= size_) return 0;
  size_t k = std::min<uint64_t>(n, size_ - pos_);
  if (k == 0) return 0;  // an empty read may name no buffer at all
  std::memcpy(buf, data_ + pos_, k);
  pos_ += k;
  return k;
}

namespace {

constexpr char kTempMark[] = ".tmp";

// What a temporary's name beside `target` begins with: the target's name and the mark, the
// name cut (at a character's start) where the temporary, with its up to six digits, would
// pass the longest name a folder holds.
std::string TempPrefix(const std::filesystem::path& target) {
  std::string name = target.filename().string();
  constexpr size_t kRoom = 255 - (sizeof kTempMark - 1) - 6;
  if (name.size() > kRoom) {
    size_t cut = kRoom;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return name + kTempMark;
}

std::filesystem::path TempName(const std::filesystem::path& target, unsigned number) {
  return target.parent_path() / (TempPrefix(target) + std::to_string(number % 1000000));
}

// The mode a file written over `target` takes: the replaced file's, else a new file's (the
// user's alone in a folder only the user may enter), else 0 to leave the mode the creation
// gave (0666 less the user's mask).
mode_t ModeFor(const std::filesystem::path& target) {
  struct stat st;
  if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  if (::stat(folder.c_str(), &st) == 0 && st.st_uid == ::getuid() && (st.st_mode & 077) == 0) return 0600;
  return 0;
}

void SetMode(int fd, mode_t mode) {
  if (mode != 0) (void)::fchmod(fd, mode);
}

// Removes the temporaries of `target` that no writer holds: a writer that was killed left
// them, and nothing will ever rename them into place.
void RemoveStaleTemporaries(const std::filesystem::path& target) {
  const std::string prefix = TempPrefix(target);
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    if (name.find_first_not_of("0123456789", prefix.size()) != std::string::npos) continue;
    const int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
      ::unlink(it->path().c_str());
    ::close(fd);
  }
}

}  // namespace

TemporaryBeside::TemporaryBeside(const std::filesystem::path& target) {
  RemoveStaleTemporaries(target);
  const mode_t mode = ModeFor(target);
  std::random_device rd;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::filesystem::path temp = TempName(target, rd());
    const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      SetMode(fd, mode);
      ::flock(fd, LOCK_EX | LOCK_NB);  // ours: a later writer's sweep passes it by
      path_ = temp;
      lock_ = fd;
      return;
    }
    if (errno != EEXIST) break;
  }
  throw ErrnoError("cannot create a temporary file beside", target);
}

TemporaryBeside::~TemporaryBeside() {
  if (!kept_) {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  if (lock_ >= 0) ::close(lock_);
}

AtomicFileWriter::AtomicFileWriter(const std::filesystem::path& target) : target_(target) {
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd >= 0) {
    SetMode(fd, ModeFor(target));
    file_.Adopt(fd, target);
    return;
  }
  // No unnamed files on this file system: a named temporary, locked while it is written.
  named_ = std::make_unique<TemporaryBeside>(target);
  file_ = File(named_->path(), File::kReadWrite);
}

AtomicFileWriter::~AtomicFileWriter() { file_.Close(); }

void AtomicFileWriter::Commit() {
  file_.Flush();
  if (named_) {
    file_.Close();
    if (::rename(named_->path().c_str(), target_.c_str()) != 0) throw ErrnoError("cannot replace", target_);
    named_->Keep();
    return;
  }
  // The unnamed file gets a name beside the target for the moment of the rename.
  const std::string self = "/proc/self/fd/" + std::to_string(file_.fd());
  std::random_device rd;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::filesystem::path temp = TempName(target_, rd());
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      if (errno == EEXIST) continue;
      throw ErrnoError("cannot name the file for", target_);
    }
    file_.Close();
    if (::rename(temp.c_str(), target_.c_str()) != 0) {
      const int error = errno;
      ::unlink(temp.c_str());
      errno = error;
      throw ErrnoError("cannot replace", target_);
    }
    return;
  }
  throw ErrnoError("cannot name the file for", target_);
}

std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path) {
  File f(path, File::kRead);
  std::vector<uint8_t> out(f.Length());
  out.resize(f.Read(out.data(), out.size()));
  return out;
}

void WriteFileAtomically(const std::filesystem::path& path, const void* data, size_t n) {
  AtomicFileWriter w(path);
  w.file().Write(data, n);
  w.Commit();
}

void CopyFileAtomically(const std::filesystem::path& from, const std::filesystem::path& to) {
  const std::vector<uint8_t> bytes = ReadWholeFile(from);
  WriteFileAtomically(to, bytes.data(), bytes.size());
}

}  // namespace platform
