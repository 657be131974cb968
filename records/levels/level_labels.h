// Level names for views and exports: metric names such as LASmax, the day/evening/night
// labels of a record, and the switch of statistical-level labels to the "LNF" form.
#pragma once
#include <cstdint>

#include "platform/text.h"

// format with the weighting text (0 A, 1 C, 2 Z) and the detector text (0 I, 1 F, 2 S) put in
// for its first and second "%s" ("%%" is a percent sign), then suffix appended; an index
// outside those gives an empty text, an empty format means "L%s%s".
void FormatMetricName(CString& out, const CString& format, int weighting, int detector, const CString& suffix);
// FormatMetricName with "L%s%s": weighting 0, detector 2 and suffix "max" give LASmax.
void GetMetricName(CString& out, int weighting, int detector, const CString& suffix);

// A record's three period start times, in seconds of the day.
struct DayNightPeriods {
  unsigned dayStart = 0;
  unsigned eveningStart = 0;
  unsigned nightStart = 0;
};
// The seven labels Ldn, LDay, LNight (day-night), Lden, LDay, LEvening, LNight (day-evening-
// night), each period followed by separator and its "hh:mm-hh:mm" span. A null periods
// pointer gives seven empty labels.
void FormatDayNightLabels(CString labels[7], const DayNightPeriods* periods, char16_t separator);

// True when statistical levels are labelled "LNF" and a percentage: bit 23 of the record's
// flag word set and its statistics mode 2 or 3.
bool UsesLnfStatistics(uint32_t flagWord, int statisticsMode);
