/*
 * Carries values, texts and objects to and from a byte stream through one buffer. When storing,
 * bufPos_ counts the bytes waiting for Flush; when loading, the unread bytes lie between bufPos_
 * and bufLen_, and consumed_ feeds Remaining, which lengths from the file are tested against.
 * Classes and objects share one run of index numbers, kept in storeMap_ by the writer and in
 * loadClasses_ by the reader, so both sides must number them in the same order. A class must be
 * registered by name before an object of it can load. End a storing archive with Close, where a
 * failed write throws.
 */
#include "platform/archive.h"

#include <cstring>
#include <mutex>

#include "platform/time.h"

// Schema 0xFFFF marks a class that cannot be stored: WriteClass refuses it.
const CRuntimeClass CObject::classCObject = {"CObject", 0xFFFF, nullptr, nullptr};

namespace {
struct ClassRegistry {
  std::mutex mutex;
  // std::less<> lets FromName search with a string_view without building a std::string.
  std::map<std::string, const CRuntimeClass*, std::less<>> byName;
};
ClassRegistry& Registry() {
  // Built on the first call, so a Register call made while other statics are still being
  // initialised finds it ready.
  static ClassRegistry r;
  return r;
}

constexpr uint16_t kNullTag = 0;
constexpr uint16_t kNewClassTag = 0xFFFF;
constexpr uint16_t kClassTag = 0x8000;
// As a 16-bit tag it announces a 32-bit tag behind it, so indexes from 0x7FFF upwards need the
// long form.
constexpr uint16_t kBigObjectTag = 0x7FFF;
constexpr uint32_t kBigClassTag = 0x80000000u;
constexpr uint32_t kMaxMapCount = 0x3FFFFFFE;
}  // namespace

// Walks up the base classes. An equal name counts as well as an equal address, so two descriptors
// of one class name pass as the same class. base must not be null.
bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
    if (c == base || std::strcmp(c->m_lpszClassName, base->m_lpszClassName) == 0) return true;
  return false;
}

const CRuntimeClass* CRuntimeClass::FromName(std::string_view name) {
  auto& r = Registry();
  std::lock_guard lock(r.mutex);
  auto it = r.byName.find(name);
  return it == r.byName.end() ? nullptr : it->second;
}

// Keeps the pointer, so the descriptor must outlive its use here; a second class of the same name
// replaces the first.
void CRuntimeClass::Register(const CRuntimeClass* cls) {
  auto& r = Registry();
  std::lock_guard lock(r.mutex);
  r.byName[cls->m_lpszClassName] = cls;
}

CArchive::CArchive(platform::ByteStream& stream, Mode mode, size_t bufferSize)
    : stream_(stream), mode_(mode), buf_(bufferSize < 512 ? 512 : bufferSize) {
  if (mode_ == load) {
    uint64_t len = stream_.Length();
    uint64_t pos = stream_.Position();
    // Counted from where the stream stands now, so an archive may begin in the middle of a stream.
    streamLen_ = len > pos ? len - pos : 0;
  }
  // Fills index 0, which as a tag means a null object; real entries then start at 1, as they do in
  // MapObject.
  loadClasses_.push_back({nullptr, 0});
}

CArchive::~CArchive() {
  if (mode_ == store) {
    try {
      Flush();
    } catch (...) {
      // Close() reports write errors; a destructor must not throw.
    }
  }
}

void CArchive::Close() { Flush(); }

void CArchive::Flush() {
  if (mode_ == store && bufPos_ > 0) {
    try {
      stream_.Write(buf_.data(), bufPos_);
    } catch (const platform::FileError& e) {
      // Dropping the bytes keeps the destructor's Flush from writing them a second time after a
      // failure.
      bufPos_ = 0;
      throw CArchiveException(CArchiveException::writeFailed, e.what());
    }
    bufPos_ = 0;
  }
}

void CArchive::WriteSlow(const void* data, size_t n) {
  if (mode_ != store) throw CArchiveException(CArchiveException::generic, "archive is not storing");
  if (n == 0) return;  // an empty array may come with a null pointer
  auto* p = static_cast<const uint8_t*>(data);
  if (n >= buf_.size()) {
    // Bytes buffered earlier must reach the stream before this block, which bypasses the buffer.
    Flush();
    try {
      stream_.Write(p, n);
    } catch (const platform::FileError& e) {
      throw CArchiveException(CArchiveException::writeFailed, e.what());
    }
    consumed_ += n;
    return;
  }
  // n is smaller than the buffer here, so after a flush it is certain to fit.
  if (bufPos_ + n > buf_.size()) Flush();
  std::memcpy(buf_.data() + bufPos_, p, n);
  bufPos_ += n;
  consumed_ += n;
}

// Leaves at least `need` unread bytes at the front of the buffer, or fewer when the stream ends
// first, so callers check the result. With a 512-byte buffer, 12 bytes unread and 32 needed, the
// 12 move to the front and up to 500 more are read behind them.
void CArchive::FillBuffer(size_t need) {
  // Keep unread bytes, then top the buffer up from the stream.
  size_t left = bufLen_ - bufPos_;
  if (left && bufPos_) std::memmove(buf_.data(), buf_.data() + bufPos_, left);
  bufPos_ = 0;
  bufLen_ = left;
  if (need > buf_.size()) buf_.resize(need);
  while (bufLen_ < need) {
    size_t got;
    try {
      got = stream_.Read(buf_.data() + bufLen_, buf_.size() - bufLen_);
    } catch (const platform::FileError& e) {
      throw CArchiveException(CArchiveException::generic, e.what());
    }
    if (got == 0) break;
    bufLen_ += got;
  }
}

// Shows the next n bytes without consuming them; null when they do not fit the buffer or the
// stream has too few. The pointer holds only until the buffer is next refilled.
const uint8_t* CArchive::PeekSlow(size_t n) {
  if (mode_ != load || n > buf_.size() || n > Remaining()) return nullptr;
  FillBuffer(n);
  return bufLen_ - bufPos_ >= n ? buf_.data() + bufPos_ : nullptr;
}

// Returns the number of bytes read, which is less than n at the end of the stream; ReadExactSlow
// turns that into an exception.
size_t CArchive::Read(void* data, size_t n) {
  if (mode_ != load) throw CArchiveException(CArchiveException::generic, "archive is not loading");
  if (n == 0) return 0;
  auto* p = static_cast<uint8_t*>(data);
  size_t done = 0;
  while (done < n) {
    if (bufPos_ == bufLen_) {
      size_t want = n - done;
      if (want >= buf_.size()) {
        // Large reads go straight to the caller's memory.
        size_t got;
        try {
          got = stream_.Read(p + done, want);
        } catch (const platform::FileError& e) {
          throw CArchiveException(CArchiveException::generic, e.what());
        }
        done += got;
        consumed_ += got;
        break;
      }
      FillBuffer(1);
      if (bufLen_ == 0) break;
    }
    size_t k = std::min(n - done, bufLen_ - bufPos_);
    std::memcpy(p + done, buf_.data() + bufPos_, k);
    bufPos_ += k;
    done += k;
    consumed_ += k;
  }
  return done;
}

void CArchive::ThrowEof() const {
  throw CArchiveException(CArchiveException::endOfFile, "the archive ends early: the file is truncated or damaged");
}

void CArchive::ReadExactSlow(void* data, size_t n) {
  // Refuses a length beyond the end before anything is consumed; the second test catches a stream
  // that yields less than its stated length.
  if (n > Remaining()) ThrowEof();
  if (Read(data, n) != n) ThrowEof();
}

// Reads and discards, so buffer and consumed_ stay in step: 10000 bytes go as 4096, 4096 and 1808.
void CArchive::Skip(uint64_t n) {
  if (n > Remaining()) ThrowEof();
  uint8_t scratch[4096];
  while (n) {
    size_t k = static_cast<size_t>(std::min<uint64_t>(n, sizeof scratch));
    if (Read(scratch, k) != k) ThrowEof();
    n -= k;
  }
}

// Bytes not yet handed to the caller; those waiting in the buffer still count as remaining.
uint64_t CArchive::Remaining() const {
  if (mode_ != load) return 0;
  return consumed_ >= streamLen_ ? 0 : streamLen_ - consumed_;
}

uint64_t CArchive::Position() const { return consumed_; }

// Tests a count from the file before memory is sized by it. Dividing what remains avoids an
// overflowing product: with 10 bytes left and items of at least 4, a count of 2 passes and 3
// throws. A minItemBytes of 0 leaves only the limit.
uint32_t CArchive::CheckCount(int64_t count, uint64_t minItemBytes, uint64_t limit, const char* what) const {
  if (count < 0 || static_cast<uint64_t>(count) > limit ||
      (minItemBytes && static_cast<uint64_t>(count) > Remaining() / minItemBytes)) {
    throw CArchiveException(CArchiveException::badCount,
                            std::string("the archive is damaged: impossible ") + what + " count " + std::to_string(count));
  }
  return static_cast<uint32_t>(count);
}

// The hosts this builds for are little-endian, so arrays go through as bytes.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "archive items assume a little-endian host");

// Writes a UTF-16 marker, the length in characters, then the text: "AB" becomes FF FE FF 02 41 00
// 42 00.
void CArchive::WriteString(std::u16string_view s) {
  WriteU8(0xFF);
  WriteU16(0xFFFE);
  size_t n = s.size();
  if (n < 0xFF) {
    // 0xFFFE is excluded because in this position the reader takes it for the marker.
    WriteU8(static_cast<uint8_t>(n));
  } else if (n < 0xFFFE) {
    WriteU8(0xFF);
    WriteU16(static_cast<uint16_t>(n));
  } else {
    WriteU8(0xFF);
    WriteU16(0xFFFF);
    WriteU32(static_cast<uint32_t>(n));
  }
  Write(s.data(), s.size() * 2);  // UTF-16LE on a little-endian host
}

// A marked text takes a second turn of the loop to get its length; an unmarked one is read as
// Windows-1252.
std::u16string CArchive::ReadString() {
  bool unicode = false;
  uint64_t len;
  for (;;) {
    uint8_t b = ReadU8();
    if (b < 0xFF) { len = b; break; }
    uint16_t w = ReadU16();
    if (w == 0xFFFE) {
      if (unicode) throw CArchiveException(CArchiveException::generic, "the archive is damaged: bad text marker");
      unicode = true;
      continue;
    }
    if (w < 0xFFFF) { len = w; break; }
    uint32_t d = ReadU32();
    if (d == 0xFFFFFFFFu) {
      len = ReadU64();
    } else {
      len = d;
    }
    break;
  }
  // Runs before the allocation, so a damaged length cannot ask for more memory than the remaining
  // bytes justify.
  CheckCount(static_cast<int64_t>(len > INT64_MAX ? INT64_MAX : len), unicode ? 2 : 1, 0x7FFFFFFF, "text length");
  if (unicode) {
    std::u16string s(static_cast<size_t>(len), u'\0');
    ReadExact(s.data(), s.size() * 2);
    return s;
  }
  std::string narrow(static_cast<size_t>(len), '\0');
  ReadExact(narrow.data(), narrow.size());
  return platform::FromCp1252(narrow);
}

namespace {
// Exactly what WriteString puts before a 14-character text, so both ways of writing a time give
// the same bytes.
constexpr uint8_t kTimeTextHead[4] = {0xFF, 0xFE, 0xFF, 14};
}  // namespace
static_assert(CArchive::kTimeTextBytes == sizeof kTimeTextHead + platform::CompactUtcDayCache::kTextBytes);

bool CArchive::ParseTimeText(const uint8_t* p, int64_t& t) {
  return std::memcmp(p, kTimeTextHead, sizeof kTimeTextHead) == 0 && timeTexts_.ParseUtf16(p + sizeof kTimeTextHead, t);
}

// Formats straight into the buffer, which holds at least 512 bytes and so has room after a flush.
// A year without four digits leaves bufPos_ unmoved and goes through WriteString.
void CArchive::WriteTimeText(int64_t t) {
  if (mode_ == store && buf_.size() - bufPos_ < kTimeTextBytes) Flush();
  if (mode_ == store && buf_.size() - bufPos_ >= kTimeTextBytes) {
    uint8_t* p = buf_.data() + bufPos_;
    if (timeTexts_.FormatUtf16(t, p + sizeof kTimeTextHead)) {
      std::memcpy(p, kTimeTextHead, sizeof kTimeTextHead);
      bufPos_ += kTimeTextBytes;
      consumed_ += kTimeTextBytes;
      return;
    }
  }
  WriteString(platform::FromUtf8(platform::FormatCompactUtc(t)));
}

int64_t CArchive::ReadTimeText() {
  // The usual form is parsed straight from the buffer; any other (narrow, longer, shorter,
  // not digits) goes through the general string reader and gives the same time.
  if (mode_ == load && bufLen_ - bufPos_ < kTimeTextBytes && Remaining() >= kTimeTextBytes) FillBuffer(kTimeTextBytes);
  if (mode_ == load && bufLen_ - bufPos_ >= kTimeTextBytes) {
    int64_t t;
    // Nothing is consumed unless the parse succeeds, so ReadString below starts at the text's
    // first byte.
    if (ParseTimeText(buf_.data() + bufPos_, t)) {
      bufPos_ += kTimeTextBytes;
      consumed_ += kTimeTextBytes;
      return t;
    }
  }
  std::u16string s = ReadString();
  return platform::ParseCompactUtc(platform::ToUtf8(s));
}

// Takes 2, 6 or 14 bytes. A value equal to an escape needs the next form: 0xFFFF is written as
// FFFF, then 0000FFFF.
void CArchive::WriteCount(uint64_t count) {
  if (count < 0xFFFF) {
    WriteU16(static_cast<uint16_t>(count));
    return;
  }
  WriteU16(0xFFFF);
  if (count < 0xFFFFFFFFu) {
    WriteU32(static_cast<uint32_t>(count));
    return;
  }
  WriteU32(0xFFFFFFFFu);
  WriteU64(count);
}

// The result is whatever the file says; pass it through CheckCount before sizing anything by it.
uint64_t CArchive::ReadCount() {
  uint16_t w = ReadU16();
  if (w != 0xFFFF) return w;
  uint32_t d = ReadU32();
  if (d != 0xFFFFFFFFu) return d;
  return ReadU64();
}

void CArchive::WriteBlock(const void* data, uint32_t n) {
  WriteU32(n);
  Write(data, n);
}

// Gives p the next index, starting at 1. Entries are known by address alone, so an object must
// stay alive until the archive is finished, or another at the same address would pass for it.
void CArchive::MapObject(const void* p) {
  if (storeMap_.size() + 1 >= kMaxMapCount)
    throw CArchiveException(CArchiveException::badIndex, "too many objects in one archive");
  storeMap_.emplace(p, static_cast<uint32_t>(storeMap_.size() + 1));
}

void CArchive::WriteClass(const CRuntimeClass* cls) {
  if (cls->m_wSchema == 0xFFFF)
    throw CArchiveException(CArchiveException::badClass, std::string("class ") + cls->m_lpszClassName + " is not serializable");
  auto it = storeMap_.find(cls);
  if (it != storeMap_.end()) {
    uint32_t idx = it->second;
    // Index 5 becomes 0x8005. Index 0x7FFF would become 0xFFFF, the new-class tag, so it takes the
    // long form.
    if (idx < kBigObjectTag) {
      WriteU16(static_cast<uint16_t>(kClassTag | idx));
    } else {
      WriteU16(kBigObjectTag);
      WriteU32(kBigClassTag | idx);
    }
    return;
  }
  WriteU16(kNewClassTag);
  // The versionable flag is stripped; ReadClassBody masks it the same way before comparing.
  WriteU16(static_cast<uint16_t>(cls->m_wSchema & ~VERSIONABLE_SCHEMA));
  size_t len = std::strlen(cls->m_lpszClassName);
  WriteU16(static_cast<uint16_t>(len));
  Write(cls->m_lpszClassName, len);
  MapObject(cls);
}

// The first object of a new class takes two indexes, 1 for the class and 2 for itself; the next of
// that class is tagged 0x8001 and takes 3. A repeated object is written as a reference, which
// ReadObject refuses, so write each object once per archive.
void CArchive::WriteObject(const CObject* obj) {
  if (!obj) {
    WriteU16(kNullTag);
    return;
  }
  auto it = storeMap_.find(obj);
  if (it != storeMap_.end()) {
    uint32_t idx = it->second;
    if (idx < kBigObjectTag) {
      WriteU16(static_cast<uint16_t>(idx));
    } else {
      WriteU16(kBigObjectTag);
      WriteU32(idx);
    }
    return;
  }
  WriteClass(obj->GetRuntimeClass());
  // Must come before Serialize, so that nested objects get later numbers, as in ReadObject, and a
  // pointer back to this one ends as a reference instead of endless recursion.
  MapObject(obj);
  const_cast<CObject*>(obj)->Serialize(*this);
}

const CRuntimeClass* CArchive::ReadClassBody(uint16_t tag, uint32_t classTag, const CRuntimeClass* expected,
                                             UINT* schema) {
  const CRuntimeClass* cls = nullptr;
  UINT fileSchema;
  if (tag == kNewClassTag) {
    fileSchema = ReadU16();
    uint16_t nameLen = ReadU16();
    // Class names must therefore be 1 to 64 bytes long for an archive to load.
    if (nameLen == 0 || nameLen > 64)
      throw CArchiveException(CArchiveException::badClass, "the archive is damaged: bad class name");
    std::string name(nameLen, '\0');
    ReadExact(name.data(), nameLen);
    cls = CRuntimeClass::FromName(name);
    if (!cls) throw CArchiveException(CArchiveException::badClass, "the archive holds an unknown class " + name);
    // Another schema number is accepted only from a versionable class, whose Serialize can then go
    // by schema_.
    if ((cls->m_wSchema & ~VERSIONABLE_SCHEMA) != fileSchema && !(cls->m_wSchema & VERSIONABLE_SCHEMA))
      throw CArchiveException(CArchiveException::badSchema, "the archive holds " + name + " of another schema");
    if (loadClasses_.size() >= kMaxMapCount)
      throw CArchiveException(CArchiveException::badIndex, "too many objects in one archive");
    loadClasses_.push_back({cls, fileSchema});
  } else {
    uint32_t idx = classTag & ~kBigClassTag;
    // A null class marks slot 0 or an object's slot, neither of which can stand for a class.
    if (idx == 0 || idx >= loadClasses_.size() || !loadClasses_[idx].first)
      throw CArchiveException(CArchiveException::badIndex, "the archive is damaged: bad class index");
    cls = loadClasses_[idx].first;
    fileSchema = loadClasses_[idx].second;
  }
  if (expected && !cls->IsDerivedFrom(expected))
    throw CArchiveException(CArchiveException::badClass,
                            std::string("the archive holds ") + cls->m_lpszClassName + " where " +
                                expected->m_lpszClassName + " was expected");
  if (schema) *schema = fileSchema;
  return cls;
}

namespace {
// Moves the class bit from bit 15 to bit 31, so short and long tags are tested alike: 0x8005
// becomes 0x80000005.
uint32_t ExpandTag(uint16_t tag) {
  return (static_cast<uint32_t>(tag & kClassTag) << 16) | (tag & ~kClassTag);
}
}  // namespace

const CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* expected, UINT* schema) {
  uint16_t tag = ReadU16();
  uint32_t classTag = tag == kBigObjectTag ? ReadU32() : ExpandTag(tag);
  if (!(classTag & kBigClassTag))
    throw CArchiveException(CArchiveException::badIndex, "the archive is damaged: class record expected");
  return ReadClassBody(tag, classTag, expected, schema);
}

// Returns null for a stored null; otherwise the new object belongs to the caller.
CObject* CArchive::ReadObject(const CRuntimeClass* expected) {
  uint16_t tag = ReadU16();
  uint32_t objTag = tag == kBigObjectTag ? ReadU32() : ExpandTag(tag);
  if (!(objTag & kBigClassTag)) {
    if (objTag == 0) return nullptr;
    // A reference to an object read before: the framework hands out the same pointer again.
    // Records never share objects, so a reference is damage, not a second owner of one object.
    throw CArchiveException(CArchiveException::badIndex, "the archive is damaged: shared object reference");
  }
  UINT fileSchema = 0;
  const CRuntimeClass* cls = ReadClassBody(tag, objTag, expected, &fileSchema);
  CObject* obj = cls->CreateObject();
  if (!obj) throw CArchiveException(CArchiveException::badClass, std::string("cannot create ") + cls->m_lpszClassName);
  // Taken before Serialize so that nested classes and objects get the numbers the writer gave
  // them.
  loadClasses_.push_back({nullptr, 0});  // the object's own index
  // Nested objects change schema_ while this one loads, so each level restores the value it found,
  // also when an exception passes through.
  UINT saved = schema_;
  if (cls->m_wSchema & VERSIONABLE_SCHEMA) schema_ = fileSchema;
  try {
    obj->Serialize(*this);
  } catch (...) {
    delete obj;
    schema_ = saved;
    throw;
  }
  schema_ = saved;
  return obj;
}
