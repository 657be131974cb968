/*
 * Implements COM strings, variants, one-dimensional arrays and GUID text on plain malloc memory. A
 * BSTR points four bytes into its block, just past the byte count, so allocation, length and free
 * must all step by the same four bytes. A variant's tag decides how its content is released:
 * clearing one leads to SysFreeString, Release or SafeArrayDestroy, which in turn clears the
 * variants an array holds.
 */
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "platform/com.h"

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

BSTR SysAllocStringByteLen(const char* bytes, uint32_t byteLen) {
  // Byte count, payload, then three zero bytes. Two would not do for an odd length: with 3 payload
  // bytes the second char16_t takes bytes 2 and 3, so the terminator needs bytes 4 and 5.
  auto* block = static_cast<uint8_t*>(std::malloc(4 + static_cast<size_t>(byteLen) + 2 + 1));
  if (!block) return nullptr;
  std::memcpy(block, &byteLen, 4);
  if (bytes) std::memcpy(block + 4, bytes, byteLen);
  else std::memset(block + 4, 0, byteLen);
  block[4 + byteLen] = 0;
  block[4 + byteLen + 1] = 0;
  block[4 + byteLen + 2] = 0;
  return reinterpret_cast<BSTR>(block + 4);
}

BSTR SysAllocStringLen(const char16_t* s, uint32_t chars) {
  // Keeps chars * 2 within 32 bits: the largest accepted count, 0x3FFFFFFF, gives 0x7FFFFFFE
  // bytes.
  if (chars > 0x7FFFFFFFu / 2) return nullptr;
  return SysAllocStringByteLen(reinterpret_cast<const char*>(s), chars * 2);
}

BSTR SysAllocString(const char16_t* s) {
  if (!s) return nullptr;
  uint32_t n = 0;
  while (s[n]) ++n;
  return SysAllocStringLen(s, n);
}

// Takes the length from the view, so embedded zeros are kept, unlike the pointer overload, which
// stops at the first one.
BSTR SysAllocString(std::u16string_view s) { return SysAllocStringLen(s.data(), static_cast<uint32_t>(s.size())); }

void SysFreeString(BSTR s) {
  if (s) std::free(reinterpret_cast<uint8_t*>(s) - 4);
}

uint32_t SysStringByteLen(BSTR s) {
  if (!s) return 0;
  uint32_t n;
  std::memcpy(&n, reinterpret_cast<uint8_t*>(s) - 4, 4);
  return n;
}

// Rounds down: a string of 5 bytes has length 2.
uint32_t SysStringLen(BSTR s) { return SysStringByteLen(s) / 2; }

void VariantInit(VARIANT* v) { std::memset(v, 0, sizeof *v); }

HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_INVALIDARG;
  // A by-reference variant only points at someone else's storage, so nothing is freed and just the
  // variant itself is reset.
  if (!(v->vt & VT_BYREF)) {
    // VT_ARRAY is a flag combined with the element type, hence the bit test; the other cases
    // compare the whole tag.
    if (v->vt & VT_ARRAY) SafeArrayDestroy(v->parray);
    else if (v->vt == VT_BSTR) SysFreeString(v->bstrVal);
    else if ((v->vt == VT_UNKNOWN || v->vt == VT_DISPATCH) && v->punkVal) v->punkVal->Release();
  }
  VariantInit(v);
  return S_OK;
}

HRESULT VariantCopy(VARIANT* dst, const VARIANT* src) {
  if (!dst || !src) return E_INVALIDARG;
  // Must come before VariantClear, which would otherwise release the very value about to be
  // copied.
  if (dst == src) return S_OK;
  VariantClear(dst);
  *dst = *src;
  if (src->vt & VT_BYREF) return S_OK;
  if (src->vt & VT_ARRAY) {
    SAFEARRAY* s = src->parray;
    if (!s) return S_OK;
    SAFEARRAY* d = SafeArrayCreateVector(static_cast<VARTYPE>(s->fFeatures), s->rgsabound[0].lLbound,
                                         s->rgsabound[0].cElements);
    if (!d) { VariantInit(dst); return E_OUTOFMEMORY; }
    d->cbElements = s->cbElements;
    std::free(d->pvData);
    size_t bytes = static_cast<size_t>(s->cbElements) * s->rgsabound[0].cElements;
    d->pvData = std::malloc(bytes ? bytes : 1);
    if (bytes) std::memcpy(d->pvData, s->pvData, bytes);
    dst->parray = d;
  } else if (src->vt == VT_BSTR && src->bstrVal) {
    // Copied by byte length, so embedded zeros and an odd last byte survive.
    dst->bstrVal = SysAllocStringByteLen(reinterpret_cast<const char*>(src->bstrVal), SysStringByteLen(src->bstrVal));
  } else if ((src->vt == VT_UNKNOWN || src->vt == VT_DISPATCH) && src->punkVal) {
    // The struct assignment duplicated the pointer; this gives the copy a reference of its own.
    src->punkVal->AddRef();
  }
  return S_OK;
}

namespace {
uint32_t ElementSize(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_R4: case VT_INT: case VT_UINT: case VT_ERROR: return 4;
    case VT_R8: case VT_I8: case VT_UI8: return 8;
    case VT_BSTR: case VT_UNKNOWN: case VT_DISPATCH: return sizeof(void*);
    case VT_VARIANT: return sizeof(VARIANT);
    default: return 0;
  }
}
}  // namespace

// fFeatures keeps the element type so that SafeArrayGetVartype can answer it.
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, int32_t lbound, uint32_t elements) {
  uint32_t size = ElementSize(vt);
  // Size 0 marks an unsupported element type, and stopping here also keeps the next line from
  // dividing by zero.
  if (size == 0) return nullptr;
  // Caps the data at 2^31 bytes; for 8-byte elements that is 268435456 of them.
  if (elements > (1u << 31) / size) return nullptr;
  auto* sa = static_cast<SAFEARRAY*>(std::calloc(1, sizeof(SAFEARRAY)));
  if (!sa) return nullptr;
  sa->cDims = 1;
  sa->fFeatures = vt;
  sa->cbElements = size;
  // An empty array still gets one element's room, so null means only a failed allocation. Zero
  // filling makes fresh BSTR, pointer and VARIANT elements valid to destroy.
  sa->pvData = std::calloc(elements ? elements : 1, size);
  if (!sa->pvData) { std::free(sa); return nullptr; }
  sa->rgsabound[0].cElements = elements;
  sa->rgsabound[0].lLbound = lbound;
  return sa;
}

HRESULT SafeArrayDestroy(SAFEARRAY* sa) {
  if (!sa) return S_OK;
  if (sa->pvData) {
    if (sa->fFeatures == VT_BSTR) {
      auto** p = static_cast<BSTR*>(sa->pvData);
      for (uint32_t i = 0; i < sa->rgsabound[0].cElements; ++i) SysFreeString(p[i]);
    } else if (sa->fFeatures == VT_VARIANT) {
      auto* p = static_cast<VARIANT*>(sa->pvData);
      for (uint32_t i = 0; i < sa->rgsabound[0].cElements; ++i) VariantClear(&p[i]);
    }
  }
  std::free(sa->pvData);
  std::free(sa);
  return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* sa, void** data) {
  if (!sa || !data) return E_INVALIDARG;
  ++sa->cLocks;
  *data = sa->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* sa) {
  if (!sa) return E_INVALIDARG;
  // An unmatched call leaves the count at zero instead of wrapping it.
  if (sa->cLocks) --sa->cLocks;
  return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* sa, uint32_t dim, int32_t* lbound) {
  if (!sa || !lbound || dim != 1) return DISP_E_BADINDEX;
  *lbound = sa->rgsabound[0].lLbound;
  return S_OK;
}

// The bound is inclusive: lower bound 1 with 3 elements gives 3, and an empty array gives one less
// than its lower bound.
HRESULT SafeArrayGetUBound(SAFEARRAY* sa, uint32_t dim, int32_t* ubound) {
  if (!sa || !ubound || dim != 1) return DISP_E_BADINDEX;
  *ubound = sa->rgsabound[0].lLbound + static_cast<int32_t>(sa->rgsabound[0].cElements) - 1;
  return S_OK;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* sa, VARTYPE* vt) {
  if (!sa || !vt) return E_INVALIDARG;
  *vt = sa->fFeatures;
  return S_OK;
}

uint32_t SafeArrayGetElemsize(SAFEARRAY* sa) { return sa ? sa->cbElements : 0; }

std::string GuidToString(const GUID& g) {
  // The text takes 38 characters plus the terminator.
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

bool GuidFromString(std::string_view text, GUID* out) {
  // 38 is 32 hex digits, four hyphens and two braces. On failure out is left untouched.
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
  unsigned v[11];
  std::string s(text);
  if (std::sscanf(s.c_str(), "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                  &v[6], &v[7], &v[8], &v[9], &v[10]) != 11)
    return false;
  out->Data1 = v[0];
  out->Data2 = static_cast<uint16_t>(v[1]);
  out->Data3 = static_cast<uint16_t>(v[2]);
  for (int i = 0; i < 8; ++i) out->Data4[i] = static_cast<uint8_t>(v[3 + i]);
  return true;
}
