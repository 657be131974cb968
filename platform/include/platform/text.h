// Text of the record model and the interfaces: UTF-16 strings (the Parts' CString),
// conversions to UTF-8 (paths, Qt) and Windows-1252 (narrow fixed-size fields), and
// printf-style formatting that yields UTF-16.
#pragma once
#include <cstdarg>
#include <string>
#include <string_view>

#include "platform/types.h"

using CString = std::u16string;

namespace platform {

std::string ToUtf8(std::u16string_view s);
std::u16string FromUtf8(std::string_view s);

// Windows-1252: one byte per character; characters it lacks become '?'.
std::string ToCp1252(std::u16string_view s);
std::u16string FromCp1252(std::string_view s);
char16_t Cp1252ToChar(unsigned char b);

// printf formatting (the C library's, so %f follows the numeric locale like the
// original program's formatting did). Format strings are UTF-8; the result is UTF-16.
std::u16string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::u16string VFormat(const char* fmt, va_list ap);
std::string FormatA(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Length of a zero-terminated UTF-16 text, bounded by max.
size_t WcsLen(const char16_t* s, size_t max = SIZE_MAX);
// Copies src into a fixed field of `capacity` characters, always terminated, cut when longer.
void CopyToField(char16_t* dst, size_t capacity, std::u16string_view src);
std::u16string FromField(const char16_t* src, size_t capacity);

// Case of names: protocol words, instrument file and folder names, registry and profile names,
// extensions, column letters. They fold the same in every session, whatever the user's
// language: the C library's case functions follow the session's locale, and under a Turkish one
// "I" lowers to a dotless i and "i" uppers to a dotted capital, so "THIST" would no longer match
// "THist" there.
//
// UTF-16 texts map with the Unicode letters' own case pairs (C.UTF-8's), ASCII alone where that
// locale is not installed.
std::u16string ToUpper(std::u16string_view s);
std::u16string ToLower(std::u16string_view s);
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);

// Narrow names fold A-Z and a-z only; every other byte (UTF-8 sequences too) stays as it is.
template <typename Char>
constexpr Char AsciiToLower(Char c) {
  return c >= Char('A') && c <= Char('Z') ? static_cast<Char>(c - Char('A') + Char('a')) : c;
}
template <typename Char>
constexpr Char AsciiToUpper(Char c) {
  return c >= Char('a') && c <= Char('z') ? static_cast<Char>(c - Char('a') + Char('A')) : c;
}
std::string AsciiLower(std::string_view s);
std::string AsciiUpper(std::string_view s);
bool EqualsNoCaseAscii(std::string_view a, std::string_view b);
bool StartsWithNoCaseAscii(std::string_view s, std::string_view prefix);
// Orders as a byte-wise comparison of the lower-cased texts would, without the copies.
bool LessNoCaseAscii(std::string_view a, std::string_view b);

std::u16string Trim(std::u16string_view s);
// A field of a delimited line as delimited readers take it: a text holding the delimiter, a
// double quote or a line break goes in double quotes with its quotes doubled; any other text
// stays as it is.
std::u16string QuoteDelimitedField(std::u16string_view text, std::u16string_view delimiter);
std::string QuoteDelimitedField(std::string_view text, std::string_view delimiter);

inline bool StartsWith(std::u16string_view s, std::u16string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}
inline bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace platform
