// Date-and-time values and spans: calendar conversions, sub-second formatting and the status
// rules of their arithmetic.
#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <ctime>

#include "controls/precise_time.h"

namespace {

// Checks the date-and-time value and its span at the level of raw ticks, which are 100 ns each and
// count from 1 January 1601, with negative ticks for earlier dates. Calendar fields go to ticks
// and back, first through tables of hand-picked cases and then through a day-by-day sweep. The
// later tests build values with the shared helpers and check getters, sub-seconds, clock reading,
// formatting and arithmetic. Throughout, a value carries a status beside its ticks, and null or
// invalid values must not pass for dates. The clock test sets the time zone and the format test
// sets the locale, both for the whole process.
std::string Utf8(const CString& s) { return platform::ToUtf8(s); }

// EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot be used in a
// function that returns one. Refused fields mark the test as failed, but the caller still gets the
// object and runs on.
CPreciseDateTime Make(int y, int mo, int d, int h, int mi, int s, int ms = 0, int us = 0, int ns = 0) {
  CPreciseDateTime t;
  EXPECT_TRUE(t.SetDateTime(y, mo, d, h, mi, s, ms, us, ns));
  return t;
}

TEST(PreciseDateTime, PartsToTicksCarriesAndRefuses) {
  struct Case {
    PreciseTimeParts in;
    bool ok;
    // One tick is 100 ns, so 1500 ms is 15'000'000 ticks.
    int64_t ticks;  // when ok
  };
  const Case cases[] = {
      {{1601, 1, 1, 0, 0, 0}, true, 0},
      {{1601, 1, 2, 0, 0, 0}, true, kTicksPerDay},
      {{1600, 12, 31, 23, 59, 59}, true, -kTicksPerSecond},
      // Nanoseconds round to 100 ns.
      {{1601, 1, 1, 0, 0, 0, 0, 0, 149}, true, 1},
      {{1601, 1, 1, 0, 0, 0, 0, 0, 150}, true, 2},
      // Fields past their range carry: 25 hours, 61 minutes, 1500 ms, day 32, minute -1.
      {{1601, 1, 1, 25, 0, 0}, true, kTicksPerDay + 3600 * kTicksPerSecond},
      {{1601, 1, 1, 0, 61, 0}, true, 3660 * kTicksPerSecond},
      {{1601, 1, 1, 0, 0, 0, 1500}, true, 15'000'000},
      {{1601, 1, 32, 0, 0, 0}, true, 31 * kTicksPerDay},
      {{1601, 1, 2, 0, -1, 0}, true, kTicksPerDay - 60 * kTicksPerSecond},
      {{2000, 13, 1, 0, 0, 0}, false, 0},
      {{2000, 0, 1, 0, 0, 0}, false, 0},
      {{29001, 1, 1, 0, 0, 0}, false, 0},
      {{-29001, 1, 1, 0, 0, 0}, false, 0},
      {{29000, 12, 31, 23, 59, 59}, true, 8'646'604'415'990'000'000},
      // Inside the year range but before what 64-bit ticks can count.
      {{-29000, 1, 1, 0, 0, 0}, false, 0},
      {{1601, 1, 1, 0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff}, false, 0},
  };
  for (const Case& c : cases) {
    // A marker no case expects. Finding it again after a refusal proves that a failed conversion
    // leaves the caller's variable untouched.
    int64_t ticks = -12345;
    SCOPED_TRACE(std::to_string(c.in.year) + "-" + std::to_string(c.in.month) + "-" + std::to_string(c.in.day));
    EXPECT_EQ(CPreciseDateTime::PartsToTicks(c.in, ticks), c.ok);
    EXPECT_EQ(ticks, c.ok ? c.ticks : -12345);
  }
}

TEST(PreciseDateTime, TicksToPartsGivesCalendarDayOfYearAndWeek) {
  PreciseTimeParts p;
  CPreciseDateTime::TicksToParts(0, p);
  EXPECT_EQ(p.year, 1601);
  EXPECT_EQ(p.dayOfWeek, 2);  // a Monday

  // 900 ns is a whole number of ticks, so it comes back exactly.
  CPreciseDateTime t = Make(2000, 2, 29, 12, 0, 5, 7, 8, 900);
  CPreciseDateTime::TicksToParts(t.m_ticks, p);
  EXPECT_EQ(p.year, 2000);
  EXPECT_EQ(p.month, 2);
  EXPECT_EQ(p.day, 29);
  EXPECT_EQ(p.hour, 12);
  EXPECT_EQ(p.minute, 0);
  EXPECT_EQ(p.second, 5);
  EXPECT_EQ(p.millisecond, 7);
  EXPECT_EQ(p.microsecond, 8);
  EXPECT_EQ(p.nanosecond, 900);
  // 31 days of January plus 29 of February.
  EXPECT_EQ(p.dayOfYear, 60);
  EXPECT_EQ(p.dayOfWeek, 3);  // a Tuesday

  // 25 hours roll over into the next day, and the next year.
  EXPECT_TRUE(t.SetDateTime(2000, 12, 31, 25, 0, 0));
  EXPECT_EQ(t.GetYear(), 2001);
  EXPECT_EQ(t.GetMonth(), 1);
  EXPECT_EQ(t.GetDay(), 1);
  EXPECT_EQ(t.GetHour(), 1);
}

// Every day of the stretches where calendars go wrong (around year 0, the century rules,
// 1601 itself, leap days) converts to parts and back to the same ticks, one day apart.
TEST(PreciseDateTime, DaySweepRoundTripsAcrossCenturiesAndYearZero) {
  // First and last year of each stretch, both included. The last one ends at the highest year the
  // conversion accepts.
  const int spans[][2] = {{-402, -398}, {-5, 5}, {1599, 1602}, {1899, 1901}, {1999, 2001}, {2099, 2101}, {28998, 29000}};
  for (const auto& span : spans) {
    int64_t first = 0;
    int64_t last = 0;
    ASSERT_TRUE(CPreciseDateTime::PartsToTicks({span[0], 1, 1, 0, 0, 0}, first));
    ASSERT_TRUE(CPreciseDateTime::PartsToTicks({span[1], 12, 31, 0, 0, 0}, last));
    // The day of the year is counted independently and restarts only on 1 January, so a leap year
    // has to reach 366.
    int expectDayOfYear = 1;
    // 0 means not known yet: the first day of a stretch only sets the weekday, and each later day
    // must follow on from it.
    int expectDayOfWeek = 0;
    for (int64_t t = first; t <= last; t += kTicksPerDay) {
      PreciseTimeParts p;
      // The added ticks are 12.3456789 s, which fills the second, millisecond, microsecond and
      // nanosecond fields (12, 345, 678, 900). The trip back therefore covers the time of day as
      // well as the date.
      CPreciseDateTime::TicksToParts(t + 123'456'789, p);
      int64_t back = 0;
      ASSERT_TRUE(CPreciseDateTime::PartsToTicks(p, back));
      ASSERT_EQ(back, t + 123'456'789) << p.year << "-" << p.month << "-" << p.day;
      if (p.month == 1 && p.day == 1) expectDayOfYear = 1;
      ASSERT_EQ(p.dayOfYear, expectDayOfYear++) << p.year << "-" << p.month << "-" << p.day;
      if (expectDayOfWeek) {
        ASSERT_EQ(p.dayOfWeek, expectDayOfWeek);
      }
      // Weekdays run from 1 for Sunday to 7 for Saturday, so 7 % 7 + 1 wraps to 1.
      expectDayOfWeek = p.dayOfWeek % 7 + 1;
    }
  }
  // Leap days of the proleptic calendar, before and after year 1.
  for (int year : {-400, -4, 0, 4, 1600, 2000}) {
    CPreciseDateTime t;
    ASSERT_TRUE(t.SetDateTime(year, 2, 29, 0, 0, 0));
    EXPECT_EQ(t.GetMonth(), 2) << year;
    EXPECT_EQ(t.GetDay(), 29) << year;
  }
  // Not leap years, so 29 February carries into 1 March instead of being refused. Years -100, 1700
  // and 1900 divide by 100 but not by 400.
  for (int year : {-100, -1, 1, 1700, 1900}) {
    CPreciseDateTime t;
    ASSERT_TRUE(t.SetDateTime(year, 2, 29, 0, 0, 0));
    EXPECT_EQ(t.GetMonth(), 3) << year;
  }
}

TEST(PreciseDateTime, GettersAndSystemTimeOnlyForValidValues) {
  CPreciseDateTime null;
  EXPECT_EQ(null.GetStatus(), kPreciseNull);
  // Starts out null; the refused month 13 turns it invalid, which is a different status.
  CPreciseDateTime bad;
  EXPECT_FALSE(bad.SetDateTime(2000, 13, 1, 0, 0, 0));
  EXPECT_EQ(bad.GetStatus(), kPreciseInvalid);
  PreciseSystemTime st;
  // -1 stands for "no value" in the getters, whichever of the two statuses is the cause.
  for (const CPreciseDateTime* t : {&null, &bad}) {
    EXPECT_EQ(t->GetYear(), -1);
    EXPECT_EQ(t->GetMillisecond(), -1);
    EXPECT_EQ(t->GetMicrosecond(), -1);
    EXPECT_FALSE(t->GetAsSystemTime(st));
  }
  ASSERT_TRUE(Make(2000, 2, 29, 12, 30, 45, 678).GetAsSystemTime(st));
  EXPECT_EQ(st.wYear, 2000);
  EXPECT_EQ(st.wMonth, 2);
  // One less than the 3 that TicksToParts gives for the same Tuesday, where Sunday is 1.
  EXPECT_EQ(st.wDayOfWeek, 2);  // Tuesday, Sunday being 0
  EXPECT_EQ(st.wDay, 29);
  EXPECT_EQ(st.wHour, 12);
  EXPECT_EQ(st.wMinute, 30);
  EXPECT_EQ(st.wSecond, 45);
  EXPECT_EQ(st.wMilliseconds, 678);
  // Before 1601 the record has no year to give.
  EXPECT_FALSE(Make(1600, 12, 31, 0, 0, 0).GetAsSystemTime(st));
}

TEST(PreciseDateTime, SubSecondsReplaceAndCarry) {
  CPreciseDateTime t = Make(2024, 6, 30, 23, 59, 59, 1, 2, 300);
  t.SetSubSeconds(7, 1500);  // 1500 us carry: 8 ms 500 us
  EXPECT_EQ(t.GetSecond(), 59);
  EXPECT_EQ(t.GetMillisecond(), 8);
  EXPECT_EQ(t.GetMicrosecond(), 500);
  // The old 300 ns are gone too: everything below the second is replaced, not added to.
  EXPECT_EQ(t.Format(u"%n"), u"000");
  // Before 1601 (negative ticks) the whole second is kept too.
  CPreciseDateTime old = Make(1500, 1, 1, 0, 0, 1, 999);
  old.SetSubSeconds(5, 0);
  EXPECT_EQ(old.GetSecond(), 1);
  EXPECT_EQ(old.GetMillisecond(), 5);
  CPreciseDateTime null;
  null.SetSubSeconds(5, 0);
  EXPECT_EQ(null.GetStatus(), kPreciseNull);
}

TEST(PreciseDateTime, LocalTimeOfTime64AndNow) {
  // The zone has to be set before the conversion for the expected text to hold on every machine;
  // tzset makes the C library read it.
  setenv("TZ", "UTC0", 1);
  tzset();
  CPreciseDateTime t;
  t.SetFromTime64(951'825'605);  // 2000-02-29 12:00:05 UTC
  EXPECT_EQ(Utf8(t.Format(u"%Y-%m-%d %H:%M:%S.%s")), "2000-02-29 12:00:05.000");
  t.SetFromTime64(INT64_MAX);  // no calendar time
  EXPECT_EQ(t.GetStatus(), kPreciseInvalid);

  // The same clock as the one read: time() may run on a coarser clock that lags it by a tick.
  const auto wall = [] { return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()); };
  const time_t before = wall();
  CPreciseDateTime now = CPreciseDateTime::GetCurrentTime();
  const time_t after = wall();
  CPreciseDateTime lo;
  CPreciseDateTime hi;
  lo.SetFromTime64(before);
  // The clock value has milliseconds and may lie past the whole second in after, so the upper
  // bound is the next second and is exclusive.
  hi.SetFromTime64(after + 1);
  EXPECT_EQ(now.GetStatus(), kPreciseValid);
  EXPECT_LE(lo.m_ticks, now.m_ticks);
  EXPECT_LT(now.m_ticks, hi.m_ticks);
  EXPECT_EQ(now.GetMicrosecond(), 0);  // milliseconds only
}

TEST(PreciseDateTime, FormatReplacesSubSecondsBeforeStrftime) {
  // %A and %B take their names from the locale; "C" gives the English ones expected below.
  setlocale(LC_ALL, "C");
  const CPreciseDateTime t = Make(2000, 2, 29, 12, 0, 5, 7, 8, 900);
  const struct {
    // For 7 ms, %s pads to three digits (007) and %#s does not (7); %u and %n do the same for
    // microseconds and nanoseconds.
    const char16_t* format;
    const char* text;
  } cases[] = {
      {u"%H:%M:%S.%s", "12:00:05.007"},
      {u"%H:%M:%S.%#s", "12:00:05.7"},
      {u"%u|%#u|%n|%#n", "008|8|900|900"},
      {u"%d %B %Y %H:%M:%S", "29 February 2000 12:00:05"},
      {u"%A %j", "Tuesday 060"},
      // An escaped percent sign is not a conversion of ours.
      {u"100%%s %s", "100%s 007"},
      {u"%", "%"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8(t.Format(c.format)), c.text) << c.text;

  // A long result is not cut to nothing.
  std::u16string longFormat;
  for (int i = 0; i < 40; ++i) longFormat += u"%Y-%m-%d ";
  // Each repeat is ten characters of date and a space, 440 in all.
  EXPECT_EQ(t.Format(longFormat).size(), 40u * 11);

  CPreciseDateTime null;
  EXPECT_EQ(null.Format(u"%H"), u"");
  CPreciseDateTime bad(0, kPreciseInvalid);
  EXPECT_EQ(Utf8(bad.Format(u"%H")), "Invalid DateTime");
}

TEST(PreciseDateTime, ArithmeticStatusRulesAndSpans) {
  const CPreciseDateTime a = Make(2000, 1, 1, 0, 0, 10, 500);
  const CPreciseDateTime b = Make(2000, 1, 1, 0, 0, 12);
  const CPreciseDateTime invalid(5, kPreciseInvalid);
  const CPreciseDateTime null(5, kPreciseNull);

  // 10.5 s less 12 s. Adding the span to b and taking it from a must lead back to the other
  // operand exactly.
  const CPreciseTimeSpan d = a - b;  // -1.5 s
  EXPECT_EQ(d.m_status, kPreciseValid);
  EXPECT_EQ(d.m_ticks, -15'000'000);
  EXPECT_EQ(d.GetTotalSeconds(), -1);  // toward zero
  EXPECT_EQ(d.GetTotalMicroseconds(), -1'500'000);
  EXPECT_EQ((b + d).m_ticks, a.m_ticks);
  EXPECT_EQ((a - d).m_ticks, b.m_ticks);

  const struct {
    // Null on either side outranks invalid, and invalid outranks valid.
    int left, right, result;
  } statuses[] = {
      {kPreciseValid, kPreciseInvalid, kPreciseInvalid},
      {kPreciseInvalid, kPreciseValid, kPreciseInvalid},
      {kPreciseInvalid, kPreciseNull, kPreciseNull},
      {kPreciseNull, kPreciseValid, kPreciseNull},
      {kPreciseValid, kPreciseValid, kPreciseValid},
  };
  for (const auto& s : statuses) {
    // The ticks are non-zero even where the status is not valid, so the result has to follow the
    // status.
    const CPreciseDateTime l(100, s.left);
    const CPreciseDateTime r(40, s.right);
    const CPreciseTimeSpan span(40, s.right);
    EXPECT_EQ((l - r).m_status, s.result);
    EXPECT_EQ((l + span).m_status, s.result);
    EXPECT_EQ((l - span).m_status, s.result);
    EXPECT_EQ((CPreciseTimeSpan(100, s.left) + span).m_status, s.result);
    EXPECT_EQ((CPreciseTimeSpan(100, s.left) - span).m_status, s.result);
  }
  EXPECT_EQ((invalid - null).m_status, kPreciseNull);

  CPreciseTimeSpan span;
  span.SetTimeSpan(1, 2, 3, 4, 5, 6, 749);
  // 749 ns comes to 7 ticks, and 6 us to 60.
  EXPECT_EQ(span.m_ticks, (((24 + 2) * 60 + 3) * 60 + 4) * kTicksPerSecond + 5 * kTicksPerMillisecond + 6 * 10 + 7);
  EXPECT_EQ(span.GetTotalSeconds(), 93784);
}

}  // namespace
