/*
 * Turns the VARIANTs, BSTRs and fixed fields that callers pass into bounded byte views and 8-bit
 * strings, and writes 32-bit values back. Array access passes the IsArray test first, then sizes
 * the view by what was allocated. The view borrows the array's memory, so it is valid only while
 * the caller's array is.
 */
#include "commserver/server/variant_values.h"

#include <algorithm>
#include <cstring>

#include "platform/text.h"

namespace norv {

uint32_t ElementSize(VARTYPE t) {
  switch (t) {
    case VT_I2:
    case VT_UI2:
      return 2;
    case VT_I4:
    case VT_R4:
    case VT_UI4:
      return 4;
    case VT_R8:
    case VT_I8:
    case VT_UI8:
      return 8;
    default:
      return 1;
  }
}

bool IsArray(const VARIANT* v) {
  return v && (v->vt & VT_ARRAY) && v->parray && v->parray->cDims == 1;
}

bool GetArrayBytes(const VARIANT* v, ArrayBytes* out) {
  *out = ArrayBytes{};
  if (!IsArray(v)) return false;
  SAFEARRAY* sa = v->parray;
  uint32_t elem = ElementSize(static_cast<VARTYPE>(v->vt & 0x0FFF));
  uint32_t count = sa->rgsabound[0].cElements;
  // The caller's type decides the element size, but never more than was allocated.
  uint64_t bytes = uint64_t(elem) * count;
  uint64_t allocated = uint64_t(sa->cbElements) * count;
  out->data = static_cast<uint8_t*>(sa->pvData);
  // A VT_R8 type over ten 4-byte elements asks for 80 bytes but 40 exist, so size is 40. count
  // stays 10 and elemSize 8, so loops must be bounded by size.
  out->size = static_cast<size_t>(std::min(bytes, allocated));
  out->count = count;
  out->elemSize = elem;
  if (!out->data) out->size = 0;
  return true;
}

std::string BstrText(BSTR s, size_t maxChars) {
  if (!s) return {};
  std::u16string_view view(s, SysStringLen(s));
  if (view.size() > maxChars) view = view.substr(0, maxChars);
  return platform::ToCp1252(view);
}

std::string VariantText(const VARIANT& v, size_t maxChars) {
  return v.vt == VT_BSTR ? BstrText(v.bstrVal, maxChars) : std::string();
}

std::string BstrLowBytes(BSTR s, size_t maxChars) {
  std::string out;
  if (!s) return out;
  uint32_t n = std::min<size_t>(SysStringLen(s), maxChars);
  out.reserve(n);
  // No code page lookup here: 0x20AC becomes 0xAC.
  for (uint32_t i = 0; i < n; ++i) out.push_back(static_cast<char>(s[i] & 0xFF));
  return out;
}

std::string FieldText(const uint8_t* p, size_t fieldSize) {
  const void* end = std::memchr(p, 0, fieldSize);
  size_t n = end ? static_cast<size_t>(static_cast<const uint8_t*>(end) - p) : fieldSize;
  return std::string(reinterpret_cast<const char*>(p), n);
}

BSTR AnsiToBstr(const std::string& text) { return SysAllocString(platform::FromCp1252(text)); }

bool CarriesPointer(const VARIANT& v) {
  const VARTYPE base = static_cast<VARTYPE>(v.vt & 0x0FFF);
  return (v.vt & (VT_ARRAY | VT_BYREF)) || base == VT_BSTR || base == VT_DISPATCH || base == VT_UNKNOWN ||
         base == VT_VARIANT;
}

void SetValueWord(VARIANT* v, uint32_t word, VARTYPE vt) {
  // The clear must precede the write, while the old pointer is still there to release. Without a
  // pointer the type is kept: a VT_I2 stays VT_I2 and `vt` is ignored.
  if (CarriesPointer(*v)) {
    VariantClear(v);
    v->vt = vt;
  }
  v->ulVal = word;
}

}  // namespace norv
