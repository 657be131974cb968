#include "platform/locale.h"

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <vector>

namespace platform {

std::string SetUserLocale() {
  const char* prev = std::setlocale(LC_ALL, nullptr);
  std::string saved = prev ? prev : "C";
  std::setlocale(LC_ALL, "");
  const struct lconv* lc = std::localeconv();
  if (lc && lc->decimal_point && (static_cast<unsigned char>(lc->decimal_point[0]) >= 0x80 || std::strlen(lc->decimal_point) != 1))
    std::setlocale(LC_NUMERIC, "C");
  return saved;
}

void RestoreLocale(const std::string& saved) { std::setlocale(LC_ALL, saved.c_str()); }

char DecimalSeparator() {
  const struct lconv* lc = std::localeconv();
  return (lc && lc->decimal_point && lc->decimal_point[0]) ? lc->decimal_point[0] : '.';
}

char ListSeparator() { return DecimalSeparator() == ',' ? ';' : ','; }

namespace {
locale_t NumericC() {
  static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", nullptr);
  return c;
}
}  // namespace

double ReadLeadingNumber(std::string_view text, std::string_view* rest) {
  std::string s(text);
  std::replace(s.begin(), s.end(), ',', '.');
  char* end = nullptr;
  const double v = strtod_l(s.c_str(), &end, NumericC());
  const size_t used = static_cast<size_t>(end - s.c_str());
  if (rest) *rest = text.substr(used);
  return used == 0 ? 0.0 : v;
}

bool ParseFloatC(std::string_view text, double* out) {
  std::string s(text);
  char* end = nullptr;
  double v = strtod_l(s.c_str(), &end, NumericC());
  if (end == s.c_str()) return false;
  while (*end == ' ' || *end == '\t') ++end;
  if (*end) return false;
  *out = v;
  return true;
}

namespace {

// One code point of UTF-8 at `i`, which moves past it; U+FFFD for a byte that starts none.
char32_t NextCodePoint(std::string_view s, size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  const int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + len > s.size()) {
    ++i;
    return 0xFFFD;
  }
  char32_t c = len == 1 ? b : b & (0x7F >> len);
  for (int k = 1; k < len; ++k) {
    const auto t = static_cast<unsigned char>(s[i + k]);
    if ((t & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    c = (c << 6) | (t & 0x3F);
  }
  i += len;
  return c;
}

// The first code point of a locale string (0 for an empty one).
char32_t FirstCodePoint(const char* s) {
  if (!s || !*s) return 0;
  size_t i = 0;
  return NextCodePoint(s, i);
}

// The digit's value (ASCII, Arabic-Indic, Persian, Devanagari), -1 for no digit.
int DigitValue(char32_t c) {
  for (char32_t zero : {U'0', U'\u0660', U'\u06F0', U'\u0966'})
    if (c >= zero && c <= zero + 9) return static_cast<int>(c - zero);
  return -1;
}

bool IsSpaceLike(char32_t c) { return c == U' ' || c == U'\u00A0' || c == U'\u202F' || c == U'\u2009'; }
bool IsApostrophe(char32_t c) { return c == U'\'' || c == U'\u2019'; }

// Whether `c` is typed for the locale's thousands separator `sep`.
bool IsGroupSeparator(char32_t c, char32_t sep) {
  if (sep == 0) return false;
  if (c == sep || c == U'\u066C') return true;
  if (IsSpaceLike(sep)) return IsSpaceLike(c);
  if (IsApostrophe(sep)) return IsApostrophe(c);
  return false;
}

// Whether the groups of a whole part (sizes from left to right) are the locale's: the one
// beside the decimal symbol of grouping[0] digits, the next of grouping[1] and so on (the last
// size repeating; CHAR_MAX: no more grouping), the leftmost of at most its size.
bool GroupsFit(const std::vector<int>& groups, const char* grouping) {
  if (!grouping || !*grouping || groups.size() < 2) return false;
  size_t g = 0;
  int size = 0;
  for (size_t k = groups.size(); k-- > 0;) {
    // CHAR_MAX: the groups end here, and the rest of the whole part stands as one.
    if (grouping[g] == CHAR_MAX) return k == 0;
    if (grouping[g] < 0) return false;
    size = grouping[g];
    if (grouping[g + 1]) ++g;
    if (k == 0) return groups[k] >= 1 && groups[k] <= size;
    if (groups[k] != size) return false;
  }
  return false;
}

}  // namespace

std::string UserNumberToC(std::string_view text) {
  const struct lconv* lc = std::localeconv();
  const char32_t point = lc ? FirstCodePoint(lc->decimal_point) : U'.';
  const char32_t sep = lc ? FirstCodePoint(lc->thousands_sep) : 0;
  const char* grouping = lc ? lc->grouping : nullptr;

  std::vector<char32_t> cps;
  for (size_t i = 0; i < text.size();) cps.push_back(NextCodePoint(text, i));
  size_t i = 0, n = cps.size();
  auto blank = [](char32_t c) { return c == U' ' || c == U'\t' || c == U'\u00A0' || c == U'\u202F'; };
  while (i < n && blank(cps[i])) ++i;
  while (n > i && blank(cps[n - 1])) --n;

  std::string out;
  if (i < n && (cps[i] == U'-' || cps[i] == U'+')) out += static_cast<char>(cps[i++]);
  // The whole part, with the sizes of its groups.
  std::vector<int> groups{0};
  bool separated = false;
  int digits = 0;
  for (; i < n; ++i) {
    if (const int d = DigitValue(cps[i]); d >= 0) {
      out += static_cast<char>('0' + d);
      ++groups.back();
      ++digits;
    } else if (IsGroupSeparator(cps[i], sep) && cps[i] != point && groups.back() > 0 && i + 1 < n &&
               DigitValue(cps[i + 1]) >= 0) {
      groups.push_back(0);
      separated = true;
    } else {
      break;
    }
  }
  if (separated && !GroupsFit(groups, grouping)) return {};
  if (i < n && (cps[i] == point || cps[i] == U'\u066B')) {
    out += '.';
    for (++i; i < n && DigitValue(cps[i]) >= 0; ++i, ++digits) out += static_cast<char>('0' + DigitValue(cps[i]));
  }
  if (digits == 0) return {};
  if (i < n && (cps[i] == U'e' || cps[i] == U'E')) {
    out += 'e';
    ++i;
    if (i < n && (cps[i] == U'-' || cps[i] == U'+')) out += static_cast<char>(cps[i++]);
    int expDigits = 0;
    for (; i < n && DigitValue(cps[i]) >= 0; ++i, ++expDigits) out += static_cast<char>('0' + DigitValue(cps[i]));
    if (expDigits == 0) return {};
  }
  return i == n ? out : std::string();
}

}  // namespace platform
