/*
 * A value is a signed count of 100 ns ticks from 1601-01-01 plus a status, and calendar parts are
 * worked out on demand. PartsToTicks and TicksToParts are the two bridges: SetDateTime uses the
 * first; the part getters, GetAsSystemTime and Format use the second. Both go through a day
 * number, with floor division so that dates before the origin come out right. Sums and differences
 * work on ticks alone and merge the statuses. No time zone is stored: SetFromTime64 converts to
 * local time once, and everything after that is plain calendar arithmetic.
 */
#include "controls/precise_time.h"

#include <chrono>
#include <ctime>
#include <cwchar>
#include <limits>
#include <vector>

#include "platform/resources.h"

namespace {

const platform::StringResource kPreciseTimeStrings[] = {
    {IDS_INVALID_DATETIME, "Invalid DateTime"},
};

void EnsurePreciseTimeStrings() {
  // A function-local static registers the strings on the first call only, and the language makes
  // that initialisation thread-safe. Format relies on this before it loads the invalid-date text.
  static const platform::StringTableRegistrar registrar(kPreciseTimeStrings, std::size(kPreciseTimeStrings));
}

constexpr int64_t kDayNumberOf1601 = 584754;
// Day number (as below) of 1970-01-01, the origin of the civil-date conversion.
constexpr int64_t kDayNumberOf1970 = 719528;
constexpr int kMinYear = -29000;
constexpr int kMaxYear = 29000;

// C++ division truncates toward zero: -7 / 2 is -3 with remainder -1. The signs differ and the
// remainder is not 0, so 1 is taken off, giving -4; FloorMod(-7, 2) is then 1. For a positive
// divisor FloorMod is never negative.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
int64_t FloorMod(int64_t a, int64_t b) { return a - FloorDiv(a, b) * b; }

bool IsLeapYear(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Days since 0000-01-01 plus one day short of it (day number 0 is 0000-01-01, 584754 is
// 1601-01-01). Floor division keeps the count right for the years before year 1, where
// truncating division would misplace every leap day.
int64_t DayNumber(int64_t year, int month, int64_t day) {
  static const int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  // The divisions count the leap day of the year itself from January on, so the next line takes it
  // back for January and February. In 2000, February 29 gives 730545 - 1 = 730544 and March 1
  // gives 730545. The day is not limited to the month: day 0 is the last day of the month before.
  int64_t n = year * 365 + FloorDiv(year, 4) - FloorDiv(year, 100) + FloorDiv(year, 400) + kDaysBefore[month - 1] + day;
  if (month <= 2 && IsLeapYear(year)) --n;
  return n;
}

// Civil date of a count of days since 1970-01-01 (proleptic Gregorian).
void CivilFromDays(int64_t z, int64_t& y, int& m, int& d) {
  // Moves the origin to 0000-03-01. With years starting in March the leap day comes last, so month
  // lengths follow one fixed pattern. The calendar repeats every 146097 days, or 400 years, and
  // the rest is worked out within one such era.
  z += 719468;
  const int64_t era = FloorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0, and five of them from March on take 153 days. For 1970-01-01 the
  // era is 4, the year of the era 369 and the day of the year 306, so mp is 10: month 1, day 1.
  // January and February belong to the next civil year, hence 1600 + 369 + 1.
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = yoe + era * 400 + (m <= 2);
}

CString FromWide(const std::wstring_view w) {
  CString out;
  out.reserve(w.size());
  for (wchar_t c : w) {
    auto cp = static_cast<char32_t>(c);
    // Characters beyond 16 bits become a surrogate pair: U+1F600 leaves 0xF600, which splits into
    // 0xD83D and 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::wstring ToWide(std::u16string_view s) {
  std::wstring out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    // Only a high surrogate directly followed by a low one is joined; a lone surrogate is passed
    // on unchanged.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    out.push_back(static_cast<wchar_t>(c));
  }
  return out;
}

// Replaces the sub-second conversions, which strftime does not know; "%%" stays for strftime.
std::wstring ReplaceSubSeconds(std::wstring_view fmt, const PreciseTimeParts& p) {
  std::wstring out;
  out.reserve(fmt.size() + 8);
  for (size_t i = 0; i < fmt.size(); ++i) {
    // A percent sign at the very end has no conversion letter and is copied as it is.
    if (fmt[i] != L'%' || i + 1 >= fmt.size()) {
      out.push_back(fmt[i]);
      continue;
    }
    const bool alt = fmt[i + 1] == L'#' && i + 2 < fmt.size();
    // With 7 milliseconds "%S.%s" becomes "%S.007" and "%#s" becomes "7". This takes over %u and
    // %n, which strftime itself would read as weekday number and newline.
    const wchar_t conv = alt ? fmt[i + 2] : fmt[i + 1];
    int value = -1;
    if (conv == L's') value = p.millisecond;
    if (conv == L'u') value = p.microsecond;
    if (conv == L'n') value = p.nanosecond;
    if (value < 0) {
      // Not ours: copy the conversion whole, so "%%s" stays a percent sign and an "s".
      out.push_back(fmt[i]);
      out.push_back(fmt[++i]);
      continue;
    }
    wchar_t digits[16];
    std::swprintf(digits, std::size(digits), alt ? L"%d" : L"%03d", value);
    out += digits;
    i += alt ? 2 : 1;
  }
  return out;
}

// The sum (sign 1) or difference (sign -1) of two tick counts under the status rules: null
// wins over invalid, invalid over valid; only a valid result carries ticks.
template <typename Result>
Result CombineTicks(int64_t a, int statusA, int64_t b, int statusB, int sign) {
  const int status = CombinePreciseStatus(statusA, statusB);
  return Result(status == kPreciseValid ? a + sign * b : 0, status);
}

}  // namespace

void CPreciseTimeSpan::SetTimeSpan(int64_t days, int64_t hours, int64_t minutes, int64_t seconds,
                                   int64_t milliseconds, int64_t microseconds, int64_t nanoseconds) {
  // Parts beyond their usual range simply add up, so 90 minutes equal 1 hour 30. Adding 50 before
  // dividing rounds to the nearest tick: 149 ns give 1 tick, 150 ns give 2.
  m_ticks = (((days * 24 + hours) * 60 + minutes) * 60 + seconds) * kTicksPerSecond + milliseconds * kTicksPerMillisecond +
            microseconds * kTicksPerMicrosecond + (nanoseconds + 50) / 100;
  m_status = kPreciseValid;
}

CPreciseTimeSpan CPreciseTimeSpan::operator+(const CPreciseTimeSpan& o) const {
  return CombineTicks<CPreciseTimeSpan>(m_ticks, m_status, o.m_ticks, o.m_status, 1);
}

CPreciseTimeSpan CPreciseTimeSpan::operator-(const CPreciseTimeSpan& o) const {
  return CombineTicks<CPreciseTimeSpan>(m_ticks, m_status, o.m_ticks, o.m_status, -1);
}

bool CPreciseDateTime::PartsToTicks(const PreciseTimeParts& p, int64_t& ticks) {
  // The month must be checked before DayNumber, which uses it as a table index. The year limits
  // are only coarse: 64-bit ticks reach about 29,227 years either side of 1601, so year -29000
  // with ordinary fields passes here and fails the range check below.
  if (p.year < kMinYear || p.year > kMaxYear || p.month < 1 || p.month > 12) return false;
  // Every field is added at its own weight, which carries an overflowing field into the
  // larger units; 128 bits keep extreme fields from wrapping before the range check.
  const __int128 days = DayNumber(p.year, p.month, p.day) - kDayNumberOf1601;
  const __int128 seconds = days * 86400 + static_cast<__int128>(p.hour) * 3600 + static_cast<__int128>(p.minute) * 60 + p.second;
  // Rounding may carry as well: 950 ns become 10 ticks, a whole microsecond.
  const __int128 t = seconds * kTicksPerSecond + static_cast<__int128>(p.millisecond) * kTicksPerMillisecond +
                     static_cast<__int128>(p.microsecond) * kTicksPerMicrosecond + (static_cast<__int128>(p.nanosecond) + 50) / 100;
  if (t < std::numeric_limits<int64_t>::min() || t > std::numeric_limits<int64_t>::max()) return false;
  ticks = static_cast<int64_t>(t);
  return true;
}

void CPreciseDateTime::TicksToParts(int64_t ticks, PreciseTimeParts& p) {
  // Floor division keeps the rest within 0 and one day. Tick -1 is day -1 with 863,999,999,999
  // ticks left, which is 1600-12-31 23:59:59.9999999.
  const int64_t days = FloorDiv(ticks, kTicksPerDay);
  int64_t rest = ticks - days * kTicksPerDay;
  const int64_t dayNumber = days + kDayNumberOf1601;
  int64_t year = 0;
  CivilFromDays(dayNumber - kDayNumberOf1970, year, p.month, p.day);
  p.year = static_cast<int>(year);
  p.dayOfYear = static_cast<int>(dayNumber - DayNumber(year, 1, 1) + 1);
  // 1601-01-01 was a Monday (2 when Sunday is 1).
  p.dayOfWeek = static_cast<int>(FloorMod(days + 1, 7)) + 1;
  p.hour = static_cast<int>(rest / (3600 * kTicksPerSecond));
  rest %= 3600 * kTicksPerSecond;
  p.minute = static_cast<int>(rest / (60 * kTicksPerSecond));
  rest %= 60 * kTicksPerSecond;
  p.second = static_cast<int>(rest / kTicksPerSecond);
  rest %= kTicksPerSecond;
  p.millisecond = static_cast<int>(rest / kTicksPerMillisecond);
  rest %= kTicksPerMillisecond;
  p.microsecond = static_cast<int>(rest / kTicksPerMicrosecond);
  // One tick is 100 ns, so this is a multiple of 100 from 0 to 900.
  p.nanosecond = static_cast<int>(rest % kTicksPerMicrosecond) * 100;
}

bool CPreciseDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond,
                                   int microsecond, int nanosecond) {
  PreciseTimeParts p;
  p.year = year;
  p.month = month;
  p.day = day;
  p.hour = hour;
  p.minute = minute;
  p.second = second;
  p.millisecond = millisecond;
  p.microsecond = microsecond;
  p.nanosecond = nanosecond;
  int64_t ticks = 0;
  const bool ok = PartsToTicks(p, ticks);
  // A failed conversion also discards the earlier value.
  m_ticks = ok ? ticks : 0;
  m_status = ok ? kPreciseValid : kPreciseInvalid;
  return ok;
}

void CPreciseDateTime::SetSubSeconds(UINT millisecond, UINT microsecond) {
  if (m_status != kPreciseValid) return;
  // Rounding down, not toward zero, keeps the same second before 1601 too: tick -1 goes to
  // -10,000,000, the start of 23:59:59, and the new parts are added from there.
  const int64_t whole = FloorDiv(m_ticks, kTicksPerSecond) * kTicksPerSecond;
  const __int128 t = static_cast<__int128>(whole) + static_cast<__int128>(millisecond) * kTicksPerMillisecond +
                     static_cast<__int128>(microsecond) * kTicksPerMicrosecond;
  if (t > std::numeric_limits<int64_t>::max()) {
    m_status = kPreciseInvalid;
    return;
  }
  m_ticks = static_cast<int64_t>(t);
}

void CPreciseDateTime::SetFromTime64(const platform::Time64& t) {
  struct tm tm {};
  if (!platform::ToLocal(t, tm)) {
    m_status = kPreciseInvalid;
    m_ticks = 0;
    return;
  }
  SetDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

CPreciseDateTime CPreciseDateTime::GetCurrentTime() {
  using namespace std::chrono;
  const auto now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  CPreciseDateTime value;
  // SetFromTime64 clears the sub-second part, so the milliseconds have to be set after it. Floor
  // division suits a clock before 1970: -1 ms is second -1 plus 999 ms. If the local conversion
  // failed, SetSubSeconds leaves the invalid value alone.
  value.SetFromTime64(FloorDiv(now, 1000));
  value.SetSubSeconds(static_cast<UINT>(FloorMod(now, 1000)), 0);
  return value;
}

int CPreciseDateTime::Part(int PreciseTimeParts::*field) const {
  if (m_status != kPreciseValid) return -1;
  PreciseTimeParts p;
  // Every getter converts the whole value again, so code that needs several parts does better with
  // one TicksToParts call, as Format does.
  TicksToParts(m_ticks, p);
  return p.*field;
}

bool CPreciseDateTime::GetAsSystemTime(PreciseSystemTime& st) const {
  if (m_status != kPreciseValid) return false;
  PreciseTimeParts p;
  TicksToParts(m_ticks, p);
  // The record holds years 1601..30827 only.
  if (p.year < 1601 || p.year > 30827) return false;
  st.wYear = static_cast<WORD>(p.year);
  st.wMonth = static_cast<WORD>(p.month);
  st.wDayOfWeek = static_cast<WORD>(p.dayOfWeek - 1);
  st.wDay = static_cast<WORD>(p.day);
  st.wHour = static_cast<WORD>(p.hour);
  st.wMinute = static_cast<WORD>(p.minute);
  st.wSecond = static_cast<WORD>(p.second);
  st.wMilliseconds = static_cast<WORD>(p.millisecond);
  return true;
}

CString CPreciseDateTime::Format(std::u16string_view format) const {
  if (m_status == kPreciseNull) return {};
  EnsurePreciseTimeStrings();
  if (m_status != kPreciseValid) return platform::LoadResString(IDS_INVALID_DATETIME);
  PreciseTimeParts p;
  TicksToParts(m_ticks, p);
  // Has to come before wcsftime, which would otherwise interpret these conversions its own way.
  const std::wstring fmt = ReplaceSubSeconds(ToWide(format), p);
  struct tm tm {};
  tm.tm_year = p.year - 1900;
  tm.tm_mon = p.month - 1;
  tm.tm_mday = p.day;
  tm.tm_hour = p.hour;
  tm.tm_min = p.minute;
  tm.tm_sec = p.second;
  // wcsftime does not work out the day of the year or the weekday from the date, so formats such
  // as %j and %a depend on these two fields.
  tm.tm_yday = p.dayOfYear - 1;
  tm.tm_wday = p.dayOfWeek - 1;
  tm.tm_isdst = -1;
  // 128 characters hold every format the program uses; a longer result gets a larger buffer
  // rather than coming back empty.
  for (size_t size = 128; size <= 65536; size *= 8) {
    std::vector<wchar_t> buf(size);
    const size_t n = std::wcsftime(buf.data(), buf.size(), fmt.c_str(), &tm);
    // A result of 0 means the text did not fit, so the next size is tried: 128, 1024, 8192, then
    // 65536. An empty format gives 0 legitimately and returns at once.
    if (n > 0 || fmt.empty()) return FromWide(std::wstring_view(buf.data(), n));
  }
  return {};
}

CPreciseTimeSpan CPreciseDateTime::operator-(const CPreciseDateTime& o) const {
  // Both counts start from 1601, so the origin cancels out and the difference is a plain span,
  // negative when o is the later one.
  return CombineTicks<CPreciseTimeSpan>(m_ticks, m_status, o.m_ticks, o.m_status, -1);
}

CPreciseDateTime CPreciseDateTime::operator+(const CPreciseTimeSpan& span) const {
  return CombineTicks<CPreciseDateTime>(m_ticks, m_status, span.m_ticks, span.m_status, 1);
}

CPreciseDateTime CPreciseDateTime::operator-(const CPreciseTimeSpan& span) const {
  return CombineTicks<CPreciseDateTime>(m_ticks, m_status, span.m_ticks, span.m_status, -1);
}
