/*
 * Converts between seconds since 1970 and calendar dates, and writes and reads the compact form
 * YYYYMMDDhhmmss. The general conversions go through the C library, while the compact ones use
 * their own day arithmetic, DaysFromCivil and CivilFromDays, with tables of digit pairs.
 * CompactUtcDayCache does the same for UTF-16LE bytes and remembers the last date in each
 * direction, so a run of times on one day redoes just the time digits. Its two calls change
 * members without a lock, so threads must not share an instance unguarded.
 */
#include "platform/time.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <locale.h>

namespace platform {

Time64 Now() { return static_cast<Time64>(std::time(nullptr)); }

// Counts from an arbitrary start and ignores changes to the system clock, so only the difference
// of two results has a meaning.
int64_t MonotonicSeconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(steady_clock::now().time_since_epoch()).count();
}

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
  // -1 has mktime decide from the zone's rules whether summer time applies; 0 would put summer
  // times off by the shift.
  tm.tm_isdst = -1;
  time_t t = mktime(&tm);
  return static_cast<Time64>(t);
}

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, for any month 1..12 and any day (days
// past the month's end run on into the next months, as timegm counts them).
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Years are counted from March, so that a leap day is the last day of its year and shifts no
  // month after it.
  y -= m <= 2;
  // Rounds down for negative years too: -1 falls in era -1 as its year 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Five months from March on have 153 days, which gives the month starts 0, 31, 61 and so on.
  // February 29 is 337 + 29 - 1 = 365.
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days, and 719468 is the distance from 0000-03-01 to 1970-01-01. For
  // 2024-02-29 this is 5 * 146097 + 8765 - 719468 = 19782.
  return era * 146097 + doe - 719468;
}

struct CivilDate {
  int64_t year;
  int month;
  int day;
};

// The inverse of DaysFromCivil: 19782 gives era 5, doe 8765, yoe 23, doy 365 and mp 11, thus
// 2024-02-29.
CivilDate CivilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing: 8765 / 365 would give 24, but (8765 - 6) / 365 gives
  // 23.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (month <= 2), month, day};
}

// The times whose year has four digits, where the compact text is always 14 characters.
constexpr Time64 kFirstFourDigitYear = -30610224000;  // 1000-01-01 00:00:00
constexpr Time64 kLastFourDigitYear = 253402300799;   // 9999-12-31 23:59:59

// "00" to "99", so that each pair of digits is one table copy.
constexpr struct TwoDigitTable {
  char text[200];
  constexpr TwoDigitTable() : text() {
    for (int i = 0; i < 100; ++i) {
      text[2 * i] = static_cast<char>('0' + i / 10);
      text[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
  }
} kTwoDigits;

// The value is not checked and must be 0 to 99, or the copy reads outside the table.
void PutTwoDigits(char* out, uint32_t value) { std::memcpy(out, kTwoDigits.text + 2 * value, 2); }

}  // namespace

bool FormatCompactUtc(Time64 t, char (&out)[14]) {
  // Besides fixing the width, this keeps year / 100 within the table of pairs.
  if (t < kFirstFourDigitYear || t > kLastFourDigitYear) return false;
  int64_t days = t / 86400;
  int64_t secs = t % 86400;
  // Division rounds toward zero, so a time before 1970 needs a step back: -1 becomes day -1 with
  // second 86399, that is 23:59:59.
  if (secs < 0) {
    secs += 86400;
    --days;
  }
  const CivilDate date = CivilFromDays(days);
  const auto year = static_cast<uint32_t>(date.year);
  const auto second = static_cast<uint32_t>(secs);
  PutTwoDigits(out, year / 100);
  PutTwoDigits(out + 2, year % 100);
  PutTwoDigits(out + 4, static_cast<uint32_t>(date.month));
  PutTwoDigits(out + 6, static_cast<uint32_t>(date.day));
  PutTwoDigits(out + 8, second / 3600);
  PutTwoDigits(out + 10, second / 60 % 60);
  PutTwoDigits(out + 12, second % 60);
  return true;
}

namespace {

// "00" to "99" in UTF-16LE, four bytes each.
constexpr struct WideTwoDigitTable {
  uint8_t bytes[400];
  constexpr WideTwoDigitTable() : bytes() {
    for (int i = 0; i < 100; ++i) {
      bytes[4 * i] = static_cast<uint8_t>('0' + i / 10);
      bytes[4 * i + 2] = static_cast<uint8_t>('0' + i % 10);
    }
  }
} kWideTwoDigits;

void PutWideTwoDigits(uint8_t* out, uint32_t value) { std::memcpy(out, kWideTwoDigits.bytes + 4 * value, 4); }

// The value of the UTF-16LE digits from..to-1 (already checked).
uint32_t WideDigitsAt(const uint8_t* in, int from, int to) {
  uint32_t v = 0;
  for (int i = from; i < to; ++i) v = v * 10 + static_cast<uint32_t>(in[2 * i] - '0');
  return v;
}

// Whether characters from..to-1 are all ASCII digits.
bool WideDigits(const uint8_t* in, int from, int to) {
  unsigned bad = 0;
  // The high byte must be 0, or U+0130 would pass as '0' by its low byte 0x30. A character below
  // '0' wraps round in the uint8_t cast to a value over 9.
  for (int i = from; i < to; ++i)
    bad |= in[2 * i + 1] | static_cast<unsigned>(static_cast<uint8_t>(in[2 * i] - '0') > 9);
  return bad == 0;
}

}  // namespace

// Writes 28 bytes, 16 for the date and 12 for the time, with no terminator. Outside the four-digit
// years it returns false and leaves out untouched.
bool CompactUtcDayCache::FormatUtf16(Time64 t, uint8_t* out) {
  if (t < kFirstFourDigitYear || t > kLastFourDigitYear) return false;
  int64_t days = t / 86400;
  int64_t secs = t % 86400;
  if (secs < 0) {
    secs += 86400;
    --days;
  }
  if (days != formatDay_) {
    char digits[14];
    // Cannot fail, as the same range was checked above.
    FormatCompactUtc(t, digits);
    for (int i = 0; i < 8; ++i) {
      formatDate_[2 * i] = static_cast<uint8_t>(digits[i]);
      formatDate_[2 * i + 1] = 0;
    }
    formatDay_ = days;
  }
  const auto second = static_cast<uint32_t>(secs);
  std::memcpy(out, formatDate_, sizeof formatDate_);
  PutWideTwoDigits(out + 16, second / 3600);
  PutWideTwoDigits(out + 20, second / 60 % 60);
  PutWideTwoDigits(out + 24, second % 60);
  return true;
}

// False means that some character is not a digit, and t keeps its value. Digits whose date is out
// of range give true with t = 0, and that verdict is remembered with the date.
bool CompactUtcDayCache::ParseUtf16(const uint8_t* in, Time64& t) {
  // A date equal to the remembered one is known to be digits, so only the time part needs
  // checking. The members change after the digit check alone, so refused text leaves the cache as
  // it was.
  if (!parseKnown_ || std::memcmp(in, parseDate_, sizeof parseDate_) != 0) {
    if (!WideDigits(in, 0, 14)) return false;
    const auto year = static_cast<int>(WideDigitsAt(in, 0, 4));
    const auto month = static_cast<int>(WideDigitsAt(in, 4, 6));
    const auto day = static_cast<int>(WideDigitsAt(in, 6, 8));
    // The same limits as in ParseCompactUtc; the two must change together for both to read a text
    // alike.
    parseInRange_ = !(year < 1970 || year > 3000 || month < 1 || month > 12 || day < 1 || day > 31);
    parseDayStart_ = parseInRange_ ? DaysFromCivil(year, month, day) * 86400 : 0;
    std::memcpy(parseDate_, in, sizeof parseDate_);
    parseKnown_ = true;
  } else if (!WideDigits(in, 8, 14)) {
    return false;
  }
  t = parseInRange_ ? parseDayStart_ + WideDigitsAt(in, 8, 10) * 3600 + WideDigitsAt(in, 10, 12) * 60 +
                          WideDigitsAt(in, 12, 14)
                    : 0;
  return true;
}

std::string FormatCompactUtc(Time64 t) {
  char digits[14];
  if (FormatCompactUtc(t, digits)) return std::string(digits, sizeof digits);
  // The width can differ here: year 10000 gives 15 characters, which ParseCompactUtc refuses.
  return FormatTime(t, "%Y%m%d%H%M%S", true);
}

// Returns 0 for text it refuses, the same value as for 1970-01-01 00:00:00. "20230231000000" is
// accepted and means March 3.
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
  // Fields past their range (day 31 of a short month, hour 24..99, minute or second 60..99)
  // run on into the following ones, as the C library's timegm has them.
  return DaysFromCivil(v[0], v[1], v[2]) * 86400 + v[3] * 3600 + v[4] * 60 + v[5];
}

std::string FormatTime(Time64 t, const char* fmt, bool utc) {
  struct tm tm {};
  if (!(utc ? ToUtc(t, tm) : ToLocal(t, tm))) return {};
  char buf[256];
  // strftime returns 0 when the text does not fit in buf, so the result is then empty, not cut.
  size_t n = std::strftime(buf, sizeof buf, fmt, &tm);
  return std::string(buf, n);
}

std::string FormatTimeC(Time64 t, const char* fmt, bool utc) {
  // Made once and kept for the life of the process. It keeps month and day names independent of
  // the current locale, which FormatTime follows.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  struct tm tm {};
  if (!(utc ? ToUtc(t, tm) : ToLocal(t, tm))) return {};
  char buf[256];
  size_t n = c ? strftime_l(buf, sizeof buf, fmt, &tm, c) : std::strftime(buf, sizeof buf, fmt, &tm);
  return std::string(buf, n);
}

}  // namespace platform
