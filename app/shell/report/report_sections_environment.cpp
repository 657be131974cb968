// The weather section (a weather station's summary), the preamplifier's own sensors, and the
// calibration and calibration-check histories.
#include <cmath>

#include "records/instrument/instrument_text.h"
#include "records/levels/level_format.h"
#include "records/record/record_environment.h"
#include "records/record/record_helpers.h"
#include "shell/application/corvane_app.h"
#include "records/record/record_results.h"
#include "shell/report/report_sections.h"
#include "shell/report/report_texts.h"

namespace shell {

namespace rv = recordresults;

namespace {

// Turns a record's environmental and calibration data into report rows. Every section function
// first asks its gate, a ReportHas... or ReportValid... function, and returns with the line
// untouched when the record has nothing to show. Otherwise it reads the values from the record,
// formats them with the small text helpers and draws through the context's rows. The caller's line
// number is passed by reference and advanced per row, so sections stack in the order they are
// called. The two history sections share CalLine for their three cells.
QString Join(const QString& a, const QString& b) { return a + " " + b; }

// A weather value the station did not measure: a magnitude of 10000 on, or no number.
bool UnmeasuredWeather(float v) { return !std::isfinite(v) || std::fabs(v) >= 10000.0f; }

// A weather value: "%.2f", converted to the record's units for a full station; "---" when it
// was not measured.
QString WeatherText(const CNorvRecord& r, bool convert, int quantity, float v) {
  // The test runs on the stored value, before conversion, because the limit of 10000 applies to
  // the station's own number and a converted marker might fall under it.
  if (UnmeasuredWeather(v)) return "---";
  // Quantity 0 means there is nothing to convert, so such a value is printed as stored even when
  // convert is set.
  if (convert && quantity) v = ConvertWeatherValue(&r, quantity, v);
  return Q(FormatFixed(v, 2));
}

// A preamplifier sensor value with its unit in one cell; "---" and the unit from 1000 on.
QString SensorText(float v, bool temperature, bool fahrenheit) {
  // The unit is settled before the value is tested, so a missing reading still shows which unit
  // its row is in.
  const QString unit = temperature ? (fahrenheit ? QString::fromUtf8("°F") : QString::fromUtf8("°C")) : "%RH";
  if (!std::isfinite(v) || std::fabs(v) >= 1000.0f) return "--- " + unit;
  // Sensor values arrive in Celsius: 25.0 becomes 25 * 9 / 5 + 32 = 77.0. The limit of 1000 above
  // is therefore checked on the Celsius value.
  if (temperature && fahrenheit) v = v * 9.0f / 5.0f + 32.0f;
  return Q(FormatFixed(v, 1)) + " " + unit;
}

// The three cells of a calibration-history line: label, date in the first two thirds of the
// value span, the value right-aligned in its last third.
void CalLine(ReportRows& rows, int line, const QString& preamp, const QString& date, const QString& value) {
  const ReportColumns& k = rows.Columns();
  // Multiplying before dividing keeps the integer result exact: a span from 100 to 400 gives 100 +
  // 300 * 2 / 3 = 300.
  const int twoThirds = k.valueStart + (k.valueEnd - k.valueStart) * 2 / 3;
  rows.DrawTextAt(line, k.labelStart, k.labelEnd, Qt::AlignLeft, preamp);
  rows.DrawTextAt(line, k.valueStart, twoThirds, Qt::AlignLeft, date);
  // Three units of space keep the right-aligned value clear of the date that ends at the
  // two-thirds mark.
  rows.DrawTextAt(line, twoThirds + int(3 * k.unit), k.valueEnd, Qt::AlignRight, value);
}

}  // namespace

// Three conditions must hold together: Q47 firmware 1.2 or later, the weather bit in the flag
// word, and a sensor mode of at least 1. Mode 0 hides the section even when the bit is set.
bool ReportHasWeather(const CNorvRecord& r) {
  return CCorvaneApp::IsQ47RecordFirmwareAtLeast(&r, 1.2f) && (r.FlagWord() & rv::kWeatherData) &&
         r.WeatherSensorMode() >= 1;
}

bool ReportHasPreampSensors(const CNorvRecord& r) {
  // The firmware check comes first, so the name is read only from records of Q47 firmware 1.6 on;
  // an empty name means no sensor section.
  return CCorvaneApp::IsQ47RecordFirmwareAtLeast(&r, 1.6f) && *PreampSensorName(r) != u'\0';
}

// Either family qualifies at its own version, Q47 from 1.2 or Vyx from 1.4. Any other record
// counts as zero entries without its history being read, and zero suppresses the section.
int ReportValidCalEntries(const CNorvRecord& r) {
  if (!CCorvaneApp::IsQ47RecordFirmwareAtLeast(&r, 1.2f) && !CCorvaneApp::IsVyxRecordFirmwareAtLeast(&r, 1.4f))
    return 0;
  return CountCalHistoryEntries(r);
}

// Only the Q47 family has a check history here; a Vyx record that passes the gate for calibration
// entries still gives 0.
int ReportValidCalCheckEntries(const CNorvRecord& r) {
  if (!CCorvaneApp::IsQ47RecordFirmwareAtLeast(&r, 1.2f)) return 0;
  return CountCalCheckEntries(r);
}

void DrawWeatherSection(ReportContext& c, int& line) {
  const CNorvRecord& r = c.record;
  if (!ReportHasWeather(r)) return;
  ReportRows& rows = c.rows;
  // Mode 2 is the full station: it turns on unit conversion and adds the barometer, rain and hail
  // rows. In the other modes the values are printed as stored.
  const bool station = r.WeatherSensorMode() == 2;
  const CIntervalInfo::Weather w = GetRecordWeather(r);
  // Captures line by reference, so each call draws one row and moves the section on. The same
  // quantity number picks both the unit label and the conversion, which keeps the number and its
  // unit in step.
  auto value = [&](const QString& label, int quantity, float v) {
    const QString unit = Q(GetWeatherUnitLabel(&r, quantity));
    rows.DrawLabelValueRow(line++, label, WeatherText(r, station, quantity, v), &unit);
  };
  ++line;
  rows.DrawHeadingBar(line++, ReportText(IDS_WEATHER));
  value(ReportText(IDS_AVG_WIND), 1, w.windAverage);
  value(ReportText(IDS_GUST_SPEED), 1, w.windGust);
  value(ReportText(IDS_MIN_WIND), 1, w.windMinimum);
  // A gust direction the station did not measure is missing like the values around it; turned
  // into a direction, its marker would read as north.
  CString direction = u"---";
  if (!UnmeasuredWeather(w.gustDirection))
    FormatWindDirectionWithUnit(direction, w.gustDirection, r.WindDirectionMode(), true);
  rows.DrawLabelValueRow(line++, ReportText(IDS_GUST_DIR), Q(direction), nullptr);
  // One caption and eight compass points fill the nine columns; the percentages of the next row
  // follow the same order.
  rows.DrawOctaveTextRow(line++, {ReportText(IDS_WINDY_DIR), "N", "NE", "E", "SE", "S", "SW", "W", "NW"}, false);
  const WeatherSummaryBlock counters = GetRecordWindCounters(r);
  QStringList percents;
  // Counter i belongs to the i-th compass caption, so 0 stands under N and 7 under NW. Reordering
  // one row means reordering the other.
  for (int i = 0; i < 8; ++i) percents << Q(FormatFixed(GetWeatherCountPercent(&counters, i), 1));
  rows.DrawNineColumnLeftRow(line++, percents, 1);
  const QString avg = ReportText(IDS_AVG), max = ReportText(IDS_MAX), min = ReportText(IDS_MIN);
  if (station) {
    value(ReportText(IDS_AVG_TEMP), 2, w.temperature[0]);
    value(ReportText(IDS_MAX_TEMP), 2, w.temperature[1]);
    value(ReportText(IDS_MIN_TEMP), 2, w.temperature[2]);
    value(ReportText(IDS_AVG_HUMIDITY), 3, w.humidity[0]);
    value(ReportText(IDS_MAX_HUMIDITY), 3, w.humidity[1]);
    value(ReportText(IDS_MIN_HUMIDITY), 3, w.humidity[2]);
    const QString barometer = ReportText(IDS_BAROMETER);
    value(Join(barometer, avg), 4, w.barometer[0]);
    value(Join(barometer, ReportText(IDS_HIGH)), 4, w.barometer[1]);
    value(Join(barometer, ReportText(IDS_LOW)), 4, w.barometer[2]);
    const QString seconds = ReportText(IDS_UNIT_SECONDS);
    // The number is the quantity of the accumulation, and the rate uses the next one: rain takes 5
    // and 6, hail 7 and 8. The tuples hold pointers into w, which outlives the loop.
    for (const auto& [name, values, quantity] : {std::tuple{IDS_RAIN, w.rain, 5}, std::tuple{IDS_HAIL, w.hail, 7}}) {
      value(Join(ReportText(name), ReportText(IDS_ACCUMULATION)), quantity, values[0]);
      value(Join(ReportText(name), ReportText(IDS_MAX_RATE)), quantity + 1, values[1]);
      // A duration is in seconds whatever the record's unit system, so it passes no conversion and
      // quantity 0, but still reads "---" when it was not measured.
      rows.DrawLabelValueRow(line++, Join(ReportText(name), ReportText(IDS_DURATION)),
                             WeatherText(r, false, 0, values[2]), &seconds);
    }
  } else {
    // The station's own captions: the names of its two auxiliary inputs.
    const QString temperature = Q(r.AuxInputName(1)), humidity = Q(r.AuxInputName(2));
    value(Join(temperature, avg), 2, w.temperature[0]);
    value(Join(temperature, max), 2, w.temperature[1]);
    value(Join(temperature, min), 2, w.temperature[2]);
    value(Join(humidity, avg), 3, w.humidity[0]);
    value(Join(humidity, max), 3, w.humidity[1]);
    value(Join(humidity, min), 3, w.humidity[2]);
  }
  ++line;
}

void DrawPreampSensorSection(ReportContext& c, int& line) {
  const CNorvRecord& r = c.record;
  if (!ReportHasPreampSensors(r)) return;
  ReportRows& rows = c.rows;
  const PreampSensors s = GetPreampSensors(r);
  // Unit system 1 selects Fahrenheit for temperature and dew point; every other value leaves
  // Celsius.
  const bool fahrenheit = r.WeatherUnitSystem() == 1;
  ++line;
  // Only the name "918C40" gets its own heading. Any other name that is not empty, which the gate
  // has ensured, falls to the KLP5503 heading.
  rows.DrawHeadingBar(line++, ReportText(CString(PreampSensorName(r)) == u"918C40" ? IDS_PREAMP_918C40 : IDS_PREAMP_KLP5503));
  rows.DrawLabelValueRow(line++, ReportText(IDS_SERIAL), Q(platform::Format("%05d", s.serial)), nullptr);
  const QString max = ReportText(IDS_MAX), min = ReportText(IDS_MIN);
  // The flag marks rows that are temperatures. Humidity clears it, so it is shown in %RH and is
  // never converted to Fahrenheit.
  const struct { int name; float high, low; bool temperature; } rowsOf[] = {
      {IDS_TEMPERATURE, s.temperatureMax, s.temperatureMin, true},
      {IDS_RELATIVE_HUMIDITY, s.humidityMax, s.humidityMin, false},
      {IDS_DEW_POINT, s.dewPointMax, s.dewPointMin, true},
  };
  for (const auto& q : rowsOf) {
    rows.DrawLabelValueRow(line++, Join(ReportText(q.name), max), SensorText(q.high, q.temperature, fahrenheit), nullptr);
    rows.DrawLabelValueRow(line++, Join(ReportText(q.name), min), SensorText(q.low, q.temperature, fahrenheit), nullptr);
  }
  ++line;
}

void DrawCalHistorySection(ReportContext& c, int& line) {
  const CNorvRecord& r = c.record;
  if (ReportValidCalEntries(r) == 0) return;
  ReportRows& rows = c.rows;
  rows.DrawHeadingBar(line++, ReportText(IDS_CAL_HISTORY));
  CalLine(rows, line++, ReportText(IDS_CAL_PREAMP), ReportText(IDS_DATE), ReportText(IDS_DB_RE_1V));
  // Goes over every slot of every group rather than up to the count of valid entries, because
  // invalid slots may lie between valid ones. A skipped slot takes no line.
  for (int i = 0; i < CNorvRecord::kCalHistoryGroups * CNorvRecord::kCalHistoryGroupEntries; ++i) {
    const CalHistoryEntry e = GetCalHistoryEntry(r, i);
    if (!IsCalEntryValid(&e)) continue;
    CalLine(rows, line++, Q(GetCalEntryPreampName(&r.ModelText(), &e, false)), Q(FormatCalEntryDate(&e)),
            Q(FormatCalSensitivity(&e)));
  }
  ++line;
}

void DrawCalCheckHistorySection(ReportContext& c, int& line) {
  const CNorvRecord& r = c.record;
  if (ReportValidCalCheckEntries(r) == 0) return;
  ReportRows& rows = c.rows;
  const ReportColumns& k = rows.Columns();
  ++line;
  rows.DrawHeadingBar(line++, ReportText(IDS_CAL_CHECK_HISTORY));
  // Line is not advanced here, since the "+/-" caption in the unit column belongs to the same row;
  // the next call moves on.
  CalLine(rows, line, ReportText(IDS_CAL_PREAMP), ReportText(IDS_DATE), ReportText(IDS_DB));
  rows.DrawTextAt(line++, k.unitStart, k.rightEdge, Qt::AlignRight, "+/-");
  for (int i = 0; i < kCalCheckEntries; ++i) {
    const CalHistoryEntry e = GetCalCheckEntry(r, i);
    if (!IsCalEntryValid(&e)) continue;
    CString difference;
    // Fills difference as well as returning the level, so it has to run before the unit column is
    // drawn below.
    const CString level = FormatCalCheckLevel(&e, GetCalCheckReference(r, i), difference);
    CalLine(rows, line, Q(GetCalEntryPreampName(&r.ModelText(), &e, false)), Q(FormatCalEntryDate(&e)), Q(level));
    rows.DrawTextAt(line++, k.unitStart, k.rightEdge, Qt::AlignRight, Q(difference));
  }
  ++line;
}

}  // namespace shell
