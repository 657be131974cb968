// Fixed-width types of the binary interfaces between the deliverables.
// These are the sizes the stored files and the C interfaces were defined with:
// BOOL/INT/long are 32-bit, WCHAR is UTF-16 (char16_t), never wchar_t.
#pragma once
#include <cstddef>
#include <cstdint>

using BOOL = int32_t;
using INT = int32_t;
using UINT = uint32_t;
using DWORD = uint32_t;
using ULONG = uint32_t;
using LONG = int32_t;
using WORD = uint16_t;
using BYTE = uint8_t;
using HRESULT = int32_t;
using WCHAR = char16_t;
using LPCWSTR = const WCHAR*;
using LPWSTR = WCHAR*;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16);
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}

// Exported C symbols of the shared libraries; everything else stays hidden.
#define CORVANE_EXPORT extern "C" __attribute__((visibility("default")))
