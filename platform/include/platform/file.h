// Byte streams under the archive: a file (RAII descriptor) and a memory block, plus the
// temporary-name-then-rename writer every saved file goes through.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

class FileError : public std::runtime_error {
 public:
  explicit FileError(const std::string& what, int code = 0) : std::runtime_error(what), code_(code) {}
  // The system's error number behind the failure (ENOSPC, EFBIG, ...), 0 when there is none:
  // a caller that names the file in words of its own can still give the system's reason.
  int code() const { return code_; }

 private:
  int code_;
};

// Abstract byte stream with a position; all sizes are 64-bit.
class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // Reads up to n bytes; returns the count read (0 at the end).
  virtual size_t Read(void* buf, size_t n) = 0;
  // Writes all n bytes or throws FileError.
  virtual void Write(const void* buf, size_t n) = 0;
  virtual uint64_t Position() const = 0;
  virtual void Seek(uint64_t pos) = 0;
  virtual uint64_t Length() const = 0;
  virtual void Flush() {}
};

class File : public ByteStream {
 public:
  enum Mode { kRead, kReadWrite, kCreate /* truncate or create, read-write */ };
  File() = default;
  File(const std::filesystem::path& path, Mode mode);
  ~File() override;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;

  // Non-throwing open: false and errno kept when it fails. Only a regular file opens (a
  // directory, pipe or device is refused, and never waited on).
  bool Open(const std::filesystem::path& path, Mode mode);
  // Takes over an open descriptor of a regular file; `name` is what errors call it.
  void Adopt(int fd, const std::filesystem::path& name);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }

  size_t Read(void* buf, size_t n) override;
  void Write(const void* buf, size_t n) override;
  uint64_t Position() const override;
  void Seek(uint64_t pos) override;
  uint64_t Length() const override;
  void Flush() override;
  void Truncate(uint64_t length);

 private:
  int fd_ = -1;
  std::filesystem::path path_;
};

class MemFile : public ByteStream {
 public:
  MemFile() = default;
  explicit MemFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  MemFile(const void* data, size_t n);

  size_t Read(void* buf, size_t n) override;
  void Write(const void* buf, size_t n) override;
  uint64_t Position() const override { return pos_; }
  void Seek(uint64_t pos) override { pos_ = pos; }
  uint64_t Length() const override { return bytes_.size(); }

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t pos_ = 0;
};

// A read-only view over borrowed bytes (fuzz inputs, mapped files); no copy.
class SpanFile : public ByteStream {
 public:
  SpanFile(const void* data, size_t n) : data_(static_cast<const uint8_t*>(data)), size_(n) {}
  size_t Read(void* buf, size_t n) override;
  void Write(const void*, size_t) override { throw FileError("read-only stream"); }
  uint64_t Position() const override { return pos_; }
  void Seek(uint64_t pos) override { pos_ = pos; }
  uint64_t Length() const override { return size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  uint64_t pos_ = 0;
};

// The file a path names in the end: a link (through a chain of them, a relative one from its
// own folder) leads to the file it names, so that a write replaces that file and the link the
// user chose stays; a link to a file not there yet names the file to make. Throws FileError on
// a loop of links. For a file the user names (a record, an export, a printout): the program's
// own files replace a link that stands at their names.
std::filesystem::path FileNamedBy(std::filesystem::path path);

// An empty file of a new name beside `target` (the target's name, ".tmp" and a number), for a
// writer that needs a path: it takes the mode of the file it will replace, or that of a new
// file of the user (0600 in a folder only the user may enter). While the object lives, the
// file is locked, so that a later write to the same target knows it is in use; temporaries of
// the target that nobody holds (left by a writer that was killed) are removed when the next
// one is made. Destroyed before Keep(), it removes the file. Throws FileError when none can
// be made.
class TemporaryBeside {
 public:
  explicit TemporaryBeside(const std::filesystem::path& target);
  ~TemporaryBeside();
  TemporaryBeside(const TemporaryBeside&) = delete;
  TemporaryBeside& operator=(const TemporaryBeside&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The file was renamed into place: it is no longer removed.
  void Keep() { kept_ = true; }

 private:
  std::filesystem::path path_;
  int lock_ = -1;
  bool kept_ = false;
};

// Writes a file beside its target and renames it over the target on Commit(); destroyed
// without Commit() it leaves no trace, so a failure or a cancel never destroys the previous
// file. The data go to an unnamed file that only Commit() links in, so a writer that is killed
// half-way leaves nothing behind (where the file system has no unnamed files, a
// TemporaryBeside is used). The new file keeps the mode of the file it replaces; a new file
// in a folder only the user may enter is the user's alone (0600). A link at the target's name
// is replaced; a writer of a name the user chose resolves it first (FileNamedBy).
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(const std::filesystem::path& target);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  File& file() { return file_; }
  // Flushes to disk and renames; throws FileError on failure (the target is untouched).
  void Commit();

 private:
  std::filesystem::path target_;
  std::unique_ptr<TemporaryBeside> named_;  // only where no unnamed file could be made
  File file_;
};

// Whole-file helpers for small files.
std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path);
void WriteFileAtomically(const std::filesystem::path& path, const void* data, size_t n);
// Copies a small file under a temporary name beside the target and renames it over the
// target: a copy that cannot finish leaves the target as it was. Throws on failure.
void CopyFileAtomically(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace platform
