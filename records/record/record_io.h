// Bounded reading of the record archive's counted blocks and little-endian words inside
// raw blocks. A count from the file never sizes more than the fixed field it belongs to: the
// bytes beyond the field are skipped, a negative count is damage.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/archive.h"

namespace record_io {

// Reads an i32 byte count; a negative one raises badCount.
inline uint32_t ReadByteCount(CArchive& ar, const char* what) {
  int32_t n = ar.ReadI32();
  if (n < 0)
    throw CArchiveException(CArchiveException::badCount,
                            std::string("the archive is damaged: negative ") + what + " size " + std::to_string(n));
  return static_cast<uint32_t>(n);
}

// Reads `stored` bytes of which the first `size` go into dst and the rest are skipped.
inline void ReadInto(CArchive& ar, void* dst, size_t size, uint32_t stored) {
  size_t take = stored < size ? stored : size;
  ar.ReadExact(dst, take);
  if (stored > take) ar.Skip(stored - take);
}

// A block with its own count.
inline void ReadCounted(CArchive& ar, void* dst, size_t size, const char* what) {
  ReadInto(ar, dst, size, ReadByteCount(ar, what));
}

inline float GetF32(const uint8_t* p) {
  uint32_t u = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
               static_cast<uint32_t>(p[3]) << 24;
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}
inline int32_t GetI32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
inline void PutU32(uint8_t* p, uint32_t u) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}
inline void PutF32(uint8_t* p, float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  PutU32(p, u);
}
inline void PutI32(uint8_t* p, int32_t v) { PutU32(p, static_cast<uint32_t>(v)); }

inline uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}
inline float BitsFloat(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

// Word arrays kept as their little-endian bytes in the archive.
template <size_t N>
void ReadI32Block(CArchive& ar, int32_t (&dst)[N], uint32_t stored) {
  uint8_t bytes[N * 4] = {};
  for (size_t i = 0; i < N; ++i) PutI32(bytes + 4 * i, dst[i]);
  ReadInto(ar, bytes, sizeof bytes, stored);
  for (size_t i = 0; i < N; ++i) dst[i] = GetI32(bytes + 4 * i);
}

}  // namespace record_io
