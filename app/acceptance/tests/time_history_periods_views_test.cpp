// Every time-history sample at the clock time the instrument took it and every value under its
// own heading, at the sample periods an instrument offers (2.5 ms to 24 h) and with channel sets
// beyond Leq and peak: the three weightings side by side, the weighting-neutral SPL channels of
// mask word 3 behind band spectra, all four octave and third-octave channels, supply and
// temperature channels, Ln statistics, the millisecond channel, a weather station's wind, gusts
// and analog inputs; the measurement log's Run and Stop as rows among the samples, in both
// layouts of the samples block. Each run is not a whole number of periods, so its last sample is
// a part period. Read through the report's time-history table on screen and on paper, the CSV,
// the TAB text and the workbook (openpyxl), under TZ=UTC/LANG=C and TZ=Europe/Berlin/de_DE.UTF-8
// (one run over the repeated hour of October). Expected texts are worked out here from the
// fixture's stored values: sample i at the clock's whole-second reading of start + i x period (the
// views show times to the second), a level channel's energy as 10 log10, an auxiliary channel's
// value as stored, a direction as its compass point.
#include <QMdiSubWindow>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <stdexcept>
#include <tuple>
#include <string>
#include <vector>

#include "fixtures.h"
#include "harness/read_back.h"
#include "records/record/norv_record.h"
#include "records/record/record_list.h"
#include "shell/report/report_view.h"

namespace acceptance {
namespace {

// A channel the cases log: its channel number (mask word 1 bit 0 = 0), the label an instrument's
// table gives it with the record's letters filled in (A weighting and impulse detector, A band and
// peak weighting, the detector left out of an Leq, as the fixture's settings hold them), its
// bands, and its place in the measurement-name table, which orders the report's columns.
struct ThPeriodsChannel {
  uint32_t number;
  const char* label;
  int bands;
  int tableIndex;
};

const ThPeriodsChannel kThPeriodsChannels[] = {
    {0, "LAeq", 0, 0}, {1, "LApeak", 0, 2}, {10, "LAeq", 0, 6}, {11, "LApeak", 0, 7}, {13, "LASmax", 0, 8},
    {21, "LCeq", 0, 17}, {32, "LZeq", 0, 28}, {43, "Battery", 0, 62}, {44, "Ext. Power", 0, 61},
    {45, "Int. Temp (C)", 0, 63}, {48, "Wind Spd.", 0, 50}, {49, "Gust Dir. (Compass)", 0, 51},
    {50, "ADC1Avg", 0, 53}, {51, "ADC2Avg", 0, 56}, {56, "1/1 LAI", 12, 48}, {57, "1/1 LAeq", 12, 42},
    {58, "1/1 LAImax", 12, 43}, {59, "1/1 LAImin", 12, 44}, {60, "1/3 LAI", 36, 49},
    {61, "1/3 LAeq", 36, 45}, {62, "1/3 LAImax", 36, 46}, {63, "1/3 LAImin", 36, 47},
    {64, "Gust Spd.", 0, 52}, {65, "ADC1Max", 0, 54}, {68, "ADC2Min", 0, 58}, {75, "Tms", 0, 70},
    {76, "LAS", 0, 71}, {77, "LAF", 0, 72}, {80, "LAI1.00", 0, 75}, {81, "LAI5.00", 0, 76},
    {82, "LAI10.00", 0, 77}, {83, "LAI50.00", 0, 78}, {84, "LAI90.00", 0, 79}, {85, "LAI99.00", 0, 80},
};

const ThPeriodsChannel& ThPeriodsChannelOf(uint32_t number) {
  for (const ThPeriodsChannel& c : kThPeriodsChannels)
    if (c.number == number) return c;
  throw std::logic_error("channel " + std::to_string(number) + " not in the test's table");
}

// The channel sets, as mask words; each one an instrument offers at the periods it is used with.
struct ThPeriodsSet {
  const char* name;
  uint32_t masks[3];
};
// At the fast periods only one octave Leq, and the millisecond channel.
const ThPeriodsSet kOctaveOnly{"octave Leq, Tms", {0, 0x2000000, 0x800}};
// At 20 and 50 ms Leq and peak of A, C and Z, the octave Leq and the word-3 slow SPL.
const ThPeriodsSet kFastLevels{"Leq, peak, octave Leq, SPL", {0x400 | 0x800 | 0x200000, 0x1 | 0x2000000, 0x1000}};
// From 100 ms on Lmax too.
const ThPeriodsSet kLevels{"three weightings, Lmax, octave Leq, SPL",
                           {0x400 | 0x800 | 0x2000 | 0x200000, 0x1 | 0x2000000, 0x1000}};
// All four octave and all four third-octave channels between a word-1 and a word-3 level.
const ThPeriodsSet kAllBands{"every band channel", {0x400, 0x1 | 0xFF000000u, 0x2000}};
// From 500 ms on: Leq and peak, supply and temperature, the third-octave Leq and Ln1 to Ln6.
const ThPeriodsSet kExtras{"Leq, peak, supply, temperature, 1/3 Leq, Ln",
                           {0x1 | 0x2, 0x800 | 0x1000 | 0x2000 | 0x20000000, 0x3F0000}};

// From 20 ms on (not at the fastest periods) a weather station's wind, gusts and analog inputs.
const ThPeriodsSet kWeather{"wind, gusts, analog inputs",
                            {0x1, 0x10000 | 0x20000 | 0x40000 | 0x80000, 0x1 | 0x2 | 0x10}};

struct ThPeriodsCase {
  const char* name;
  int32_t periodCode;
  double periodSeconds;  // the period the settings page names for the code
  const ThPeriodsSet* set;
  double periods;  // the run time in periods
  uint32_t start;
  uint32_t stepAt = 0;  // the clock put back an hour this many seconds into the run
  int32_t step = 0;
  int32_t blockVersion = 2;  // 1: the older samples block, with a 12-byte head
  int32_t weatherOption = 0;
  bool logRows = false;  // the log's Run and Stop as rows of the time history too
};

const ThPeriodsCase kThPeriodsCases[] = {
    {"2.5 ms", 21, 0.0025, &kOctaveOnly, 6.5, fixtures::ClockReading(2026, 6, 1, 10, 0, 0)},
    {"10 ms", 23, 0.01, &kOctaveOnly, 6.5, fixtures::ClockReading(2026, 6, 1, 10, 0, 0)},
    {"20 ms", 0, 0.02, &kFastLevels, 6.5, fixtures::ClockReading(2026, 6, 1, 10, 0, 0)},
    {"100 ms", 2, 0.1, &kLevels, 12.5, fixtures::ClockReading(2026, 6, 1, 10, 0, 59), 0, 0, 2, 0, true},
    {"200 ms", 3, 0.2, &kAllBands, 7.5, fixtures::ClockReading(2026, 6, 1, 10, 0, 0)},
    {"500 ms", 4, 0.5, &kExtras, 6.5, fixtures::ClockReading(2026, 12, 31, 23, 59, 58)},
    {"1 s over printed pages", 5, 1, &kExtras, 130.5, fixtures::ClockReading(2026, 6, 1, 10, 0, 0)},
    {"2 s, older samples block", 6, 2, &kLevels, 6.5, fixtures::ClockReading(2026, 6, 1, 10, 0, 0), 0, 0, 1, 0, true},
    {"5 s", 7, 5, &kLevels, 6.5, fixtures::ClockReading(2026, 6, 1, 10, 0, 0)},
    {"10 s, weather station", 8, 10, &kWeather, 6.5, fixtures::ClockReading(2026, 6, 1, 10, 0, 0), 0, 0, 2, 1},
    {"30 s, station with temperature and humidity", 11, 30, &kWeather, 6.5, fixtures::ClockReading(2026, 6, 1, 10, 0, 0), 0, 0, 2, 2},
    {"1 min over the repeated hour", 12, 60, &kExtras, 6.5, fixtures::ClockReading(2026, 10, 25, 2, 57, 0), 180, -3600, 2, 0, true},
    {"1 h", 19, 3600, &kExtras, 6.5, fixtures::ClockReading(2026, 3, 28, 22, 0, 0)},
    {"24 h", 20, 86400, &kLevels, 6.5, fixtures::ClockReading(2028, 2, 26, 12, 0, 0)},
};

fixtures::Measurement ThPeriodsMeasurement(const ThPeriodsCase& c, size_t i) {
  fixtures::Measurement m;
  m.identifier = "SLM00" + std::to_string(10 + i);
  m.realistic = true;
  m.startTime = c.start;
  m.clockStepAt = c.stepAt;
  m.clockStep = c.step;
  return m;
}

fixtures::TimeHistorySetup ThPeriodsSetup(const ThPeriodsCase& c) {
  fixtures::TimeHistorySetup th;
  th.periodCode = c.periodCode;
  for (int w = 0; w < 3; ++w) th.masks[w] = c.set->masks[w];
  th.runSeconds = c.periods * c.periodSeconds;
  th.blockVersion = c.blockVersion;
  th.weatherOption = c.weatherOption;
  th.logRows = c.logRows;
  return th;
}

// The selected channels of a set in channel-number order (the order of the stored values and
// of the exports' columns).
std::vector<ThPeriodsChannel> ThPeriodsChannelsOf(const ThPeriodsSet& s) {
  std::vector<ThPeriodsChannel> out;
  for (uint32_t n = 0; n < 96; ++n)
    if (s.masks[n / 32] & (1u << (n % 32))) out.push_back(ThPeriodsChannelOf(n));
  return out;
}

// A line's fields without the empty ones at its end (an empty marker, a padded last column).
QStringList ThPeriodsTrimmed(QStringList f) {
  while (!f.isEmpty() && f.back().isEmpty()) f.removeLast();
  return f;
}

class TimeHistoryPeriodsViews : public ZoneLocaleExportFixture {
 protected:
  void CheckCase(size_t caseIndex, int recordIndex);
};

// The band labels of the exports' band headings: the 36 third-octave centres, every third from
// the second for octaves.
const char* const kThPeriodsThirds[36] = {"6.3",  "8.0",  "10.0", "12.5", "16.0", "20.0", "25.0", "31.5", "40.0",
                                          "50.0", "63.0", "80.0", "100",  "125",  "160",  "200",  "250",  "315",
                                          "400",  "500",  "630",  "800",  "1000", "1250", "1600", "2000", "2500",
                                          "3150", "4000", "5000", "6300", "8000", "10000", "12500", "16000", "20000"};

TEST_P(TimeHistoryPeriodsViews, EverySampleAtItsTimeAndEveryValueUnderItsHeading) {
  answer.Always("Localized dates may not convert correctly", "Yes");
  std::vector<std::vector<uint8_t>> files;
  for (size_t i = 0; i < std::size(kThPeriodsCases); ++i)
    files.push_back(
        fixtures::TimeHistoryDataFile(ThPeriodsMeasurement(kThPeriodsCases[i], i), ThPeriodsSetup(kThPeriodsCases[i])));
  StartProgram({WriteArchive("periods.norvdl", files)});
  ASSERT_EQ(Windows().size(), 1u);
  ASSERT_NE(View(), nullptr);
  ASSERT_EQ(View()->RecordList()->GetCount(), int(std::size(kThPeriodsCases)));
  for (size_t i = 0; i < std::size(kThPeriodsCases); ++i) {
    SCOPED_TRACE(kThPeriodsCases[i].name);
    CheckCase(i, int(i));
  }
}

void TimeHistoryPeriodsViews::CheckCase(size_t caseIndex, int recordIndex) {
  const bool comma = Comma();
  const ThPeriodsCase& c = kThPeriodsCases[caseIndex];
  const fixtures::Measurement m = ThPeriodsMeasurement(c, caseIndex);
  const fixtures::TimeHistorySetup th = ThPeriodsSetup(c);
  // One sample per period begun: the part period at the end has its sample too.
  const uint32_t count = uint32_t(std::ceil(c.periods));
  ASSERT_EQ(fixtures::TimeHistorySampleCount(m, th), count);
  const std::vector<ThPeriodsChannel> channels = ThPeriodsChannelsOf(*c.set);

  // Sample i: the clock's reading in whole seconds as its period began.
  auto clockAfter = [&](double seconds) -> int64_t {
    const int64_t after = int64_t(std::floor(seconds + 1e-9));
    return int64_t(c.start) + after + (c.step != 0 && after >= c.stepAt ? c.step : 0);
  };
  auto clock = [&](uint32_t i) { return clockAfter(i * c.periodSeconds); };
  // The rows in order: with log rows Run at the start and Stop at the end around the samples.
  struct Line {
    const char* type;  // a log row's type; null for sample `sample`
    int64_t t;
    uint32_t sample;
  };
  std::vector<Line> lines;
  if (c.logRows) lines.push_back({"Run", int64_t(c.start), 0});
  for (uint32_t i = 0; i < count; ++i) lines.push_back({nullptr, clock(i), i});
  if (c.logRows) lines.push_back({"Stop", clockAfter(c.periods * c.periodSeconds), 0});
  // What a view shows of a stored value: a level channel's energy in dB, an auxiliary channel's
  // value as it is; one decimal, the locale's symbol in the texts.
  auto expected = [&](const ThPeriodsChannel& ch, uint32_t i, uint32_t band, Kind k) {
    const double stored = fixtures::TimeHistoryStoredValue(ch.number, i, band);
    if (ch.number == 49) {  // a direction in degrees, shown as the nearest of 16 compass points
      static const char* const kPoints[16] = {"N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE",
                                              "S", "SSW", "SW", "WSW", "W", "WNW", "NW", "NNW"};
      return QString(kPoints[int(stored * 16 / 360 + 0.5) & 15]);
    }
    const double v = fixtures::TimeHistoryAuxiliaryChannel(ch.number) ? stored : 10.0 * std::log10(stored);
    QString s = QString::number(v, 'f', 1);
    if (comma && k != Kind::kXlsx) s.replace('.', ',');
    return s;
  };
  // A channel's heading; the Ln percentages with the locale's decimal symbol, as every number
  // of a heading.
  auto label = [&](const ThPeriodsChannel& ch) {
    QString s = ch.label;
    // A station whose analog inputs carry temperature and humidity names them so.
    if (c.weatherOption == 2 && ch.number == 50) s = "Avg Temp";
    if (c.weatherOption == 2 && ch.number == 65) s = "Max Temp";
    if (c.weatherOption == 2 && ch.number == 51) s = "Avg Humidity";
    if (c.weatherOption == 2 && ch.number == 68) s = "Min Humidity";
    if (comma && ch.number >= 80 && ch.number <= 85) s.replace('.', ',');
    return s;
  };
  auto shown = [&](Kind k, const QString& field) -> QString {
    if (!field.isEmpty() && field[0].isLetter()) return field;  // a compass point
    if (k == Kind::kXlsx) {
      bool ok = false;
      const double v = field.toDouble(&ok);
      return ok ? QString::number(v, 'f', 1) : "(not a number: " + field + ")";
    }
    if (field.contains(comma ? '.' : ',')) return "(wrong decimal symbol: " + field + ")";
    return field;
  };

  View()->SelectRecord(View()->RecordList()->GetRecordAt(recordIndex)->recordNumber);
  Settle();
  const RecordViews v = ReadShownRecord(QString("period%1").arg(caseIndex));
  auto where = [&](Kind k, const QString& what) { return std::string(c.name) + " " + Name(k) + " " + what.toStdString(); };

  // ---- The exports: number, (type), date, time, the channels in mask order with 12 or 36
  // columns per band channel, the two overload columns and the marker.
  QStringList heads;
  for (const ThPeriodsChannel& ch : channels) {
    if (ch.bands == 0) {
      heads << label(ch);
      continue;
    }
    for (int b = 0; b < ch.bands; ++b) {
      QString band = kThPeriodsThirds[ch.bands == 12 ? 3 * b + 1 : b];
      if (comma) band.replace('.', ',');
      heads << (b == 0 ? QString(ch.label) + " " + band : band);
    }
  }
  for (Kind k : {Kind::kCsv, Kind::kTxt, Kind::kXlsx}) {
    const QString section = Section(v.Of(k), k, "Time History");
    ASSERT_FALSE(section.isEmpty()) << where(k, "time history");
    const QStringList lead = k == Kind::kXlsx ? QStringList({"Record #", "Record Type", "Date", "Time"})
                                              : QStringList({"Record #", "Date", "Time"});
    const QStringList headings = ThPeriodsTrimmed(Row(section, k, comma, "Record #"));
    const QStringList wantHeadings = lead + heads + QStringList({"Ovrld.", "OBA Ovrld.", "Marker"});
    if (k == Kind::kTxt) {
      // Columns of 15 characters, each heading cut to them.
      QString want, got;
      for (const QString& h : wantHeadings) want += QString("%1").arg(h.left(15), -15);
      for (QString line : section.split('\n'))
        if (line.startsWith("Record #")) {
          got = line.remove('\r');
          break;
        }
      EXPECT_EQ(got.trimmed(), want.trimmed()) << where(k, "headings");
    } else
      EXPECT_EQ(headings.join('|'), wantHeadings.join('|')) << where(k, "headings");
    const int first = int(lead.size());
    for (size_t n = 0; n < lines.size(); ++n) {
      const QStringList f = ThPeriodsTrimmed(Row(section, k, comma, QString::number(n + 1)));
      const QString what = QString("row %1: %2").arg(n + 1).arg(f.join('|'));
      const int64_t t = lines[n].t;
      const uint32_t i = lines[n].sample;
      if (k == Kind::kXlsx) {
        const QString when = Calendar(t, "%Y-%m-%d %H:%M:%S");
        EXPECT_EQ(f.mid(2, 2), QStringList({when, when})) << where(k, what);
      } else {
        EXPECT_EQ(f.mid(1, 2), QStringList({Calendar(t, "%Y/%m/%d"), Calendar(t, "%H:%M:%S")})) << where(k, what);
      }
      if (lines[n].type) {  // a log row: its type, no values
        EXPECT_EQ(f.value(k == Kind::kXlsx ? 1 : 3), lines[n].type) << where(k, what);
        continue;
      }
      int col = first;
      for (const ThPeriodsChannel& ch : channels)
        for (int b = 0; b < std::max(1, ch.bands); ++b, ++col)
          EXPECT_EQ(shown(k, f.value(col)), expected(ch, i, uint32_t(b), k))
              << where(k, what) << " column " << headings.value(col).toStdString();
      EXPECT_EQ(f.mid(col), QStringList({"No", "No"})) << where(k, what);
    }
    // The last sample once: no row behind it.
    EXPECT_TRUE(Row(section, k, comma, QString::number(lines.size() + 1)).isEmpty()) << where(k, "rows");
  }

  // ---- The report's table on screen and on paper: number, date, time and at most six
  // single-value channels in the measurement-name table's order, each value under its title.
  std::vector<ThPeriodsChannel> reportChannels;
  for (const ThPeriodsChannel& ch : channels)
    if (ch.bands == 0) reportChannels.push_back(ch);
  std::sort(reportChannels.begin(), reportChannels.end(),
            [](const auto& a, const auto& b) { return a.tableIndex < b.tableIndex; });
  const size_t selected = reportChannels.size();
  if (reportChannels.size() > 6) reportChannels.resize(6);
  RecordViews table;
  std::tie(table.report, table.pdf) = ToolbarTable(shell::CCorvaneView::ID_TIME_HISTORY, QString("periodth%1").arg(caseIndex));
  ASSERT_FALSE(table.report.isEmpty()) << c.name << " time-history table";
  QStringList titles = {"Record #", "Date", "Time"};
  // The report titles a channel by its name alone: the temperature without its unit.
  for (const ThPeriodsChannel& ch : reportChannels)
    titles << (ch.number == 45 ? QString("Int. Temp") : ch.number == 49 ? QString("Gust Dir.") : label(ch));
  EXPECT_EQ(Row(table.report, Kind::kReport, comma, "Record #"), titles) << c.name << " report titles";
  const bool bands = c.set->masks[1] & 0xFF000000u;
  EXPECT_EQ(table.report.contains("No OBA data will be displayed. Use Export to view the OBA data."), bands) << c.name;
  EXPECT_EQ(table.report.contains(QString("Showing 6 of %1 Time History Columns. Use Export to view the rest.").arg(selected)),
            selected > 6)
      << c.name;
  for (Kind k : {Kind::kReport, Kind::kPdf}) {
    size_t next = 0;
    for (QString line : table.Of(k).split('\n')) {
      line.remove('\r');
      const QStringList f = Fields(line, k, comma);
      bool number = false;
      const uint32_t row = f.value(0).toUInt(&number);
      if (!number || f.size() < 3 || !f.value(1).contains('/')) continue;
      const QString what = QString("row %1: %2").arg(row).arg(f.join('|'));
      if (row != next + 1) {
        ADD_FAILURE() << where(k, what) << " after row " << next;
        break;
      }
      const Line& l = lines[next];
      EXPECT_EQ(f.mid(1, 2), QStringList({Calendar(l.t, "%d/%m/%y"), Calendar(l.t, "%H:%M:%S")})) << where(k, what);
      if (l.type) {
        EXPECT_EQ(f.value(3), l.type) << where(k, what);
      } else {
        for (size_t n = 0; n < reportChannels.size(); ++n)
          EXPECT_EQ(f.value(3 + int(n)), expected(reportChannels[n], l.sample, 0, k))
              << where(k, what) << " under " << reportChannels[n].label;
        EXPECT_EQ(f.size(), 3 + int(reportChannels.size())) << where(k, what);
      }
      if (++next == lines.size()) break;
    }
    EXPECT_EQ(next, lines.size()) << where(k, "rows");
  }
}

INSTANTIATE_TEST_SUITE_P(ZonesAndLocales, TimeHistoryPeriodsViews,
                         ::testing::Values(ZoneAndLocale{"UTC", "C"}, ZoneAndLocale{"Europe/Berlin", "de_DE.UTF-8"}),
                         ZoneAndLocaleName);

}  // namespace
}  // namespace acceptance
