// Reading the values callers pass in VARIANTs: the 32-bit value word, texts of a BSTR in the
// 8-bit code page, and one-dimensional SAFEARRAYs as bounded byte views.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/com.h"

namespace norv {

// The bytes of a caller's array: never more than the array holds.
struct ArrayBytes {
  uint8_t* data = nullptr;
  size_t size = 0;       // element size x element count (bounded by the allocation)
  uint32_t count = 0;    // element count
  uint32_t elemSize = 0; // element size the caller's type gives
};

// True for a VARIANT carrying a SAFEARRAY (VT_ARRAY set, array present, one dimension).
bool IsArray(const VARIANT* v);
// The array's bytes; false when the VARIANT carries no usable array.
bool GetArrayBytes(const VARIANT* v, ArrayBytes* out);
// Element size by element type: 2 for I2/UI2, 4 for I4/R4/UI4, 8 for R8/I8/UI8, 1 otherwise.
uint32_t ElementSize(VARTYPE elementType);

// The BSTR of a VT_BSTR VARIANT as 8-bit text (Windows-1252), cut to maxChars; empty for
// any other type.
std::string VariantText(const VARIANT& v, size_t maxChars = SIZE_MAX);
std::string BstrText(BSTR s, size_t maxChars = SIZE_MAX);
// Low byte of each UTF-16 unit, as the instrument's text payloads carry it.
std::string BstrLowBytes(BSTR s, size_t maxChars);

// A NUL-terminated 8-bit text inside a fixed field, never reading past the field.
std::string FieldText(const uint8_t* p, size_t fieldSize);
// A new BSTR of 8-bit text.
BSTR AnsiToBstr(const std::string& text);

// True when the VARIANT's value word is a pointer: a text, an object, an array or a reference.
bool CarriesPointer(const VARIANT& v);
// Writes the 32-bit value word. A VARIANT that held a pointer is cleared first and becomes
// `vt`, so that nobody later frees a pointer the word has overwritten.
void SetValueWord(VARIANT* v, uint32_t word, VARTYPE vt = VT_I4);

}  // namespace norv
