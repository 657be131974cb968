#include "instmgr/status/instrument_clock.h"

#include <QLocale>

#include "instmgr/sheet/im_messages.h"
#include "platform/resources.h"

namespace instmgr {
namespace {

constexpr int IDS_SECONDS = 231, IDS_MINUTES = 519, IDS_HOURS = 1551;
const platform::StringResource kStrings[] = {
    {IDS_SECONDS, "seconds"},
    {IDS_MINUTES, "minutes"},
    {IDS_HOURS, "hours"},
};
const platform::StringTableRegistrar kRegistrar(kStrings, std::size(kStrings));

QString Res(int id) { return IMText(id); }

}  // namespace

void RoundTrips::Add(uint32_t ms) {
  total += ms;
  ++count;
  average = total / count;
}

ClockSource ClockSource::System() {
  ClockSource s;
  s.now = [] { return QDateTime::currentDateTime(); };
  s.zone = [] { return QTimeZone::systemTimeZone(); };
  s.tickMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
  return s;
}

QDateTime ClockReading::InstrumentDateTime() const {
  const QDate date(instrument.year, instrument.month, instrument.day);
  const QTime time(instrument.hour, instrument.minute, instrument.second, std::min<int>(instrument.millisecond, 999));
  if (!date.isValid() || !time.isValid()) return {};
  return QDateTime(date, time, computer.isValid() ? computer.timeSpec() : Qt::LocalTime);
}

bool IsUsableClockDate(int year, int month, int day) {
  if (year < 1998 || year > 2037 || month < 1 || month > 12 || day < 1 || day > 31) return false;
  return !(month == 2 && day >= 30);
}

QString FormatClockTime(const QDateTime& t) { return QLocale::c().toString(t, "dd MMMM yyyy HH:mm:ss"); }

QString ClockDifferenceText(int64_t d) {
  if (d < 120) return QString("%1 %2").arg(d).arg(Res(IDS_SECONDS));
  if (d >= 3600) return QString::asprintf("%.1f ", static_cast<double>(d) / 3600.0) + Res(IDS_HOURS);
  return QString::asprintf("%.1f ", static_cast<double>(d) / 60.0) + Res(IDS_MINUTES);
}

int TimeZoneBiasMinutes(const ClockSource& source) {
  // The offset in force now already holds the daylight-saving part.
  const QDateTime now = source.now ? source.now() : QDateTime::currentDateTime();
  const QTimeZone zone = source.zone ? source.zone() : QTimeZone::systemTimeZone();
  return -(zone.offsetFromUtc(now) / 60);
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
  const QDateTime instrument = r.InstrumentDateTime();
  if (r.ok && instrument.isValid()) r.offsetMs = r.computer.msecsTo(instrument) + reads.average / 2;
  return r;
}

int64_t SetCompensationMs(const RoundTrips& reads, const RoundTrips& sets, int64_t readDoneTick,
                          const ClockSource& source) {
  return reads.average / 2 + sets.average / 2 + (source.tickMs() - readDoneTick);
}

bool SetInstrumentClock(CNorvCommMngr& facade, const ClockSource& source, const QDateTime& base, int64_t extraMs,
                        RoundTrips& sets) {
  // Adding in full width and carrying into the seconds: a millisecond field of 1000 or more
  // would be refused or read as a clock off by the carried seconds.
  const QDateTime t = base.addMSecs(extraMs);
  const QDate d = t.date();
  const QTime h = t.time();
  const int64_t before = source.tickMs();
  const BOOL ok = facade.SetInstrumentTimeMs(d.day(), d.month(), d.year(), h.hour(), h.minute(), h.second(),
                                             static_cast<WORD>(h.msec()), 0);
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
