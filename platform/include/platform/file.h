// Byte streams under the archive: a file (RAII descriptor) and a memory block, plus the
// temporary-name-then-rename writer every saved file goes through.
#pragma once
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

class FileError : public std::runtime_error {
 public:
  explicit FileError(const std::string& what) : std::runtime_error(what) {}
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

// Creates an empty file of a new name beside `target` (the target's name, ".tmp" and a number),
// with the permissions any new file of the user gets, and returns its path; throws FileError
// when none can be made.
std::filesystem::path CreateTemporaryBeside(const std::filesystem::path& target);

// Writes a file under a temporary name in the target's folder and renames it over the
// target on Commit(); destroyed without Commit() it removes the temporary, so a failure
// or a cancel never destroys the previous file.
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
  std::filesystem::path temp_;
  File file_;
  bool committed_ = false;
};

// Whole-file helpers for small files.
std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path);
void WriteFileAtomically(const std::filesystem::path& path, const void* data, size_t n);

}  // namespace platform
