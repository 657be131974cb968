// The record's temporary audio file: the side file in which a record keeps the samples of
// its sound recordings and voice annotations while it is open. The file is created in the
// temporary folder on the first append and removed when this object goes, so it never
// outlives its record. It only grows; offsets handed out stay valid.
//
// Every write is checked (a full disk fails the append and leaves the file as it was), and a
// side file that vanished or was changed behind the record's back is reported as such rather
// than read as someone else's audio.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>

class SideFileError : public std::runtime_error {
 public:
  explicit SideFileError(const std::string& what) : std::runtime_error(what) {}
};

class CAudioSideFile {
 public:
  // The file will be made in the system's temporary folder, or in `folder`.
  CAudioSideFile();
  explicit CAudioSideFile(std::filesystem::path folder);
  ~CAudioSideFile();
  CAudioSideFile(const CAudioSideFile&) = delete;
  CAudioSideFile& operator=(const CAudioSideFile&) = delete;

  // Appends n bytes at the end and returns their offset. Throws SideFileError when the file
  // cannot be made, has vanished or changed, or the write fails (nothing is then added).
  int64_t Append(const void* data, size_t n);
  // Reads n bytes at offset. Throws SideFileError when the file has vanished or changed or
  // does not hold those bytes.
  void ReadAt(int64_t offset, void* data, size_t n) const;

  // Empty until the first append made the file.
  std::filesystem::path Path() const;
  // Bytes appended so far.
  uint64_t Size() const;

  // Offsets are 32-bit where recordings keep them.
  static constexpr uint64_t kMaxSize = 0x7FFFFFFFull;

 private:
  void CreateLocked();
  void CheckUnchangedLocked(int fd) const;

  std::filesystem::path folder_;
  std::filesystem::path path_;
  uint64_t size_ = 0;
  mutable std::mutex mutex_;
};
