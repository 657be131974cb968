/*
 * Builds the display names of sound metrics and of day, evening and night levels, and decides
 * whether the Ln statistics flag applies. Metric names come from a small format filler, and the
 * period labels from clock spans cut to hours and minutes.
 */
#include "records/levels/level_labels.h"

#include "records/levels/level_format.h"

namespace {

// An index outside 0..2 gives an empty text, so weighting 0 with detector 3 yields "LA" and not an
// error.
const char16_t* Pick(const char16_t* const (&texts)[3], int index) {
  return index >= 0 && index < 3 ? texts[index] : u"";
}

// First five characters of FormatHms: hh:mm.
CString Hhmm(unsigned seconds) { return FormatHms(seconds).substr(0, 5); }

CString Span(char16_t separator, unsigned from, unsigned to) {
  CString out(1, separator);
  return out + Hhmm(from) + u"-" + Hhmm(to);
}

constexpr uint32_t kLnfFlag = 1u << 23;

}  // namespace

void FormatMetricName(CString& out, const CString& format, int weighting, int detector, const CString& suffix) {
  static const char16_t* const kWeightings[3] = {u"A", u"C", u"Z"};
  static const char16_t* const kDetectors[3] = {u"I", u"F", u"S"};
  const char16_t* args[2] = {Pick(kWeightings, weighting), Pick(kDetectors, detector)};
  // The conditional yields a copy in either case, so clearing out below does no harm when the
  // caller passes the same string as format.
  const CString& fmt = format.empty() ? CString(u"L%s%s") : format;
  // The format is filled here rather than by printf, so a caller's text can never make the
  // formatter read arguments that are not there.
  out.clear();
  size_t next = 0;
  for (size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] == u'%' && i + 1 < fmt.size()) {
      if (fmt[i + 1] == u's') {
        // A third %s is swallowed and adds nothing: "L%s%s%s" with A and F gives "LAF". A percent
        // sign before any other character, or at the end, is copied as it stands.
        if (next < 2) out += args[next++];
        ++i;
        continue;
      }
      if (fmt[i + 1] == u'%') {
        out += u'%';
        ++i;
        continue;
      }
    }
    out += fmt[i];
  }
  if (!suffix.empty()) out += suffix;
}

void GetMetricName(CString& out, int weighting, int detector, const CString& suffix) {
  FormatMetricName(out, u"L%s%s", weighting, detector, suffix);
}

// The caller must supply room for seven strings; without periods all seven are cleared, so no old
// label remains.
void FormatDayNightLabels(CString labels[7], const DayNightPeriods* periods, char16_t separator) {
  if (!periods) {
    for (int i = 0; i < 7; ++i) labels[i].clear();
    return;
  }
  // Starts are seconds of the day. With 25200, 68400 and 79200 and separator '_', label 1 is
  // "LDay_07:00-22:00", while label 4 ends the day at the evening: "LDay_07:00-19:00".
  const unsigned day = periods->dayStart, evening = periods->eveningStart, night = periods->nightStart;
  labels[0] = u"Ldn";
  labels[1] = u"LDay" + Span(separator, day, night);
  labels[2] = u"LNight" + Span(separator, night, day);
  labels[3] = u"Lden";
  labels[4] = u"LDay" + Span(separator, day, evening);
  labels[5] = u"LEvening" + Span(separator, evening, night);
  labels[6] = u"LNight" + Span(separator, night, day);
}

bool UsesLnfStatistics(uint32_t flagWord, int statisticsMode) {
  // Bit 23 alone is not enough: 0x800000 with mode 1 gives false, with mode 2 or 3 true.
  return (flagWord & kLnfFlag) != 0 && (statisticsMode == 2 || statisticsMode == 3);
}
