// Local date-and-time values and time spans at 100-nanosecond resolution, for the clock
// dialogs that compare the computer's clock with the instrument's down to milliseconds and
// for the exports that print start times with their sub-second parts. No widget code: the
// export worker formats these off the UI thread.
#pragma once
#include <cstdint>

#include "platform/text.h"
#include "platform/time.h"
#include "platform/types.h"

// The calendar parts of a value. Day of year (1-based) and day of week (1 = Sunday) are
// filled only when converting from ticks.
struct PreciseTimeParts {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  int microsecond = 0;
  int nanosecond = 0;
  int dayOfYear = 0;
  int dayOfWeek = 0;
};

// The system time record a clock dialog hands on (day of week 0 = Sunday).
struct PreciseSystemTime {
  WORD wYear = 0;
  WORD wMonth = 0;
  WORD wDayOfWeek = 0;
  WORD wDay = 0;
  WORD wHour = 0;
  WORD wMinute = 0;
  WORD wSecond = 0;
  WORD wMilliseconds = 0;
};

enum PreciseStatus : int { kPreciseValid = 0, kPreciseInvalid = 1, kPreciseNull = 2 };

// Statuses of a sum or difference: null wins over invalid, invalid over valid.
inline int CombinePreciseStatus(int a, int b) {
  if (a == kPreciseNull || b == kPreciseNull) return kPreciseNull;
  if (a == kPreciseInvalid || b == kPreciseInvalid) return kPreciseInvalid;
  return kPreciseValid;
}

constexpr int64_t kTicksPerMicrosecond = 10;
constexpr int64_t kTicksPerMillisecond = 10'000;
constexpr int64_t kTicksPerSecond = 10'000'000;
constexpr int64_t kTicksPerDay = 86'400 * kTicksPerSecond;

class CPreciseTimeSpan {
 public:
  CPreciseTimeSpan() = default;
  CPreciseTimeSpan(int64_t ticks, int status) : m_status(status), m_ticks(ticks) {}

  // Ticks of the sum of the parts (nanoseconds rounded to 100 ns); the span becomes valid.
  void SetTimeSpan(int64_t days, int64_t hours, int64_t minutes, int64_t seconds, int64_t milliseconds = 0,
                   int64_t microseconds = 0, int64_t nanoseconds = 0);
  // Truncated toward zero.
  int64_t GetTotalSeconds() const { return m_ticks / kTicksPerSecond; }
  int64_t GetTotalMicroseconds() const { return m_ticks / kTicksPerMicrosecond; }

  CPreciseTimeSpan operator+(const CPreciseTimeSpan& o) const;
  CPreciseTimeSpan operator-(const CPreciseTimeSpan& o) const;

  int m_status = kPreciseValid;
  int64_t m_ticks = 0;
};

class CPreciseDateTime {
 public:
  // A null value (status 2), as the framework's date values start.
  CPreciseDateTime() = default;
  CPreciseDateTime(int64_t ticks, int status) : m_status(status), m_ticks(ticks) {}

  // Parts to ticks since 1601-01-01 00:00. False for a year outside -29000..29000, a month
  // outside 1..12, or a result that does not fit the tick count; the other fields may run
  // past their range and carry into the next larger unit.
  static bool PartsToTicks(const PreciseTimeParts& parts, int64_t& ticks);
  // Ticks to parts of the proleptic Gregorian calendar, with day of year and day of week.
  static void TicksToParts(int64_t ticks, PreciseTimeParts& parts);

  // Status 0 when the parts convert, else 1; returns success.
  bool SetDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond = 0,
                   int microsecond = 0, int nanosecond = 0);
  // Keeps the date and the time of day and replaces the sub-second parts (nanoseconds 0);
  // 1000 microseconds or more carry into the milliseconds. Nothing happens to a value that
  // is not valid.
  void SetSubSeconds(UINT millisecond, UINT microsecond);
  // The local time of t, sub-second parts 0; invalid when t has no local time.
  void SetFromTime64(const platform::Time64& t);
  // The system's local time to the millisecond.
  static CPreciseDateTime GetCurrentTime();

  // -1 when the value is not valid.
  int GetYear() const { return Part(&PreciseTimeParts::year); }
  int GetMonth() const { return Part(&PreciseTimeParts::month); }
  int GetDay() const { return Part(&PreciseTimeParts::day); }
  int GetHour() const { return Part(&PreciseTimeParts::hour); }
  int GetMinute() const { return Part(&PreciseTimeParts::minute); }
  int GetSecond() const { return Part(&PreciseTimeParts::second); }
  int GetMillisecond() const { return Part(&PreciseTimeParts::millisecond); }
  int GetMicrosecond() const { return Part(&PreciseTimeParts::microsecond); }

  // False, and st untouched, when the value is not valid.
  bool GetAsSystemTime(PreciseSystemTime& st) const;

  // strftime of the value, after "%s"/"%#s" (milliseconds "%03d"/"%d"), "%u"/"%#u"
  // (microseconds) and "%n"/"%#n" (nanoseconds) were replaced. Null gives the empty text,
  // invalid the invalid-date text.
  CString Format(std::u16string_view format) const;

  CPreciseTimeSpan operator-(const CPreciseDateTime& o) const;
  CPreciseDateTime operator+(const CPreciseTimeSpan& span) const;
  CPreciseDateTime operator-(const CPreciseTimeSpan& span) const;

  int GetStatus() const { return m_status; }

  int m_status = kPreciseNull;
  int64_t m_ticks = 0;

 private:
  int Part(int PreciseTimeParts::*field) const;
};

// The text a value that is not a date shows.
constexpr int IDS_INVALID_DATETIME = 61593;
