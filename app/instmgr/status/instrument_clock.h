// The instrument clock as the Status page and the clock dialog handle it: reading it timed
// against the computer's clock, the rules for a usable date and the difference text, setting
// it with the link's round trips made up for, and sending the computer's time-zone correction.
// No widgets: the computer's clock, time zone and tick counter come from a ClockSource, which
// tests replace.
#pragma once
#include <cstdint>
#include <functional>

#include <QString>
#include <QTimeZone>

#include "comm/comm_mngr.h"
#include "controls/precise_time.h"

namespace instmgr {

// Milliseconds of a kind of clock exchange: total, count and average (total / count).
struct RoundTrips {
  uint32_t total = 0, count = 0, average = 0;
  void Add(uint32_t ms);
  void Clear() { total = count = average = 0; }
};

// The computer's side: local time now (with milliseconds), the system time zone and a
// millisecond tick counter.
struct ClockSource {
  std::function<CPreciseDateTime()> now;
  std::function<QTimeZone()> zone;
  std::function<int64_t()> tickMs;
  // The moment now, in milliseconds since 1970 UTC: the wall clock cannot tell the two passes
  // of the hour that comes twice when clocks go back. Empty: `now` is read in `zone`.
  std::function<int64_t()> utcMs;
  static ClockSource System();
};

// One timed read of the instrument clock and the computer time taken right after it.
struct ClockReading {
  bool ok = false;
  InstrumentTime instrument;
  CPreciseDateTime computer;
  int64_t doneTick = 0;  // the tick when the read came back
  // Instrument time minus computer time, plus half the average read round trip.
  CPreciseTimeSpan offset;
  // The instrument's time as a local date and time; invalid for an impossible date.
  CPreciseDateTime InstrumentDateTime() const;
};

// Year 1998..2037, month 1..12, day 1..31, and no 30 or 31 February.
bool IsUsableClockDate(int year, int month, int day);
// "%d %B %Y %H:%M:%S" with English month names; empty for a value that is not valid.
QString FormatClockTime(const CPreciseDateTime& t);
// The clock question's "%d %s" (below 120 s), or minutes, or hours from 3600 s, with one decimal.
QString ClockDifferenceText(int64_t seconds);
// UTC minus local time now, in minutes (the time-zone bias).
int TimeZoneBiasMinutes(const ClockSource& source);
// The correction the instrument takes: hours -(bias / 60), minutes bias - 60 x (bias / 60),
// both divisions truncated toward zero (-330 gives 5 and -30).
void TimeZoneCorrection(int biasMinutes, int* hours, int* minutes);

// Reads the clock (GetInstrumentTimeEx), timed into `reads` when the call took any time.
ClockReading ReadInstrumentClock(CNorvCommMngr& facade, const ClockSource& source, RoundTrips& reads);
// Sets the clock to `base` plus `extraMs` (the round trips and the time since the read), the
// sum carried into the seconds so the instrument always gets 0..999 ms; timed into `sets`.
bool SetInstrumentClock(CNorvCommMngr& facade, const ClockSource& source, const CPreciseDateTime& base, int64_t extraMs,
                        RoundTrips& sets);
// The milliseconds a set adds to the computer time: half of each average round trip and the
// time passed since the read came back.
int64_t SetCompensationMs(const RoundTrips& reads, const RoundTrips& sets, int64_t readDoneTick,
                          const ClockSource& source);
// Sends the correction (SetTimeZone) and on success latches the preferences; false on failure.
bool SendTimeZone(CNorvCommMngr& facade, const ClockSource& source);

}  // namespace instmgr
