// The "Summary" worksheet of a sound-level record: a row cursor over blocks that appear only
// with their data.
#include <cmath>

#include "export/export_data.h"
#include "export/soundlevel/calibration_history_export.h"
#include "export/soundlevel/oba_export.h"
#include "export/soundlevel/sl_record_values.h"
#include "export/soundlevel/summary_common.h"
#include "export/soundlevel/summary_export.h"
#include "records/instrument/instrument_text.h"
#include "records/record/record_helpers.h"

using platform::Format;
using namespace slexport;

namespace {

// Each block method writes at row_ and leaves it on the next row to use, so the sheet's layout is
// the order of the calls in Write. A block without data returns before moving the cursor. Two
// kinds of state in the export context link the blocks: UnderRange stores thresholds that later
// blocks read through Limit, and Rule queues colour rules that Finish applies and frees.
class SummarySheet {
 public:
  explicit SummarySheet(CExportDataContext& c) : c_(c), xl_(*c.m_pExcel), r_(*c.m_pRecord) {}
  void Write();

 private:
  // Columns count from 1: column 1 is A, which holds the labels, and At(2, 11) names B11.
  static CString At(int column, int row) { return CExcelAutomation::CellNameAt(column, row); }
  void Label(const CString& text) { xl_.SetCellText(At(1, row_), text); }
  void Text(int column, const CString& text, int align = -1) { xl_.SetCellText(At(column, row_), text, align); }
  // An empty format goes to Excel as a null pointer. Callers pass {} where the cell takes its
  // format from the column or from a SelectRange over the finished block.
  void Number(int column, double v, const CString& format, int align = -1) {
    xl_.SetCellFloat(At(column, row_), v, align, format.empty() ? nullptr : format.c_str());
  }
  // The float levels pass through StoredReal before they widen to double; whole numbers such as
  // counts go to Number directly.
  void Level(int column, float v, const CString& format, int align = -1) { Number(column, StoredReal(v), format, align); }
  void Date(int column, int64_t t, const CString& format) { xl_.SetCellDate(At(column, row_), t, format); }
  void Duration(int column, float seconds) {
    xl_.SetCellDuration(At(column, row_), seconds, c_.m_strFmtDuration, FormatDuration(seconds));
  }
  // A level cell coloured against one of the record's thresholds when the sheet is done.
  void Rule(int column, float threshold) {
    // The queue holds raw pointers and owns the rule from Add on, until Finish or the next Write
    // deletes it.
    auto* rule = new CMyCondFormat;
    // The cell is taken from the current row_, so Rule has to be called before the cursor moves
    // on.
    rule->m_strFirstCell = rule->m_strLastCell = At(column, row_);
    rule->m_nFirstColumn = rule->m_nLastColumn = column;
    rule->m_fThreshold1 = threshold;
    c_.m_arrCondFormats[0].Add(rule);
  }
  // Index 1 is the "Under Range Limit" row that UnderRange fills, with weighting 0 for A, 1 for C
  // and 2 for Z. For a record without under-range data it returns whatever the context already
  // held.
  float Limit(int weighting) const { return c_.m_fCondThresholds[1][weighting]; }

  void Header();
  void Times();
  void Calibrations();
  void Settings();
  void UnderRange();
  void Results();
  void Exceedances();
  void CommunityNoise();
  void Differences();
  void Overloads();
  void Dose();
  void Statistics();
  void Weather();
  void Environment();
  void CalibrationHistory();
  void Finish();

  // None of these references is owned; the context, its Excel object and its record must outlive
  // the writer.
  CExportDataContext& c_;
  CExcelAutomation& xl_;
  const CNorvRecord& r_;
  int row_ = 2;
};

// UnderRange has to run before Results, Differences and Statistics, whose rules copy the
// thresholds at the moment they are queued. Finish comes last because it needs the complete queue
// and the final row.
void SummarySheet::Write() {
  c_.ThrowIfCancelled();
  // A run that ended before Finish, for example by cancellation, leaves its rules queued. They
  // name cells of the earlier sheet, and RemoveAll alone would drop the pointers without freeing
  // the objects.
  for (int i = 0; i < c_.m_arrCondFormats[0].GetSize(); ++i) delete c_.m_arrCondFormats[0].GetAt(i);
  c_.m_arrCondFormats[0].RemoveAll();
  if (!c_.TakeSheet(u"Summary")) return;
  BeginSummarySheet(c_, u"K256");
  Header();
  Times();
  if (PrintCalibrationRows()) Calibrations();
  Settings();
  UnderRange();
  Results();
  Exceedances();
  CommunityNoise();
  Differences();
  Overloads();
  Dose();
  Statistics();
  Weather();
  Environment();
  CalibrationHistory();
  Finish();
}

void SummarySheet::Header() {
  WriteExcelHeaderRows(c_, c_.m_strFmt3);
  // WriteExcelHeaderRows returns no row, so the cursor is set by hand to the one after its fixed
  // rows 2 to 10. A header row added there needs a change here too.
  row_ = 11;
  if (HasPosition(r_)) {
    const Position p = PositionOf(r_);
    Label(u"Latitude");
    Text(2, Format("%d\u00B0 %s'", p.latDeg, FormatFixedA(p.latMin, 3).c_str()));
    ++row_;
    Label(u"Longitude");
    Text(2, Format("%d\u00B0 %s'", p.lonDeg, FormatFixedA(p.lonMin, 3).c_str()));
    ++row_;
    Label(u"Altitude");
    // The value and its unit label are both looked up with code 9; the two must stay the same or
    // the number and the unit no longer match.
    Level(2, ConvertWeatherValue(&r_, 9, p.altitude), c_.m_strFmt1);
    Text(3, GetWeatherUnitLabel(&r_, 9), CExcelAutomation::kAlignLeft);
    ++row_;
  }
}

// The added 1 leaves an empty row. Without a position the five time rows fill 11 to 15, the helper
// returns 16 and the next block starts at 17.
void SummarySheet::Times() { row_ = WriteExcelTimeRows(c_, row_) + 1; }

void SummarySheet::Calibrations() { row_ = WriteExcelCalibrationRows(c_, row_) + 1; }

// Ends without an empty row, so the overload block follows directly; Results puts in its own gap.
void SummarySheet::Settings() {
  Label(u"Overall Settings");
  ++row_;
  for (const auto& [label, value] : OverallSettings(c_)) {
    Label(label);
    Text(2, value);
    ++row_;
  }
  if (IsQ47(r_)) {
    Label(u"Gain");
    Number(2, r_.Gain20dB() != 0 ? 20 : 0, {});
    Text(3, u"dB", CExcelAutomation::kAlignLeft);
    ++row_;
  }
}

void SummarySheet::UnderRange() {
  if (!HasUnderRange(r_)) return;
  Label(u"Overload");
  // Despite its name, GetOverloadLevel is treated as a power here and converted to dB, like the
  // under-range values below.
  Level(2, PowerToLevel(GetOverloadLevel(r_)), {});
  Text(3, u"dB", CExcelAutomation::kAlignLeft);
  ++row_;
  const char16_t* letters[3] = {u"A", u"C", u"Z"};
  // Columns B, C and D follow the weighting index, the same index that the thresholds and the bold
  // cells use, which puts the unit in column E.
  for (int w = 0; w < 3; ++w) Text(2 + w, letters[w], CExcelAutomation::kAlignRight);
  xl_.BoldRow(row_, 2, 4);
  ++row_;
  const char16_t* labels[3] = {u"Under Range Peak", u"Under Range Limit", u"Noise Floor"};
  for (int k = 0; k < 3; ++k) {
    Label(labels[k]);
    for (int w = 0; w < 3; ++w) {
      // The record's own values, which the level rules of every sheet use.
      c_.m_fCondThresholds[k][w] = PowerToLevel(UnderRangePower(r_, k, w));
      Level(2 + w, c_.m_fCondThresholds[k][w], c_.m_strFmt1, CExcelAutomation::kAlignRight);
    }
    Text(5, u"dB", CExcelAutomation::kAlignLeft);
    // Bold marks the value that applies to this record: the peak row by its peak weighting, the
    // limit row by its frequency weighting. With weighting 2 (Z) that is column 4, D. The noise
    // floor has no marked cell.
    if (k == 0) xl_.BoldRow(row_, 2 + c_.m_nPeakWeighting, 2 + c_.m_nPeakWeighting);
    if (k == 1) xl_.BoldRow(row_, 2 + c_.m_nFreqWeighting, 2 + c_.m_nFreqWeighting);
    ++row_;
  }
}

void SummarySheet::Results() {
  ++row_;
  Label(u"Results");
  ++row_;
  // det is -1 with linear integration, which suits the Leq, exposure level and exposure names. The
  // maximum and minimum names below use m_nDetector instead.
  const int w = c_.m_nFreqWeighting, det = LeqDetector(r_);
  CString name;
  GetMetricName(name, w, det, u"eq");
  Label(name);
  Level(2, r_.Leq(), {});
  Rule(2, Limit(w));
  Text(3, u"dB", CExcelAutomation::kAlignLeft);
  ++row_;
  FormatMetricName(name, u"L%s%s", w, det, u"E");
  Label(name);
  Level(2, r_.GetSel(), {});
  Text(3, u"dB", CExcelAutomation::kAlignLeft);
  ++row_;
  CString exposure;
  FormatMetricName(exposure, u"E%s%s", w, det, u"");
  // The unit comes back from the same call as the value, so both must be taken from it. The format
  // it also returns is not used; exposures are written with m_strFmt3.
  auto exposureRow = [&](const CString& label, int hours) {
    CString format, unit;
    const float v = FormatSoundExposure(r_.GetSoundExposure(hours), format, unit, false);
    Label(label);
    Level(2, v, c_.m_strFmt3, CExcelAutomation::kAlignRight);
    Text(3, unit, CExcelAutomation::kAlignLeft);
    ++row_;
  };
  exposureRow(exposure, 0);
  // The 8 and 40 hour exposures appear only with dose data; the exposure with hours 0 is written
  // for every record.
  if (r_.FlagWord() & kDoseData) {
    exposureRow(exposure + u"8", 8);
    exposureRow(exposure + u"40", 40);
  }
  // The time takes column B, so the level moves to C and the unit to D. The threshold is a
  // parameter because the peak is held against row 0 of the thresholds, the maximum and minimum
  // against row 1.
  auto timedLevel = [&](const CString& label, int64_t t, float level, float threshold) {
    Label(label);
    // A time never set leaves the cell empty, as the text section leaves the field out.
    if (IsLevelTimeKept(t)) Date(2, t, c_.m_strXlDateTimeFormat);
    Level(3, OrMissing(level), c_.m_strFmt1, CExcelAutomation::kAlignRight);
    Rule(3, threshold);
    Text(4, u"dB", CExcelAutomation::kAlignLeft);
    ++row_;
  };
  GetMetricName(name, c_.m_nPeakWeighting, -1, u"peak (max)");
  timedLevel(name, PeakTime(r_), PeakLevel(r_), c_.m_fCondThresholds[0][c_.m_nPeakWeighting]);
  GetMetricName(name, w, c_.m_nDetector, u"max");
  timedLevel(name, MaxTime(r_), MaxLevel(r_), Limit(w));
  GetMetricName(name, w, c_.m_nDetector, u"min");
  timedLevel(name, MinTime(r_), MinLevel(r_), Limit(w));
  Label(u"SEA");
  Level(2, OrMissing(r_.GetSea()), c_.m_strFmt1, CExcelAutomation::kAlignRight);
  Text(3, u"dB", CExcelAutomation::kAlignLeft);
  ++row_;
  const float tm5 = Laftm5Level(r_);
  if (r_.Tm5Enabled() != 0 && !(tm5 > -99.94000444f && tm5 < -99.94000044f)) {
    Label(u"LAFTM5");
    Level(2, tm5, c_.m_strFmt1, CExcelAutomation::kAlignRight);
    Text(3, u"dB", CExcelAutomation::kAlignLeft);
    ++row_;
  }
  float dba = 0;
  // dba is filled only when the call returns true, so the initial 0 never reaches the sheet.
  if (CorrectedDba(c_, dba)) {
    Label(u"Corrected dBA");
    Level(2, dba, c_.m_strFmt1, CExcelAutomation::kAlignRight);
    Text(3, u"dBA", CExcelAutomation::kAlignLeft);
    ++row_;
  }
  ++row_;
}

void SummarySheet::Exceedances() {
  CString level, peak = u"L" + c_.m_strPeakWeighting + u"peak";
  FormatMetricName(level, u"L%s%s", c_.m_nFreqWeighting, c_.m_nDetector, u"");
  const int first = row_;
  // Counters 0 and 1 belong to the sound level and the rest to the peak, so a record has either
  // one peak row (index 2) or three (2 to 4).
  const int sets = HasPeakExceedances(r_) ? 5 : 3;
  for (int i = 0; i < sets; ++i) {
    Label(Format("%s > %s dB (Exceedence Counts / Duration)", platform::ToUtf8(i < 2 ? level : peak).c_str(),
                 FormatFixedA(r_.ExceedanceThreshold(i), 1).c_str()));
    const Exceedance e = ExceedanceCounter(r_, i);
    if (e.Kept()) {
      Number(2, e.count, {});
      Level(3, e.seconds, c_.m_strFmt1, CExcelAutomation::kAlignRight);
    } else {
      // A counter the record never received: missing, as a difference without its levels.
      Text(2, u"---", CExcelAutomation::kAlignRight);
      Text(3, u"---", CExcelAutomation::kAlignRight);
    }
    Text(4, u"s", CExcelAutomation::kAlignLeft);
    ++row_;
  }
  // The counts were written without a format and would show the column's one decimal, 3 as "3.0".
  // The whole block gets m_strFmt0 in one step; at least three rows exist, so the range is never
  // empty.
  xl_.SelectRange(At(2, first), At(2, row_ - 1), 0, c_.m_strFmt0.c_str());
  ++row_;
}

void SummarySheet::CommunityNoise() {
  if (!(r_.FlagWord() & kDayNightLevels)) return;
  CString labels[7];
  FormatDayNightLabels(labels, &r_, u' ');
  Label(u"Community Noise");
  // Labels and values are matched by position only, in columns B to H, so the order of the values
  // array below must stay that of FormatDayNightLabels.
  for (int i = 0; i < 7; ++i) Text(2 + i, labels[i]);
  xl_.BoldRow(row_, 1, 8);
  ++row_;
  const float values[7] = {r_.GetLdn(),  r_.GetLdnDay(),     r_.GetLdnNight(),  r_.GetLden(),
                           r_.GetLdenDay(), r_.GetLdenEvening(), r_.GetLdenNight()};
  for (int i = 0; i < 7; ++i) Level(2 + i, values[i], c_.m_strFmt1);
  ++row_;
}

void SummarySheet::Differences() {
  const int first = row_, det = LeqDetector(r_);
  // Writes three rows: a, b and a minus b, so 75.2 and 72.1 give 3.1. Only the two levels get a
  // colour rule, since a difference has no under-range limit to compare with.
  auto pair = [&](const CString& a, float va, float ta, const CString& b, float vb, float tb) {
    Label(a);
    Level(2, va, {});
    Rule(2, ta);
    Text(3, u"dB", CExcelAutomation::kAlignLeft);
    ++row_;
    Label(b);
    Level(2, vb, {});
    Rule(2, tb);
    Text(3, u"dB", CExcelAutomation::kAlignLeft);
    ++row_;
    Label(a + u" - " + b);
    if (const float difference = LevelDifference(va, vb); IsLevelPresent(difference))
      Level(2, difference, {});
    else
      Text(2, u"---", CExcelAutomation::kAlignRight);
    Text(3, u"dB", CExcelAutomation::kAlignLeft);
    ++row_;
  };
  CString c, a;
  GetMetricName(c, 1, det, u"eq");
  GetMetricName(a, 0, det, u"eq");
  // C comes first so that the difference reads C minus A; the limits follow the same order, index
  // 1 and then 0.
  pair(c, LeqC(r_), Limit(1), a, LeqA(r_), Limit(0));
  if (SupportsIeq(r_)) {
    CString i, e;
    FormatMetricName(i, u"L%s", c_.m_nFreqWeighting, -1, u"Ieq");
    FormatMetricName(e, u"L%s", c_.m_nFreqWeighting, -1, u"eq");
    // Both levels of this pair carry the record's frequency weighting and therefore share one
    // limit.
    pair(i, ImpulseLeq(r_), Limit(c_.m_nFreqWeighting), e, ImpulsePairLeq(r_), Limit(c_.m_nFreqWeighting));
  }
  // Gives the levels written with {} above their format, for three rows or for six when the
  // impulse pair is present.
  xl_.SelectRange(At(2, first), At(2, row_ - 1), 0, c_.m_strFmt1.c_str());
}

void SummarySheet::Overloads() {
  auto counted = [&](const char16_t* countLabel, bool kept, int32_t count, const char16_t* durationLabel, float seconds) {
    Label(countLabel);
    if (kept) {
      Number(2, count, c_.m_strFmt0, CExcelAutomation::kAlignRight);
      // The formula refers to its own cell, such as "=B40>0", and highlights a count above zero.
      // It is added only for a number: Excel ranks text above numbers, so "---" would also count
      // as greater than 0.
      xl_.AddExpressionHighlight(At(2, row_), Format("=%s>0", platform::ToUtf8(At(2, row_)).c_str()));
    } else {
      // A counter the record never received: missing, as the exceedance counters are.
      Text(2, u"---", CExcelAutomation::kAlignRight);
    }
    ++row_;
    Label(durationLabel);
    if (kept)
      Level(2, seconds, c_.m_strFmt1, CExcelAutomation::kAlignRight);
    else
      Text(2, u"---", CExcelAutomation::kAlignRight);
    Text(3, u"s", CExcelAutomation::kAlignLeft);
    ++row_;
  };
  counted(u"# Overloads", OverloadsKept(r_), OverloadCount(r_), u"Overload Duration", OverloadSeconds(r_));
  // The flag bit and the bands themselves must both be there, for octaves or for third octaves;
  // one of the two band types is enough.
  if (((r_.FlagWord() & kOctaveData) && r_.HasOctaveBands()) || ((r_.FlagWord() & kThirdOctaveData) && r_.HasThirdOctaveBands()))
    counted(u"# OBA Overloads", ObaOverloadsKept(r_), ObaOverloadCount(r_), u"OBA Overload Duration", ObaOverloadSeconds(r_));
  ++row_;
}

void SummarySheet::Dose() {
  if (!(r_.FlagWord() & kDoseData)) return;
  Label(u"Dose Settings");
  ++row_;
  // Writes one setting for both dose sets, in columns B and C, with the unit in D. The value
  // callback picks the field and the kind of cell, so texts and numbers share this layout; a null
  // unit leaves D empty.
  auto settings = [&](const char16_t* label, auto value, const CString& format, const char16_t* unit) {
    Label(label);
    for (int s = 0; s < 2; ++s) value(2 + s, r_.doseSets[static_cast<size_t>(s)], format);
    if (unit) Text(4, unit, CExcelAutomation::kAlignLeft);
    ++row_;
  };
  // The name is text, so its callback ignores the format passed here.
  settings(u"Dose Name", [&](int col, const RecordDoseSet& d, const CString&) { Text(col, d.name, CExcelAutomation::kAlignRight); },
           c_.m_strFmt1, nullptr);
  settings(u"Exch. Rate", [&](int col, const RecordDoseSet& d, const CString& f) {
    // Codes 4 to 6 are the exchange rate itself and everything else reads as 3: code 5 gives 5 dB,
    // codes 0 and 7 give 3 dB.
    const int rate = d.exchangeCode >= 4 && d.exchangeCode <= 6 ? d.exchangeCode : 3;
    Number(col, rate, f, CExcelAutomation::kAlignRight);
  }, c_.m_strFmt0, u"dB");
  settings(u"Threshold", [&](int col, const RecordDoseSet& d, const CString& f) {
    // The set's word decides whether there is a threshold, not the threshold value, so a stored 0
    // still prints as a number when word is set.
    if (d.word != 0)
      Level(col, d.threshold, f, CExcelAutomation::kAlignRight);
    else
      Text(col, u"None", CExcelAutomation::kAlignRight);
  }, c_.m_strFmt0, u"dB");
  settings(u"Criterion Level", [&](int col, const RecordDoseSet& d, const CString& f) {
    Level(col, d.criterionLevel, f, CExcelAutomation::kAlignRight);
  }, c_.m_strFmt0, u"dB");
  settings(u"Criterion Duration", [&](int col, const RecordDoseSet& d, const CString& f) {
    Level(col, d.criterionHours, f, CExcelAutomation::kAlignRight);
  }, c_.m_strFmt0, u"h");
  ++row_;
  Label(u"Results");
  ++row_;
  auto result = [&](const char16_t* label, auto get, bool percent) {
    Label(label);
    for (int s = 0; s < 2; ++s) {
      const float v = OrMissing(get(s));
      // A dose below 10 % keeps two decimals.
      const bool fine = percent && v != kMissingLevel && v < 10.0f && v > -10.0f;
      Level(2 + s, v, fine ? c_.m_strFmt2 : c_.m_strFmt1, CExcelAutomation::kAlignRight);
    }
    Text(4, percent ? u"%" : u"dB", CExcelAutomation::kAlignLeft);
    ++row_;
  };
  result(u"Dose", [&](int s) { return r_.GetDose(s); }, true);
  result(u"Projected Dose", [&](int s) { return r_.GetProjectedDose(s); }, true);
  // This level is read from the record's stored doseLevels; the other results come from its getter
  // methods.
  result(u"TWA (Projected)", [&](int s) { return r_.doseLevels[static_cast<size_t>(s)]; }, false);
  result(u"TWA (t)", [&](int s) { return r_.GetTwa(s); }, false);
  result(u"Lep (t)", [&](int s) { return r_.GetLep(s); }, false);
  ++row_;
}

void SummarySheet::Statistics() {
  Label(u"Statistics");
  ++row_;
  for (int i = 0; i < CNorvRecord::kStatPercentages; ++i) {
    Label(c_.LocalizeDecimal(StatisticsName(c_, i)));
    // Without a histogram every percentage still gets its row, filled with the missing level, so
    // the block keeps its length.
    Level(2, r_.HasLnHistogram() ? r_.GetLn(i) : kMissingLevel, c_.m_strFmt1, CExcelAutomation::kAlignRight);
    Rule(2, Limit(c_.m_nFreqWeighting));
    Text(3, u"dB", CExcelAutomation::kAlignLeft);
    ++row_;
  }
  ++row_;
}

void SummarySheet::Weather() {
  const std::vector<WeatherRow> rows = WeatherRows(r_);
  if (rows.empty()) return;
  Label(u"Weather");
  ++row_;
  for (const WeatherRow& w : rows) {
    Label(w.label);
    if (w.windy) {
      static const char16_t* kPoints[8] = {u"N", u"NE", u"E", u"SE", u"S", u"SW", u"W", u"NW"};
      // The row only marks where the table goes; the counters come from the record. The table
      // takes two rows, compass points beside the label and percentages below, and index i must
      // mean the same direction in both.
      const WeatherSummaryBlock counters = GetRecordWindCounters(r_);
      for (int i = 0; i < 8; ++i) Text(2 + i, kPoints[i], CExcelAutomation::kAlignRight);
      ++row_;
      for (int i = 0; i < 8; ++i) Level(2 + i, GetWeatherCountPercent(&counters, i), c_.m_strFmt1, CExcelAutomation::kAlignRight);
      ++row_;
      continue;
    }
    // Compass points are texts ("E"); the other direction modes and the rest are numbers.
    if (!w.text.empty())
      Text(2, w.text, CExcelAutomation::kAlignRight);
    else
      Level(2, w.value, c_.m_strFmt2, CExcelAutomation::kAlignRight);
    Text(3, w.unit, CExcelAutomation::kAlignLeft);
    ++row_;
  }
}

void SummarySheet::Environment() {
  const std::vector<EnvironmentRow> rows = EnvironmentRows(r_);
  if (rows.empty()) return;
  // Weather ends without an empty row, so the gap is made here, and only when the sensor block is
  // written.
  ++row_;
  Label(PreampSensorName(r_));
  ++row_;
  Label(u"Serial Number");
  Number(2, GetPreampSensors(r_).serial, c_.m_strFmt0, CExcelAutomation::kAlignRight);
  ++row_;
  for (const EnvironmentRow& e : rows) {
    Label(e.label);
    Level(2, e.value, c_.m_strFmt1, CExcelAutomation::kAlignRight);
    Text(3, e.unit, CExcelAutomation::kAlignLeft);
    ++row_;
  }
}

// The returned row becomes the cursor, which Finish uses as the end of the bold label column.
void SummarySheet::CalibrationHistory() { row_ = WriteExcelCalibrationHistory(c_, row_, true); }

void SummarySheet::Finish() {
  auto& q = c_.m_arrCondFormats[0];
  for (int i = 0; i < q.GetSize(); ++i) {
    CMyCondFormat* rule = q.GetAt(i);
    // The threshold is passed as text with two decimals, so the colours compare against the
    // rounded value: 35.126 becomes "35.13".
    xl_.ApplyThresholdColours(rule->m_strFirstCell, rule->m_strLastCell, Format("%.2f", rule->m_fThreshold1), 0);
    delete rule;
  }
  // The rules were deleted in the loop; clearing the queue keeps the next Write from deleting them
  // again.
  q.RemoveAll();
  xl_.BoldColumn(u"A", row_);
  // Fitting comes after all cells are written and column A is bold, because both affect the
  // widths.
  xl_.AutoFitColumns(CExcelAutomation::kMaxColumns);
}

}  // namespace

void WriteExcelSummary(CExportDataContext& c) {
  // The SummarySheet constructor dereferences both pointers, so they are tested first; without a
  // record or Excel nothing is written and no error is raised.
  if (!c.m_pRecord || !c.m_pExcel) return;
  SummarySheet(c).Write();
}
