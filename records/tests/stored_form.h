// Test helpers: build archive bytes by hand, field by field, as the stored layouts give them,
// and run an object's archive exchange over memory.
#pragma once
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/archive.h"
#include "platform/file.h"

namespace stored_form {

class Bytes {
 public:
  Bytes& i32(int32_t v) { return raw(&v, 4); }
  Bytes& u32(uint32_t v) { return raw(&v, 4); }
  Bytes& i64(int64_t v) { return raw(&v, 8); }
  Bytes& i16(int16_t v) { return raw(&v, 2); }
  Bytes& u8(uint8_t v) { return raw(&v, 1); }
  Bytes& f32(float v) { return raw(&v, 4); }
  Bytes& f64(double v) { return raw(&v, 8); }
  Bytes& fill(size_t n, uint8_t v) {
    bytes_.insert(bytes_.end(), n, v);
    return *this;
  }
  // Archive string form for texts shorter than 255 characters.
  Bytes& str(std::u16string_view s) {
    u8(0xFF).u8(0xFE).u8(0xFF).u8(static_cast<uint8_t>(s.size()));
    for (char16_t c : s) i16(static_cast<int16_t>(c));
    return *this;
  }
  // Archive time text.
  Bytes& time(const char* text14) {
    std::u16string s(text14, text14 + std::strlen(text14));
    return str(s);
  }
  Bytes& raw(const void* p, size_t n) {
    auto b = static_cast<const uint8_t*>(p);
    bytes_.insert(bytes_.end(), b, b + n);
    return *this;
  }
  Bytes& append(const std::vector<uint8_t>& v) { return raw(v.data(), v.size()); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  size_t size() const { return bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;
};

inline std::vector<uint8_t> Store(const std::function<void(CArchive&)>& fn, UINT schema = 2000) {
  platform::MemFile mem;
  {
    CArchive ar(mem, CArchive::store);
    ar.SetObjectSchema(schema);
    fn(ar);
    ar.Close();
  }
  return mem.bytes();
}

// Loads from the bytes; returns the number of bytes left unread.
inline uint64_t Load(const std::vector<uint8_t>& bytes, const std::function<void(CArchive&)>& fn,
                     UINT schema = 2000) {
  platform::SpanFile in(bytes.data(), bytes.size());
  CArchive ar(in, CArchive::load);
  ar.SetObjectSchema(schema);
  fn(ar);
  return ar.Remaining();
}

template <class T>
std::vector<uint8_t> StoreObject(T& obj, UINT schema = 2000) {
  return Store([&](CArchive& ar) { obj.Serialize(ar); }, schema);
}

template <class T>
uint64_t LoadObject(T& obj, const std::vector<uint8_t>& bytes, UINT schema = 2000) {
  return Load(bytes, [&](CArchive& ar) { obj.Serialize(ar); }, schema);
}

// Every strict prefix of a valid form must end in the archive error.
template <class Make>
void ExpectEveryTruncationFails(const std::vector<uint8_t>& bytes, Make make, UINT schema = 2000,
                                size_t step = 1) {
  for (size_t n = 0; n < bytes.size(); n += step) {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + n);
    auto obj = make();
    bool threw = false;
    try {
      LoadObject(*obj, cut, schema);
    } catch (const CArchiveException&) {
      threw = true;
    }
    if (!threw) {
      ADD_FAILURE() << "a form cut to " << n << " of " << bytes.size() << " bytes loaded";
      return;
    }
  }
}

}  // namespace stored_form
