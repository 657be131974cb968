// The measurement history in the configurations an instrument offers, through every view that
// shows it: interval times of a minute, a quarter of an hour and an hour, a run the interval
// time does not divide (so a last part interval), a single interval and a thousand, the
// history kept over the repeated hour of October (the instrument's clock put back at 03:00),
// the display weighting and detector that name and fill the level columns, the exceedance
// counts each interval keeps and its Ln levels per octave band. Read in the report's table of
// measurement records on screen and in its print (pdftotext), and in the measurement history of
// the CSV, the TAB text and the workbook (openpyxl), under TZ=UTC / C and TZ=Europe/Berlin /
// de_DE.UTF-8; every value is worked out here from what the file holds.
#include <QMdiArea>
#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <map>
#include <tuple>
#include <vector>

#include "fixtures.h"
#include "harness/read_back.h"
#include "records/record/record_list.h"
#include "shell/document/child_frame.h"
#include "shell/frame/main_frame.h"
#include "shell/report/report_view.h"

namespace acceptance {
namespace {

using fixtures::Bytes;

// ---- The measurement history an instrument writes ----

// A level of the history: picked so that no figure a view shows lies on the edge of a rounding
// (its hundredths are 3 or 73, and the sound exposure adds 10 lg of whole seconds to it).
double HistViewsLevel(size_t i) { return 62.03 + double(i % 23) * 0.7; }
float HistViewsEnergy(double level) { return float(std::pow(10.0, level / 10.0)); }

// The intervals of a run of `seconds` at `intervalTime`, on the clock of m: each begins where
// the one before it ended, the last one only as long as the run has left.
fixtures::MeasurementHistory HistViewsHistory(const fixtures::Measurement& m, uint32_t intervalTime, int32_t weighting,
                                              int32_t detector, bool counts, bool spectralLn) {
  fixtures::MeasurementHistory h;
  h.intervalTime = intervalTime;
  h.rmsWeighting = weighting;
  h.detector = detector;
  h.spectralLn = spectralLn;
  for (uint32_t after = 0, i = 0; after < m.seconds; after += intervalTime, ++i) {
    fixtures::HistoryInterval in;
    const uint32_t run = std::min(intervalTime, m.seconds - after);
    const double leq = HistViewsLevel(i);
    in.start = fixtures::InstrumentClock(m, after);
    in.runTenths = float(run) * 10.f;
    in.leqEnergy = HistViewsEnergy(leq);
    in.maxEnergy = HistViewsEnergy(leq + 9.0);
    in.minEnergy = HistViewsEnergy(leq - 6.0);
    if (counts)
      for (size_t pair = 0; pair < 5; ++pair) {
        in.counts[pair] = int32_t(i % 4 + pair);
        in.countSeconds[pair] = float(in.counts[pair]) * 1.5f;
      }
    if (spectralLn)
      for (int band = 0; band < 12; ++band)
        for (int ln = 0; ln < 6; ++ln) in.spectralLn.push_back(float(40.03 + band + 2.0 * ln + 0.1 * double(i % 5)));
    h.intervals.push_back(in);
  }
  return h;
}

// ---- Reading the views ----

// The measurement history's table in a file: its headings and each line by its first field.
// The TAB text sets each field in 15 characters and cuts longer headings there.
struct HistViewsTable {
  QStringList headings;
  std::map<QString, QStringList> rows;
  int At(const QString& heading, Kind k, int skip = 0) const {
    const QString name = k == Kind::kTxt ? heading.left(15) : heading;
    for (int i = 0; i < headings.size(); ++i)
      if (headings[i] == name && skip-- == 0) return i;
    return -1;
  }
};
HistViewsTable HistViewsReadTable(const QString& section, Kind k, bool comma) {
  auto split = [&](const QString& line) { return TableFields(line, k, comma); };
  HistViewsTable t;
  const QStringList lines = section.split('\n');
  if (lines.size() < 2) return t;
  t.headings = split(QString(lines[1]).remove('\r'));
  for (qsizetype i = 2; i < lines.size(); ++i) {
    QString line = lines[i];
    line.remove('\r');
    if (line.trimmed().isEmpty() || (k == Kind::kXlsx && line.startsWith('['))) break;  // the next section or sheet
    const QStringList f = split(line);
    if (!f.isEmpty() && !t.rows.count(f[0])) t.rows[f[0]] = f;
  }
  return t;
}

// A run time as every view writes it: hours, minutes, seconds and tenths.
QString HistViewsDuration(double seconds, bool comma) {
  const int tenths = int(std::lround(seconds * 10.0));
  return QString::asprintf("%02d:%02d:%02d%c%d", tenths / 36000, tenths / 600 % 60, tenths / 10 % 60, comma ? ',' : '.',
                           tenths % 10);
}

struct HistViewsCase {
  const char* name;
  uint32_t seconds, intervalTime;
  int32_t weighting, detector;  // display indices: 0 A/I, 1 C/F, 2 Z/S
  bool counts, spectralLn;
  uint32_t startTime = 1700000000;
  uint32_t clockStepAt = 0;
  int32_t clockStep = 0;
  // Rows read from the report on screen (it draws what its window shows: the first ones).
  size_t screenRows = 200;
};

class MeasurementHistoryViews : public ZoneLocaleExportFixture {
 protected:
  // The history of `c` written, opened as a user does (File > Open), and read in every view;
  // each interval checked against what the file holds.
  void CheckEveryView(const HistViewsCase& c);
};

void MeasurementHistoryViews::CheckEveryView(const HistViewsCase& c) {
  fixtures::Measurement m;
  m.identifier = "HIST001";
  m.realistic = true;
  m.seconds = c.seconds;
  m.startTime = c.startTime;
  m.clockStepAt = c.clockStepAt;
  m.clockStep = c.clockStep;
  const fixtures::MeasurementHistory h = HistViewsHistory(m, c.intervalTime, c.weighting, c.detector, c.counts, c.spectralLn);
  answer.Always("Localized dates may not convert correctly", "Yes");
  const QString archive = WriteArchive("history.norvdl", {fixtures::MeasurementHistoryDataFile(m, h)});
  StartProgram();
  OpenThroughFileMenu(archive);
  ASSERT_EQ(Windows().size(), 1u) << c.name;
  ASSERT_NE(View(), nullptr) << c.name;
  ASSERT_EQ(View()->RecordList()->GetCount(), 1) << c.name << "\n" << ReportText(Windows().front(), false).toStdString();
  Frame()->WorkArea()->setActiveSubWindow(Windows().front());
  const bool comma = Comma();
  RecordViews v;
  v.csv = ExportText("history.csv", {"Comma Delimited File (csv)", {}, {}});
  v.txt = ExportText("history.txt", {"Text", "(tab)", {}});
  v.xlsx = ExportText("history.xlsx", {"Excel Workbook", {}, {}});
  std::tie(v.report, v.pdf) = ToolbarTable(shell::CCorvaneView::ID_INTERVALS, "history");
  const QString W = QString("ACZ").mid(c.weighting, 1), D = QString("IFS").mid(c.detector, 1);
  auto decimal = [comma](double x, int decimals = 1) {
    QString s = QString::number(x, 'f', decimals);
    if (comma) s.replace('.', ',');
    return s;
  };
  const size_t n = h.intervals.size();
  // The rows read: all of them, or with many the first, the last and every 97th between.
  std::vector<size_t> picked;
  for (size_t i = 0; i < n; ++i)
    if (n <= 300 || i < 20 || i + 20 >= n || i % 97 == 0) picked.push_back(i);

  for (Kind k : {Kind::kReport, Kind::kPdf, Kind::kCsv, Kind::kTxt, Kind::kXlsx}) {
    const bool screen = k == Kind::kReport || k == Kind::kPdf;
    const QString section = screen ? v.Of(k) : Section(v.Of(k), k, "Measurement History");
    ASSERT_FALSE(section.isEmpty()) << c.name << " " << Name(k);
    if (screen) {
      // The count of measurement records above the table.
      const QRegularExpression count(QString("Measurement Records:\\s+%1\\b").arg(n));
      EXPECT_TRUE(count.match(section).hasMatch()) << c.name << " " << Name(k);
    }
    const HistViewsTable table = screen ? HistViewsTable{} : HistViewsReadTable(section, k, comma);
    if (!screen) {
      ASSERT_EQ(table.rows.size(), n) << c.name << " " << Name(k);
      for (const char* heading : {"Date", "Time", "Duration", "Run Time", "Pause"})
        EXPECT_GE(table.At(heading, k), 0) << c.name << " " << Name(k) << " " << heading;
    }
    for (size_t i : picked) {
      if (k == Kind::kReport && i >= c.screenRows) continue;
      const fixtures::HistoryInterval& in = h.intervals[i];
      const QString label = QString::number(i + 1);
      const QStringList f = screen ? Row(section, k, comma, label) : table.rows.count(label) ? table.rows.at(label) : QStringList();
      const std::string where =
          std::string(c.name) + " interval " + std::to_string(i + 1) + " " + Name(k) + ": " + f.join('|').toStdString();
      ASSERT_GE(f.size(), 9) << where;
      const double run = double(in.runTenths) / 10.0;
      const double leq = 10.0 * std::log10(double(in.leqEnergy)), le = leq + 10.0 * std::log10(run);
      const double max = 10.0 * std::log10(double(in.maxEnergy)), min = 10.0 * std::log10(double(in.minEnergy));
      if (screen) {
        EXPECT_EQ(f[1], Calendar(in.start, "%d/%m/%y")) << where;
        EXPECT_EQ(f[2], Calendar(in.start, "%H:%M:%S")) << where;
        const QString want[] = {HistViewsDuration(run, comma), decimal(leq), decimal(le), decimal(max), decimal(min), "---"};
        for (int col = 0; col < 6; ++col) EXPECT_EQ(f.value(3 + col), want[col]) << where << " column " << 3 + col;
        continue;
      }
      auto field = [&](const QString& heading, int skip = 0) {
        const int at = table.At(heading, k, skip);
        return at < 0 ? QString("(no column %1)").arg(heading) : f.value(at, "(no field)");
      };
      auto expectLevel = [&](const QString& heading, double want, int skip = 0) {
        if (k == Kind::kXlsx)
          EXPECT_NEAR(QString(field(heading, skip)).replace(',', '.').toDouble(), want, 1e-4) << where << " " << heading.toStdString();
        else
          EXPECT_EQ(field(heading, skip), decimal(want)) << where << " " << heading.toStdString();
      };
      const double missing = k == Kind::kXlsx ? -99.94 : -99.9;
      if (k == Kind::kXlsx) {
        EXPECT_EQ(field("Date"), Calendar(in.start, "%Y-%m-%d %H:%M:%S")) << where;
        EXPECT_TRUE(field("Time").endsWith(Calendar(in.start, "%H:%M:%S"))) << where << " Time";
      } else {
        EXPECT_EQ(field("Date"), Calendar(in.start, "%Y/%m/%d")) << where;
        EXPECT_EQ(field("Time"), Calendar(in.start, "%H:%M:%S")) << where;
      }
      EXPECT_EQ(field("Duration"), HistViewsDuration(run, comma)) << where;
      EXPECT_EQ(field("Run Time"), HistViewsDuration(run, comma)) << where;
      // Leq and LE are named without the detector (linear integration), the extremes with it.
      expectLevel("L" + W + "eq", leq);
      expectLevel("L" + W + "E", le);
      expectLevel("L" + W + D + "max", max);
      expectLevel("L" + W + D + "min", min);
      EXPECT_EQ(field("L" + W + D + "max Time"), "") << where;
      EXPECT_EQ(field("L" + W + D + "min Time"), "") << where;
      // The Leq of the weighting's own column; the other weighting's is not kept.
      // (An A- or C-weighted measurement's Leq column bears the same heading, and comes first.)
      expectLevel("LCeq", c.weighting == 1 ? leq : missing, c.weighting == 1 ? 1 : 0);
      expectLevel("LAeq", c.weighting == 0 ? leq : missing, c.weighting == 0 ? 1 : 0);
      expectLevel("LCeq - LAeq", missing);
      for (const char* percent : {"1.00", "5.00", "10.00", "50.00", "90.00", "99.00"})
        expectLevel("L" + W + D + (comma ? QString(percent).replace('.', ',') : QString(percent)), missing);
      // The exceedance pairs: each count and its seconds over the threshold, as the file holds
      // them (zero where the instrument counted nothing).
      const char* countNames[5] = {"SPL 1 Count", "SPL 2 Count", "Peak 1 Count", "Peak 2 Count", "Peak 3 Count"};
      for (int pair = 0; pair < 5 && c.counts; ++pair) {
        const int at = table.At(countNames[pair], k);
        ASSERT_GE(at, 0) << where << " " << countNames[pair];
        EXPECT_EQ(f.value(at), QString::number(in.counts[size_t(pair)])) << where << " " << countNames[pair];
        EXPECT_EQ(table.headings.value(at + 1), "Duration") << where;
        if (k == Kind::kXlsx)
          EXPECT_NEAR(f.value(at + 1).replace(',', '.').toDouble(), double(in.countSeconds[size_t(pair)]), 1e-4) << where;
        else
          EXPECT_EQ(f.value(at + 1), decimal(double(in.countSeconds[size_t(pair)]))) << where << " " << countNames[pair];
      }
    }
  }

  // The Ln levels per octave band: six lines an interval, its number on the first, each line
  // the measurement's percentage and the twelve bands' levels.
  if (!c.spectralLn) {
    for (Kind k : {Kind::kCsv, Kind::kTxt, Kind::kXlsx})
      EXPECT_TRUE(Section(v.Of(k), k, "M.H. Spectral Ln").isEmpty()) << c.name << " " << Name(k);
    return;
  }
  const double percents[6] = {1, 5, 10, 50, 90, 99};
  for (Kind k : {Kind::kCsv, Kind::kTxt, Kind::kXlsx}) {
    const QString section = Section(v.Of(k), k, "M.H. Spectral Ln");
    ASSERT_FALSE(section.isEmpty()) << c.name << " " << Name(k);
    QStringList lines = section.split('\n');
    for (QString& line : lines) line.remove('\r');
    auto split = [&](const QString& line) { return TableFields(line, k, comma); };
    const QStringList headings = split(lines.value(1));
    EXPECT_EQ(headings.mid(0, 3), (QStringList{"Measurement", "Ln", decimal(8.0)})) << c.name << " " << Name(k);
    EXPECT_EQ(headings.value(13), "16000") << c.name << " " << Name(k);
    for (size_t i = 0; i < n; ++i)
      for (int ln = 0; ln < 6; ++ln) {
        const QStringList f = split(lines.value(qsizetype(2 + 6 * i + size_t(ln))));
        const std::string where = std::string(c.name) + " spectral Ln " + Name(k) + " interval " + std::to_string(i + 1) +
                                  " line " + std::to_string(ln) + ": " + f.join('|').toStdString();
        ASSERT_GE(f.size(), 14) << where;
        EXPECT_EQ(f[0], ln == 0 ? QString::number(i + 1) : QString()) << where;
        for (int band = 0; band < 12; ++band) {
          const double want = double(h.intervals[i].spectralLn[size_t(band * 6 + ln)]);
          if (k == Kind::kXlsx)
            EXPECT_NEAR(QString(f[2 + band]).replace(',', '.').toDouble(), want, 1e-4) << where << " band " << band;
          else
            EXPECT_EQ(f[2 + band], decimal(want)) << where << " band " << band;
        }
        if (k == Kind::kXlsx)
          EXPECT_NEAR(QString(f[1]).replace(',', '.').toDouble(), percents[ln], 1e-4) << where;
        else
          EXPECT_EQ(f[1], decimal(percents[ln])) << where;
      }
  }
}

// Minute intervals over two and a half minutes: two whole intervals and a part one of 30 s,
// C-weighted with the fast detector.
TEST_P(MeasurementHistoryViews, MinuteIntervalsEndingInAPartInterval) {
  CheckEveryView({"minutes", 150, 60, 1, 1, false, false});
}

// The exceedance counts each interval keeps (count and seconds over the threshold, per level
// and peak trigger) in the measurement history's files: once lost in the translation, so that
// every file showed 0 and 0.0 for counts the instrument made.
TEST_P(MeasurementHistoryViews, ExceedanceCountsOfEachInterval) {
  CheckEveryView({"counts", 150, 60, 0, 0, true, false});
}

// Hour intervals over two and a half hours, Z-weighted with the slow detector: the last
// interval half an hour.
TEST_P(MeasurementHistoryViews, HourIntervalsEndingInAPartInterval) {
  CheckEveryView({"hours", 9000, 3600, 2, 2, false, false});
}

// Quarter-hour intervals from 01:30 on the last Sunday of October: at 03:00 the instrument puts
// its clock back an hour, so the intervals after it begin at 02:00 once more; every view shows
// each interval's start as the instrument's clock read it, whatever the computer's zone.
TEST_P(MeasurementHistoryViews, QuarterHoursOverTheRepeatedHourOfOctober) {
  HistViewsCase c{"october", 4 * 3600, 900, 0, 0, false, false};
  c.startTime = fixtures::ClockReading(2023, 10, 29, 1, 30, 0);
  c.clockStepAt = 5400;  // 03:00 on the instrument's clock
  c.clockStep = -3600;
  CheckEveryView(c);
}

// A single interval, with the Ln levels of each octave band.
TEST_P(MeasurementHistoryViews, SingleIntervalWithBandStatistics) {
  CheckEveryView({"single", 60, 60, 0, 0, false, true});
}

// A thousand minute intervals (16 h 40 min), with their band statistics: every row in the
// files and the print (pages of them), as many as the report's window shows on screen.
TEST_P(MeasurementHistoryViews, AThousandIntervals) {
  CheckEveryView({"a thousand", 1000 * 60, 60, 0, 0, false, true});
}

INSTANTIATE_TEST_SUITE_P(ZonesAndLocales, MeasurementHistoryViews,
                         ::testing::Values(ZoneAndLocale{"UTC", "C"}, ZoneAndLocale{"Europe/Berlin", "de_DE.UTF-8"}),
                         ZoneAndLocaleName);

}  // namespace
}  // namespace acceptance
