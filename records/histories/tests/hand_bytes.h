// Archive bytes written by hand, field by field, for comparing stored forms and for feeding
// loaders damaged input.
#pragma once
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "platform/file.h"

namespace handbytes {

struct Bytes {
  std::vector<uint8_t> b;
  Bytes& U8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  Bytes& U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  Bytes& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
  Bytes& I64(int64_t v) {
    U32(static_cast<uint32_t>(static_cast<uint64_t>(v)));
    return U32(static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32));
  }
  Bytes& F32(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return U32(u);
  }
  // Archive string form of a short ASCII text: 0xFF, 0xFFFE, length byte, UTF-16LE.
  Bytes& Text(const std::string& s) {
    U8(0xFF).U8(0xFE).U8(0xFF).U8(static_cast<uint8_t>(s.size()));
    for (char c : s) U8(static_cast<uint8_t>(c)).U8(0);
    return *this;
  }
};

inline std::vector<uint8_t> Store(const std::function<void(CArchive&)>& fn) {
  platform::MemFile mem;
  {
    CArchive ar(mem, CArchive::store);
    fn(ar);
    ar.Close();
  }
  return mem.bytes();
}

// Loads from bytes under an object schema; returns the bytes left unread.
inline uint64_t Load(const std::vector<uint8_t>& bytes, UINT schema, const std::function<void(CArchive&)>& fn) {
  platform::SpanFile span(bytes.data(), bytes.size());
  CArchive ar(span, CArchive::load);
  ar.SetObjectSchema(schema);
  fn(ar);
  return ar.Remaining();
}

}  // namespace handbytes
