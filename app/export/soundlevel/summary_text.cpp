// The "Summary" text section of a sound-level record (CSV and delimited text): the summary
// worksheet's information as lines of delimited fields, ending with the overall spectral
// distribution.
#include <cmath>

#include "export/export_data.h"
#include "export/export_time.h"
#include "export/soundlevel/calibration_history_export.h"
#include "export/soundlevel/oba_export.h"
#include "export/soundlevel/session_log_export.h"
#include "export/soundlevel/sl_record_values.h"
#include "export/soundlevel/statistics_export.h"
#include "export/soundlevel/summary_common.h"
#include "export/soundlevel/summary_export.h"
#include "export/text_columns.h"
#include "records/instrument/instrument_text.h"
#include "records/record/record_helpers.h"

using platform::Format;
using platform::ToUtf8;
using namespace slexport;

namespace {

// The missing-value text, as the locale prints -99.94.
CString Missing() { return FormatFixed(kMissingLevel, 2); }

// Holds references to the context, the file and the record, so an instance must not outlive the
// call that made it. The constructor dereferences m_pRecord at once, which is why the caller has
// to rule out a null record first. The delimiter is kept as a one-character string in d_, so that
// it joins with the label strings by a plain +.
class SummaryText {
 public:
  SummaryText(CExportDataContext& c, CExportTextFile& f)
      : c_(c), f_(f), r_(*c.m_pRecord), d_(1, static_cast<char16_t>(c.GetExportDelimiter(c.m_nExportFormat))) {}
  void Write();

 private:
  void Put(const CString& s) { f_.Write(s); }
  // label, D, value.
  void A(const CString& label, const CString& value) { Put(label + d_ + value + u"\n"); }
  // padded label, D, value.
  void P(const CString& label, const CString& value) { Put(Padded(label) + d_ + value + u"\n"); }
  // A table line: in the TAB format its fields stand in 22-character columns.
  void Table(const CString& line) {
    // The line end is put on its own afterwards, so that the column layout sees the fields alone
    // and the newline is not padded or cut with the last field.
    Put(c_.m_nExportFormat == kExportTab ? ExportFixedColumns(line, 22) : line);
    Put(u"\n");
  }
  // The leading newline gives the blank line between sections, so a section that uses Head need
  // not end with one.
  void Head(const char16_t* title) { Put(CString(u"\n") + title + u"\n"); }
  // A name the user gave on the instrument may hold the delimiter or a quote.
  CString Named(const CString& text) const { return QuoteExportField(text, d_[0]); }
  CString Date(int64_t t) const { return FormatRecordTime(t, c_.m_strDateFormat); }
  CString Time(int64_t t) const { return FormatRecordTime(t, u"%H:%M:%S"); }
  CString BandRow(const CString& label, int count, float (*value)(const CNorvRecord&, int, int), int k) const;
  // Builds the heading that stands above the rows of BandRow. Both start with a padded label and
  // then add one delimiter and one field per band, so the same count must go to both or the
  // columns no longer line up.
  CString Frequencies(int count) const {
    CString s = Padded(u"Frequency (Hz)");
    for (int b = 0; b < count; ++b) s += d_ + BandLabel(c_, count, b);
    return s;
  }

  void Header();
  void Calibrations();
  void Settings();
  void Results();
  void Exceedances();
  void Levels();
  void Dose();
  void Statistics();
  void Spectra();
  void Weather();
  void Environment();
  void CalibrationHistory();

  CExportDataContext& c_;
  CExportTextFile& f_;
  const CNorvRecord& r_;
  CString d_;
};

// The call order is the order of the sections in the output. Several sections test their own
// condition and return without output, while calibrations, spectra and the closing distribution
// are tested here. The cancel check stands before the band tables, and it leaves by an exception,
// so the text already put in the file stays there.
void SummaryText::Write() {
  Header();
  if (PrintCalibrationRows()) Calibrations();
  Settings();
  Results();
  Exceedances();
  Levels();
  Dose();
  Statistics();
  c_.ThrowIfCancelled();
  if (r_.FlagWord() & (kOctaveData | kThirdOctaveData)) Spectra();
  Weather();
  Environment();
  CalibrationHistory();
  if (r_.bandBlocks[0]) WriteTextSpectralDist(c_, f_);
}

void SummaryText::Header() {
  Put(u"Summary\n");
  WriteTextHeaderLines(c_, f_);
  if (HasPosition(r_)) {
    const Position p = PositionOf(r_);
    // Degrees are whole and the minutes carry two decimals, so 52 degrees and 30.5 minutes print
    // as 52°30.50' with a point as decimal symbol.
    A(u"Latitude", Format("%d\u00B0%s'", p.latDeg, FormatFixedA(p.latMin, 2).c_str()));
    A(u"Longitude", Format("%d\u00B0%s'", p.lonDeg, FormatFixedA(p.lonMin, 2).c_str()));
    // The value and the unit label are both asked for with quantity 9. The two numbers must stay
    // equal, or the altitude would be shown with the unit of another quantity.
    A(u"Altitude", FormatFixed(ConvertWeatherValue(&r_, 9, p.altitude), 1) + u" " + GetWeatherUnitLabel(&r_, 9));
  }
  WriteTextTimeLines(c_, f_);
}

void SummaryText::Calibrations() { WriteTextCalibrationLines(c_, f_); }

void SummaryText::Settings() {
  Put(u"Overall Settings\n");
  // The first three labels carry their blanks to 19 characters, the others to 20.
  int row = 0;
  // The binding takes a copy of each pair, so padding the label here changes nothing in the list
  // that OverallSettings gave.
  for (auto [label, value] : OverallSettings(c_)) {
    PadRight(label, row++ < 3 ? 19 : 20);
    Put(label + d_ + value + u"\n");
  }
  if (IsQ47(r_)) P(u"Gain", Format("%d dB", r_.Gain20dB() != 0 ? 20 : 0));
  if (HasUnderRange(r_)) {
    // The limit is held as a power, not as a level, and must go through PowerToLevel before it is
    // printed in dB. The under-range values below are treated the same way.
    P(u"Overload", FormatFixed(PowerToLevel(GetOverloadLevel(r_)), 1));
    // Twenty blanks stand where the rows below have their label, so that A, C and Z head the three
    // value fields.
    Put(CString(20, u' ') + d_ + u"A" + d_ + u"C" + d_ + u"Z\n");
    const char16_t* labels[3] = {u"Under Range Peak", u"Under Range Limit", u"Noise Floor"};
    for (int k = 0; k < 3; ++k) {
      CString line = Padded(labels[k]);
      // k picks the row in the order of the labels array and w the weighting in the order A, C, Z
      // of the heading line. Changing either order means changing the texts with it.
      for (int w = 0; w < 3; ++w) line += d_ + FormatFixed(PowerToLevel(UnderRangePower(r_, k, w)), 1);
      Put(line + u"\n");
    }
  }
}

void SummaryText::Results() {
  Head(u"Results");
  const int w = c_.m_nFreqWeighting, det = LeqDetector(r_);
  CString name;
  GetMetricName(name, w, det, u"eq");
  P(name, Format("%f", r_.Leq()));
  // This stem serves several labels. With weighting A, detector S and an integration mode other
  // than 0 it is EAS, which gives LEAS for the sound exposure level and EAS, EAS8 and EAS40 for
  // the exposures. With integration mode 0 the detector letter is left out.
  const CString e = u"E" + c_.m_strFreqWeighting + (r_.IntegrationMethod() != 0 ? c_.m_strDetector : CString());
  P(u"L" + e, Format("%f", r_.GetSel()));
  // FormatSoundExposure returns the number to print and fills in the format and unit that belong
  // to it, so the three must be used together. The hours argument is 0 for the plain exposure and
  // 8 or 40 for the two that need dose data.
  auto exposure = [&](const CString& label, int hours) {
    CString format, unit;
    const float v = FormatSoundExposure(r_.GetSoundExposure(hours), format, unit, true);
    P(label, FormatFixedLike(ToUtf8(format).c_str(), v) + d_ + unit);
  };
  exposure(e, 0);
  if (r_.FlagWord() & kDoseData) {
    exposure(e + u"8", 8);
    exposure(e + u"40", 40);
  }
  // When no time is kept the time field is left out altogether, so the level then follows the
  // label directly instead of standing in the third field. Both kMissingLevel and 99999 count as
  // no level and print the missing-value text.
  auto timed = [&](const CString& label, int64_t t, float level) {
    CString line = Padded(label);
    if (IsLevelTimeKept(t)) line += d_ + FormatRecordTime(t, c_.m_strDateTimeFormat);
    line += d_ + (level == kMissingLevel || level == 99999.0f ? Missing() : FormatFixed(level, 1));
    Put(line + u"\n");
  };
  GetMetricName(name, c_.m_nPeakWeighting, -1, u"peak (max)");
  timed(name, PeakTime(r_), PeakLevel(r_));
  // Maximum and minimum are named with the detector of the export context, while the equivalent
  // level above takes its detector from LeqDetector.
  GetMetricName(name, w, c_.m_nDetector, u"max");
  timed(name, MaxTime(r_), MaxLevel(r_));
  GetMetricName(name, w, c_.m_nDetector, u"min");
  timed(name, MinTime(r_), MinLevel(r_));
  const float sea = r_.GetSea();
  // A missing value is printed with two decimals, giving -99.94. One decimal would round it to
  // -99.9, which no longer reads as the marker.
  P(u"SEA", (std::fabs(sea - kMissingLevel) < 4e-6f ? FormatFixed(sea, 2) : FormatFixed(sea, 1)) + d_ + u"dB");
  const float tm5 = Laftm5Level(r_);
  // The line appears when the quantity is enabled and its level is present; otherwise it is
  // dropped rather than filled with the missing-value text.
  if (r_.Tm5Enabled() != 0 && !(std::fabs(tm5 - kMissingLevel) < 4e-6f)) P(u"LAFTM5", FormatFixed(tm5, 1));
  float dba = 0;
  if (CorrectedDba(c_, dba)) P(u"Corrected dBA", FormatFixed(dba, 1));
  Put(u"\n");
}

void SummaryText::Exceedances() {
  CString level;
  FormatMetricName(level, u"L%s%s", c_.m_nFreqWeighting, c_.m_nDetector, u"");
  // The position in this list is the index given to ExceedanceCounter: 0 and 1 are the two level
  // thresholds, which share a name and differ by the threshold printed after it, and 2 to 4 are
  // the peak ones. Without further peak counters in the record the loop stops after index 2.
  const CString names[5] = {level, level, u"Lpeak", u"Lpeak 2", u"Lpeak 3"};
  const int sets = HasPeakExceedances(r_) ? 5 : 3;
  for (int i = 0; i < sets; ++i) {
    const Exceedance e = ExceedanceCounter(r_, i);
    Put(Format("%s > %s dB (Exceedence Counts / Duration)", ToUtf8(names[i]).c_str(), FormatFixedA(e.threshold, 1).c_str()) +
        d_ + CounterCountText(e.Kept(), e.count) + d_ + CounterSecondsText(e.Kept(), e.seconds, 5) + d_ + u"s\n");
  }
  Put(u"\n");
}

void SummaryText::Levels() {
  if (r_.FlagWord() & kDayNightLevels) {
    CString labels[7];
    FormatDayNightLabels(labels, &r_, u' ');
    // The values must stand in the order in which FormatDayNightLabels fills the labels, since the
    // two arrays are joined by index alone.
    const float values[7] = {r_.GetLdn(),     r_.GetLdnDay(),     r_.GetLdnNight(), r_.GetLden(),
                             r_.GetLdenDay(), r_.GetLdenEvening(), r_.GetLdenNight()};
    for (int i = 0; i < 7; ++i) P(labels[i], FormatFixed(values[i], 1));
  }
  const int det = LeqDetector(r_);
  CString lc, la;
  GetMetricName(lc, 1, det, u"eq");
  GetMetricName(la, 0, det, u"eq");
  P(lc, Format("%f", LeqC(r_)));
  P(la, Format("%f", LeqA(r_)));
  // Prints three dashes when LevelDifference gives no present level, so that a marker value is not
  // shown as a difference in dB.
  auto difference = [](float a, float b) {
    const float d = LevelDifference(a, b);
    return IsLevelPresent(d) ? Format("%f", d) : CString(u"---");
  };
  P(lc + u" - " + la, difference(LeqC(r_), LeqA(r_)));
  if (SupportsIeq(r_)) {
    const CString li = u"L" + c_.m_strFreqWeighting + u"Ieq", le = u"L" + c_.m_strFreqWeighting + u"eq";
    P(li, Format("%f", ImpulseLeq(r_)));
    P(le, Format("%f", ImpulsePairLeq(r_)));
    P(li + u"-" + le, difference(ImpulseLeq(r_), ImpulsePairLeq(r_)));
  }
  // The kept flag goes to both text helpers along with the number, so the count and its duration
  // are shown as kept or not kept together.
  auto counted = [&](const char16_t* countLabel, bool kept, int32_t count, const char16_t* durationLabel, float seconds) {
    P(countLabel, CounterCountText(kept, count));
    P(durationLabel, CounterSecondsText(kept, seconds) + d_ + u"s");
  };
  counted(u"# Overloads", OverloadsKept(r_), OverloadCount(r_), u"Overload Duration", OverloadSeconds(r_));
  // A flag alone is not enough: the record must also hold the bands of that same resolution. One
  // resolution that meets both conditions is sufficient for the two lines.
  if (((r_.FlagWord() & kOctaveData) && r_.HasOctaveBands()) || ((r_.FlagWord() & kThirdOctaveData) && r_.HasThirdOctaveBands()))
    counted(u"# OBA Overloads", ObaOverloadsKept(r_), ObaOverloadCount(r_), u"OBA Overload Duration", ObaOverloadSeconds(r_));
}

void SummaryText::Dose() {
  if (!(r_.FlagWord() & kDoseData)) return;
  // The two dose sets are printed side by side, set 0 first. The settings and the results below
  // keep this order, because the set names stand in the first table line and are not repeated.
  const RecordDoseSet& a = r_.doseSets[0];
  const RecordDoseSet& b = r_.doseSets[1];
  Head(u"Dose Settings");
  Table(u"Dose Name" + d_ + Named(a.name) + d_ + Named(b.name));
  Table(u"Exchange Rate" + d_ + Format("%d", a.exchangeCode) + d_ + Format("%d", b.exchangeCode) + d_ + u"dB");
  auto pair = [&](const char16_t* label, float x, float y, const char16_t* unit) {
    Table(label + d_ + FormatFixed(x, 1) + d_ + FormatFixed(y, 1) + d_ + unit);
  };
  pair(u"Threshold", a.threshold, b.threshold, u"dB");
  pair(u"Criterion Level", a.criterionLevel, b.criterionLevel, u"dB");
  pair(u"Criterion Duration", a.criterionHours, b.criterionHours, u"h");
  Head(u"Results");
  // The getter is a generic parameter because the lambdas passed in capture this object, which a
  // plain function pointer such as the one BandRow takes could not hold.
  auto result = [&](const char16_t* label, auto get) {
    CString line = Padded(label);
    for (int s = 0; s < 2; ++s) {
      const float v = get(s);
      line += d_ + (v == kMissingLevel ? Missing() : Format("%f", v));
    }
    Table(line);
  };
  result(u"Dose", [&](int s) { return r_.GetDose(s); });
  result(u"Projected Dose", [&](int s) { return r_.GetProjectedDose(s); });
  // This row reads the level stored in the record for the set, while the neighbouring rows go
  // through getters.
  result(u"TWA (Projected)", [&](int s) { return r_.doseLevels[static_cast<size_t>(s)]; });
  result(u"TWA (t)", [&](int s) { return r_.GetTwa(s); });
  result(u"Lep (d)", [&](int s) { return r_.GetLep(s); });
}

void SummaryText::Statistics() {
  Head(u"Statistics");
  for (int i = 0; i < CNorvRecord::kStatPercentages; ++i) {
    const float p = r_.statPercentages[static_cast<size_t>(i)];
    // With weighting A, detector S and a percentage of 5 the label is LAS5.00, or LNF 5.00 when
    // the record uses LNF statistics. The decimals belong to the name, so that percentages such as
    // 33.3 stay distinct.
    const CString label = (r_.UsesLnfStatistics() ? CString(u"LNF ") : u"L" + c_.m_strFreqWeighting + c_.m_strDetector) +
                          FormatFixed(p, 2);
    // A histogram without samples (a run of 0 s) gives no level: the text's own no-value mark,
    // not a level of -99.9 dB.
    const float level = r_.HasLnHistogram() ? r_.GetLn(i) : kMissingLevel;
    P(label, level == kMissingLevel ? Missing() : FormatFixed(level, 1));
  }
}

// The value function gets the record, the row index k and the band b. It is a plain function
// pointer, so lambdas passed here must not capture anything.
CString SummaryText::BandRow(const CString& label, int count, float (*value)(const CNorvRecord&, int, int), int k) const {
  CString line = Padded(label);
  for (int b = 0; b < count; ++b) line += d_ + FormatFixed(value(r_, k, b), 1);
  return line + u"\n";
}

void SummaryText::Spectra() {
  // These two lambdas give the member functions the one signature that BandRow expects, so a
  // single helper can print both resolutions.
  auto octave = [](const CNorvRecord& r, int k, int b) { return r.OctaveValue(k, b); };
  auto third = [](const CNorvRecord& r, int k, int b) { return r.ThirdOctaveValue(k, b); };
  auto spectra = [&](const char16_t* title, const char16_t* kind, int count, float (*value)(const CNorvRecord&, int, int)) {
    Head(title);
    Put(Frequencies(count) + u"\n");
    const char16_t* names[3] = {u"Overall ", u"Max ", u"Min "};
    for (int k = 0; k < 3; ++k) Put(BandRow(CString(names[k]) + kind + u" Spectra", count, value, k));
  };
  if (HasOctaveSpectra(r_)) spectra(u"1/1 Octave", u"1/1", 12, octave);
  if (HasThirdSpectra(r_)) spectra(u"1/3 Octave", u"1/3", 36, third);
  // The name of the first third-octave reference decides for both tables: if it is empty, the
  // octave references are left out as well.
  if (!ThirdRefName(r_, 0).empty()) {
    Head(u"1/1 OBA Ref. Spectra");
    Put(Frequencies(12) + u"\n");
    for (int k = 0; k < 4; ++k) Put(BandRow(Named(OctaveRefName(r_, k)), 12, [](const CNorvRecord& r, int k, int b) { return OctaveRef(r, k, b); }, k));
    Head(u"1/3 OBA Ref. Spectra");
    Put(Frequencies(36) + u"\n");
    for (int k = 0; k < 4; ++k) Put(BandRow(Named(ThirdRefName(r_, k)), 36, [](const CNorvRecord& r, int k, int b) { return ThirdRef(r, k, b); }, k));
  }
  const int bands = BandHistogramCount(r_);
  if (bands > 0) {
    Head(u"Overall Spectral Ln's");
    Table(Frequencies(bands));
    for (int i = 0; i < CNorvRecord::kStatPercentages; ++i) {
      const float p = r_.statPercentages[static_cast<size_t>(i)];
      CString line = StatisticsName(c_, i);
      for (int b = 0; b < bands; ++b) {
        const auto& block = r_.bandBlocks[static_cast<size_t>(b)];
        // A band without a histogram block is passed as a null pointer instead of being skipped,
        // so its column remains and later bands stay under their frequencies.
        line += d_ + FormatFixed(CNorvRecord::CalcLnFromHistogram(p, block ? block->data() : nullptr,
                                                                     CNorvRecord::kBandBlockValues), 1);
      }
      Table(line);
    }
  }
  // The band limits as the worksheet shows them (taken from this record when its export began).
  auto underRange = [&](const char16_t* title, int count, const float* limits, const float* noise) {
    Head(title);
    Put(Frequencies(count) + u"\n");
    // Both rows are gathered in one pass over the bands and written together after it, the
    // weighting limits first and the noise floor below.
    CString a = Padded(c_.m_strSpectrumWeighting + u" Weighting"), n = Padded(u"Noise Floor");
    for (int b = 0; b < count; ++b) {
      a += d_ + FormatFixed(limits[b], 1);
      n += d_ + FormatFixed(noise[b], 1);
    }
    Put(a + u"\n" + n + u"\n");
  };
  if (HasOctaveSpectra(r_)) underRange(u"1/1 OBA Under Range", 12, c_.m_fOctaveUnderRangeLimit, c_.m_fOctaveNoiseFloor);
  if (HasThirdSpectra(r_))
    underRange(u"1/3 OBA Under Range", 36, c_.m_fThirdOctaveUnderRangeLimit, c_.m_fThirdOctaveNoiseFloor);
}

void SummaryText::Weather() {
  const std::vector<WeatherRow> rows = WeatherRows(r_);
  if (rows.empty()) return;
  Head(u"Weather");
  for (const WeatherRow& w : rows) {
    // A row takes one of three forms: the wind row becomes a table of eight directions, a row with
    // text prints that text, and the others print a number with its unit. The wind test comes
    // first, so a wind row's text or value would not be shown.
    if (w.windy) {
      Put(Padded(w.label) + d_ + u"N" + d_ + u"NE" + d_ + u"E" + d_ + u"SE" + d_ + u"S" + d_ + u"SW" + d_ + u"W" + d_ + u"NW\n");
      const WeatherSummaryBlock counters = GetRecordWindCounters(r_);
      CString line(20, u' ');
      // Index i follows the heading above, from 0 for N clockwise to 7 for NW, and the blank label
      // field keeps the percentages under their directions.
      for (int i = 0; i < 8; ++i) line += d_ + FormatFixed(GetWeatherCountPercent(&counters, i), 1);
      Put(line + u"\n");
    } else if (!w.text.empty()) {
      P(Named(w.label), w.text);
    } else {
      // A weather sensor's inputs carry the names and units the user gave them.
      P(Named(w.label), FormatFixed(w.value, 2) + d_ + Named(w.unit));
    }
  }
}

void SummaryText::Environment() {
  const std::vector<EnvironmentRow> rows = EnvironmentRows(r_);
  if (rows.empty()) return;
  Put(CString(u"\n") + PreampSensorName(r_) + u"\n");
  // The serial number is filled with zeros to at least five digits, so 123 prints as 00123.
  P(u"Serial Number", Format("%05d", GetPreampSensors(r_).serial));
  for (const EnvironmentRow& e : rows) P(e.label, FormatFixed(e.value, 1) + d_ + e.unit);
}

void SummaryText::CalibrationHistory() { WriteTextCalibrationHistory(c_, f_, true); }

}  // namespace

void WriteTextSummary(CExportDataContext& c, CExportTextFile& file) {
  // Without a record nothing is written, not even the section title.
  if (!c.m_pRecord) return;
  SummaryText(c, file).Write();
}

// Sets these six entries and leaves the other members of the table as they are, so it can be
// combined with installers that fill different entries.
void InstallSoundLevelSummaryWriters(CExportWriters& w) {
  w.excelSummary = WriteExcelSummary;
  w.textSummary = WriteTextSummary;
  w.excelObaSpectra = WriteExcelObaSpectra;
  w.excelSpectralDist = WriteExcelSpectralDist;
  w.excelStatistics = WriteExcelStatistics;
  w.textStatistics = WriteTextStatistics;
}
