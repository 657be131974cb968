/*
 * Writes a record's measurement intervals as one wide table, and their spectral Ln levels as a
 * second one, to a workbook or to text. A single list of columns, each with its heading, kind,
 * format and value function, is built from the record's flags and model and drives both outputs,
 * so they agree on which columns exist and in what order. For each interval the writers run the
 * value functions and turn the results into cells or text fields by kind. The Ln table has a fixed
 * layout of six rows per interval and is split over several worksheets when it is long. Both main
 * writers finish by starting the Ln table when the option is on and the record has such bands.
 */
#include "export/soundlevel/meas_history_export.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "controls/cond_format.h"
#include "export/export_data.h"
#include "export/export_message.h"
#include "export/soundlevel/history_columns.h"
#include "export/soundlevel/sl_record_values.h"
#include "export/soundlevel/table_text.h"
#include "platform/uihook.h"
#include "records/histories/interval_info.h"
#include "records/levels/level_format.h"
#include "records/levels/level_labels.h"
#include "records/record/record_helpers.h"

using platform::Format;
using platform::FromUtf8;
using platform::ToUtf8;
using Column = MeasHistoryColumn;

namespace {

constexpr int kSpectralLnBlockEntries = 545;  // 3270 rows
// Rows per interval in the Ln table, one for each percentage; the sheet split and both Ln writers
// depend on it.
constexpr int kLnRows = 6;

// rfind with position 0 tests only the start of the text, so this is a prefix match.
bool Q47(const CNorvRecord& r) { return r.ModelText().rfind(u"Q47", 0) == 0; }
// The small tolerance absorbs float rounding: a version held as 1.1149995 still counts as 1.115.
bool VyxAtLeast(const CNorvRecord& r, float version) {
  return r.ModelText().rfind(u"Vyx", 0) == 0 && r.FirmwareVersion() >= version - 1e-6f;
}
bool Q47AtLeast(const CNorvRecord& r, float version) { return Q47(r) && r.FirmwareVersion() >= version - 1e-6f; }

// Null entries are skipped, so this is the first interval with data, not necessarily the one at
// index 0; null when there is none.
const CIntervalInfo* FirstEntry(const CNorvRecord& r) {
  for (int64_t i = 0; i < r.IntervalCount(); ++i)
    if (const CIntervalInfo* e = r.IntervalAt(i)) return e;
  return nullptr;
}

// The table's columns, added in order.
class CColumns {
 public:
  // Keeps a reference to the caller's vector, which must outlive this helper.
  explicit CColumns(std::vector<Column>& out) : out_(out) {}
  // The returned reference is good only until the next column is added, because the vector may
  // move its elements when it grows.
  Column& Add(CString heading, Column::Kind kind, const char16_t* format,
              std::function<void(const CIntervalInfo&, bool, Column::Value&)> value) {
    Column c;
    c.heading = std::move(heading);
    c.kind = kind;
    c.numberFormat = format;
    c.value = std::move(value);
    out_.push_back(std::move(c));
    return out_.back();
  }
  Column& Number(CString heading, const char16_t* format, std::function<float(const CIntervalInfo&)> get) {
    // Wraps a plain getter in the general signature; such a column gives the same number to the
    // worksheet and to the text.
    return Add(std::move(heading), Column::kNumber, format,
               [get](const CIntervalInfo& e, bool, Column::Value& v) { v.number = get(e); });
  }
  Column& Int(CString heading, std::function<int32_t(const CIntervalInfo&)> get) {
    // Counts share the double field with measured values; a double holds every 32-bit integer
    // exactly.
    return Add(std::move(heading), Column::kInt, u"0",
               [get](const CIntervalInfo& e, bool, Column::Value& v) { v.number = get(e); });
  }
  Column& Time(CString heading, Column::Kind kind, const char16_t* format, std::function<int64_t(const CIntervalInfo&)> get) {
    return Add(std::move(heading), kind, format, [get](const CIntervalInfo& e, bool, Column::Value& v) { v.time = get(e); });
  }
  Column& Text(CString heading, std::function<CString(const CIntervalInfo&)> get) {
    return Add(std::move(heading), Column::kText, nullptr,
               [get](const CIntervalInfo& e, bool, Column::Value& v) { v.text = ToUtf8(get(e)); });
  }
  // Right after a column is added this is also its 1-based worksheet column, which the rules and
  // the overload positions use.
  int Count() const { return static_cast<int>(out_.size()); }

 private:
  std::vector<Column>& out_;
};

}  // namespace

// ---------------------------------------------------------------- columns

std::vector<Column> BuildMeasHistoryColumns(CExportDataContext& c, const CNorvRecord& r, bool queueRules,
                                            int* overloadColumn, int* obaOverloadColumn) {
  // Value functions run later, once per interval, so they must capture by value whatever they need
  // from this function. Only the helpers that are used up inside it may capture by reference.
  std::vector<Column> out;
  CColumns cols(out);
  const uint32_t flags = static_cast<uint32_t>(r.FlagWord());
  const std::string w = ToUtf8(c.m_strFreqWeighting), p = ToUtf8(c.m_strPeakWeighting), d = ToUtf8(c.m_strDetector);
  const bool leqDetector = r.DetectorInLeq() == 1;
  const float level = c.m_fCondThresholds[1][std::clamp(c.m_nFreqWeighting, 0, 2)];
  const float peak = c.m_fCondThresholds[0][std::clamp(c.m_nPeakWeighting, 0, 2)];
  // Applies to the column added last, so it must be called before the next one is added.
  auto rule = [&](float threshold) {
    if (queueRules) QueueLevelRule(c, cols.Count(), threshold);
  };
  // A local copy of the unit settings; the value functions below copy it again and do not refer
  // back to this variable.
  const WeatherUnitSource units = r.WeatherUnits();
  const int weatherMode = r.WeatherSensorMode();
  const int directionMode = r.WindDirectionMode();

  // It has no value function, which is why the loops of both writers start at column 1.
  cols.Add(u"Record #", Column::kInt, nullptr, nullptr);  // the entry number, filled by the writers
  // Position columns need both the flag and the position block. They shift the later columns by
  // three, so no later column may be addressed by a fixed number.
  if ((flags & 0x800) && r.positionBlock) {
    // Degrees stay whole and the minutes carry three decimals: 45 and 30.5 give 45°30.500'.
    auto position = [](int degrees, float minutes) { return Format("%d\u00b0%s'", degrees, FormatFixedA(minutes, 3).c_str()); };
    cols.Text(u"Latitude", [position](const CIntervalInfo& e) { return position(e.LatitudeDegrees(), e.LatitudeMinutes()); });
    cols.Text(u"Longitude", [position](const CIntervalInfo& e) { return position(e.LongitudeDegrees(), e.LongitudeMinutes()); });
    cols.Text(u"Altitude", [units](const CIntervalInfo& e) {
      return FormatFixed(ConvertWeatherValue(&units, 9, e.Altitude()), 1) + u" " + GetWeatherUnitLabel(&units, 9);
    });
  }
  cols.Time(u"Date", Column::kDate, c.m_strXlDateFormat.c_str(), [](const CIntervalInfo& e) { return e.Start(); });
  cols.Time(u"Time", Column::kTime, u"hh:mm:ss", [](const CIntervalInfo& e) { return e.Start(); });
  // Covers the whole interval: a run time of 60 with a pause of 15 shows as a duration of 75.
  cols.Text(u"Duration", [](const CIntervalInfo& e) { return FormatDuration(e.RunTime() + e.PauseTime()); });
  cols.Text(u"Run Time", [](const CIntervalInfo& e) { return FormatDuration(e.RunTime()); });
  cols.Text(u"Pause", [](const CIntervalInfo& e) { return FormatDuration(e.PauseTime()); });

  // The columns store this pointer and not a copy of the format, so the context's format strings
  // must stay unchanged for as long as the columns are used.
  const char16_t* f1 = c.m_strFmt1.c_str();
  // Adds a right-aligned level column and queues its rule in one step, which keeps the rule on the
  // right column.
  auto levelColumn = [&](CString heading, float threshold, std::function<float(const CIntervalInfo&)> get) {
    cols.Number(std::move(heading), f1, std::move(get)).right = true;
    rule(threshold);
  };
  levelColumn(leqDetector ? Format("L%s%seq", w.c_str(), d.c_str()) : Format("L%seq", w.c_str()), level,
              [](const CIntervalInfo& e) { return e.Leq(); });
  levelColumn(leqDetector ? Format("L%s%sE", w.c_str(), d.c_str()) : Format("L%sE", w.c_str()), level,
              [](const CIntervalInfo& e) { return e.LE(); });
  const CString lmin = Format("L%s%smin", w.c_str(), d.c_str()), lmax = Format("L%s%smax", w.c_str(), d.c_str()),
                lpeak = Format("L%speak (max)", p.c_str());
  levelColumn(lmin, level, [](const CIntervalInfo& e) { return e.Lmin(); });
  cols.Time(lmin + u" Time", Column::kTime, u"hh:mm:ss", [](const CIntervalInfo& e) { return e.MinTime(); });
  levelColumn(lmax, level, [](const CIntervalInfo& e) { return e.Lmax(); });
  cols.Time(lmax + u" Time", Column::kTime, u"hh:mm:ss", [](const CIntervalInfo& e) { return e.MaxTime(); });
  levelColumn(lpeak, peak, [](const CIntervalInfo& e) { return e.Lpeak(); });
  cols.Time(lpeak + u" Time", Column::kTime, u"hh:mm:ss", [](const CIntervalInfo& e) { return e.PeakTime(); });

  // Event counts: SPL 1, SPL 2, Peak 1; Peak 2 and 3 where the instrument counts them.
  const bool morePeaks = Q47(r) || VyxAtLeast(r, 1.115f);
  const CString countNames[5] = {u"SPL 1 Count", u"SPL 2 Count", u"Peak 1 Count", u"Peak 2 Count", u"Peak 3 Count"};
  // Each count is paired with the duration of the same index; `pair` is captured by value because
  // the loop is over when the getters run.
  for (int pair = 0; pair < (morePeaks ? 5 : 3); ++pair) {
    cols.Int(countNames[pair], [pair](const CIntervalInfo& e) { return e.EventCount(pair); });
    cols.Number(u"Duration", f1, [pair](const CIntervalInfo& e) { return e.EventDuration(pair); });
  }

  if (flags & 0x40)
    for (int set = 0; set < 2; ++set)
      cols.Number(Format("TWA(Projected) %d", set), f1, [set](const CIntervalInfo& e) { return e.ProjectedTwa(set); });
  // The headings name the percentages of the first interval with data, and all intervals are shown
  // under them. Without such an interval the six columns are left out.
  if (const CIntervalInfo* first = FirstEntry(r)) {
    for (int i = 0; i < 6; ++i) {
      const double percent = first->LnPercent(i);
      // Two decimals are always shown, so a percentage of 5 ends the heading with "5.00".
      cols.Number((r.UsesLnfStatistics() ? CString(u"LNF ") : Format("L%s%s", w.c_str(), d.c_str())) + FormatFixed(percent, 2),
                  f1, [i](const CIntervalInfo& e) { return e.Ln(i); });
      rule(level);
    }
  }
  if (r.Tm5Enabled()) cols.Number(u"LAFTM5:", f1, [](const CIntervalInfo& e) { return e.Laftm5(); });
  cols.Number(u"SEA", f1, [](const CIntervalInfo& e) { return e.Sea(); });
  const int detector = r.DetectorInLeq() ? CNorvRecord::DetectorCodeToIndex(r.DetectorCode()) : -1;
  // Weighting 1 is C and 0 is A. These two columns are fixed, so their rules below take the limits
  // of their own weighting and not of the one chosen for the export.
  const CString lceq = MetricName(1, detector, u"eq"), laeq = MetricName(0, detector, u"eq");
  cols.Number(lceq, f1, [](const CIntervalInfo& e) { return e.LCeq(); });
  rule(c.m_fCondThresholds[1][1]);
  cols.Number(laeq, f1, [](const CIntervalInfo& e) { return e.LAeq(); });
  rule(c.m_fCondThresholds[1][0]);
  cols.Number(lceq + u" - " + laeq, f1, [](const CIntervalInfo& e) { return LevelDifference(e.LCeq(), e.LAeq()); });
  if (Q47AtLeast(r, 1.2f) || VyxAtLeast(r, 1.3f)) {
    // The paired level's name has no detector letter, even when the interval's main Leq heading
    // has one.
    const CString ieq = Format("L%sIeq", w.c_str()), leq = Format("L%seq", w.c_str());
    cols.Number(ieq, f1, [](const CIntervalInfo& e) { return e.ImpulseLeq(); });
    rule(level);
    cols.Number(leq, f1, [](const CIntervalInfo& e) { return e.ImpulsePairedLeq(); });
    rule(level);
    cols.Number(ieq + u"-" + leq, f1, [](const CIntervalInfo& e) { return LevelDifference(e.ImpulseLeq(), e.ImpulsePairedLeq()); });
  }

  // Weather columns need the flag and a sensor mode of at least 1; mode 2 adds unit conversion
  // here and the barometer, rain and hail columns further down.
  if ((flags & 0x200) && weatherMode >= 1) {
    // Worksheet: every weather value is range-checked, and converted for a full station.
    // Text: only the wind speeds.
    auto weather = [&](CString heading, int quantity, bool textConverts, auto get) {
      // Number is used for its heading and format only; its value function is replaced at once, so
      // the null getter is not called.
      cols.Number(std::move(heading), f1, nullptr).value = [=](const CIntervalInfo& e, bool text, Column::Value& v) {
        float x = get(e.GetWeather());
        if (!text || textConverts) {
          // The range check comes first. A reading of 20000 becomes the missing level, and the
          // test on the next line then keeps that marker from being converted into a plausible
          // value. Quantity 0 stands for values that have no conversion.
          if (std::fabs(x) >= 10000.0f) x = kMissingLevel;
          if (quantity && weatherMode == 2 && x > kMissingLevel) x = ConvertWeatherValue(&units, quantity, x);
        }
        v.number = x;
      };
    };
    using W = CIntervalInfo::Weather;
    weather(u"Avg Wind Speed", 1, true, [](const W& x) { return x.windAverage; });
    weather(u"Gust Speed", 1, true, [](const W& x) { return x.windGust; });
    weather(u"Min Wind Speed", 1, true, [](const W& x) { return x.windMinimum; });
    static const char16_t* kPoints[8] = {u"N", u"NE", u"E", u"SE", u"S", u"SW", u"W", u"NW"};
    for (int i = 0; i < 8; ++i)
      cols.Number(kPoints[i], f1, [i](const CIntervalInfo& e) {
        const W x = e.GetWeather();
        // The counters are copied into the block type the percentage function expects. Each of the
        // eight columns does this for itself and then picks its own point by index.
        WeatherSummaryBlock block{};
        std::copy(std::begin(x.directionCounters), std::end(x.directionCounters), block.counters);
        return GetWeatherCountPercent(&block, i);
      });
    const CString suffix = directionMode == 0   ? CString(u" (Compass)")
                           : directionMode == 2 ? CString(u" (% Percent)")
                           : directionMode == 3 ? CString(u" (V Volts)")
                                                : CString(u" (\u00b0 Degrees)");
    // In mode 0 the direction is shown as text, otherwise as a number. The value function fills
    // both fields, and the column's kind decides which one is used.
    Column& gust = cols.Add(u"Gust Dir" + suffix, directionMode == 0 ? Column::kText : Column::kNumber, f1,
                            [directionMode](const CIntervalInfo& e, bool text, Column::Value& v) {
                              float x = e.GetWeather().gustDirection;
                              // A missing direction stays missing in the worksheet and the
                              // text; turned into a direction, the marker would read as a point
                              // of the compass or a number of the mode.
                              if (std::fabs(x) >= 10000.0f) {
                                v.number = kMissingLevel;
                                v.text = "---";
                                return;
                              }
                              CString compass;
                              // One call delivers both forms: the number as its result and the
                              // text through `compass`.
                              v.number = FormatWindDirectionWithUnit(compass, x, directionMode, false);
                              v.text = ToUtf8(compass);
                              // Short compass points are padded on the left in the text: "N"
                              // becomes two spaces and "N". The worksheet gets the bare text and
                              // aligns the cell instead.
                              if (text && v.text.size() < 3) v.text.insert(0, 3 - v.text.size(), ' ');
                            });
    // The reference is used here before the next weather column is added, since that could
    // invalidate it.
    gust.right = directionMode == 0;
    // Only the text output of a numeric direction reads this.
    gust.textDecimals = 2;
    if (directionMode == 0) gust.numberFormat = nullptr;
    weather(u"Avg Temp", 2, false, [](const W& x) { return x.temperature[0]; });
    weather(u"Max Temp", 2, false, [](const W& x) { return x.temperature[1]; });
    weather(u"Min Temp", 2, false, [](const W& x) { return x.temperature[2]; });
    weather(u"Avg Humidity", 3, false, [](const W& x) { return x.humidity[0]; });
    weather(u"Max Humidity", 3, false, [](const W& x) { return x.humidity[1]; });
    weather(u"Min Humidity", 3, false, [](const W& x) { return x.humidity[2]; });
    if (weatherMode == 2) {
      weather(u"Barometer Avg", 4, false, [](const W& x) { return x.barometer[0]; });
      weather(u"Barometer High", 4, false, [](const W& x) { return x.barometer[1]; });
      weather(u"Barometer Low", 4, false, [](const W& x) { return x.barometer[2]; });
      weather(u"Rain Accumulation", 5, false, [](const W& x) { return x.rain[0]; });
      weather(u"Rain Max Rate", 6, false, [](const W& x) { return x.rain[1]; });
      weather(u"Rain Duration", 0, false, [](const W& x) { return x.rain[2]; });
      weather(u"Hail Accumulation", 7, false, [](const W& x) { return x.hail[0]; });
      weather(u"Hail Max Rate", 8, false, [](const W& x) { return x.hail[1]; });
      weather(u"Hail Duration", 0, false, [](const W& x) { return x.hail[2]; });
    }
  }

  const bool octave = RecordHasOctaveBands(r);
  const bool third = RecordHasThirdOctaveBands(r);
  // An overload count whose duration is missing was never received: it shows as missing too.
  auto overloads = [&](CString heading, int32_t (CIntervalInfo::*count)() const, float (CIntervalInfo::*seconds)() const) {
    // Tests the duration, not the count, because an integer count has no missing value of its own:
    // a count of 0 with a missing duration shows "---", while a count of 0 with a real duration
    // shows 0.
    cols.Add(std::move(heading), Column::kInt, u"0", [count, seconds](const CIntervalInfo& e, bool, Column::Value& v) {
      v.number = IsLevelPresent((e.*seconds)()) ? double((e.*count)()) : double(kMissingLevel);
    });
  };
  overloads(u"# Overloads", &CIntervalInfo::OverloadCount, &CIntervalInfo::OverloadDuration);
  // Must be read between the count and its duration column, so that it names the count.
  if (overloadColumn) *overloadColumn = cols.Count();
  cols.Number(u"Duration", f1, [](const CIntervalInfo& e) { return e.OverloadDuration(); });
  // Zero tells the worksheet writer that there is no such column; it then passes an empty cell
  // name for the second highlight condition.
  if (obaOverloadColumn) *obaOverloadColumn = 0;
  if (octave || third) {
    overloads(u"# OBA Overloads", &CIntervalInfo::ObaOverloadCount, &CIntervalInfo::ObaOverloadDuration);
    if (obaOverloadColumn) *obaOverloadColumn = cols.Count();
    cols.Number(u"Duration", f1, [](const CIntervalInfo& e) { return e.ObaOverloadDuration(); });
  }

  // AppendObaHeadings takes a column number from the length of its list, so the list has to begin
  // with all headings so far. With 40 columns in front, the first band rule gets column 41.
  std::vector<CString> bands;
  for (const Column& col : out) bands.push_back(col.heading);
  const size_t before = bands.size();
  AppendObaHeadings(c, r, 3, bands, queueRules);
  size_t k = before;
  // Repeats the loop order of AppendObaHeadings: octave before third-octave, then set, then band.
  // If one of the two changes, values end up under the wrong headings.
  for (int kind = 0; kind < 2; ++kind) {
    if (kind == 0 ? !octave : !third) continue;
    const int n = kind == 0 ? 12 : 36;
    for (int set = 0; set < 3; ++set)
      for (int b = 0; b < n && k < bands.size(); ++b, ++k)
        cols.Number(bands[k], f1, [kind, set, b](const CIntervalInfo& e) {
          return kind == 0 ? e.OctaveValue(set, b) : e.ThirdOctaveValue(set, b);
        });
  }
  // The correction is computed from the twelve octave values of set 0, so octave data is required
  // in addition to the flag and weighting code 2.
  if ((flags & 0x40000) && octave && r.SpectrumWeightingCode() == 2)
    cols.Number(u"Corrected dBA", f1, [](const CIntervalInfo& e) {
      float levels[12];
      for (int b = 0; b < 12; ++b) levels[b] = e.OctaveValue(0, b);
      return GetCorrectedDba(levels);
    });
  return out;
}

// ---------------------------------------------------------------- spectral Ln

int MeasHistorySpectralLnBands(const CNorvRecord& r) {
  // The first interval with data decides for the whole table; a negative count is treated as no
  // bands.
  const CIntervalInfo* first = FirstEntry(r);
  return first ? std::max(0, first->SpectralLnBands()) : 0;
}

int BuildMhSpectralLnHeadings(CExportDataContext& c, int bands, std::vector<CString>& h, bool queueRules) {
  h = {u"Measurement", u"Ln"};
  // With another band count the table has just the two leading columns, and the writers' band
  // loops, which run to the width less 2, do nothing.
  if (bands != 12 && bands != 36) return 2;
  const bool octave = bands == 12;
  for (int b = 0; b < bands; ++b) {
    h.push_back(c.LocalizeDecimal(ThirdOctaveBandLabel(octave ? 3 * b + 1 : b)));
    // The first band is the third heading, so its rule gets column 3.
    if (queueRules) QueueBandRule(c, octave, b, static_cast<int>(h.size()));
  }
  return static_cast<int>(h.size());
}

// Splits between intervals, so the six rows of one interval stay on one sheet.
int64_t SpectralLnEntriesPerSheet(int64_t entries, int rowsPerSheet) {
  // At least one interval must fit, and one worksheet row is kept free for the headings.
  const int64_t limit = std::clamp(rowsPerSheet, kLnRows, CExcelAutomation::kMaxRows - 1);
  // Everything fits on one sheet. The minimum of 1 keeps the caller's division for the sheet count
  // valid when there are no entries.
  if (entries * kLnRows <= limit) return std::max<int64_t>(entries, 1);
  // A full sheet holds whole blocks of 545 entries (3270 rows), or whole entries when a sheet
  // holds less than one block.
  const int64_t blocks = limit / (kSpectralLnBlockEntries * kLnRows);
  // With 10000 rows per sheet three blocks fit, giving 1635 entries or 9810 rows. With 2000 rows
  // no block fits, and the sheet takes 2000 / 6 = 333 entries.
  return blocks > 0 ? blocks * kSpectralLnBlockEntries : limit / kLnRows;
}

// ---------------------------------------------------------------- workbook

namespace {

// Expects a cleared cell: a time that is not kept writes nothing, and the cell then stays empty.
void PutValue(const Column& col, const Column::Value& v, CExcelAutomation::DirectCell& cell) {
  switch (col.kind) {
    // A count never received (kMissingLevel) reads "---", as the text writes it.
    case Column::kInt:
      if (v.number == double(kMissingLevel)) cell = {CExcelAutomation::DirectCell::kText, 0.0, "---"};
      else cell = {CExcelAutomation::DirectCell::kNumber, v.number, {}};
      break;
    // The values are the instrument's floats: the cell holds the decimal they print as.
    case Column::kNumber:
      cell = {CExcelAutomation::DirectCell::kNumber, slexport::StoredReal(static_cast<float>(v.number)), {}};
      break;
    case Column::kText: cell = {CExcelAutomation::DirectCell::kText, 0.0, v.text}; break;
    case Column::kDate:
    case Column::kTime: {
      // A level time the interval never set leaves its cell empty, as in the summary.
      const double serial = CExcelAutomation::DateSerial(v.time);
      // Serials below 1 are left out as well, since they carry no date.
      if (IsLevelTimeKept(v.time) && serial >= 1.0) cell = {CExcelAutomation::DirectCell::kNumber, serial, {}};
      break;
    }
  }
}

}  // namespace

void WriteExcelMeasHistory(CExportDataContext& c) {
  CNorvRecord* r = c.m_pRecord;
  CExcelAutomation* xl = c.m_pExcel.get();
  ClearValueRuleQueues(c);
  if (!r || !xl || r->IntervalCount() < 1) return;
  int overloadColumn = 0, obaOverloadColumn = 0;
  const std::vector<Column> cols = BuildMeasHistoryColumns(c, *r, true, &overloadColumn, &obaOverloadColumn);
  const int w = static_cast<int>(cols.size());
  // Checked before a sheet is taken, so a table that is too wide leaves no half-made sheet behind.
  if (w > CExcelAutomation::kMaxColumns) throw std::runtime_error("The measurement history is wider than a worksheet.");
  std::vector<CString> headings;
  for (const Column& col : cols) headings.push_back(col.heading);
  if (!AddNumberedSheet(c, u"Measurement History", 1, 0, headings)) throw std::runtime_error(ToUtf8(xl->GetLastError()));
  // From here on `n` is the number of rows to write, which may be lowered below; the loop and the
  // format ranges must use it and not the record's count.
  int64_t n = r->IntervalCount();
  if (n > CExcelAutomation::kMaxRows - 1) {
    // Past the worksheet's rows nothing can be written; the user is told rather than left to find out.
    corvane_export::ExportMessage(Format("The measurement history has %lld entries; the worksheet holds the first %d.",
                                         static_cast<long long>(n), CExcelAutomation::kMaxRows - 1),
                                  platform::MB_OK | platform::MB_ICONWARNING);
    n = CExcelAutomation::kMaxRows - 1;
  }
  // The last used row, counting the heading row.
  const int last = static_cast<int>(n) + 1;
  xl->FormatRange(u"A1", CExcelAutomation::CellNameAt(w, 1), 0, nullptr, CExcelAutomation::kAlignRight);
  for (int i = 0; i < w; ++i) {
    const Column& col = cols[static_cast<size_t>(i)];
    // Columns with neither a format nor an alignment are left as they are. A compass direction has
    // no format but still needs the alignment.
    if (col.numberFormat || col.right)
      xl->FormatRange(CExcelAutomation::CellNameAt(i + 1, 2), CExcelAutomation::CellNameAt(i + 1, last), 0,
                      col.numberFormat, col.right ? CExcelAutomation::kAlignRight : -1);
  }
  xl->BoldRow(1, 1, w);
  xl->BoldColumnRange(u"A", 1, last);
  xl->AutoFitColumns(CExcelAutomation::kMaxColumns);
  std::vector<CExcelAutomation::DirectCell> cells(static_cast<size_t>(w));
  std::vector<Column::Value> values(static_cast<size_t>(w));
  for (int64_t i = 0; i < n; ++i) {
    if (i % 5000 == 0) c.ThrowIfCancelled();
    // A null interval keeps these empty cells and is still written as a row, so interval i + 1
    // stays in row i + 2.
    for (auto& cell : cells) cell = {};
    if (const CIntervalInfo* e = r->IntervalAt(i)) {
      cells[0] = {CExcelAutomation::DirectCell::kNumber, static_cast<double>(i + 1), {}};
      for (int k = 1; k < w; ++k) {
        const Column& col = cols[static_cast<size_t>(k)];
        Column::Value& v = values[static_cast<size_t>(k)];
        // The slot still holds the previous interval's value; a function that sets one field only
        // would otherwise leave old data in the others.
        v = {};
        // False selects the worksheet form of a value, such as checked and converted weather
        // readings.
        col.value(*e, false, v);
        PutValue(col, v, cells[static_cast<size_t>(k)]);
      }
    }
    if (!xl->WriteRowDirect(static_cast<int>(i) + 2, 1, cells.data(), w)) throw std::runtime_error(ToUtf8(xl->GetLastError()));
  }
  // Starts at column B, because column A holds only entry numbers.
  xl->GreyOutMissingValues(u"B2", CExcelAutomation::CellNameAt(w, last));
  xl->AddRowHighlightCondition(u"A", CExcelAutomation::CellNameAt(overloadColumn, 2),
                               obaOverloadColumn ? CExcelAutomation::CellNameAt(obaOverloadColumn, 2) : CString(), last, 0);
  for (int q : {2, 3, 1}) c.ApplyThresholdQueue(q, 2, last);
  // The Ln writer clears the queues and takes new sheets, so it may start only after this table's
  // rules have been applied.
  if (c.m_bMeasHistory && MeasHistorySpectralLnBands(*r) > 0) WriteExcelMhSpectralLn(c);
}

void WriteExcelMhSpectralLn(CExportDataContext& c) {
  CNorvRecord* r = c.m_pRecord;
  CExcelAutomation* xl = c.m_pExcel.get();
  ClearValueRuleQueues(c);
  if (!r || !xl || r->IntervalCount() < 1) return;
  const int bands = MeasHistorySpectralLnBands(*r);
  std::vector<CString> h;
  const int w = BuildMhSpectralLnHeadings(c, bands, h, true);
  const int64_t n = r->IntervalCount();
  const int64_t perSheet = SpectralLnEntriesPerSheet(n, c.m_nRowsPerSheet);
  // Rounds up: 5000 entries at 1635 per sheet need 4 sheets, the last holding 95.
  const int sheets = static_cast<int>((n + perSheet - 1) / perSheet);
  const CString lastColumn = CExcelAutomation::ColumnToLetters(w);
  std::vector<CExcelAutomation::DirectCell> cells(static_cast<size_t>(w));
  for (int s = 0; s < sheets; ++s) {
    if (!AddNumberedSheet(c, u"M.H. Spectral Ln", sheets, s, h)) throw std::runtime_error(ToUtf8(xl->GetLastError()));
    // `end` stops at the record's count on the last sheet, so the formatted range there covers
    // only the rows in use.
    const int64_t first = s * perSheet, end = std::min(n, first + perSheet);
    const int last = static_cast<int>((end - first) * kLnRows) + 1;
    xl->FormatRange(u"B2", CExcelAutomation::CellName(lastColumn, last), 0, c.m_strFmt1.c_str(), CExcelAutomation::kAlignRight);
    xl->BoldRow(1, 1, w);
    xl->BoldColumnRange(u"A", 1, last);
    xl->BoldColumnRange(u"B", 1, last);
    xl->AutoFitColumns(CExcelAutomation::kMaxColumns);
    int row = 2;
    for (int64_t i = first; i < end; ++i) {
      if ((i - first) % kSpectralLnBlockEntries == 0) c.ThrowIfCancelled();
      const CIntervalInfo* e = r->IntervalAt(i);
      // The row number advances for a null interval too, which leaves six empty rows and keeps
      // later intervals in place.
      for (int ln = 0; ln < kLnRows; ++ln, ++row) {
        for (auto& cell : cells) cell = {};
        if (e) {
          // The interval number stands only in the first of its six rows.
          if (ln == 0) cells[0] = {CExcelAutomation::DirectCell::kNumber, static_cast<double>(i + 1), {}};
          // The percentages come from the record, not from the interval, so the same six are
          // repeated in each block.
          cells[1] = {CExcelAutomation::DirectCell::kNumber, slexport::StoredReal(r->statPercentages[static_cast<size_t>(ln)]), {}};
          const float* levels = e->SpectralLn(ln);
          // Intervals may hold fewer bands than the first one, which set the width. If 12 of 36
          // are there, the other 24 become missing; surplus bands are cut off.
          const int have = std::min(e->SpectralLnBands(), w - 2);
          for (int b = 0; b < w - 2; ++b)
            cells[static_cast<size_t>(2 + b)] = {CExcelAutomation::DirectCell::kNumber,
                                                 slexport::StoredReal(levels && b < have ? levels[b] : kMissingLevel), {}};
        }
        if (!xl->WriteRowDirect(row, 1, cells.data(), w)) throw std::runtime_error(ToUtf8(xl->GetLastError()));
      }
    }
    if (w > 2) xl->GreyOutMissingValues(u"C2", CExcelAutomation::CellName(lastColumn, last));
    // Only band rules were queued for this table, so queue 1 is not applied. The same rules serve
    // each sheet, which is why they are cleared after the loop and not inside it.
    for (int q : {2, 3}) c.ApplyThresholdQueue(q, 2, last, true);
  }
  ClearValueRuleQueues(c);
}

// ---------------------------------------------------------------- text

void WriteTextMeasHistory(CExportDataContext& c, CExportTextFile& file) {
  CNorvRecord* r = c.m_pRecord;
  if (!r || r->IntervalCount() < 1) return;
  // No rules are queued, as text has no conditional formats; the columns themselves are the same
  // as in the workbook.
  const std::vector<Column> cols = BuildMeasHistoryColumns(c, *r, false);
  file.Write(u"\nMeasurement History\n");
  CTableLine line(c, 15);
  for (const Column& col : cols) line.Field(col.heading);
  line.Finish(file);
  CDateText date(c.m_strDateFormat);
  Column::Value v;
  for (int64_t i = 0; i < r->IntervalCount(); ++i) {
    if (i % 5000 == 0) c.ThrowIfCancelled();
    const CIntervalInfo* e = r->IntervalAt(i);
    // A missing interval gets no line, whereas the worksheet keeps an empty row for it; the number
    // in the first field still shows its place.
    if (!e) continue;
    line.Int(i + 1);
    for (size_t k = 1; k < cols.size(); ++k) {
      const Column& col = cols[k];
      // Reset for each column, since one value object serves the whole table.
      v = {};
      // True selects the text form: only wind speeds are checked and converted among the weather()
      // columns, and compass points are padded.
      col.value(*e, true, v);
      switch (col.kind) {
        case Column::kInt:
          // The marker is tested before the cast to an integer, which would turn -99.94 into -99
          // and make it look like a count.
          if (v.number == double(kMissingLevel)) line.Field(std::string_view{"---"});
          else line.Int(static_cast<int64_t>(v.number));
          break;
        case Column::kNumber: line.Fixed(v.number, col.textDecimals); break;
        case Column::kText: line.Text(v.text); break;
        case Column::kDate: line.Field(date.Date(v.time)); break;
        case Column::kTime:
          // A time that was not kept still writes an empty field; leaving the field out would move
          // the rest of the line one column to the left.
          if (IsLevelTimeKept(v.time)) CDateText::AppendTime(line.Open(), v.time);
          else line.Field(std::string_view{});
          break;
      }
    }
    line.Finish(file);
  }
  // Ends this section before the Ln section writes its title straight to the file.
  line.Flush(file);
  if (c.m_bMeasHistory && MeasHistorySpectralLnBands(*r) > 0) WriteTextMhSpectralLn(c, file);
}

void WriteTextMhSpectralLn(CExportDataContext& c, CExportTextFile& file) {
  CNorvRecord* r = c.m_pRecord;
  if (!r || r->IntervalCount() < 1) return;
  std::vector<CString> h;
  // The width counts the two leading columns, so `w` - 2 is the number of band fields in each
  // line.
  const int w = BuildMhSpectralLnHeadings(c, MeasHistorySpectralLnBands(*r), h, false);
  file.Write(u"\nM.H. Spectral Ln\n");
  CTableLine line(c, 15);
  for (const CString& heading : h) line.Field(heading);
  line.Finish(file);
  for (int64_t i = 0; i < r->IntervalCount(); ++i) {
    if (i % kSpectralLnBlockEntries == 0) c.ThrowIfCancelled();
    const CIntervalInfo* e = r->IntervalAt(i);
    if (!e) continue;
    for (int ln = 0; ln < kLnRows; ++ln) {
      // The five rows after the first carry a space in place of the number, so the percentage
      // stays in the second field.
      if (ln == 0)
        line.Int(i + 1);
      else
        line.Field(std::string_view(" "));
      line.Fixed(r->statPercentages[static_cast<size_t>(ln)], 1);
      const float* levels = e->SpectralLn(ln);
      const int have = std::min(e->SpectralLnBands(), w - 2);
      // A null level array or a band past the interval's own count is written as the missing
      // level, which gives every line the same number of fields.
      for (int b = 0; b < w - 2; ++b) line.Fixed(levels && b < have ? levels[b] : kMissingLevel, 1);
      line.Finish(file);
    }
  }
  line.Flush(file);
}

// Only the two main writers are entered here; they call the spectral Ln writers themselves.
void InstallMeasHistoryWriters(CExportWriters& w) {
  w.excelMeasHistory = WriteExcelMeasHistory;
  w.textMeasHistory = WriteTextMeasHistory;
}
