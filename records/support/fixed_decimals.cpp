#include "records/support/fixed_decimals.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstring>
#include <string_view>

size_t WriteFixed(char* buf, double value, int decimals, char point) {
  decimals = std::clamp(decimals, 0, kMaxFixedDecimals);
  if (!std::isfinite(value)) {
    size_t n = 0;
    if (std::signbit(value)) buf[n++] = '-';
    for (const char* w = std::isnan(value) ? "nan" : "inf"; *w; ++w) buf[n++] = *w;
    return n;
  }
  // Fast path: away from a tie the exact binary value and its shortest decimal round alike, so
  // the correctly rounded digits serve. Only a value whose scaled fraction lies within a few
  // units in the last place of one half needs its shortest form.
  const double magnitude = std::fabs(value);
  if (magnitude < 1e15 && decimals <= 9) {
    static constexpr double kScale[10] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    const double scaled = magnitude * kScale[decimals];
    if (std::fabs(scaled - std::floor(scaled) - 0.5) > scaled * 1e-14 + 1e-300) {
      size_t n = static_cast<size_t>(
          std::to_chars(buf, buf + kFixedTextCapacity, value, std::chars_format::fixed, decimals).ptr - buf);
      if (value == 0.0 && buf[0] == '-') std::memmove(buf, buf + 1, --n);
      if (decimals > 0 && point != '.') buf[n - static_cast<size_t>(decimals) - 1] = point;
      return n;
    }
  }
  // The shortest decimal that reads back as the value, in plain notation: at most 309 integer
  // digits (DBL_MAX) or "0." and 324 fraction digits (the smallest subnormal).
  char shortest[340];
  const char* end = std::to_chars(shortest, shortest + sizeof shortest, magnitude, std::chars_format::fixed).ptr;
  const char* dot = std::find(static_cast<const char*>(shortest), end, '.');
  const char* frac = dot == end ? end : dot + 1;
  const size_t fracLen = static_cast<size_t>(end - frac);
  const size_t dec = static_cast<size_t>(decimals);

  // Two places ahead of the digits for a carried "1" and the sign.
  char* const digits = buf + 2;
  size_t n = static_cast<size_t>(dot - shortest);
  std::memcpy(digits, shortest, n);
  if (dec > 0) {
    digits[n++] = point;
    const size_t kept = std::min(fracLen, dec);
    std::memcpy(digits + n, frac, kept);
    std::memset(digits + n + kept, '0', dec - kept);
    n += dec;
  }
  char* first = digits;
  // The first dropped digit decides: 5 and above is a half or more of the last kept place
  // (the form is the shortest, so a 5 alone is an exact tie), which rounds away from zero.
  if (fracLen > dec && frac[dec] >= '5') {
    char* p = digits + n - 1;
    for (;; --p) {
      if (p < digits) {
        *--first = '1';
        break;
      }
      if (*p == point) continue;
      if (*p != '9') {
        ++*p;
        break;
      }
      *p = '0';
    }
  }
  if (std::signbit(value) && value != 0.0) *--first = '-';
  const size_t length = static_cast<size_t>(digits + n - first);
  std::memmove(buf, first, length);
  return length;
}

void AppendFixed(std::string& out, double value, int decimals, char point) {
  char buf[kFixedTextCapacity];
  out.append(buf, WriteFixed(buf, value, decimals, point));
}

std::string FormatFixedA(double value, int decimals) {
  // The symbol printf's "%f" writes under the numeric locale (it may take more than a byte).
  const char* symbol = std::localeconv()->decimal_point;
  const std::string_view locale = symbol && *symbol ? symbol : ".";
  char buf[kFixedTextCapacity];
  const size_t n = WriteFixed(buf, value, decimals, '.');
  if (locale == ".") return std::string(buf, n);
  std::string out(buf, n);
  const size_t at = out.find('.');
  if (at != std::string::npos) out.replace(at, 1, locale);
  return out;
}

CString FormatFixed(double value, int decimals) { return platform::FromUtf8(FormatFixedA(value, decimals)); }

std::string FormatFixedA(double value, int decimals, int width, bool zeroPad) {
  std::string text = FormatFixedA(value, decimals);
  // Counted in bytes, as printf counts its field (a decimal symbol may take more than one).
  if (width <= 0 || text.size() >= static_cast<size_t>(width)) return text;
  const size_t fill = static_cast<size_t>(width) - text.size();
  if (zeroPad && std::isfinite(value)) text.insert(text[0] == '-' ? 1 : 0, fill, '0');
  else text.insert(0, fill, ' ');
  return text;
}

CString FormatFixed(double value, int decimals, int width, bool zeroPad) {
  return platform::FromUtf8(FormatFixedA(value, decimals, width, zeroPad));
}

CString FormatFixedLike(const char* format, double value) {
  if (!format) return {};
  // "%" ["0"] [width] "." decimals "f" and nothing more.
  const char* p = format;
  auto take = [&p](char c) { return *p == c ? (++p, true) : false; };
  auto number = [&p](int& out) {
    const char* start = p;
    while (*p >= '0' && *p <= '9' && p - start < 3) out = out * 10 + (*p++ - '0');
    return p > start;
  };
  int width = 0, decimals = 0;
  bool fixed = take('%');
  const bool zeroPad = fixed && take('0');
  if (fixed) number(width);
  fixed = fixed && take('.') && number(decimals) && take('f') && *p == '\0' && decimals <= kMaxFixedDecimals;
  if (!fixed) return platform::Format(format, value);
  return FormatFixed(value, decimals, width, zeroPad);
}
