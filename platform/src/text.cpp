/*
 * Converts text between UTF-16, UTF-8 and Windows-1252, and formats, compares, trims and quotes
 * it. Malformed input does not stop a conversion: the UTF conversions put U+FFFD in its place, and
 * ToCp1252 puts '?' for a character it cannot hold. The printf-style calls share VFormat, which
 * takes the formatted bytes as UTF-8. Case-blind work comes in two kinds: the UTF-16 functions go
 * through MapCase and its one locale, while those named Ascii fold through AsciiToLower or
 * AsciiToUpper alone.
 */
#include "platform/text.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace platform {

std::string ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      // Each half carries ten bits of the value above 0x10000: D83D DE00 gives 0x10000 + 0xF400 +
      // 0x200 = U+1F600. The second half is consumed here, or the next pass would take it for a
      // lone one.
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;  // lone surrogate
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string FromUtf8(std::string_view s) {
  std::u16string out;
  // Enough for any input: no byte yields more than one unit, and a four-byte sequence yields two.
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    uint32_t c;
    size_t extra;
    if (b < 0x80) { c = b; extra = 0; }
    else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; extra = 1; }
    else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; extra = 2; }
    else if ((b & 0xF8) == 0xF0) { c = b & 0x07; extra = 3; }
    else { out += u'\uFFFD'; ++i; continue; }
    bool ok = true;
    // Stops at the first byte that is not of the form 10xxxxxx, or at the end of the text, so a
    // cut sequence is never read past its end.
    for (size_t k = 1; k <= extra; ++k) {
      if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) { ok = false; break; }
      c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    // Overlong forms, surrogate code points and values beyond U+10FFFF are not characters.
    static const uint32_t kMinForLength[4] = {0, 0x80, 0x800, 0x10000};
    // The table is indexed by the number of continuation bytes. C0 80 decodes to 0, below the 0x80
    // a two-byte form must reach, and is refused.
    if (ok && (c < kMinForLength[extra] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)) ok = false;
    // Only the lead byte is skipped, so a valid character right after a broken sequence survives:
    // E2 82 41 gives U+FFFD twice, then 'A'.
    if (!ok) { out += u'\uFFFD'; ++i; continue; }
    i += extra + 1;
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

namespace {
// Windows-1252 0x80..0x9F; 0 where the code page has no character.
const char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
}  // namespace

char16_t Cp1252ToChar(unsigned char b) {
  if (b >= 0x80 && b < 0xA0) {
    char16_t c = kCp1252High[b - 0x80];
    return c ? c : static_cast<char16_t>(b);  // undefined bytes map through, as the system does
  }
  return static_cast<char16_t>(b);
}

std::u16string FromCp1252(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (unsigned char b : s) out += Cp1252ToChar(b);
  return out;
}

std::string ToCp1252(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char16_t c : s) {
    // In these two ranges the code page and Unicode agree, so the unit is the byte.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      out += static_cast<char>(c);
      continue;
    }
    char mapped = '?';
    // The zero entries cannot match, since c is at least 0x80 here. U+20AC is found at k = 0 and
    // becomes 0x80.
    for (int k = 0; k < 32; ++k)
      if (kCp1252High[k] == c) { mapped = static_cast<char>(0x80 + k); break; }
    // The five bytes the code page leaves undefined were read as these controls: give them back.
    if (c >= 0x80 && c < 0xA0 && kCp1252High[c - 0x80] == 0) mapped = static_cast<char>(c);
    out += mapped;
  }
  return out;
}

// Formats into a stack buffer first and goes to the heap only when the text does not fit. A
// formatting error gives an empty string.
std::u16string VFormat(const char* fmt, va_list ap) {
  char small[512];
  va_list copy;
  // The first pass uses up the list it is given, so it gets a copy and leaves ap intact for a
  // second pass.
  va_copy(copy, ap);
  int n = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (n < 0) return {};
  // n leaves out the terminator, so 511 bytes still fit in the 512; at 512 the text would be cut
  // and the second pass is needed.
  if (static_cast<size_t>(n) < sizeof small) return FromUtf8(std::string_view(small, n));
  std::vector<char> big(static_cast<size_t>(n) + 1);
  std::vsnprintf(big.data(), big.size(), fmt, ap);
  return FromUtf8(std::string_view(big.data(), n));
}

std::u16string Format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::u16string s = VFormat(fmt, ap);
  va_end(ap);
  return s;
}

// The result passes through UTF-16 and back, so bytes that are not valid UTF-8 come out as the
// encoding of U+FFFD.
std::string FormatA(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::u16string s = VFormat(fmt, ap);
  va_end(ap);
  return ToUtf8(s);
}

// Never reads s[max], so a field filled to its last unit needs no terminator.
size_t WcsLen(const char16_t* s, size_t max) {
  if (!s) return 0;
  size_t n = 0;
  while (n < max && s[n]) ++n;
  return n;
}

// Cuts src to capacity - 1 units and zeroes all the rest, so the field is terminated and keeps
// nothing of its former content. "abc" in a field of 8 becomes three units and five zeros.
void CopyToField(char16_t* dst, size_t capacity, std::u16string_view src) {
  if (!dst || capacity == 0) return;
  size_t n = std::min(src.size(), capacity - 1);
  std::copy_n(src.data(), n, dst);
  std::fill(dst + n, dst + capacity, u'\0');
}

std::u16string FromField(const char16_t* src, size_t capacity) {
  return std::u16string(src, WcsLen(src, capacity));
}

namespace {

// One C.UTF-8 character class for the whole process, made once; null where it is not installed.
locale_t CaseLocale() {
  static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return loc;
}

// A character's other case, or the character itself where that case lies outside UTF-16's
// single units (a surrogate half maps to itself).
char16_t MapCase(char16_t c, bool upper) {
  const locale_t loc = CaseLocale();
  if (!loc) return upper ? AsciiToUpper(c) : AsciiToLower(c);
  const wint_t m = upper ? towupper_l(c, loc) : towlower_l(c, loc);
  return m <= 0xFFFF ? static_cast<char16_t>(m) : c;
}

}  // namespace

// Maps unit by unit, so the result has the length of the source, and a character stored as a
// surrogate pair keeps its case.
std::u16string ToUpper(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out) c = MapCase(c, true);
  return out;
}

std::u16string ToLower(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out) c = MapCase(c, false);
  return out;
}

// Comparing sizes first is sound because case mapping never changes the length. Identical units
// skip the locale lookup.
bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && MapCase(a[i], false) != MapCase(b[i], false)) return false;
  return true;
}

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiToLower(c);
  return out;
}

std::string AsciiUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiToUpper(c);
  return out;
}

bool EqualsNoCaseAscii(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiToLower(x) == AsciiToLower(y); });
}

bool StartsWithNoCaseAscii(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualsNoCaseAscii(s.substr(0, prefix.size()), prefix);
}

// Bytes compare as unsigned, so those from 0x80 up sort after ASCII whether or not char is signed.
// Letters count as lower case, which puts '_' (0x5F) before 'a' (0x61), and a prefix sorts before
// the longer text.
bool LessNoCaseAscii(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(AsciiToLower(x)) < static_cast<unsigned char>(AsciiToLower(y));
  });
}

namespace {

// Returns the text unchanged unless it holds the delimiter, a quote or a line break. Otherwise it
// is wrapped in quotes and each inner quote is doubled: a"b becomes "a""b". An empty delimiter
// never causes quoting, though find would match it everywhere.
template <typename Char>
std::basic_string<Char> Quoted(std::basic_string_view<Char> text, std::basic_string_view<Char> delimiter) {
  bool quote = !delimiter.empty() && text.find(delimiter) != text.npos;
  for (Char c : text) quote = quote || c == Char('"') || c == Char('\r') || c == Char('\n');
  if (!quote) return std::basic_string<Char>(text);
  std::basic_string<Char> out(1, Char('"'));
  for (Char c : text) {
    out += c;
    if (c == Char('"')) out += c;
  }
  out += Char('"');
  return out;
}

}  // namespace

std::u16string QuoteDelimitedField(std::u16string_view text, std::u16string_view delimiter) {
  return Quoted<char16_t>(text, delimiter);
}

std::string QuoteDelimitedField(std::string_view text, std::string_view delimiter) { return Quoted<char>(text, delimiter); }

// Strips only space, tab, CR and LF. On all-blank text the first loop brings b up to e, so the
// second does nothing and the result is empty.
std::u16string Trim(std::u16string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == u' ' || s[b] == u'\t' || s[b] == u'\r' || s[b] == u'\n')) ++b;
  while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t' || s[e - 1] == u'\r' || s[e - 1] == u'\n')) --e;
  return std::u16string(s.substr(b, e - b));
}

}  // namespace platform
