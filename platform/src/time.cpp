#include "platform/time.h"

#include <cstring>
#include <ctime>
#include <locale.h>

namespace platform {

Time64 Now() { return static_cast<Time64>(std::time(nullptr)); }

bool ToUtc(Time64 t, struct tm& out) {
  time_t tt = static_cast<time_t>(t);
  return gmtime_r(&tt, &out) != nullptr;
}

bool ToLocal(Time64 t, struct tm& out) {
  time_t tt = static_cast<time_t>(t);
  return localtime_r(&tt, &out) != nullptr;
}

Time64 FromUtc(int year, int month, int day, int hour, int minute, int second) {
  struct tm tm {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  time_t t = timegm(&tm);
  return static_cast<Time64>(t);
}

Time64 FromLocal(int year, int month, int day, int hour, int minute, int second) {
  struct tm tm {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  time_t t = mktime(&tm);
  return static_cast<Time64>(t);
}

std::string FormatCompactUtc(Time64 t) { return FormatTime(t, "%Y%m%d%H%M%S", true); }

Time64 ParseCompactUtc(std::string_view text) {
  if (text.size() != 14) return 0;
  int v[6];
  const int widths[6] = {4, 2, 2, 2, 2, 2};
  size_t pos = 0;
  for (int i = 0; i < 6; ++i) {
    int n = 0;
    for (int k = 0; k < widths[i]; ++k) {
      char c = text[pos++];
      if (c < '0' || c > '9') return 0;
      n = n * 10 + (c - '0');
    }
    v[i] = n;
  }
  if (v[0] < 1970 || v[0] > 3000 || v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > 31) return 0;
  return FromUtc(v[0], v[1], v[2], v[3], v[4], v[5]);
}

std::string FormatTime(Time64 t, const char* fmt, bool utc) {
  struct tm tm {};
  if (!(utc ? ToUtc(t, tm) : ToLocal(t, tm))) return {};
  char buf[256];
  size_t n = std::strftime(buf, sizeof buf, fmt, &tm);
  return std::string(buf, n);
}

std::string FormatTimeC(Time64 t, const char* fmt, bool utc) {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  struct tm tm {};
  if (!(utc ? ToUtc(t, tm) : ToLocal(t, tm))) return {};
  char buf[256];
  size_t n = c ? strftime_l(buf, sizeof buf, fmt, &tm, c) : std::strftime(buf, sizeof buf, fmt, &tm);
  return std::string(buf, n);
}

}  // namespace platform
