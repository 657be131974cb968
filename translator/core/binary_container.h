// The binary container ".hvbin": instrument data files stored back to back behind a table of
// their sizes. Two forms exist: the header form (magic "HV", "BIN", version 1, count, sizes)
// and the older headerless form (count, sizes), reported as version 0.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/file.h"

namespace norv {

enum NorvFileType : int {
  kNorvFileUnknown = 0,
  kNorvFileArchive = 1,
  kNorvFileContainer = 2,
  kNorvFileUsbFolder = 3,
};

constexpr int32_t kContainerMagic = 0x4856;   // 'HV'
constexpr int32_t kContainerBin = 0x42494E;   // 'BIN'
constexpr int32_t kContainerVersion = 1;
constexpr uint32_t kHeaderPrefixBytes = 12;

// Tells a record archive, a container (either form) and a USB download folder apart.
// For a container *version receives its version (0 for the headerless form); for every other
// result *version is left as it was. Never throws.
int GetHVFileType(const std::filesystem::path& path, unsigned* version);

// The same test over an open stream (the folder test does not apply).
int ClassifyStream(platform::ByteStream& s, unsigned* version);

// The size table of an open container. The table is not held in memory: locating a stored
// file reads the table in small pieces, so containers with very many files stay cheap.
class ContainerIndex {
 public:
  // Reads the count of a container of the given version (1: behind the 12-byte prefix,
  // 0: at offset 0) and checks it against the file: the table must fit in the file.
  // Versions above 1 have no defined layout and are refused. False with *error set.
  bool Read(platform::ByteStream& s, unsigned version, std::string* error = nullptr);

  int32_t count() const { return count_; }
  uint64_t tableStart() const { return tableStart_; }
  uint64_t dataStart() const { return tableStart_ + 4ull * uint64_t(count_); }

  // Start and size of stored file n (1-based). False when n is out of range or the stored
  // file would run past the end of the container (its predecessors stay readable).
  bool Locate(platform::ByteStream& s, int32_t n, uint64_t* start, uint32_t* size,
              std::string* error = nullptr) const;

 private:
  int32_t count_ = 0;
  uint64_t tableStart_ = 0;
  uint64_t fileLength_ = 0;
};

// Reads the record count the way the translator's caller asks for it: the container's count
// word, 0 for anything unreadable or implausible.
int32_t ContainerCount(platform::ByteStream& s, unsigned version);

// Writes a header-form container when the sizes are known only after each file is copied:
// Begin() writes the header and a table of zero sizes, SetSize() patches entry k afterwards.
class ContainerWriter {
 public:
  explicit ContainerWriter(platform::ByteStream& out) : out_(out) {}
  void Begin(int32_t count);
  // Takes up a container that Begin() wrote earlier, to go on appending: true only when the
  // stream holds the header form (magic, "BIN", version 1) with this count and its whole size
  // table, so that a size word never lands in another file's bytes.
  bool Resume(int32_t count);
  void SetSize(int32_t k, uint32_t size);  // k 0-based; the stream position is kept
  uint64_t dataStart() const { return 16 + 4ull * uint64_t(count_); }

 private:
  platform::ByteStream& out_;
  int32_t count_ = 0;
};

}  // namespace norv
