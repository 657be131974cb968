// A weather station's results, a sensing preamplifier's environment and the calibration and
// calibration-check histories, from the file an instrument writes to every view a user reads
// them in: the report on screen and its print, and the summaries of the CSV, the TAB text and
// the workbook. Every label, value and unit is worked out here from the bytes the test writes
// (unit conversions from their definitions, the wind rose from its eight counters), and the
// report's line count from what its sections hold. Read under TZ=UTC / C and
// TZ=Europe/Berlin / de_DE.UTF-8.
#include <QMdiSubWindow>

#include <QRegularExpression>

#include <cmath>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "fixtures.h"
#include "harness/read_back.h"
#include "records/record/norv_record.h"
#include "records/record/record_list.h"
#include "shell/report/report_view.h"

namespace acceptance {
namespace {

using fixtures::Bytes;

constexpr float kWxMissing = -99.94f;

// One record of the archive: the instrument, its environment, and what a user should see.
struct WxCase {
  const char* name;
  const char* model;
  fixtures::EnvironmentSetup env;
  bool weather, sensors, history, checks;  // the sections shown
  int file = 0;  // 0 sound level, 1 FFT, 2 room acoustics
};

fixtures::EnvironmentCalEntry WxEntry(int slot, int32_t code, uint32_t time, float value, std::vector<float> bands = {}) {
  fixtures::EnvironmentCalEntry e;
  e.slot = slot;
  e.preampCode = code;
  e.time = time;
  e.value = value;
  e.bands = std::move(bands);
  return e;
}

// A station of kind 2 with every value it measures, in metric units as it stores them.
fixtures::EnvironmentSetup WxStation(const char* firmware, int32_t units, int32_t direction) {
  fixtures::EnvironmentSetup s;
  s.firmware = firmware;
  s.weatherKind = 2;
  s.unitSystem = units;
  s.windDirection = direction;
  s.wind[0] = 3.25f, s.wind[1] = 11.5f, s.wind[2] = 0.75f;
  s.gustDirection = 247.5f;
  s.temperature[0] = 18.5f, s.temperature[1] = 24.25f, s.temperature[2] = -3.5f;
  s.humidity[0] = 61.5f, s.humidity[1] = 88.25f, s.humidity[2] = 40.0f;
  s.barometer[0] = 1013.25f, s.barometer[1] = 1021.5f, s.barometer[2] = 1002.75f;
  s.rain[0] = 12.5f, s.rain[1] = 4.25f, s.rain[2] = 1800.0f;
  s.hail[0] = 3.0f, s.hail[1] = 1.5f, s.hail[2] = 120.0f;
  return s;
}

void WxSensors(fixtures::EnvironmentSetup& s, int32_t code) {
  s.preampCode = code;
  s.sensorSerial = 123;
  const float v[6] = {31.5f, -4.25f, 93.5f, 22.0f, 12.75f, -9.5f};
  std::copy(v, v + 6, s.sensors);
}

std::vector<WxCase> WxCases() {
  std::vector<WxCase> cases;
  {
    // Kind 1: raw values under the station's own captions; a gust speed the station did not
    // measure; the wind from three directions unevenly; a preamplifier with sensors on firmware
    // that does not show them; two calibrations and two checks (one out of range).
    fixtures::EnvironmentSetup s;
    s.firmware = "1.2.0";
    s.weatherKind = 1;
    s.windDirection = 1;
    s.windUnits = "knots";
    s.input1Units = "W/m2";
    s.input1Name = "Pyrano";
    s.input2Units = "mV";
    s.input2Name = "Soil";
    s.wind[0] = 3.25f, s.wind[1] = 12345.0f, s.wind[2] = 0.5f;
    const uint32_t counters[8] = {10, 0, 5, 0, 0, 0, 0, 25};
    std::copy(counters, counters + 8, s.counters);
    s.gustDirection = 247.5f;
    s.temperature[0] = 412.5f, s.temperature[1] = 980.25f, s.temperature[2] = 3.75f;
    s.humidity[0] = 1.5f, s.humidity[1] = 2.25f, s.humidity[2] = 0.75f;
    WxSensors(s, 918);
    s.history = {WxEntry(3, 1, 1699990000, 0.0501f, {94.1f, 93.9f, 94.0f}), WxEntry(40, 1, 1699000000, 0.0316f)};
    s.checks = {WxEntry(0, 1, 1699995000, 93.9f), WxEntry(4, 1, 1699996000, 1200.0f)};
    s.checkReferences[0] = 94.0f;
    s.checkReferences[4] = 114.0f;
    cases.push_back({"Q47 1.2 station kind 1", "Q47", s, true, false, true, true});
  }
  {
    // Kind 2 metric on firmware below 2 (wind in km/h), compass directions, no wind counted;
    // the preamplifier 5502 in deg C; a history block of 55 empty entries.
    fixtures::EnvironmentSetup s = WxStation("1.6.0", 0, 0);
    WxSensors(s, 5502);
    s.history = {WxEntry(0, 1, 0, 0.05f)};
    cases.push_back({"Q47 1.6 station kind 2 metric", "Q47", s, true, true, false, false});
  }
  {
    // Kind 2 imperial on firmware 2 (wind in m/s), percent directions, the wind from one
    // direction only; the preamplifier 6451 in deg F with a temperature out of range.
    fixtures::EnvironmentSetup s = WxStation("2.2.0", 1, 2);
    s.counters[2] = 7;
    s.barometer[1] = 10000.0f;
    WxSensors(s, 6451);
    s.sensors[1] = 1000.0f;
    cases.push_back({"Q47 2.2 station kind 2 imperial", "Q47", s, true, true, false, false});
  }
  {
    // Kind 2 imperial on firmware below 2 (wind in km/h to MPH), volts; the preamplifier 5503
    // on firmware below 1.6.
    fixtures::EnvironmentSetup s = WxStation("1.5.9", 1, 3);
    s.counters[0] = 3, s.counters[4] = 1;
    WxSensors(s, 5503);
    cases.push_back({"Q47 1.59 station kind 2 imperial", "Q47", s, true, false, false, false});
  }
  {
    // The preamplifiers 918 (imperial) and 5503 (metric) from 1.6 on, without a station.
    fixtures::EnvironmentSetup s;
    s.firmware = "1.6.0";
    s.unitSystem = 1;
    WxSensors(s, 918);
    cases.push_back({"Q47 1.6 preamplifier 918", "Q47", s, false, true, false, false});
    fixtures::EnvironmentSetup t;
    t.firmware = "2.2.0";
    WxSensors(t, 5503);
    t.sensors[5] = -1000.0f;
    cases.push_back({"Q47 2.2 preamplifier 5503", "Q47", t, false, true, false, false});
  }
  {
    // Kind 2 metric on firmware 2 (wind in m/s), degrees; the preamplifier by the type code the
    // measurement information gives a KLP5503 (11).
    fixtures::EnvironmentSetup s = WxStation("2.2.0", 0, 1);
    s.counters[1] = 2, s.counters[3] = 1, s.counters[5] = 1;
    WxSensors(s, 11);
    cases.push_back({"Q47 2.2 station kind 2 metric, type code 11", "Q47", s, true, true, false, false});
  }
  {
    // Below 1.2 a Q47 shows none of it.
    fixtures::EnvironmentSetup s = WxStation("1.1.9", 0, 1);
    s.history = {WxEntry(0, 1, 1699990000, 0.05f)};
    s.checks = {WxEntry(0, 1, 1699995000, 94.0f)};
    s.checkReferences[0] = 94.0f;
    cases.push_back({"Q47 1.19", "Q47", s, false, false, false, false});
  }
  {
    // A Vyx: its calibration history from 1.4 on, never weather, sensors or checks.
    fixtures::EnvironmentSetup s = WxStation("1.4.0", 0, 1);
    WxSensors(s, 918);
    s.history = {WxEntry(11, 1, 1699990000, 0.0447f)};
    s.checks = {WxEntry(0, 1, 1699995000, 94.0f)};
    s.checkReferences[0] = 94.0f;
    cases.push_back({"Vyx 1.4", "Vyx", s, false, false, true, false});
    s.firmware = "1.3.9";
    cases.push_back({"Vyx 1.39", "Vyx", s, false, false, false, false});
  }
  {
    // An FFT and a room-acoustics record keep the calibration history, not the checks.
    fixtures::EnvironmentSetup s;
    s.firmware = "2.2.0";
    s.history = {WxEntry(54, 1, 1699990000, 0.0398f, std::vector<float>(12, 93.5f))};
    s.checks = {WxEntry(10, 1, 1699995000, 94.2f)};
    s.checkReferences[10] = 94.0f;
    cases.push_back({"Q47 FFT", "Q47", s, false, false, true, false, 1});
    cases.push_back({"Q47 RT-60", "Q47", s, false, false, true, false, 2});
  }
  return cases;
}

fixtures::Measurement WxMeasurement(const WxCase& c, size_t i) {
  fixtures::Measurement m;
  m.model = c.model;
  m.realistic = true;
  m.seconds = 20;
  m.identifier = "WX" + std::to_string(i);
  return m;
}

// The same measurement with nothing of its environment: what the report holds without it.
fixtures::EnvironmentSetup WxBare(const WxCase& c) {
  fixtures::EnvironmentSetup s;
  s.firmware = c.env.firmware;
  return s;
}

// ---- What a user should read, worked out from the stored values ----

bool WxFirmwareAtLeast2(const char* firmware) { return firmware[0] >= '2'; }

// Metric as stored, or the imperial unit: km/h to mi/h (1 mi = 1.609344 km), m/s to mi/h
// (3600 s / 1609.344 m), deg C to deg F, mm to in (25.4 mm), hits per cm2 to hits per in2
// (6.4516 cm2).
struct WxQuantity {
  double factor, offset;
  QString unit;
};
WxQuantity WxUnit(const fixtures::EnvironmentSetup& s, int quantity) {
  const bool imp = s.unitSystem == 1;
  const bool fw2 = WxFirmwareAtLeast2(s.firmware.c_str());
  if (s.weatherKind == 1) {
    if (quantity == 1) return {1, 0, QString::fromStdString(s.windUnits)};
    if (quantity == 2) return {1, 0, QString::fromStdString(s.input1Units)};
    return {1, 0, QString::fromStdString(s.input2Units)};
  }
  switch (quantity) {
    case 1:
      if (!imp) return {1, 0, fw2 ? "m/s" : "km/h"};
      return fw2 ? WxQuantity{3600.0 / 1609.344, 0, "mi/h"} : WxQuantity{1 / 1.609344, 0, "MPH"};
    case 2: return imp ? WxQuantity{9.0 / 5.0, 32, QString::fromUtf8("°F")} : WxQuantity{1, 0, QString::fromUtf8("°C")};
    case 3: return {1, 0, "%RH"};
    case 4: return {1, 0, "hPa"};
    case 5: return imp ? WxQuantity{1 / 25.4, 0, "in"} : WxQuantity{1, 0, "mm"};
    case 6: return imp ? WxQuantity{1 / 25.4, 0, "in/hr"} : WxQuantity{1, 0, "mm/hr"};
    case 7: return imp ? WxQuantity{6.4516, 0, QString::fromUtf8("hits/in²")} : WxQuantity{1, 0, QString::fromUtf8("hits/cm²")};
    case 8: return imp ? WxQuantity{6.4516, 0, QString::fromUtf8("hits/in²h")} : WxQuantity{1, 0, QString::fromUtf8("hits/cm²h")};
    default: return {1, 0, "s"};  // a duration, as stored
  }
}

struct WxRow {
  QString reportLabel, fileLabel;
  bool missing;
  double value;
  QString unit;
};

std::vector<WxRow> WxRows(const fixtures::EnvironmentSetup& s) {
  std::vector<WxRow> rows;
  auto add = [&](const QString& label, int quantity, float v) {
    const WxQuantity q = WxUnit(s, quantity);
    const bool missing = std::fabs(v) >= 10000.0f;
    rows.push_back({label, label, missing, missing ? kWxMissing : v * q.factor + q.offset, q.unit});
  };
  add("Avg Wind Speed", 1, s.wind[0]);
  add("Gust Speed", 1, s.wind[1]);
  add("Min Wind Speed", 1, s.wind[2]);
  const bool station = s.weatherKind == 2;
  const QString t = station ? "" : QString::fromStdString(s.input1Name), h = QString::fromStdString(s.input2Name);
  add(station ? "Avg Temp" : t + " Avg", 2, s.temperature[0]);
  add(station ? "Max Temp" : t + " Max", 2, s.temperature[1]);
  add(station ? "Min Temp" : t + " Min", 2, s.temperature[2]);
  add(station ? "Avg Humidity" : h + " Avg", 3, s.humidity[0]);
  add(station ? "Max Humidity" : h + " Max", 3, s.humidity[1]);
  add(station ? "Min Humidity" : h + " Min", 3, s.humidity[2]);
  if (station) {
    add("Barometer Avg", 4, s.barometer[0]);
    add("Barometer High", 4, s.barometer[1]);
    add("Barometer Low", 4, s.barometer[2]);
    add("Rain Accumulation", 5, s.rain[0]);
    add("Rain Max Rate", 6, s.rain[1]);
    add("Rain Duration", 0, s.rain[2]);
    add("Hail Accumulation", 7, s.hail[0]);
    add("Hail Max Rate", 8, s.hail[1]);
    add("Hail Duration", 0, s.hail[2]);
  }
  return rows;
}

// The gust direction: compass points of 22.5 degrees each (north centred on 0), or degrees.
QString WxCompass(float degrees) {
  static const char* const kPoints[16] = {"N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE",
                                          "S", "SSW", "SW", "WSW", "W", "WNW", "NW", "NNW"};
  return kPoints[int(std::floor(degrees / 22.5 + 0.5)) % 16];
}

// "%d %b %Y %H:%M:%S" with the English month, the instrument's clock as it is.
QString WxCalDate(uint32_t t) {
  static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const time_t tt = time_t(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  return QString::asprintf("%02d %s %04d %02d:%02d:%02d", tm.tm_mday, kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                           tm.tm_sec);
}

// The preamplifier's model name of its code, and a history entry's preamplifier (code 1) by
// the record's family.
QString WxSensorModel(int32_t code) { return code == 918 || code == 5502 || code == 4 ? "918C40" : "KLP5503"; }
QString WxEntryPreamp(const char* model) { return QString(model) == "Q47" ? "KLPQ47" : "KLPVyx1"; }

// The fields of the line after the first whose first field is `label` (empty fields dropped).
QStringList WxLineAfter(const QString& text, Kind k, bool comma, const QString& label) {
  const QStringList lines = text.split('\n');
  for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
    const QStringList f = Fields(QString(lines[i]).remove('\r'), k, comma);
    if (f.isEmpty() || f[0] != label) continue;
    QStringList next = QString(lines[i + 1]).remove('\r').simplified().split(k == Kind::kCsv ? (comma ? ';' : ',') : ' ');
    if (k == Kind::kReport || k == Kind::kXlsx || k == Kind::kTxt) next = QString(lines[i + 1]).remove('\r').split(QRegularExpression("\\s+"));
    next.removeAll("");
    for (QString& s : next) s = s.trimmed();
    next.removeAll("");
    return next;
  }
  return {};
}

class WeatherSensorsViews : public ZoneLocaleExportFixture {
 protected:
  void CheckRecord(const WxCase& c, const RecordViews& v);
  std::map<std::string, QString> gustShown;
};

void WeatherSensorsViews::CheckRecord(const WxCase& c, const RecordViews& v) {
  const bool comma = Comma();
  const fixtures::EnvironmentSetup& s = c.env;
  for (Kind k : {Kind::kReport, Kind::kPdf, Kind::kCsv, Kind::kTxt, Kind::kXlsx}) {
    SCOPED_TRACE(Name(k));
    const QString& text = v.Of(k);
    const bool screen = k == Kind::kReport || k == Kind::kPdf;
    auto number = [&](const QString& field, double want, int decimals) {
      return std::pair{ShownNumber(k, field, decimals, comma), WantedNumber(k, want, decimals, comma)};
    };

    // ---- Weather ----
    EXPECT_EQ(!Row(text, k, comma, "Avg Wind Speed").isEmpty(), c.weather);
    EXPECT_EQ(!Row(text, k, comma, "Windy Dir").isEmpty(), c.weather);
    if (c.weather) {
      for (const WxRow& w : WxRows(s)) {
        const QStringList f = Row(text, k, comma, screen ? w.reportLabel : w.fileLabel);
        ASSERT_GE(f.size(), 3) << w.reportLabel.toStdString() << ": " << f.join('|').toStdString();
        if (w.missing && screen) {
          EXPECT_EQ(f[1], "---") << w.reportLabel.toStdString();
        } else {
          const auto [shown, wanted] = number(f[1], w.value, 2);
          EXPECT_EQ(shown, wanted) << w.reportLabel.toStdString();
        }
        EXPECT_EQ(f[2], w.unit) << w.reportLabel.toStdString();
      }
      // The gust direction in the record's format: compass points or degrees worked out here;
      // percent and volts the same number in every view.
      static const char* const kSuffix[4] = {" (Compass)", " (\u00B0 Degrees)", " (% Percent)", " (V Volts)"};
      const QStringList g = Row(text, k, comma, screen ? QString("Gust Dir") : "Gust Dir" + QString::fromUtf8(kSuffix[s.windDirection]));
      ASSERT_GE(g.size(), 2) << g.join('|').toStdString();
      if (s.windDirection == 0) {
        EXPECT_EQ(g[1], WxCompass(s.gustDirection));
      } else if (s.windDirection == 1) {
        const QString unit = QString::fromUtf8("°");
        if (screen) {
          EXPECT_EQ(g[1], WantedNumber(k, s.gustDirection, 2, comma) + unit);
        } else {
          EXPECT_EQ(ShownNumber(k, g[1], 2, comma), WantedNumber(k, s.gustDirection, 2, comma));
          EXPECT_EQ(g.value(2), unit);
        }
      } else {
        const QString unit = s.windDirection == 2 ? "%" : "V";
        const QString shown = screen ? (g[1].endsWith(unit) ? g[1].chopped(unit.size()) : "(no unit: " + g[1] + ")") : g[1];
        if (!screen) {
          EXPECT_EQ(g.value(2), unit);
        }
        gustShown[Name(k)] = ShownNumber(k, shown, 2, comma).replace(',', '.');
      }
      // The wind rose: the eight points, then each counter's share of their sum.
      const QStringList points = Row(text, k, comma, "Windy Dir");
      EXPECT_EQ(points.mid(1, 8), QStringList({"N", "NE", "E", "SE", "S", "SW", "W", "NW"})) << points.join('|').toStdString();
      double sum = 0;
      for (uint32_t n : s.counters) sum += n;
      const QStringList shares = WxLineAfter(text, k, comma, "Windy Dir");
      ASSERT_EQ(shares.size(), 8) << shares.join('|').toStdString();
      for (int i = 0; i < 8; ++i) {
        const auto [shown, wanted] = number(shares[i], sum > 0 ? s.counters[i] * 100.0 / sum : 0.0, 1);
        EXPECT_EQ(shown, wanted) << "direction " << i;
      }
    }

    // ---- The preamplifier's sensors ----
    const QString model = WxSensorModel(s.preampCode);
    EXPECT_EQ(!Row(text, k, comma, "Temperature Max").isEmpty(), c.sensors);
    if (c.sensors) {
      EXPECT_FALSE(Row(text, k, comma, model).isEmpty()) << model.toStdString();
      // The instrument's serial number comes first; the preamplifier's is the last of them.
      QStringList serial;
      for (int skip = 0; !Row(text, k, comma, "Serial Number", skip).isEmpty(); ++skip) serial = Row(text, k, comma, "Serial Number", skip);
      // Five digits in the texts; the workbook's cell holds the number (as text, the
      // spreadsheet would take it for one anyway).
      EXPECT_EQ(serial.value(1), k == Kind::kXlsx ? QString::number(s.sensorSerial) : QString::asprintf("%05d", s.sensorSerial))
          << serial.join('|').toStdString();
      const bool f = s.unitSystem == 1;
      const char* labels[6] = {"Temperature Max", "Temperature Min", "Relative Humidity Max", "Relative Humidity Min", "Dew Point Max",
                               "Dew Point Min"};
      for (int i = 0; i < 6; ++i) {
        const bool temperature = i < 2 || i >= 4;
        const QString unit = temperature ? QString::fromUtf8(f ? "°F" : "°C") : "%RH";
        const float stored = s.sensors[i];
        const bool missing = std::fabs(stored) >= 1000.0f;
        const double want = missing ? kWxMissing : temperature && f ? stored * 9.0 / 5.0 + 32.0 : stored;
        const QStringList r = Row(text, k, comma, labels[i]);
        ASSERT_GE(r.size(), 2) << labels[i];
        QString value = r[1], shownUnit = r.value(2);
        if (screen) {  // value and unit in one cell
          const qsizetype blank = value.lastIndexOf(' ');
          shownUnit = value.mid(blank + 1);
          value = value.left(blank);
        }
        if (missing && screen) {
          EXPECT_EQ(value, "---") << labels[i];
        } else {
          EXPECT_EQ(ShownNumber(k, value, 1, comma), WantedNumber(k, want, 1, comma)) << labels[i];
        }
        EXPECT_EQ(shownUnit, unit) << labels[i];
      }
    }

    // ---- Calibration and calibration-check histories ----
    const QString preamp = WxEntryPreamp(c.model);
    EXPECT_EQ(!Row(text, k, comma, "Calibration History").isEmpty() || !Section(text, k, "Calibration History").isEmpty(), c.history);
    EXPECT_EQ(!Section(text, k, "Calibration Check History").isEmpty() || !Row(text, k, comma, "Calibration Check History").isEmpty(),
              c.checks);
    int line = 0;
    if (c.history) {
      for (const fixtures::EnvironmentCalEntry& e : s.history) {
        if (e.time == 0) continue;
        const QStringList r = Row(text, k, comma, preamp, line++);
        ASSERT_GE(r.size(), 3) << r.join('|').toStdString();
        if (screen) {
          EXPECT_EQ(r[1], WxCalDate(e.time));
        } else if (k != Kind::kXlsx) {  // the export's dates year first, as the user answered its question
          EXPECT_EQ(r[1], Calendar(e.time, "%Y/%m/%d %H:%M:%S"));
        }
        const auto [shown, wanted] = number(r[2], -20.0 * std::log10(double(e.value)), 1);
        EXPECT_EQ(shown, wanted) << r.join('|').toStdString();
        if (!screen && !e.bands.empty()) {
          // An octave entry stands under the middle third octave of each octave.
          const bool octaves = e.bands.size() == 12;
          for (size_t b = 0; b < e.bands.size(); ++b) {
            const qsizetype column = 3 + (octaves ? 3 * qsizetype(b) + 1 : qsizetype(b)) + (k == Kind::kXlsx ? 1 : 0);
            ASSERT_GT(r.size(), column) << r.join('|').toStdString();
            const auto [bs, bw] = number(r[column], e.bands[b], 1);
            EXPECT_EQ(bs, bw) << "band " << b << ": " << r.join('|').toStdString();
          }
        }
      }
    }
    if (c.checks) {
      for (const fixtures::EnvironmentCalEntry& e : s.checks) {
        if (e.time == 0) continue;
        const QStringList r = Row(text, k, comma, preamp, line++);
        ASSERT_GE(r.size(), 3) << r.join('|').toStdString();
        const float reference = s.checkReferences[e.slot];
        if (std::fabs(e.value) > 1000.0f) {
          EXPECT_EQ(r[2], "---") << r.join('|').toStdString();
          continue;
        }
        EXPECT_EQ(ShownNumber(k, r[2], 1, comma), WantedNumber(k, e.value, 1, comma)) << r.join('|').toStdString();
        EXPECT_EQ(ShownNumber(k, r.value(3), 1, comma), WantedNumber(k, double(e.value) - reference, 1, comma))
            << r.join('|').toStdString();
      }
    }
  }
  // Percent and volts: the same number in every view.
  if (c.weather && s.windDirection >= 2) {
    for (const auto& [view, shown] : gustShown) EXPECT_EQ(shown, gustShown.begin()->second) << view;
  }
  gustShown.clear();
}

TEST_P(WeatherSensorsViews, EnvironmentAndHistoriesInEveryView) {
  answer.Always("Localized dates may not convert correctly", "Yes");
  const std::vector<WxCase> cases = WxCases();
  std::vector<Bytes> files;
  auto file = [](const WxCase& c, size_t i, const fixtures::EnvironmentSetup& env) {
    const fixtures::Measurement m = WxMeasurement(c, i);
    if (c.file == 1) return fixtures::WithEnvironment(fixtures::FftDataFile(m), c.model, env);
    if (c.file == 2) return fixtures::WithEnvironment(fixtures::Rt60DataFile(m), c.model, env);
    return fixtures::EnvironmentDataFile(m, env);
  };
  for (size_t i = 0; i < cases.size(); ++i) files.push_back(file(cases[i], i, cases[i].env));
  for (size_t i = 0; i < cases.size(); ++i) files.push_back(file(cases[i], i, WxBare(cases[i])));
  StartProgram({WriteArchive("environment.norvdl", files)});
  ASSERT_EQ(Windows().size(), 1u);
  ASSERT_NE(View(), nullptr);
  ASSERT_EQ(View()->RecordList()->GetCount(), int(files.size()));
  for (size_t i = 0; i < cases.size(); ++i) {
    const WxCase& c = cases[i];
    SCOPED_TRACE(c.name);
    // The report's length: each section's lines with its blank ones, against the same
    // measurement without its environment.
    auto total = [&](size_t index) {
      View()->SelectRecord(View()->RecordList()->GetRecordAt(int(index))->recordNumber);
      Settle();
      ReportText(Windows().front(), false);
      return View()->TotalLines();
    };
    const int bare = total(cases.size() + i);
    int valid = 0, checks = 0;
    for (const auto& e : c.env.history) valid += e.time != 0;
    for (const auto& e : c.env.checks) checks += e.time != 0;
    const int want = (c.weather ? (c.env.weatherKind == 2 ? 24 : 15) : 0) + (c.sensors ? 10 : 0) + (c.history ? 3 + valid : 0) +
                     (c.checks ? 4 + checks : 0);
    EXPECT_EQ(total(i) - bare, want);
    const RecordViews v = ReadShownRecord(QString("environment%1").arg(i));
    CheckRecord(c, v);
  }
}

INSTANTIATE_TEST_SUITE_P(ZonesAndLocales, WeatherSensorsViews,
                         ::testing::Values(ZoneAndLocale{"UTC", "C"}, ZoneAndLocale{"Europe/Berlin", "de_DE.UTF-8"}),
                         ZoneAndLocaleName);

}  // namespace
}  // namespace acceptance
