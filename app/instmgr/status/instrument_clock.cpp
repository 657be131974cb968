#include "instmgr/status/instrument_clock.h"

#include <chrono>

#include <QDateTime>

#include "instmgr/sheet/im_messages.h"
#include "platform/resources.h"
#include "platform/ui/qt_text.h"
#include "records/support/fixed_decimals.h"

namespace instmgr {
namespace {

constexpr int IDS_SECONDS = 231, IDS_MINUTES = 519, IDS_HOURS = 1551;
const platform::StringResource kInstrumentClockStrings[] = {
    {IDS_SECONDS, "seconds"},
    {IDS_MINUTES, "minutes"},
    {IDS_HOURS, "hours"},
};
const platform::StringTableRegistrar kInstrumentClockRegistrar(kInstrumentClockStrings,
                                                               std::size(kInstrumentClockStrings));

// The clock texts name the months in English whatever the user's language.
constexpr const char16_t* kMonthNames[12] = {u"January", u"February", u"March",     u"April",   u"May",      u"June",
                                             u"July",    u"August",   u"September", u"October", u"November", u"December"};

CPreciseTimeSpan Milliseconds(int64_t ms) {
  CPreciseTimeSpan span;
  span.SetTimeSpan(0, 0, 0, 0, ms);
  return span;
}

}  // namespace

void RoundTrips::Add(uint32_t ms) {
  total += ms;
  ++count;
  average = total / count;
}

ClockSource ClockSource::System() {
  ClockSource s;
  s.now = [] { return CPreciseDateTime::GetCurrentTime(); };
  s.zone = [] { return QTimeZone::systemTimeZone(); };
  s.tickMs = [] {
    using namespace std::chrono;
    return static_cast<int64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  };
  s.utcMs = [] { return static_cast<int64_t>(QDateTime::currentMSecsSinceEpoch()); };
  return s;
}

CPreciseDateTime ClockReading::InstrumentDateTime() const {
  const InstrumentTime& t = instrument;
  CPreciseDateTime value;
  // The value carries fields past their range into the next unit; a clock field out of range
  // (31 April, hour 24) is an impossible time, not a later one, so the parts must come back.
  if (t.year < 1 || !value.SetDateTime(t.year, t.month, t.day, t.hour, t.minute, t.second)) return value;
  PreciseTimeParts p;
  CPreciseDateTime::TicksToParts(value.m_ticks, p);
  if (p.year != t.year || p.month != t.month || p.day != t.day || p.hour != t.hour || p.minute != t.minute ||
      p.second != t.second)
    return CPreciseDateTime(0, kPreciseInvalid);
  value.SetSubSeconds(std::min<UINT>(t.millisecond, 999), 0);
  return value;
}

bool IsUsableClockDate(int year, int month, int day) {
  if (year < 1998 || year > 2037 || month < 1 || month > 12 || day < 1 || day > 31) return false;
  return !(month == 2 && day >= 30);
}

QString FormatClockTime(const CPreciseDateTime& t) {
  const int month = t.GetMonth();
  if (month < 1 || month > 12) return {};
  const std::u16string format = u"%d " + std::u16string(kMonthNames[month - 1]) + u" %Y %H:%M:%S";
  return QString::fromStdU16String(t.Format(format));
}

QString ClockDifferenceText(int64_t d) {
  if (d < 120) return QString("%1 %2").arg(d).arg(Res(IDS_SECONDS));
  // In the user's decimal symbol (the numeric locale the program set); 123 s is 2.05 minutes,
  // which reads 2.1 as every other fixed-decimal number does.
  if (d >= 3600) return Q(FormatFixed(static_cast<double>(d) / 3600.0, 1)) + " " + Res(IDS_HOURS);
  return Q(FormatFixed(static_cast<double>(d) / 60.0, 1)) + " " + Res(IDS_MINUTES);
}

int TimeZoneBiasMinutes(const ClockSource& source) {
  // The offset in force now already holds the daylight-saving part.
  const QTimeZone zone = source.zone ? source.zone() : QTimeZone::systemTimeZone();
  if (source.utcMs) return -(zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(source.utcMs(), Qt::UTC)) / 60);
  const CPreciseDateTime now = source.now ? source.now() : CPreciseDateTime::GetCurrentTime();
  PreciseTimeParts p;
  CPreciseDateTime::TicksToParts(now.m_ticks, p);
  const QDateTime at = now.GetStatus() == kPreciseValid
                           ? QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second), zone)
                           : QDateTime::currentDateTime();
  return -(zone.offsetFromUtc(at) / 60);
}

void TimeZoneCorrection(int bias, int* hours, int* minutes) {
  *hours = -(bias / 60);
  *minutes = bias - 60 * (bias / 60);
}

ClockReading ReadInstrumentClock(CNorvCommMngr& facade, const ClockSource& source, RoundTrips& reads) {
  ClockReading r;
  const int64_t before = source.tickMs();
  r.ok = facade.GetInstrumentTimeEx(&r.instrument) && !r.instrument.failed;
  r.doneTick = source.tickMs();
  if (const int64_t took = r.doneTick - before; took > 0) reads.Add(static_cast<uint32_t>(took));
  r.computer = source.now();
  const CPreciseDateTime instrument = r.InstrumentDateTime();
  if (r.ok && instrument.GetStatus() == kPreciseValid)
    r.offset = (instrument - r.computer) + Milliseconds(reads.average / 2);
  return r;
}

int64_t SetCompensationMs(const RoundTrips& reads, const RoundTrips& sets, int64_t readDoneTick,
                          const ClockSource& source) {
  return reads.average / 2 + sets.average / 2 + (source.tickMs() - readDoneTick);
}

bool SetInstrumentClock(CNorvCommMngr& facade, const ClockSource& source, const CPreciseDateTime& base,
                        int64_t extraMs, RoundTrips& sets) {
  // Adding in full width and carrying into the seconds: a millisecond field of 1000 or more
  // would be refused or read as a clock off by the carried seconds.
  const CPreciseDateTime t = base + Milliseconds(extraMs);
  // A time that is no date sets nothing rather than a clock of zeros.
  if (t.GetStatus() != kPreciseValid) return false;
  PreciseTimeParts p;
  CPreciseDateTime::TicksToParts(t.m_ticks, p);
  const int64_t before = source.tickMs();
  const BOOL ok = facade.SetInstrumentTimeMs(p.day, p.month, p.year, p.hour, p.minute, p.second,
                                             static_cast<WORD>(p.millisecond), 0);
  if (const int64_t took = source.tickMs() - before; took > 0) sets.Add(static_cast<uint32_t>(took));
  return ok;
}

bool SendTimeZone(CNorvCommMngr& facade, const ClockSource& source) {
  int hours = 0, minutes = 0;
  TimeZoneCorrection(TimeZoneBiasMinutes(source), &hours, &minutes);
  if (!facade.SetTimeZone(hours, minutes)) return false;
  facade.LatchSettings(1);
  return true;
}

}  // namespace instmgr
