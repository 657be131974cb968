// The archive that record files are stored in, with the framework semantics that stored
// ".norvdl" files rely on: little-endian items, the archive string form, framework counts,
// objects written with their run-time class name and schema, and the object schema that
// loaders consult.
//
// Loading is bounds-checked: every count taken from the file is checked (CheckCount) against
// what is left in the stream and against a sane limit before anything is allocated; a short
// or damaged archive raises CArchiveException, never a crash and never a huge allocation.
#pragma once
#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/file.h"
#include "platform/text.h"
#include "platform/time.h"
#include "platform/types.h"

class CArchive;
class CObject;

class CArchiveException : public std::runtime_error {
 public:
  enum Cause { generic, endOfFile, badIndex, badClass, badSchema, badCount, writeFailed };
  CArchiveException(Cause cause, const std::string& what) : std::runtime_error(what), m_cause(cause) {}
  Cause m_cause;
};

// A schema flagged versionable lets the loader read older schemas (the object's Serialize
// asks GetObjectSchema()).
constexpr UINT VERSIONABLE_SCHEMA = 0x80000000u;

struct CRuntimeClass {
  const char* m_lpszClassName;
  UINT m_wSchema;
  CObject* (*m_pfnCreateObject)();
  const CRuntimeClass* m_pBaseClass;

  CObject* CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }
  bool IsDerivedFrom(const CRuntimeClass* base) const;
  // Dynamic creation by run-time class name (classes register themselves at start-up).
  static const CRuntimeClass* FromName(std::string_view name);
  static void Register(const CRuntimeClass* cls);
};

class CObject {
 public:
  virtual ~CObject() = default;
  virtual const CRuntimeClass* GetRuntimeClass() const { return &classCObject; }
  virtual void Serialize(CArchive&) {}
  bool IsKindOf(const CRuntimeClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }
  static const CRuntimeClass classCObject;
};

#define RUNTIME_CLASS(cls) (&cls::class##cls)

// In the class body.
#define DECLARE_SERIAL(cls)                              \
 public:                                                 \
  static const CRuntimeClass class##cls;                 \
  const CRuntimeClass* GetRuntimeClass() const override; \
  static CObject* CreateObject();
#define DECLARE_DYNCREATE(cls) DECLARE_SERIAL(cls)

// In one .cpp file. The schema of a class that is not serializable through WriteObject is 0xFFFF.
#define IMPLEMENT_SERIAL(cls, base, schema)                                                  \
  const CRuntimeClass cls::class##cls = {#cls, (schema), &cls::CreateObject, RUNTIME_CLASS(base)}; \
  const CRuntimeClass* cls::GetRuntimeClass() const { return &class##cls; }                  \
  CObject* cls::CreateObject() { return new cls; }                                          \
  static const ::platform::RuntimeClassRegistrar s_registrar_##cls(&cls::class##cls);
#define IMPLEMENT_DYNCREATE(cls, base) IMPLEMENT_SERIAL(cls, base, 0xFFFF)

namespace platform {
struct RuntimeClassRegistrar {
  explicit RuntimeClassRegistrar(const CRuntimeClass* cls) { CRuntimeClass::Register(cls); }
};
}  // namespace platform

class CArchive {
 public:
  enum Mode { store = 0, load = 1 };

  CArchive(platform::ByteStream& stream, Mode mode, size_t bufferSize = 64 * 1024);
  ~CArchive();  // flushes a storing archive; call Close() to see write errors
  CArchive(const CArchive&) = delete;
  CArchive& operator=(const CArchive&) = delete;

  bool IsLoading() const { return mode_ == load; }
  bool IsStoring() const { return mode_ == store; }

  // Object schema: set by the document (and by ReadObject from a class record) and
  // consulted by loaders; it stays until set again.
  UINT GetObjectSchema() const { return schema_; }
  void SetObjectSchema(UINT schema) { schema_ = schema; }

  // Raw bytes. Items that fit the buffer are copied inline; the rest goes the long way.
  void Write(const void* data, size_t n) {
    if (mode_ == store && n != 0 && n <= buf_.size() - bufPos_) {
      std::memcpy(buf_.data() + bufPos_, data, n);
      bufPos_ += n;
      consumed_ += n;
      return;
    }
    WriteSlow(data, n);
  }
  size_t Read(void* data, size_t n);      // may return fewer at the end, like the framework's
  void ReadExact(void* data, size_t n) {  // throws endOfFile when short
    if (mode_ == load && n != 0 && n <= bufLen_ - bufPos_) {
      std::memcpy(data, buf_.data() + bufPos_, n);
      bufPos_ += n;
      consumed_ += n;
      return;
    }
    ReadExactSlow(data, n);
  }
  // Items of known size read in bulk, straight from the buffer: the next n bytes, or null when
  // fewer are left or n is more than the buffer holds. Nothing is consumed until Advance(k),
  // k at most the n that Peek gave.
  const uint8_t* Peek(size_t n) {
    if (mode_ == load && n <= bufLen_ - bufPos_) return buf_.data() + bufPos_;
    return PeekSlow(n);
  }
  void Advance(size_t k) {
    bufPos_ += k;
    consumed_ += k;
  }
  void Skip(uint64_t n);                  // throws endOfFile when short
  uint64_t Remaining() const;             // bytes left to load
  uint64_t Position() const;              // bytes consumed or produced so far

  // Checks a count read from the file before it sizes an allocation or a loop: negative,
  // above `limit`, or needing more than the bytes left (count x minItemBytes) raises badCount.
  uint32_t CheckCount(int64_t count, uint64_t minItemBytes, uint64_t limit, const char* what) const;

  // Little-endian scalars.
  void WriteU8(uint8_t v) { Write(&v, 1); }
  void WriteI8(int8_t v) { Write(&v, 1); }
  void WriteU16(uint16_t v) { WriteLE(v); }
  void WriteI16(int16_t v) { WriteU16(static_cast<uint16_t>(v)); }
  void WriteU32(uint32_t v) { WriteLE(v); }
  void WriteI32(int32_t v) { WriteU32(static_cast<uint32_t>(v)); }
  void WriteU64(uint64_t v) { WriteLE(v); }
  void WriteI64(int64_t v) { WriteU64(static_cast<uint64_t>(v)); }
  void WriteF32(float v) { WriteLE(v); }
  void WriteF64(double v) { WriteLE(v); }
  void WriteBool(bool v) { WriteI32(v ? 1 : 0); }  // the framework's BOOL is 32-bit

  uint8_t ReadU8() { return ReadLE<uint8_t>(); }
  int8_t ReadI8() { return static_cast<int8_t>(ReadU8()); }
  uint16_t ReadU16() { return ReadLE<uint16_t>(); }
  int16_t ReadI16() { return static_cast<int16_t>(ReadU16()); }
  uint32_t ReadU32() { return ReadLE<uint32_t>(); }
  int32_t ReadI32() { return static_cast<int32_t>(ReadU32()); }
  uint64_t ReadU64() { return ReadLE<uint64_t>(); }
  int64_t ReadI64() { return static_cast<int64_t>(ReadU64()); }
  float ReadF32() { return ReadLE<float>(); }
  double ReadF64() { return ReadLE<double>(); }
  bool ReadBool() { return ReadI32() != 0; }

  // Arrays of scalars (little-endian on any host).
  void WriteF32Array(const float* v, size_t n) { Write(v, n * 4); }
  void ReadF32Array(float* v, size_t n) { ReadExact(v, n * 4); }
  void WriteI32Array(const int32_t* v, size_t n) { Write(v, n * 4); }
  void ReadI32Array(int32_t* v, size_t n) { ReadExact(v, n * 4); }

  // Archive string form: 0xFF, 0xFFFE, then the length (byte < 255; else 0xFF + word < 0xFFFE;
  // else 0xFF, 0xFFFF + dword), then UTF-16LE without terminator. Loading also accepts the
  // narrow form (no 0xFFFE marker; Windows-1252 bytes).
  void WriteString(std::u16string_view s);
  std::u16string ReadString();

  // Time text: "%Y%m%d%H%M%S" of the time taken as UTC, as an archive string; an unparsable
  // text or a date out of range reads as 0 (1970-01-01 00:00:00).
  void WriteTimeText(int64_t t);
  int64_t ReadTimeText();

  // A time text in the form it is nearly always stored in: the UTF-16 marker, the length 14
  // in one byte and 14 UTF-16LE digits.
  static constexpr size_t kTimeTextBytes = 32;
  // The time of a time text in that form at p (kTimeTextBytes bytes, e.g. from Peek): true and
  // t set, or false when the bytes hold another form, which only ReadTimeText reads.
  bool ParseTimeText(const uint8_t* p, int64_t& t);

  // Framework count: word below 0xFFFF, else 0xFFFF and a dword (0xFFFFFFFF then a qword).
  void WriteCount(uint64_t count);
  uint64_t ReadCount();

  // Archive block: a 32-bit byte count and the bytes.
  void WriteBlock(const void* data, uint32_t n);

  // Objects with class records (new class 0xFFFF + schema word + name length word + name;
  // known class 0x8000|index; object reference by index; null 0; big indexes behind 0x7FFF).
  void WriteObject(const CObject* obj);
  // Reads an object; it must derive from `expected` (when given). The caller owns it.
  CObject* ReadObject(const CRuntimeClass* expected);
  void WriteClass(const CRuntimeClass* cls);
  const CRuntimeClass* ReadClass(const CRuntimeClass* expected, UINT* schema);

  void Flush();
  void Close();
  platform::ByteStream& stream() { return stream_; }

  // Loading limits for counts that have no tighter bound of their own.
  static constexpr uint64_t kMaxElements = 64u * 1024u * 1024u;

 private:
  // Scalars keep their bytes: the hosts this builds for are little-endian (checked in
  // archive.cpp), so the archive's byte order is the memory's.
  template <class T>
  void WriteLE(T v) {
    Write(&v, sizeof v);
  }
  template <class T>
  T ReadLE() {
    T v;
    ReadExact(&v, sizeof v);
    return v;
  }
  void WriteSlow(const void* data, size_t n);
  void ReadExactSlow(void* data, size_t n);
  void FillBuffer(size_t need);
  const uint8_t* PeekSlow(size_t n);
  [[noreturn]] void ThrowEof() const;
  void MapObject(const void* p);
  const CRuntimeClass* ReadClassBody(uint16_t tag, uint32_t classTag, const CRuntimeClass* expected, UINT* schema);

  platform::ByteStream& stream_;
  Mode mode_;
  UINT schema_ = 0xFFFFFFFFu;
  std::vector<uint8_t> buf_;
  size_t bufPos_ = 0;   // load: next byte; store: bytes pending
  size_t bufLen_ = 0;   // load: valid bytes in buf_
  uint64_t streamLen_ = 0;
  uint64_t consumed_ = 0;
  // Object maps: index 0 is null; classes and objects take indexes in order of appearance.
  std::unordered_map<const void*, uint32_t> storeMap_;
  std::vector<std::pair<const CRuntimeClass*, UINT>> loadClasses_;  // class and stored schema; null for objects
  platform::CompactUtcDayCache timeTexts_;
};

// Operators for the common scalar types, in the framework's style.
inline CArchive& operator<<(CArchive& ar, int32_t v) { ar.WriteI32(v); return ar; }
inline CArchive& operator<<(CArchive& ar, uint32_t v) { ar.WriteU32(v); return ar; }
inline CArchive& operator<<(CArchive& ar, int16_t v) { ar.WriteI16(v); return ar; }
inline CArchive& operator<<(CArchive& ar, uint16_t v) { ar.WriteU16(v); return ar; }
inline CArchive& operator<<(CArchive& ar, uint8_t v) { ar.WriteU8(v); return ar; }
inline CArchive& operator<<(CArchive& ar, int64_t v) { ar.WriteI64(v); return ar; }
inline CArchive& operator<<(CArchive& ar, float v) { ar.WriteF32(v); return ar; }
inline CArchive& operator<<(CArchive& ar, double v) { ar.WriteF64(v); return ar; }
inline CArchive& operator<<(CArchive& ar, const std::u16string& v) { ar.WriteString(v); return ar; }
inline CArchive& operator>>(CArchive& ar, int32_t& v) { v = ar.ReadI32(); return ar; }
inline CArchive& operator>>(CArchive& ar, uint32_t& v) { v = ar.ReadU32(); return ar; }
inline CArchive& operator>>(CArchive& ar, int16_t& v) { v = ar.ReadI16(); return ar; }
inline CArchive& operator>>(CArchive& ar, uint16_t& v) { v = ar.ReadU16(); return ar; }
inline CArchive& operator>>(CArchive& ar, uint8_t& v) { v = ar.ReadU8(); return ar; }
inline CArchive& operator>>(CArchive& ar, int64_t& v) { v = ar.ReadI64(); return ar; }
inline CArchive& operator>>(CArchive& ar, float& v) { v = ar.ReadF32(); return ar; }
inline CArchive& operator>>(CArchive& ar, double& v) { v = ar.ReadF64(); return ar; }
inline CArchive& operator>>(CArchive& ar, std::u16string& v) { v = ar.ReadString(); return ar; }
