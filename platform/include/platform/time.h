// 64-bit time (seconds since 1970-01-01 UTC) and its text forms.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

using Time64 = int64_t;

// The wall clock: for times the user reads, files keep or an instrument is sent.
Time64 Now();
// A clock that only moves forward, whatever NTP, the user or a resume from sleep does to the
// wall clock: for elapsed times, rates and deadlines, which a stepped wall clock would make
// negative, huge, never due or due at once. Its zero is some past moment, not a date.
int64_t MonotonicSeconds();
// Broken-down UTC / local time of a 64-bit time; false when the time cannot be represented.
bool ToUtc(Time64 t, struct tm& out);
bool ToLocal(Time64 t, struct tm& out);
// Inverse conversions; -1 when the date cannot be represented.
Time64 FromUtc(int year, int month, int day, int hour, int minute, int second);
Time64 FromLocal(int year, int month, int day, int hour, int minute, int second);

// "%Y%m%d%H%M%S" of the time taken as UTC (14 characters for the years 1000..9999).
std::string FormatCompactUtc(Time64 t);
// The same 14 characters into a caller's buffer, without the C library; false (and out
// untouched) for a time whose year has not four digits.
bool FormatCompactUtc(Time64 t, char (&out)[14]);
// Parses the 14-digit text as UTC; a year outside 1970..3000, a month outside 1..12, a day
// outside 1..31 or a text that is not 14 digits gives 0.
Time64 ParseCompactUtc(std::string_view text);

// Makes and reads the compact UTC text of times that mostly fall on the same day as the one
// before (a record's time history) in the archive's UTF-16LE form, keeping that day's date
// instead of working it out again. The results are those of FormatCompactUtc and
// ParseCompactUtc. One per archive; not shared between threads.
class CompactUtcDayCache {
 public:
  static constexpr size_t kTextBytes = 28;  // 14 UTF-16LE characters

  // Writes the 14 characters of FormatCompactUtc(t); false, and nothing written, for a time
  // whose year has not four digits.
  bool FormatUtf16(Time64 t, uint8_t* out);
  // Reads 14 UTF-16LE characters as ParseCompactUtc reads them; false, and t untouched, when
  // one is not an ASCII digit.
  bool ParseUtf16(const uint8_t* in, Time64& t);

 private:
  int64_t formatDay_ = INT64_MIN;
  uint8_t formatDate_[16] = {};
  bool parseKnown_ = false;
  bool parseInRange_ = false;
  uint8_t parseDate_[16] = {};
  Time64 parseDayStart_ = 0;
};

// strftime of a 64-bit time (UTC or local) into UTF-8, with the user's names of days and
// months.
std::string FormatTime(Time64 t, const char* fmt, bool utc);
// The same with the English names of the "C" locale, for files that the program reads back
// against its own month table whatever the user's language.
std::string FormatTimeC(Time64 t, const char* fmt, bool utc);

}  // namespace platform
