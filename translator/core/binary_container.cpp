/*
 * Recognises and reads containers that hold several stored files behind a table of their sizes,
 * and writes new ones. ClassifyStream decides the form from the first words, and the version it
 * yields tells ContainerIndex::Read where the count lies. Read must succeed before Locate, which
 * adds up the sizes in front of a stored file to find its start. ContainerWriter works the other
 * way: Begin or Resume fixes the count, and SetSize then patches the table as files are appended.
 */
#include "translator/core/binary_container.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "translator/core/le_bytes.h"
#include "translator/core/usb_folder.h"

namespace norv {

namespace {

// Reads up to 4 bytes; false when none could be read (missing bytes count as 0).
bool ReadWord(platform::ByteStream& s, int32_t* w) {
  uint8_t b[4] = {0, 0, 0, 0};
  size_t got = s.Read(b, 4);
  *w = GetI32(b);
  return got > 0;
}

// One of the three leading words: a word the file is too short to hold whole stays 0.
int32_t ReadLeadingWord(platform::ByteStream& s) {
  uint8_t b[4];
  return s.Read(b, 4) == 4 ? GetI32(b) : 0;
}

}  // namespace

int ClassifyStream(platform::ByteStream& s, unsigned* version) {
  if (!version) return kNorvFileUnknown;
  try {
    s.Seek(0);
    const int32_t w0 = ReadLeadingWord(s);
    const int32_t w1 = ReadLeadingWord(s);
    const int32_t w2 = ReadLeadingWord(s);

    // A record archive: its version word, then the family 1..3. This test comes first.
    if (w0 <= 2000 && w1 >= 1 && w1 <= 3) return kNorvFileArchive;

    // The magic is 18518 as a number, above the archive test's limit of 2000, so a header-form
    // file cannot be taken for an archive. With a third word of 0 or less the file goes on below
    // as a headerless table of 18518 sizes.
    if (w0 == kContainerMagic && w1 == kContainerBin && w2 > 0) {
      *version = static_cast<unsigned>(w2);
      return kNorvFileContainer;
    }
    if (w0 != kContainerMagic && w0 >= 65535) return kNorvFileUnknown;

    // Headerless form: w0 is the count, the sizes follow. Each size must be readable and the
    // total must stay within 2 GiB. Whether the sizes fit the file is the reader's check
    // (ContainerIndex::Locate), which refuses a stored file that runs past the end.
    const int32_t count = w0;
    // An empty file arrives here too, since its three words all read as 0. It is called a
    // container, and ContainerIndex::Read is what refuses it for being too short.
    if (count <= 0) {
      *version = 0;
      return kNorvFileContainer;
    }
    uint32_t total = 0;
    for (int32_t i = 0; i < count; ++i) {
      int32_t word;
      if (i == 0) {
        word = w1;
      } else if (i == 1) {
        word = w2;
      } else {
        if (i == 2) s.Seek(12);
        if (!ReadWord(s, &word)) return kNorvFileUnknown;
      }
      total += static_cast<uint32_t>(word);
      // The second test catches a sum that wrapped in 32 bits: 0x80000000 plus 0x90000000 leaves
      // 0x10000000, which is less than the word just added.
      if (total > 0x80000000u || total < static_cast<uint32_t>(word)) return kNorvFileUnknown;
    }
    *version = 0;
    return kNorvFileContainer;
  } catch (const std::exception&) {
    return kNorvFileUnknown;
  }
}

int GetHVFileType(const std::filesystem::path& path, unsigned* version) {
  if (path.empty() || !version) return kNorvFileUnknown;
  if (IsUsbDownloadFolder(path)) return kNorvFileUsbFolder;
  platform::File f;
  if (!f.Open(path, platform::File::kRead)) return kNorvFileUnknown;
  return ClassifyStream(f, version);
}

bool ContainerIndex::Read(platform::ByteStream& s, unsigned version, std::string* error) {
  // Every refusal clears the count, so an index whose Read failed answers false to any Locate.
  auto fail = [&](const char* why) {
    if (error) *error = why;
    count_ = 0;
    return false;
  };
  try {
    fileLength_ = s.Length();
    uint64_t countAt;
    if (version == 1) countAt = kHeaderPrefixBytes;
    else if (version == 0) countAt = 0;
    else return fail("container version without a known layout");
    if (fileLength_ < countAt + 4) return fail("container too short for its count");
    s.Seek(countAt);
    uint8_t b[4];
    if (s.Read(b, 4) != 4) return fail("container count unreadable");
    const int32_t count = GetI32(b);
    tableStart_ = countAt + 4;
    if (count <= 0) return fail("container holds no files");
    // With a header-form count of 3 the table starts at byte 16 and needs 12 bytes, so the file
    // must have at least 28. count_ is set after this test, which keeps dataStart from lying
    // beyond the file's end.
    if (uint64_t(count) > (fileLength_ - tableStart_) / 4) return fail("size table runs past the end of the container");
    count_ = count;
    return true;
  } catch (const std::exception&) {
    return fail("container unreadable");
  }
}

bool ContainerIndex::Locate(platform::ByteStream& s, int32_t n, uint64_t* start, uint32_t* size,
                            std::string* error) const {
  if (n < 1 || n > count_) {
    if (error) *error = "no such stored file";
    return false;
  }
  try {
    // For a header-form container with sizes 100 and 50 the data start at 16 + 8 = 24, so file 2
    // starts at 124 with size 50. The sum has 64 bits because many 32-bit sizes can exceed 4 GiB.
    uint64_t offset = dataStart();
    std::vector<uint8_t> chunk;
    s.Seek(tableStart_);
    int32_t done = 0;
    while (done < n) {
      const int32_t take = std::min<int32_t>(n - done, 16384);
      chunk.resize(size_t(take) * 4);
      if (s.Read(chunk.data(), chunk.size()) != chunk.size()) {
        if (error) *error = "size table unreadable";
        return false;
      }
      for (int32_t i = 0; i < take; ++i) {
        const uint32_t sz = GetU32(&chunk[size_t(i) * 4]);
        if (done + i + 1 == n) {
          if (offset + sz > fileLength_) {
            if (error) *error = "stored file runs past the end of the container";
            return false;
          }
          *start = offset;
          *size = sz;
          return true;
        }
        offset += sz;
      }
      done += take;
    }
  } catch (const std::exception&) {
    if (error) *error = "container unreadable";
  }
  return false;
}

int32_t ContainerCount(platform::ByteStream& s, unsigned version) {
  ContainerIndex index;
  return index.Read(s, version) ? index.count() : 0;
}

// The header must land at offset 0 of the stream, because SetSize patches entry k at the fixed
// byte 16 + 4k.
void ContainerWriter::Begin(int32_t count) {
  count_ = std::max<int32_t>(count, 0);
  std::vector<uint8_t> head(16 + size_t(count_) * 4, 0);
  PutI32(&head[0], kContainerMagic);
  PutI32(&head[4], kContainerBin);
  PutI32(&head[8], kContainerVersion);
  PutI32(&head[12], count_);
  out_.Write(head.data(), head.size());
}

bool ContainerWriter::Resume(int32_t count) {
  if (count < 0 || out_.Length() < 16 + 4ull * uint64_t(count)) return false;
  const uint64_t keep = out_.Position();
  uint8_t head[16];
  out_.Seek(0);
  const bool whole = out_.Read(head, sizeof head) == sizeof head;
  // The position is put back before the checks, so a refusal leaves the stream where the caller
  // had it.
  out_.Seek(keep);
  if (!whole || GetI32(&head[0]) != kContainerMagic || GetI32(&head[4]) != kContainerBin ||
      GetI32(&head[8]) != kContainerVersion || GetI32(&head[12]) != count)
    return false;
  count_ = count;
  return true;
}

void ContainerWriter::SetSize(int32_t k, uint32_t size) {
  if (k < 0 || k >= count_) return;
  const uint64_t keep = out_.Position();
  uint8_t b[4];
  PutU32(b, size);
  out_.Seek(16 + 4ull * uint64_t(k));
  out_.Write(b, 4);
  out_.Seek(keep);
}

}  // namespace norv
