// A window onto caller-owned memory that holds a section, or the part of a section that a bulk
// item or an older layout carries. Fields are addressed by their section offsets; a field that
// does not lie completely inside the window is not written, so no writer can run past the
// caller's buffer whatever the record holds.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/text.h"

namespace norv::api {

struct SectionOut {
  uint8_t* base = nullptr;  // where section offset `begin` lies
  size_t begin = 0;
  size_t end = 0;  // one past the last section offset the window holds

  bool Fits(size_t off, size_t n) const { return off >= begin && off + n <= end; }
  uint8_t* At(size_t off) const { return base + (off - begin); }

  void Bytes(size_t off, const void* p, size_t n) const {
    if (n && p && Fits(off, n)) std::memcpy(At(off), p, n);
  }
  void U32(size_t off, uint32_t v) const { Bytes(off, &v, 4); }
  void I32(size_t off, int32_t v) const { Bytes(off, &v, 4); }
  void F32(size_t off, float v) const { Bytes(off, &v, 4); }
  void I64(size_t off, int64_t v) const { Bytes(off, &v, 8); }
  void Floats(size_t off, const float* v, size_t n) const { Bytes(off, v, 4 * n); }
  void Ptr(size_t off, void* p) const { Bytes(off, &p, sizeof p); }
  void* GetPtr(size_t off) const {
    void* p = nullptr;
    if (Fits(off, sizeof p)) std::memcpy(&p, At(off), sizeof p);
    return p;
  }
  // A zero-terminated narrow text of at most cap - 1 bytes.
  void Text(size_t off, size_t cap, const std::string& s) const {
    if (!Fits(off, cap) || cap == 0) return;
    const size_t n = std::min(s.size(), cap - 1);
    std::memcpy(At(off), s.data(), n);
    std::memset(At(off + n), 0, cap - n);
  }
  void WText(size_t off, size_t cap, const std::u16string& s) const {
    if (!Fits(off, 2 * cap) || cap == 0) return;
    const size_t n = std::min(s.size(), cap - 1);
    std::memcpy(At(off), s.data(), 2 * n);
    std::memset(At(off + 2 * n), 0, 2 * (cap - n));
  }
};

// A record text as the narrow field holds it (the instrument's bytes, which agree with
// Windows-1252 wherever that page has the character), and the wide copy made from those bytes
// one by one through the instrument character map.
std::string NarrowText(const CString& text);
std::u16string WideFromNarrow(const std::string& narrow);

// Narrow field at narrowOff and its wide copy at wideOff, both of cap characters.
void PutTextPair(const SectionOut& out, size_t narrowOff, size_t wideOff, size_t cap, const CString& text);

}  // namespace norv::api
