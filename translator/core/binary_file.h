// The data file of a translation: the input file, kept open so that bulk items can be read
// again on demand, with a read that refuses to cross a limit and the record-index repair.
//
// The file is opened read-only. The repair does not write into the user's file: the length
// words it mends are kept in an overlay that every later read of this object sees, so the
// second parse reads the repaired index while the container on disk stays as it was (and
// containers on read-only media translate too).
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "platform/file.h"
#include "platform/types.h"
#include "platform/window.h"

namespace norv {

constexpr uint64_t kNoPosition = 0xFFFFFFFFull;
constexpr uint32_t kBlockHeaderBytes = 20;

class CBinaryFile : public platform::ByteStream {
 public:
  CBinaryFile() = default;
  ~CBinaryFile() override = default;
  CBinaryFile(const CBinaryFile&) = delete;
  CBinaryFile& operator=(const CBinaryFile&) = delete;

  // Opens a file for reading; false when it cannot be opened.
  bool Open(const std::filesystem::path& path);
  // Reads from a stream the caller hands over (memory images, tests, fuzzing).
  void Attach(std::unique_ptr<platform::ByteStream> source);
  void Close();
  bool IsOpen() const { return source_ != nullptr; }
  const std::filesystem::path& GetFilePath() const { return path_; }
  // Keeps the path as the file's path; a null path is an invalid argument.
  void SetFilePath(const char* path);

  size_t Read(void* buf, size_t n) override;
  void Write(const void*, size_t) override;  // read-only: throws platform::FileError
  uint64_t Position() const override { return pos_; }
  void Seek(uint64_t pos) override { pos_ = pos; }
  uint64_t Length() const override { return length_; }

  // The next n bytes in place, the position moved past them; null, and the position kept, when
  // they cannot be given without a copy (past the end, more than the read window holds, or
  // holding a word the repair mended). Valid until the next read of this object.
  const uint8_t* View(size_t n);
  // The most bytes View gives at once.
  static constexpr size_t kMaxView = 32 * 1024;

  // Reads count bytes unless buf is null, count or limit is 0, or the read would end beyond
  // limit; true when exactly count bytes were read.
  bool ReadWithinLimit(void* buf, uint64_t count, uint64_t limit);

  // The position of the next record-start block (a sound-recording block header: type 11,
  // version 1, count 1) after position and before end, or kNoPosition. The answer is always
  // beyond position and leaves room for a whole header before end.
  uint64_t FindNextRecordBlock(uint64_t position, uint64_t end);

  // Mends the length words of the record-start blocks between start and end so that each
  // reaches the next one (the last one reaches end). Nonzero unless the notify window
  // cancelled at TRN_REPAIR_BEGIN.
  int RepairRecordIndex(uint64_t start, uint64_t end, int entryCount);

  // Number of words the repair has mended (kept in the overlay).
  size_t RepairedWordCount() const { return overlay_.size(); }

  HWND notifyWindow = nullptr;
  UINT notifyMessage = 0;

 private:
  size_t ReadAt(uint64_t pos, void* buf, size_t n);
  void ApplyOverlay(uint64_t pos, uint8_t* buf, size_t n) const;
  bool OverlayTouches(uint64_t pos, size_t n) const;
  // Refills the read cache with the window starting at `at`; the bytes it now holds.
  size_t FillCache(uint64_t at);
  bool IsRecordStartAt(uint64_t pos, uint64_t end);

  std::unique_ptr<platform::ByteStream> source_;
  std::filesystem::path path_;
  uint64_t length_ = 0;
  uint64_t pos_ = 0;
  // Read cache: one window of the file.
  std::vector<uint8_t> cache_;
  uint64_t cacheStart_ = 0;
  size_t cacheLen_ = 0;
  // Mended 32-bit words by file position.
  std::map<uint64_t, uint32_t> overlay_;
};

}  // namespace norv
