// One entry of the instrument's raw setting blocks (the 6788-byte settings block and the
// 6652-byte preferences block): where its value lives, its type and how many follow. Every
// entry is its value followed by 8 bytes that belong to the instrument and are kept as they
// came, so an entry occupies `size` + 8 bytes and the elements of an indexed entry are that
// far apart.
//
// Header-only and free of the record classes, so that the translator, the communication
// server's mirror and the program's configuration records all read and write the blocks
// through the same entries (settings_block.h, preferences_block.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace norv::blocks {

// Bytes behind every value that the program neither reads nor writes.
constexpr uint32_t kEntryTail = 8;
// Room of a text value: 8-bit characters ended by a zero byte, at most 255 characters.
constexpr uint32_t kTextBytes = 256;

enum class FieldType : uint8_t {
  Int,         // signed 32-bit
  UInt,        // unsigned 32-bit
  Float,       // IEEE single
  Text,        // 256 bytes, zero-terminated
  FloatArray,  // size / 4 floats
  Unused,      // a stretch the program does not map (kept as it came)
};

struct BlockField {
  const char* name;
  uint32_t offset;  // of element 0, from the start of the block
  FieldType type;
  uint32_t size;       // value bytes of one element
  uint32_t count = 1;  // elements, `stride` bytes apart

  constexpr uint32_t stride() const { return size + kEntryTail; }
  // Bytes from the first element's start to the end of the last element's tail.
  constexpr uint32_t span() const { return stride() * count; }
  constexpr uint32_t end() const { return offset + span(); }
  // Offset of element i; callers keep i below count (checked by the accessors below).
  constexpr uint32_t at(uint32_t i = 0) const { return offset + stride() * i; }
};

// The entries of one block, in block order.
struct BlockLayout {
  const BlockField* fields;
  size_t fieldCount;
  uint32_t blockSize;
  const BlockField* begin() const { return fields; }
  const BlockField* end() const { return fields + fieldCount; }
};

// True when the entries follow each other without gap or overlap from offset 0 and end exactly
// at the block's end: the layouts check themselves at compile time with it.
constexpr bool CoversBlock(const BlockField* f, size_t n, uint32_t blockSize) {
  uint32_t next = 0;
  for (size_t k = 0; k < n; ++k) {
    if (f[k].offset != next || f[k].count == 0 || f[k].size == 0) return false;
    if (f[k].type == FieldType::Text && f[k].size != kTextBytes) return false;
    next = f[k].end();
  }
  return next == blockSize;
}

// Bounds-checked access to a block held in `n` bytes. A read outside the block or past the
// field's count gives 0 (or an empty text); a write there does nothing.
inline bool InBlock(const BlockField& f, uint32_t i, size_t n, size_t bytes) {
  return i < f.count && size_t(f.at(i)) + bytes <= n;
}

inline int32_t GetInt(const uint8_t* block, size_t n, const BlockField& f, uint32_t i = 0) {
  if (!InBlock(f, i, n, 4)) return 0;
  const uint8_t* p = block + f.at(i);
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
inline uint32_t GetUInt(const uint8_t* block, size_t n, const BlockField& f, uint32_t i = 0) {
  return uint32_t(GetInt(block, n, f, i));
}
inline float GetFloat(const uint8_t* block, size_t n, const BlockField& f, uint32_t i = 0) {
  const uint32_t u = GetUInt(block, n, f, i);
  float v;
  std::memcpy(&v, &u, 4);
  return v;
}
// Element k of a float array field.
inline float GetArrayFloat(const uint8_t* block, size_t n, const BlockField& f, uint32_t i, uint32_t k) {
  if (4 * (k + 1) > f.size || !InBlock(f, i, n, f.size)) return 0.0f;
  float v;
  std::memcpy(&v, block + f.at(i) + 4 * k, 4);
  return v;
}
// The text's bytes up to its first zero (all 256 when it has none).
inline std::string GetText(const uint8_t* block, size_t n, const BlockField& f, uint32_t i = 0) {
  if (!InBlock(f, i, n, f.size)) return {};
  const char* p = reinterpret_cast<const char*>(block + f.at(i));
  size_t len = 0;
  while (len < f.size && p[len]) ++len;
  return std::string(p, len);
}
// The value bytes of element i (null when outside the block).
inline const uint8_t* ValueBytes(const uint8_t* block, size_t n, const BlockField& f, uint32_t i = 0) {
  return InBlock(f, i, n, f.size) ? block + f.at(i) : nullptr;
}

inline void PutInt(uint8_t* block, size_t n, const BlockField& f, int32_t v, uint32_t i = 0) {
  if (!InBlock(f, i, n, 4)) return;
  uint8_t* p = block + f.at(i);
  const uint32_t u = uint32_t(v);
  p[0] = uint8_t(u), p[1] = uint8_t(u >> 8), p[2] = uint8_t(u >> 16), p[3] = uint8_t(u >> 24);
}
inline void PutUInt(uint8_t* block, size_t n, const BlockField& f, uint32_t v, uint32_t i = 0) {
  PutInt(block, n, f, int32_t(v), i);
}
inline void PutFloat(uint8_t* block, size_t n, const BlockField& f, float v, uint32_t i = 0) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  PutUInt(block, n, f, u, i);
}
inline void PutArrayFloat(uint8_t* block, size_t n, const BlockField& f, uint32_t i, uint32_t k, float v) {
  if (4 * (k + 1) > f.size || !InBlock(f, i, n, f.size)) return;
  std::memcpy(block + f.at(i) + 4 * k, &v, 4);
}
// Writes the text with its terminating zero (cut to 255 bytes); bytes behind the zero keep
// what they held.
inline void PutText(uint8_t* block, size_t n, const BlockField& f, std::string_view text, uint32_t i = 0) {
  if (!InBlock(f, i, n, f.size)) return;
  const size_t len = text.size() < f.size ? text.size() : f.size - 1;
  std::memcpy(block + f.at(i), text.data(), len);
  block[f.at(i) + len] = 0;
}

// Containers with data() and size() (std::array, std::vector) of bytes.
template <class B> int32_t GetInt(const B& b, const BlockField& f, uint32_t i = 0) { return GetInt(b.data(), b.size(), f, i); }
template <class B> uint32_t GetUInt(const B& b, const BlockField& f, uint32_t i = 0) { return GetUInt(b.data(), b.size(), f, i); }
template <class B> float GetFloat(const B& b, const BlockField& f, uint32_t i = 0) { return GetFloat(b.data(), b.size(), f, i); }
template <class B> std::string GetText(const B& b, const BlockField& f, uint32_t i = 0) { return GetText(b.data(), b.size(), f, i); }
template <class B> void PutInt(B& b, const BlockField& f, int32_t v, uint32_t i = 0) { PutInt(b.data(), b.size(), f, v, i); }
template <class B> void PutUInt(B& b, const BlockField& f, uint32_t v, uint32_t i = 0) { PutUInt(b.data(), b.size(), f, v, i); }
template <class B> void PutFloat(B& b, const BlockField& f, float v, uint32_t i = 0) { PutFloat(b.data(), b.size(), f, v, i); }
template <class B> void PutText(B& b, const BlockField& f, std::string_view t, uint32_t i = 0) { PutText(b.data(), b.size(), f, t, i); }

}  // namespace norv::blocks
