// Dose and statistics in the configurations an instrument offers, as a user reads them: each
// exchange rate (3, 4, 5 and 6 dB), thresholds on and off per set, criterion levels and
// durations (whole and fractional hours), the two sets differing, runs shorter and longer than
// the criterion time (one paused and resumed), and the six Ln percentages against histograms
// built here (spread over several bins, one occupied bin, every count in the top bin, empty).
// Read in the report with both dose sets switched on (its statistics, dose and settings rows)
// and its print (pdftotext), the summary of the CSV, the TAB text and the workbook (openpyxl),
// and the statistics table of the text and the workbook, under TZ=UTC / C and TZ=Europe/Berlin
// / de_DE.UTF-8. Every figure is worked out here from the stored energies and counts.
#include <QAbstractButton>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QToolBar>

#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "fixtures.h"
#include "harness/read_back.h"
#include "shell/document/child_frame.h"
#include "shell/report/report_view.h"

namespace acceptance {
namespace {

using fixtures::Bytes;

// The exchange factor q a dose set's rate stands for: 3 dB doubles the energy (10), 4 and 5 dB
// are the rate over lg 2, 6 dB is taken as 20.
double DoseCfgExchangeFactor(int rate) {
  switch (rate) {
    case 4: return 4.0 / std::log10(2.0);
    case 5: return 5.0 / std::log10(2.0);
    case 6: return 20.0;
    default: return 10.0;
  }
}

// One configuration: the file's dose sets, run and histogram.
struct DoseCfgCase {
  const char* name;
  fixtures::DoseSetup setup;
  double projectedTwa[2];  // dB, the dose block's levels (below -99: none stored)
};

fixtures::DoseSetup DoseCfgSetup(uint32_t run, uint32_t pause, double leq, fixtures::DoseSetSetup a, fixtures::DoseSetSetup b,
                                 std::initializer_list<float> percentages, bool histogram, std::vector<fixtures::LnBin> bins,
                                 int32_t weighting = 0, int32_t detector = 0, bool lnf = false) {
  fixtures::DoseSetup s;
  s.runSeconds = run;
  s.pauseSeconds = pause;
  s.leqEnergy = float(std::pow(10.0, leq / 10.0));
  s.sets[0] = std::move(a);
  s.sets[1] = std::move(b);
  int k = 0;
  for (float p : percentages) s.percentages[k++] = p;
  s.histogram = histogram;
  s.weighting = weighting;
  s.detector = detector;
  s.lnf = lnf;
  s.total = 0;
  for (const fixtures::LnBin& bin : bins) s.total += bin.count;
  s.bins = std::move(bins);
  return s;
}

fixtures::DoseSetSetup DoseCfgSet(const char* name, int rate, bool thresholdOn, float threshold, float level, float hours, double twa) {
  fixtures::DoseSetSetup d;
  d.name = name;
  d.exchangeRate = rate;
  d.thresholdOn = thresholdOn;
  d.threshold = threshold;
  d.criterionLevel = level;
  d.criterionHours = hours;
  d.projectedTwaEnergy = twa < -99.0 ? 0.f : float(std::pow(10.0, twa / 10.0));
  return d;
}

DoseCfgCase DoseCfgCaseOf(int which) {
  switch (which) {
    case 0:
      // 3 and 4 dB, the first without a threshold over 8 h, the second from 75.5 dB over 12.5 h;
      // a minute's run; a histogram over several bins.
      return {"rates-3-4",
              DoseCfgSetup(60, 0, 80.5, DoseCfgSet("NIOSH", 3, false, 80.f, 85.f, 8.f, 86.3),
                           DoseCfgSet("FOUR", 4, true, 75.5f, 90.f, 12.5f, 84.2), {1.f, 10.f, 50.f, 90.f, 95.f, 99.f}, true,
                           {{600, 5}, {612, 20}, {650, 100}, {700, 200}, {720, 125}, {750, 40}, {800, 10}}),
              {86.3, 84.2}};
    case 1:
      // 6 and 5 dB, the first from 85 dB over one hour, the second without a threshold over 24 h;
      // a run of 1.5 h paused for a quarter of an hour; every count in one bin; the smallest and
      // largest percentages the settings take, named LNF.
      return {"rates-6-5",
              DoseCfgSetup(5400, 900, 90.0, DoseCfgSet("SIX", 6, true, 85.f, 80.f, 1.f, 88.9),
                           DoseCfgSet("OSHA 1", 5, false, 90.f, 90.f, 24.f, 91.3), {0.01f, 0.1f, 33.33f, 66.67f, 99.9f, 99.99f},
                           true, {{652, 1000}}, 0, 0, true),
              {88.9, 91.3}};
    case 2:
      // The same rate in both sets with different criteria (5 dB, 7.5 h and 3 dB, 2 h), every
      // count in the top bin, and the percentages 0 and 100 that name no level; C-weighted, slow.
      return {"top-bin",
              DoseCfgSetup(1800, 0, 70.0, DoseCfgSet("HALF", 5, true, 80.f, 85.f, 7.5f, 82.6),
                           DoseCfgSet("TWO", 3, false, 80.f, 82.f, 2.f, 79.4), {0.f, 5.f, 50.f, 95.f, 100.f, 12.5f}, true,
                           {{1999, 37}}, 1, 2),
              {82.6, 79.4}};
    default:
      // A histogram block without counts, and a second set whose dose the instrument did not
      // accumulate (no energy).
      return {"empty",
              DoseCfgSetup(600, 0, 75.0, DoseCfgSet("ONE", 4, false, 80.f, 85.f, 8.f, 78.8),
                           DoseCfgSet("NONE", 6, true, 90.f, 90.f, 8.f, -99.94), {1.f, 10.f, 50.f, 90.f, 95.f, 99.f}, true, {}),
              {78.8, -99.94}};
  }
}

// The level exceeded for p percent of the time: counting the samples from the lowest bin up,
// the bin at which the count reaches the samples below that level ((100 - p) % of the total);
// none for an empty histogram or a percentage that is not strictly between 0 and 100. The
// counts are chosen so that no share lies within a thousandth of a sample above a whole one.
double DoseCfgLn(const fixtures::DoseSetup& s, double p) {
  if (s.total < 1 || !(p > 0 && p < 100)) return std::numeric_limits<double>::quiet_NaN();
  const double below = double(s.total) * (100.0 - p) / 100.0;
  const double frac = below - std::floor(below);
  EXPECT_FALSE(frac > 0 && frac <= 0.002) << "a share on the edge of a sample: " << p;
  std::map<int, int32_t> bins;
  for (const fixtures::LnBin& b : s.bins) bins[b.bin] += b.count;
  double count = 0;
  for (const auto& [bin, n] : bins) {
    count += n;
    if (count >= below - 1e-9) return bin / 10.0;
  }
  return bins.rbegin()->first / 10.0;
}

class DoseStatisticsConfigurationsViews : public ZoneLocaleExportFixture {
 protected:
  void CheckConfiguration(int which);
};

double DoseCfgNumber(const QString& field) {
  bool ok = false;
  const double v = QString(field).remove('%').trimmed().replace(',', '.').toDouble(&ok);
  return ok ? v : std::numeric_limits<double>::quiet_NaN();
}

void DoseStatisticsConfigurationsViews::CheckConfiguration(int which) {
  const DoseCfgCase c = DoseCfgCaseOf(which);
  const fixtures::DoseSetup& s = c.setup;
  fixtures::Measurement m;
  m.identifier = "DOSECFG";
  m.realistic = true;
  answer.Always("Localized dates may not convert correctly", "Yes");
  StartProgram({WriteArchive(QString(c.name) + ".norvdl", {fixtures::DoseDataFile(m, s)})});
  ASSERT_EQ(Windows().size(), 1u);
  ASSERT_NE(View(), nullptr);
  const bool comma = Comma();
  // Both dose sets on the report, the second by its toolbar button.
  ASSERT_TRUE(ClickRecordToolbar(shell::CCorvaneView::ID_SHOW_DOSE2));
  const RecordViews v = ReadShownRecord(c.name);
  auto text = [&](double value, int decimals) {
    QString t = QString::number(value, 'f', decimals);
    if (comma) t.replace('.', ',');
    return t;
  };
  const std::string cfg = std::string(c.name) + " ";
  const QString weighting = QString("ACZ")[s.weighting], detector = QString("IFS")[s.detector];
  const QString levelUnit = "dB" + weighting;

  // ---- Dose results per set.
  const double run = s.runSeconds, leq = 10.0 * std::log10(double(s.leqEnergy));
  // A figure that cannot be had is NaN: those of a set without a dose level (its Lep, the run's
  // Leq over the criterion time, stays).
  constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  struct Figures {
    double dose, projectedDose, projectedTwa, twa, lep;
  } figures[2];
  for (int set = 0; set < 2; ++set) {
    const fixtures::DoseSetSetup& d = s.sets[set];
    const double q = DoseCfgExchangeFactor(d.exchangeRate);
    const double share = run / (double(d.criterionHours) * 3600.0);  // the run against the criterion time
    const double projected = c.projectedTwa[set] > -99.0 ? c.projectedTwa[set] : kNone;
    const double twa = projected + q * std::log10(share);
    figures[set] = {100.0 * std::pow(10.0, (twa - d.criterionLevel) / q), 100.0 * std::pow(10.0, (projected - d.criterionLevel) / q),
                    projected, twa, leq + 10.0 * std::log10(share)};
  }
  const struct {
    const char* report;
    const char* files;
    double Figures::*value;
    int decimals;
    bool percent;
  } rows[] = {{"Dose", "Dose", &Figures::dose, 2, true},
              {"Projected Dose", "Projected Dose", &Figures::projectedDose, 2, true},
              {"TWA (Projected)", "TWA (Projected)", &Figures::projectedTwa, 1, false},
              {"TWA (t)", "TWA (t)", &Figures::twa, 1, false},
              {"Lep (t)", "Lep (d)", &Figures::lep, 1, false}};
  for (Kind k : {Kind::kReport, Kind::kPdf, Kind::kCsv, Kind::kTxt, Kind::kXlsx}) {
    const bool screen = k == Kind::kReport || k == Kind::kPdf;
    QString section;
    if (screen) {
      const qsizetype at = v.Of(k).indexOf(QRegularExpression("^\\f?Dose\\s*$", QRegularExpression::MultilineOption));
      section = at >= 0 ? v.Of(k).mid(v.Of(k).indexOf('\n', at) + 1) : QString();
    } else {
      const qsizetype at = v.Of(k).indexOf(QRegularExpression("^Dose Settings", QRegularExpression::MultilineOption));
      section = at >= 0 ? v.Of(k).mid(at) : QString();
    }
    ASSERT_FALSE(section.isEmpty()) << cfg << Name(k) << "\n" << v.Of(k).toStdString();
    QStringList names = Row(section, k, comma, screen ? "Name" : "Dose Name");
    while (!names.isEmpty() && names.last().isEmpty()) names.removeLast();
    EXPECT_TRUE(names.size() >= 3 && names[names.size() - 2] == QString::fromStdString(s.sets[0].name) &&
                names.last() == QString::fromStdString(s.sets[1].name))
        << cfg << Name(k) << ": " << names.join('|').toStdString();
    for (const auto& row : rows) {
      const QStringList f = Row(section, k, comma, screen || k == Kind::kXlsx ? row.report : row.files);
      const std::string where = cfg + "dose " + Name(k) + " " + row.report + ": " + f.join('|').toStdString();
      ASSERT_GE(f.size(), 3) << where;
      // The unit behind both sets: percent, or the level's weighting (the summaries' "dB").
      if (screen) {
        EXPECT_EQ(f.value(3), row.percent ? "%" : levelUnit) << where;
      }
      for (int set = 0; set < 2; ++set) {
        const double want = figures[set].*row.value;
        const QString field = f[1 + set];
        const std::string at = where + " set " + std::to_string(set + 1);
        if (std::isnan(want)) {
          // Missing in every view, never a figure worked from nothing.
          if (screen)
            EXPECT_EQ(field, "---") << at;
          else
            EXPECT_NEAR(DoseCfgNumber(field), -99.94, 1e-4) << at;
          continue;
        }
        if (screen) {
          const QString unit = row.percent ? "%" : levelUnit;
          EXPECT_TRUE(field == text(want, row.decimals) + " " + unit || field == text(want, row.decimals)) << at << " want " << want;
        } else {
          EXPECT_NEAR(DoseCfgNumber(field), want, std::fabs(want) * 2e-5 + 2e-4) << at;
        }
      }
    }
  }
  // ---- The dose settings the results were accumulated with: each set's exchange rate in dB,
  // its threshold ("None" when off, in the report, its print and the workbook; the text summary
  // lists the level the set keeps), criterion level and duration.
  for (Kind k : {Kind::kReport, Kind::kPdf, Kind::kCsv, Kind::kTxt, Kind::kXlsx}) {
    const bool screen = k == Kind::kReport || k == Kind::kPdf;
    auto pair = [&](const char* label, int set) {
      QStringList f = Row(v.Of(k), k, comma, label);
      while (!f.isEmpty() && f.last().isEmpty()) f.removeLast();
      return f.value(1 + set);
    };
    const char* rate = k == Kind::kXlsx ? "Exch. Rate" : "Exchange Rate";
    for (int set = 0; set < 2; ++set) {
      const fixtures::DoseSetSetup& d = s.sets[set];
      const std::string where = cfg + "dose settings " + Name(k) + " set " + std::to_string(set + 1);
      EXPECT_EQ(DoseCfgNumber(pair(rate, set)), double(d.exchangeRate)) << where << ": " << pair(rate, set).toStdString();
      EXPECT_NEAR(DoseCfgNumber(pair("Criterion Level", set)), d.criterionLevel, 1e-4) << where;
      EXPECT_NEAR(DoseCfgNumber(pair("Criterion Duration", set)), d.criterionHours, 1e-4) << where;
      if (!d.thresholdOn && (screen || k == Kind::kXlsx))
        EXPECT_EQ(pair("Threshold", set), "None") << where;
      else
        EXPECT_NEAR(DoseCfgNumber(pair("Threshold", set)), d.threshold, 1e-4) << where << ": " << pair("Threshold", set).toStdString();
    }
  }

  // ---- The six statistical levels, each named by its percentage with two decimals after the
  // weighting and detector letters (or "LNF "), shown with one decimal; "---" (report) or -99.94
  // (files) where there is none.
  for (Kind k : {Kind::kReport, Kind::kPdf, Kind::kCsv, Kind::kTxt, Kind::kXlsx}) {
    for (int i = 0; i < 6; ++i) {
      const double p = s.percentages[i];
      const QString label = (s.lnf ? QString("LNF ") : "L" + weighting + detector) + text(p, 2);
      const QStringList f = Row(v.Of(k), k, comma, label);
      const std::string where = cfg + "statistics " + Name(k) + " " + label.toStdString() + ": " + f.join('|').toStdString();
      ASSERT_GE(f.size(), 2) << where;
      const double want = DoseCfgLn(s, p);
      if (std::isnan(want)) {
        if (k == Kind::kReport || k == Kind::kPdf)
          EXPECT_EQ(f[1], "---") << where;
        else
          EXPECT_NEAR(DoseCfgNumber(f[1]), -99.94, 1e-4) << where;
      } else if (k == Kind::kXlsx) {
        EXPECT_NEAR(DoseCfgNumber(f[1]), want, 1e-4) << where;
      } else {
        EXPECT_EQ(f[1], text(want, 1)) << where;
        if (k == Kind::kReport || k == Kind::kPdf) {
          EXPECT_EQ(f.value(2), levelUnit) << where;
        }
      }
    }
  }

  // ---- The statistics table of the text and the workbook: counters from the one below the
  // lowest occupied bin ("Under") to the one above the highest ("Over"; the top bin itself when
  // occupied), each with its count and its share of the total; a histogram without counts has
  // no table.
  std::map<int, int32_t> bins;
  for (const fixtures::LnBin& b : s.bins) bins[b.bin] += b.count;
  for (Kind k : {Kind::kCsv, Kind::kTxt, Kind::kXlsx}) {
    // The table follows the summary's own "Statistics" rows: the one headed "Level (dB)".
    const qsizetype at = v.Of(k).indexOf(QRegularExpression("^Level \\(dB\\)", QRegularExpression::MultilineOption));
    if (bins.empty()) {
      EXPECT_LT(at, 0) << cfg << Name(k);
      continue;
    }
    ASSERT_GE(at, 0) << cfg << Name(k) << "\n" << v.Of(k).toStdString();
    const QString table = v.Of(k).mid(at);
    const int first = bins.begin()->first - 1, top = bins.rbegin()->first;
    const int last = top == 1999 ? 1999 : top + 1;
    auto expectRow = [&](const QString& label, int32_t count) {
      const QStringList f = Row(table, k, comma, label);
      const std::string where = cfg + "statistics table " + Name(k) + " " + label.toStdString() + ": " + f.join('|').toStdString();
      ASSERT_GE(f.size(), 3) << where;
      EXPECT_EQ(DoseCfgNumber(f[1]), double(count)) << where;
      const double percent = 100.0 * count / s.total;
      EXPECT_NEAR(DoseCfgNumber(f[2]), percent, k == Kind::kXlsx ? 1e-4 : 0.0051) << where;
    };
    expectRow("Under", first == last ? bins.at(top) : 0);
    if (first != last) expectRow("Over", top == 1999 ? bins.at(top) : 0);
    for (const auto& [bin, n] : bins)
      if (bin != first && bin != last) expectRow(k == Kind::kXlsx ? QString::number(bin / 10.0, 'f', 1).remove(QRegularExpression("\\.0$"))
                                                                   : text(bin / 10.0, 1),
                                                 n);
    // Rows between the occupied ones hold 0.
    const QStringList lines = table.split('\n');
    int levelRows = 0;
    for (const QString& line : lines) {
      const QStringList f = Fields(QString(line).remove('\r'), k, comma);
      if (f.size() >= 2 && !std::isnan(DoseCfgNumber(f[0])) && f[0] != "") ++levelRows;
      if (!f.isEmpty() && f[0] == "Over") break;
    }
    EXPECT_EQ(levelRows, last - first - 1) << cfg << Name(k) << " level rows";
    // The total: the stored count in the texts, the sum of the rows above it in the workbook.
    const QStringList total = Row(table, k, comma, "Total Count");
    if (k == Kind::kXlsx)
      EXPECT_EQ(total.value(1), QString("=SUM(B3:B%1)").arg(last - first + 1 + 2)) << cfg << Name(k);
    else
      EXPECT_EQ(DoseCfgNumber(total.value(1)), double(s.total)) << cfg << Name(k) << ": " << total.join('|').toStdString();
  }
}

TEST_P(DoseStatisticsConfigurationsViews, ThreeAndFourDecibelRatesSpreadHistogram) { CheckConfiguration(0); }
TEST_P(DoseStatisticsConfigurationsViews, SixAndFiveDecibelRatesPausedRunOneBin) { CheckConfiguration(1); }
TEST_P(DoseStatisticsConfigurationsViews, FractionalCriterionTopBinEdgePercentages) { CheckConfiguration(2); }
TEST_P(DoseStatisticsConfigurationsViews, EmptyHistogramAndDoseNotAccumulated) { CheckConfiguration(3); }

INSTANTIATE_TEST_SUITE_P(ZonesAndLocales, DoseStatisticsConfigurationsViews,
                         ::testing::Values(ZoneAndLocale{"UTC", "C"}, ZoneAndLocale{"Europe/Berlin", "de_DE.UTF-8"}),
                         ZoneAndLocaleName);

}  // namespace
}  // namespace acceptance
