// The overall data of a sound-level record: Leq, maximum, peak and minimum with their times,
// the C and A levels, impulse levels, day-night levels, exposure, SEA, LAFTM5, corrected dBA
// and overloads.
#include "records/levels/level_format.h"
#include "records/record/record_helpers.h"
#include "records/record/record_results.h"
#include "shell/report/report_sections.h"
#include "shell/report/report_texts.h"

namespace shell {

namespace rv = recordresults;

namespace {

// Draws the overall results of a sound-level record from top to bottom in one pass. Basic levels
// are always drawn, while the later groups appear only when a firmware gate, a flag bit or a
// stored level allows them, so the number of rows varies by record. Row names are built from the
// weighting and detector indexes in the report state, which RefreshNames must have filled for this
// record. A missing level in a value row reads "---", and a difference is formed only through
// LevelDifference.
QString Metric(int weighting, int detector, const QString& suffix) {
  CString out;
  GetMetricName(out, weighting, detector, suffix.toStdU16String());
  return Q(out);
}

QString Level(float v) { return v == kMissingLevel ? QString("---") : Q(FormatFixed(v, 1)); }
// A difference of levels exists only when both levels do.
QString Difference(float a, float b) { return Level(LevelDifference(a, b)); }

}  // namespace

void DrawOverallDataSection(ReportContext& c, int& line) {
  const CNorvRecord& r = c.record;
  ReportState& s = c.state;
  ReportRows& rows = c.rows;
  const QString dB = "dB";
  // The detector letter stands in a name only when the record's detector-in-name field asks
  // for it; the letter is then the record's detector's.
  const int detectorInName = r.DetectorInLeq() != 0 ? CNorvRecord::DetectorCodeToIndex(r.DetectorCode()) : -1;
  const int exposureDetector = r.DetectorInLeq() == 1 ? s.detectorIndex : -1;

  rows.DrawHeadingBar(line++, ReportText(IDS_OVERALL_DATA));
  rows.DrawLabelFloatRow(line++, Q(FormatChannelLabel(&r, u"L$*eq")), 1, r.Leq(), dB);
  rows.DrawLabelTextFloatRow(line++, Metric(s.freqIndex, s.detectorIndex, ReportText(IDS_SUFFIX_MAX)),
                             ReportLevelTime(r, rv::MaxTime(r)), rv::MaxLevel(r), dB);
  // Peak has its own weighting index and passes -1 because a peak level is not named by a
  // detector.
  rows.DrawLabelTextFloatRow(line++, Metric(s.peakIndex, -1, ReportText(IDS_SUFFIX_PEAK_MAX)),
                             ReportLevelTime(r, rv::PeakTime(r)), rv::PeakLevel(r), dB);
  rows.DrawLabelTextFloatRow(line++, Metric(s.freqIndex, s.detectorIndex, ReportText(IDS_SUFFIX_MIN)),
                             ReportLevelTime(r, rv::MinTime(r)), rv::MinLevel(r), dB);
  // These are record codes, not indexes: 2 is C and 1 is A, and both are turned into the index the
  // name builder takes.
  const int cIndex = CNorvRecord::FreqWeightingCodeToIndex(2);
  const int aIndex = CNorvRecord::FreqWeightingCodeToIndex(1);
  const QString cLabel = Metric(cIndex, detectorInName, "eq");
  const QString aLabel = Metric(aIndex, detectorInName, "eq");
  rows.DrawLabelValueRow(line++, cLabel, Level(rv::LeqC(r)), &dB);
  rows.DrawLabelValueRow(line++, aLabel, Level(rv::LeqA(r)), &dB);
  rows.DrawLabelValueRow(line++, cLabel + " - " + aLabel, Difference(rv::LeqC(r), rv::LeqA(r)), &dB);
  if (ReportSupportsIeq(r)) {
    // The labels carry the record's own weighting letter, so A gives "LAIeq" and "LAeq".
    const QString ieq = QString("L%1Ieq").arg(s.freqName);
    const QString leq = QString("L%1eq").arg(s.freqName);
    rows.DrawLabelValueRow(line++, ieq, Level(rv::ImpulseLeq(r)), &dB);
    rows.DrawLabelValueRow(line++, leq, Level(rv::ImpulsePairLeq(r)), &dB);
    rows.DrawLabelValueRow(line++, ieq + " - " + leq, Difference(rv::ImpulseLeq(r), rv::ImpulsePairLeq(r)), &dB);
  }
  if (ReportIsQ47OrVyxV15(r) && (r.FlagWord() & rv::kDayNightLevels)) {
    CString labels[7];
    FormatDayNightLabels(labels, &r, u' ');
    // The values must stand in the same order as the labels filled in above, because the loop
    // pairs them by position.
    const float values[7] = {r.GetLdn(), r.GetLdnDay(), r.GetLdnNight(), r.GetLden(),
                             r.GetLdenDay(), r.GetLdenEvening(), r.GetLdenNight()};
    for (int i = 0; i < 7; ++i) rows.DrawLabelValueRow(line++, Q(labels[i]), Level(values[i]), &dB);
  }
  rows.DrawLabelFloatRow(line++, Metric(s.freqIndex, exposureDetector, "E"), 1,
                         r.GetSel(), dB);
  if (r.FlagWord() & rv::kDoseData) {
    CString name;
    FormatMetricName(name, u"E%s%s", s.freqIndex, exposureDetector, u"");
    const QString exposure = Q(name);
    // Each entry pairs with the label at the same place: 0 hours is the exposure as measured,
    // under the plain name, while 8 and 40 get their number appended.
    const int hours[3] = {0, 8, 40};
    const QString labels[3] = {exposure, exposure + "8", exposure + "40"};
    for (int i = 0; i < 3; ++i) {
      CString format, unit;
      // Besides returning the value to print, this call fills in the number format and the unit
      // that suit it, so it must come before the row is drawn. Both strings are fresh for each
      // pass.
      const float value = FormatSoundExposure(r.GetSoundExposure(hours[i]), format, unit, true);
      rows.DrawLabelFloatRow(line++, labels[i], platform::ToUtf8(format).c_str(), value, Q(unit));
    }
  }
  if (r.GetSea() != kMissingLevel) rows.DrawLabelFloatRow(line++, "SEA", 1, r.GetSea(), "dBZ");
  // Two tests are needed: the field must be present in the record and its level must not be the
  // missing marker. Otherwise the row is left out rather than drawn as "---".
  if (rv::Laftm5Field(r) != 0 && rv::Laftm5Level(r) != kMissingLevel)
    rows.DrawLabelFloatRow(line++, "LAFTM5", 1, rv::Laftm5Level(r), dB);
  if (ReportHasCorrectedDba(r)) {
    float bands[12];
    // The gate has already established that octave data is stored, so all 12 bands can be read
    // here before the correction is computed from them.
    for (int i = 0; i < 12; ++i) bands[i] = r.OctaveValue(0, i);
    rows.DrawLabelFloatRow(line++, "Corrected dBA", 1, GetCorrectedDba(bands), "dBA");
  }
  if (ReportHasOverloadRows(r)) {
    DrawOverloadRows(rows, line, IDS_OVERLOADS, IDS_OVERLOAD_DURATION, rv::OverloadsKept(r), rv::OverloadCount(r),
                     rv::OverloadSeconds(r));
    // The octave-band overloads follow only when band data was recorded; a record without bands
    // ends with the two general rows.
    if (ReportHasBandOverloadRows(r))
      DrawOverloadRows(rows, line, IDS_OBA_OVERLOADS, IDS_OBA_OVERLOAD_DURATION, rv::ObaOverloadsKept(r),
                       rv::ObaOverloadCount(r), rv::ObaOverloadSeconds(r));
  }
  ++line;
}

}  // namespace shell
