// The settings section of a sound-level record (dose criteria, weightings, detector,
// microphone correction, the band analyser and its under-range levels) and the 1/1- and
// 1/3-octave spectra sections.
#include "records/levels/level_format.h"
#include "records/levels/level_labels.h"
#include "records/record/record_environment.h"
#include "records/record/record_results.h"
#include "shell/report/report_sections.h"
#include "shell/report/report_texts.h"

namespace shell {

namespace rv = recordresults;

namespace {

// Draws the settings of a sound-level record and its octave and third-octave spectra. The settings
// come mostly from the record itself, but the dose criteria and weighting names are read from the
// shared report state; DrawDoseSection copies the criteria there, so it has to run for a record
// before these rows can show that record's values. The spectra sections use no line when their
// bands are absent, and otherwise put a row of band labels above the levels from DrawBandLevels.
// ReportBandLabels also serves the RT-60 under-range rows.
const char* const kOctaveLabels[12] = {"8.0", "16.0", "31.5", "63.0", "125", "250", "500", "1k", "2k", "4k", "8k", "16k"};
// The order is the band index of the third-octave values, twelve to a printed block. Entry 1 + 3k
// is the centre of octave k: index 13 is "125", the same as kOctaveLabels[4].
const char* const kThirdLabels[36] = {
    "6.3", "8.0", "10.0", "12.5", "16.0", "20.0", "25.0", "31.5", "40.0", "50.0", "63.0", "80.0",
    "100", "125", "160", "200", "250", "315", "400", "500", "630", "800", "1k", "1.25k",
    "1.6k", "2k", "2.5k", "3.15k", "4k", "5k", "6.3k", "8k", "10k", "12.5k", "16k", "20k"};

QString Weighting(const QString& name) { return ReportText(IDS_WEIGHTING_FMT).replace("%s", name); }

// Codes outside 0 to 5 get the IDS_NA_TEXT wording instead of a blank.
QString MicrophoneCorrectionText(int code) {
  switch (code) {
    case 0: return ReportText(IDS_OFF);
    case 1: return ReportText(IDS_RI_FF);
    case 2: return ReportText(IDS_FF_RI);
    case 3: return ReportText(IDS_FF_RI_7704);
    case 4: return ReportText(IDS_FF_FF_7704);
    case 5: return ReportText(IDS_FF_90_7704);
    default: return ReportText(IDS_NA_TEXT);
  }
}

// For values held as power; a value that is already a level must go to ReportLevelText directly,
// or it would be converted twice.
QString LevelOf(float power) { return ReportLevelText(PowerToLevel(power)); }

// The three level lines (Leq, maximum, minimum) of twelve bands from `first` of a spectrum.
void DrawBandLevels(ReportContext& c, int& line, bool octave, int first) {
  const ReportState& s = c.state;
  const CNorvRecord& r = c.record;
  // The order has to match the spectrum numbers 0, 1 and 2 passed to the record below. The first
  // label names a detector only when the integration method is non-zero; -1 leaves it out.
  const QString labels[3] = {ReportMetricName(s.spectrumIndex, r.IntegrationMethod() ? s.detectorIndex : -1, "eq"),
                             ReportMetricName(s.spectrumIndex, s.detectorIndex, ReportText(IDS_SUFFIX_MAX)),
                             ReportMetricName(s.spectrumIndex, s.detectorIndex, ReportText(IDS_SUFFIX_MIN))};
  for (int spectrum = 0; spectrum < 3; ++spectrum) {
    float levels[12];
    for (int i = 0; i < 12; ++i)
      levels[i] = octave ? r.OctaveValue(spectrum, first + i) : r.ThirdOctaveValue(spectrum, first + i);
    c.rows.DrawSpectrumLevelRow(line++, labels[spectrum], levels);
  }
}

}  // namespace

// Band labels with the user's decimal separator in place of the point.
QStringList ReportBandLabels(const ReportState& s, bool octave, int first) {
  QStringList out;
  for (int i = 0; i < 12; ++i) {
    // An octave row ignores first and starts at the lowest band. For third octaves first + i must
    // stay below 36, so the callers pass 0, 12 or 24.
    QString label = octave ? kOctaveLabels[i] : kThirdLabels[first + i];
    // With a comma set, "31.5" becomes "31,5" and "1.25k" becomes "1,25k".
    if (s.decimalSeparator != '.') label.replace('.', s.decimalSeparator);
    out << label;
  }
  return out;
}

void DrawSettingsSection(ReportContext& c, int& line) {
  const CNorvRecord& r = c.record;
  const ReportState& s = c.state;
  ReportRows& rows = c.rows;
  rows.DrawHeadingBar(line++, ReportText(IDS_SETTINGS));
  const int32_t flags = r.FlagWord();
  // Both dose sets are handed over each time; the switches a and b tell the row which of the two
  // columns to fill.
  if (flags & rv::kDoseData) {
    const bool a = s.showDose[0], b = s.showDose[1];
    const auto& d0 = s.dose[0];
    const auto& d1 = s.dose[1];
    const QString db = ReportText(IDS_DB);
    const QString weighted = db + s.freqName;
    rows.DrawIntPairRow(line++, ReportText(IDS_EXCHANGE_RATE), d0.exchangeCode, a, d1.exchangeCode, b, db);
    rows.DrawLevelPairRow(line++, ReportText(IDS_THRESHOLD), d0.threshold, a, d1.threshold, b, weighted);
    rows.DrawValuePairRow(line++, ReportText(IDS_CRITERION_LEVEL), d0.criterionLevel, a, d1.criterionLevel, b, 1,
                          weighted);
    rows.DrawValuePairRow(line++, ReportText(IDS_CRITERION_DURATION), d0.criterionHours, a, d1.criterionHours, b, 1,
                          ReportText(IDS_HOURS));
    ++line;
  }
  const int detector = r.DetectorCode();
  rows.DrawLabelValueRow(line++, ReportText(IDS_RMS_WEIGHT), Weighting(s.freqName), nullptr);
  rows.DrawLabelValueRow(line++, ReportText(IDS_PEAK_WEIGHT), Weighting(s.peakName), nullptr);
  // Any detector code other than 1 or 2 reads as impulse.
  rows.DrawLabelValueRow(line++, ReportText(IDS_DETECTOR),
                         ReportText(detector == 1 ? IDS_FAST : detector == 2 ? IDS_SLOW : IDS_IMPULSE), nullptr);
  rows.DrawLabelValueRow(line++, ReportText(IDS_PREAMP), Q(r.PreampName()), nullptr);
  rows.DrawLabelValueRow(line++, ReportText(IDS_MIC_CORRECTION), MicrophoneCorrectionText(r.MicrophoneCorrection()),
                         nullptr);
  rows.DrawLabelValueRow(line++, ReportText(IDS_INTEGRATION), ReportText(r.IntegrationMethod() ? IDS_EXPONENTIAL : IDS_LINEAR),
                         nullptr);
  // One flag is enough to bring in the analyser rows. Which bands are named is decided separately
  // from the band checks, so a flag without bands of either kind reads as IDS_NONE.
  if (flags & (rv::kOctaveData | rv::kThirdOctaveData)) {
    const bool octave = r.HasOctaveBands(), third = r.HasThirdOctaveBands();
    const int bandwidth = octave && third ? IDS_BOTH_OCTAVES : octave ? IDS_OCTAVE : third ? IDS_THIRD_OCTAVE : int(IDS_NONE);
    rows.DrawLabelValueRow(line++, ReportText(IDS_OBA_RANGE), ReportText(r.ObaRange() ? IDS_LOW : IDS_NORMAL), nullptr);
    rows.DrawLabelValueRow(line++, ReportText(IDS_OBA_BANDWIDTH), ReportText(bandwidth), nullptr);
    rows.DrawLabelValueRow(line++, "OBA " + ReportText(IDS_FREQ_WEIGHTING), Weighting(s.spectrumName), nullptr);
    rows.DrawLabelValueRow(line++, ReportText(IDS_OBA_MAX_SPECTRUM),
                           ReportText(r.MaxSpectrumMode() == 0 ? IDS_AT_LMAX : IDS_BIN_MAX), nullptr);
    const QString db = ReportText(IDS_DB);
    if (Q(r.ModelText()).startsWith("Q47"))
      rows.DrawLabelValueRow(line++, ReportText(IDS_GAIN), Q(platform::Format("+%d", r.Gain20dB() > 0 ? 20 : 0)), &db);
    ++line;
    // A record without under-range data leaves out all four rows, so the length of this section
    // differs between records.
    if (HasUnderRange(r)) {
      const int range = GetRangeIndex(r);
      // The record stores weighting codes, while the under-range functions are called with table
      // indices, so both codes are translated first.
      const int freq = CNorvRecord::FreqWeightingCodeToIndex(r.FreqWeightingCode());
      const int peak = CNorvRecord::PeakWeightingCodeToIndex(r.PeakWeightingCode());
      rows.DrawLabelValueRow(line++, ReportText(IDS_UNDER_RANGE_LIMIT), LevelOf(GetUnderRangeLimit(r, freq)), &db);
      rows.DrawLabelValueRow(line++, ReportText(IDS_UNDER_RANGE_PEAK), LevelOf(GetUnderRangePeak(r, peak)), &db);
      rows.DrawLabelValueRow(line++, ReportText(IDS_NOISE_FLOOR), LevelOf(GetNoiseFloor(r, range)), &db);
      rows.DrawLabelValueRow(line++, ReportText(IDS_OVERLOAD), LevelOf(GetOverloadLevel(r)), &db);
    }
  }
  ++line;
}

// The flag and the band check must both hold. A drawn section takes six lines: heading, labels,
// three levels and a blank.
void DrawOctaveSpectraSection(ReportContext& c, int& line) {
  const CNorvRecord& r = c.record;
  if (!(r.FlagWord() & rv::kOctaveData) || !r.HasOctaveBands()) return;
  c.rows.DrawHeadingBar(line++, "1/1 " + ReportText(IDS_SPECTRA));
  c.rows.DrawSpectrumTextRow(line++, ReportText(IDS_FREQ_HZ), ReportBandLabels(c.state, true, 0));
  DrawBandLevels(c, line, true, 0);
  ++line;
}

// Three blocks of five lines, with the heading and a last blank line, make 17 lines; without the
// flag or the bands it takes none.
void DrawThirdOctaveSpectraSection(ReportContext& c, int& line) {
  const CNorvRecord& r = c.record;
  if (!(r.FlagWord() & rv::kThirdOctaveData) || !r.HasThirdOctaveBands()) return;
  c.rows.DrawHeadingBar(line++, "1/3 " + ReportText(IDS_SPECTRA));
  for (int block = 0; block < 3; ++block) {
    c.rows.DrawSpectrumTextRow(line++, ReportText(IDS_FREQ_HZ), ReportBandLabels(c.state, false, 12 * block));
    DrawBandLevels(c, line, false, 12 * block);
    ++line;
  }
  ++line;
}

}  // namespace shell
