#include "platform/locale.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace platform {

std::string SetUserLocale() {
  const char* prev = std::setlocale(LC_ALL, nullptr);
  std::string saved = prev ? prev : "C";
  std::setlocale(LC_ALL, "");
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

}  // namespace platform
