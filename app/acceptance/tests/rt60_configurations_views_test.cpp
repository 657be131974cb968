// RT-60 records of every band setting (octave, third octave), evaluated range (whole, cut
// inside the band set, ending on its first and last band), trigger band, method and decay
// sample period the instrument offers, each with a band whose decay the instrument could not
// evaluate (0 s), one without a T30 and in some a band whose decay figures are no numbers (not
// a number, infinity), read as a user reads them: the report with its T20 and T30
// buttons and its print, and the summary and ensemble of the CSV, TAB text and workbook
// exports. Every band's label and figures, the grade block and the settings are worked out here
// from what the fixture stored; under TZ=Europe/Berlin and de_DE.UTF-8 too.
#include <QAbstractButton>
#include <QToolBar>

#include <cmath>
#include <optional>
#include <vector>

#include "fixtures.h"
#include "harness/read_back.h"
#include "records/record/norv_record.h"
#include "records/record/record_list.h"
#include "shell/document/child_frame.h"
#include "shell/report/report_view.h"

namespace acceptance {
namespace {

// The band-label codes of the instrument (2 = 6.3 Hz .. 37 = 20000 Hz), as the texts read.
const char* const kRtcLabels[39] = {"Z",       "Mid Band", "6.3 Hz",   "8.0 Hz",   "10.0 Hz",  "12.5 Hz",  "16.0 Hz",
                                    "20.0 Hz", "25.0 Hz",  "31.5 Hz",  "40.0 Hz",  "50.0 Hz",  "63.0 Hz",  "80.0 Hz",
                                    "100 Hz",  "125 Hz",   "160 Hz",   "200 Hz",   "250 Hz",   "315 Hz",   "400 Hz",
                                    "500 Hz",  "630 Hz",   "800 Hz",   "1000 Hz",  "1250 Hz",  "1600 Hz",  "2000 Hz",
                                    "2500 Hz", "3150 Hz",  "4000 Hz",  "5000 Hz",  "6300 Hz",  "8000 Hz",  "10000 Hz",
                                    "12500 Hz", "16000 Hz", "20000 Hz", "---"};
// Nominal bandwidths (Hz) of the octave and third-octave bands: BT is T x bandwidth.
constexpr double kRtcOctaveWidth[12] = {5.6,    11.17,   22.28,   44.46,   88.7,    176.99,
                                        353.13, 704.59,  1405.85, 2805.03, 5596.77, 11167.03};
constexpr double kRtcThirdWidth[36] = {1.46,   1.83,   2.31,   2.91,   3.66,    4.6,     5.8,     7.3,     9.19,
                                       11.57,  14.56,  18.33,  23.08,  29.05,   36.57,   46.04,   57.97,   72.98,
                                       91.87,  115.66, 145.6,  183.31, 230.77,  290.52,  365.74,  460.44,  579.66,
                                       729.75, 918.7,  1156.58, 1456.04, 1833.05, 2307.68, 2905.19, 3657.42, 4604.42};
constexpr float kRtcPeriods[4] = {0.0025f, 0.005f, 0.01f, 0.02f};
const char* const kRtcPeriodTexts[4] = {"2.5", "5", "10", "20"};

// One configuration and the grade block its positions and range give, worked out by hand from
// the grade table.
struct RtcConf {
  const char* id;
  int bandwidth, lowest, highest, trigger, method, period;
  std::vector<uint8_t> positions;  // decays at each position
  int noDecay, noT30;              // table bands without a decay, without a T30
  int invalid;                     // a table band whose decay figures are no figures (-1 none)
  float bad;                       // what that band holds for them: not a number, infinity
  const char* firmware;            // "" the usual; a Q47 of 9.9 or later shows EDT
  const char* grade;
  const char* required;            // the required range, blanks simplified
  int requiredPositions, requiredDecays;  // -1: none
  int actualPositions, actualDecays;
};

const std::vector<RtcConf>& RtcConfs() {
  static const std::vector<RtcConf> confs = {
      // Octaves 63 Hz .. 8 kHz, impulse, 2.5 ms: "Survey" (its 250 Hz .. 2 kHz lie within).
      {"RTA0001", 1, 12, 33, 21, 0, 0, {3, 3, 3}, 3, 10, 6, NAN, "", "Survey", "250 Hz - 2000 Hz", 2, 1, 3, 3},
      // Every octave, interrupted, 20 ms, six positions of two decays: "Engineering"; EDT shown.
      {"RTA0002", 1, 3, 36, 1, 1, 3, {2, 2, 2, 2, 2, 2}, 0, 11, -1, 0.f, "10.0.0", "Engineering", "125 Hz - 4000 Hz", 6, 2, 6, 2},
      // Third octaves 100 Hz .. 5 kHz, interrupted, 10 ms: three positions are "Unqualified".
      {"RTA0003", 2, 14, 31, 24, 1, 2, {3, 3, 3}, 14, 29, 18, NAN, "", "Unqualified", "100 Hz - 5000 Hz", 6, 2, 3, 3},
      // Every third octave, impulse, 5 ms: "Not Applicable", no required counts.
      {"RTA0004", 2, 2, 37, 2, 0, 1, {3, 3, 3}, 0, 35, 20, INFINITY, "", "Not Applicable", "--- - ---", -1, -1, 3, 3},
      // Octaves of a range cut inside the band set (160 Hz .. 1600 Hz): 250, 500, 1000 Hz; the
      // survey range is not covered: "Settings Conflict".
      {"RTA0005", 1, 16, 26, 27, 1, 1, {3, 3, 3}, 7, 5, -1, 0.f, "", "Settings Conflict", "250 Hz - 2000 Hz", 2, 1, 3, 3},
      // Third octaves 125 Hz .. 4 kHz, two positions of one decay: "Settings Conflict" (code 10).
      {"RTA0006", 2, 15, 30, 15, 1, 3, {1, 1}, 15, 28, -1, 0.f, "", "Settings Conflict", "100 Hz - 5000 Hz", 12, 1, 2, 1},
  };
  return confs;
}

int RtcBandCount(const RtcConf& c) { return c.bandwidth == 2 ? 36 : 12; }
// A table band's band-label code.
int RtcCode(const RtcConf& c, int band) { return c.bandwidth == 2 ? band + 2 : 3 + 3 * band; }
bool RtcInRange(const RtcConf& c, int band) { return RtcCode(c, band) >= c.lowest && RtcCode(c, band) <= c.highest; }

// What the instrument stored for a band of the evaluated range: figures of its own per band.
fixtures::Rt60ResultBand RtcValues(const RtcConf& c, int b) {
  fixtures::Rt60ResultBand v{b,
                             60.f + float(b),
                             70.5f + float(b),
                             20.f + 0.5f * float(b),
                             0.403f + 0.011f * float(b),
                             0.49f + 0.013f * float(b),
                             0.371f + 0.007f * float(b),
                             0.0011f + 0.0001f * float(b),
                             0.021f + 0.001f * float(b),
                             0.0013f + 0.0001f * float(b),
                             0.023f + 0.001f * float(b),
                             0.031f + 0.0004f * float(b)};
  if (b == c.noDecay) v.t20 = v.t30 = v.edt = v.nlT20 = v.sdT20 = v.nlT30 = v.sdT30 = v.cu = 0.f;
  if (b == c.noT30) v.t30 = v.nlT30 = v.sdT30 = 0.f;
  if (b == c.invalid) v.t20 = v.t30 = v.edt = v.nlT20 = v.sdT20 = v.nlT30 = v.sdT30 = v.cu = c.bad;
  return v;
}

fixtures::Bytes RtcFile(const RtcConf& c) {
  fixtures::Measurement m;
  m.identifier = c.id;
  m.realistic = true;
  fixtures::Rt60Setup s;
  s.bandwidth = c.bandwidth;
  s.lowest = c.lowest;
  s.highest = c.highest;
  s.trigger = c.trigger;
  s.method = c.method;
  s.samplePeriod = c.period;
  s.positionDecays = c.positions;
  s.positions = int32_t(c.positions.size());
  s.decaysPerPosition = c.positions.empty() ? 0 : c.positions.front();
  s.ensemble = 0;
  for (uint8_t d : c.positions) s.ensemble += d;
  s.firmware = c.firmware;
  for (int b = 0; b < RtcBandCount(c); ++b)
    if (RtcInRange(c, b)) s.bands.push_back(RtcValues(c, b));
  return fixtures::Rt60ConfigurationFile(m, s);
}

// A figure a view shows for metric `kind` of a band, worked out from the stored values: the
// number and its decimals, or none where the band has no result.
struct RtcFigure {
  std::optional<double> value;
  int decimals = 0;
  bool derived = false;  // a product or difference of stored values: the last digit may round either way
};
RtcFigure RtcExpected(const RtcConf& c, int b, int kind) {
  const fixtures::Rt60ResultBand v = RtcValues(c, b);
  const double width = c.bandwidth == 2 ? kRtcThirdWidth[b] : kRtcOctaveWidth[b];
  // No decay (0 s) and a figure that is no number are results the band does not have.
  auto none = [](float s) { return s == 0.f || !std::isfinite(s); };
  auto time = [&](float s) { return none(s) ? RtcFigure{} : RtcFigure{std::round(double(s) * 1000.0), 0, false}; };
  auto bt = [&](float s) { return none(s) ? RtcFigure{} : RtcFigure{double(s) * width, 2, true}; };
  auto ratio = [](float v, double scale) { return !std::isfinite(v) ? RtcFigure{} : RtcFigure{double(v) * scale, 2}; };
  const double bk = double(c.method != 0 ? v.leq : v.lmax) - double(v.lbk);
  switch (kind) {
    case 1: return {double(v.leq), 1};
    case 2: return {double(v.lmax), 1};
    case 3: return {double(v.lbk), 1};
    case 4: return time(v.t20);
    case 5: return bt(v.t20);
    case 6:
    case 11: return {bk, 1, true};
    case 7: return ratio(v.nlT20, 1000.0);
    case 8: return ratio(v.sdT20, 100.0);
    case 9: return time(v.t30);
    case 10: return bt(v.t30);
    case 12: return ratio(v.nlT30, 1000.0);
    case 13: return ratio(v.sdT30, 100.0);
    case 14: return ratio(v.cu, 100.0);
    case 15: return time(v.edt);
    default: return {};
  }
}

// The columns of the report's table in its T20 and T30 modes (EDT behind the narrow ones where
// the record shows it), and those of the exports' summary.
std::vector<int> RtcReportKinds(bool t30, bool edt) {
  std::vector<int> k = t30 ? std::vector<int>{0, 1, 2, 3, 9, 10, 11, 12, 14, 13} : std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 14, 8};
  if (edt) k.insert(k.begin() + 5, 15);
  return k;
}
const std::vector<int> kRtcExportKinds = {0, 1, 2, 3, 4, 5, 6, 7, 14, 8, 9, 10, 11, 12, 14, 13};

class Rt60Configurations : public ZoneLocaleExportFixture {
 protected:
  bool comma() const { return Comma(); }

  // Whether a field shows the figure: in a text with the user's decimal symbol and the figure's
  // decimals, in the workbook as the number; a band without a result shows "---" (report and
  // print) or -99.94 (exports).
  ::testing::AssertionResult Shows(Kind k, QString field, const RtcFigure& want) const {
    field = field.trimmed();
    const bool exported = k == Kind::kCsv || k == Kind::kTxt || k == Kind::kXlsx;
    if (!want.value) {
      if (!exported) {
        if (field == "---") return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "\"" << field.toStdString() << "\" where no result is";
      }
      return Shows(k, field, RtcFigure{-99.94, 2});
    }
    if (k == Kind::kXlsx) {
      bool ok = false;
      const double got = field.toDouble(&ok);
      if (ok && std::abs(got - *want.value) <= (want.derived ? 0.011 : 0.0051) * std::pow(10.0, 2 - want.decimals))
        return ::testing::AssertionSuccess();
      return ::testing::AssertionFailure() << "\"" << field.toStdString() << "\" is not " << *want.value;
    }
    const QChar symbol = comma() ? ',' : '.', other = comma() ? '.' : ',';
    const qsizetype at = field.indexOf(symbol);
    const int decimals = at < 0 ? 0 : int(field.size() - at - 1);
    bool ok = false;
    const double got = QString(field).replace(',', '.').toDouble(&ok);
    const double tolerance = (want.derived ? 1.01 : 0.5001) * std::pow(10.0, -want.decimals);
    if (field.contains(other) || !ok || decimals != want.decimals || std::abs(got - *want.value) > tolerance)
      return ::testing::AssertionFailure() << "\"" << field.toStdString() << "\" is not " << N(*want.value, want.decimals).toStdString();
    return ::testing::AssertionSuccess();
  }

  // The report window's record toolbar button `id` clicked.
  void RtcChoose(int id) {
    auto* child = dynamic_cast<shell::CChildFrame*>(Windows().front());
    ASSERT_NE(child, nullptr);
    child->Commands().UpdateAll();
    QAction* action = child->Commands().Action(id);
    auto* button = action ? qobject_cast<QAbstractButton*>(child->RecordToolBar()->widgetForAction(action)) : nullptr;
    ASSERT_TRUE(button && button->isEnabled()) << id;
    ASSERT_TRUE(Click(button));
    Settle();
  }

  // The band rows of a view: exactly the bands of the evaluated range, each with its label and
  // every column's figure.
  void ExpectBandTable(const RtcConf& c, Kind k, const QString& text, const std::vector<int>& kinds, const std::string& what) {
    for (int b = 0; b < RtcBandCount(c); ++b) {
      const QString label = kRtcLabels[RtcCode(c, b)];
      const QStringList f = Row(text, k, comma(), label);
      const std::string where = what + " " + label.toStdString() + ": " + f.join('|').toStdString();
      if (!RtcInRange(c, b)) {
        EXPECT_TRUE(f.isEmpty()) << where << " is outside the range";
        continue;
      }
      ASSERT_GE(f.size(), qsizetype(kinds.size())) << where;
      for (size_t j = 1; j < kinds.size(); ++j) {
        // A band without a decay has no ratio the Parts call missing; its figures are left out.
        if (b == c.noDecay && (kinds[j] == 7 || kinds[j] == 8 || kinds[j] == 12 || kinds[j] == 13 || kinds[j] == 14))
          continue;
        if (b == c.noT30 && (kinds[j] == 12 || kinds[j] == 13)) continue;
        EXPECT_TRUE(Shows(k, f.value(qsizetype(j)), RtcExpected(c, b, kinds[j]))) << where << " column " << j << " (kind " << kinds[j] << ")";
      }
    }
  }

  // The grade block, the positions and the settings as the views write them.
  void ExpectGradeAndSettings(const RtcConf& c, Kind k, const QString& text, const std::string& what) {
    // The label's fields, the value's blanks simplified (the TAB text's sub-labels lead with
    // three blanks, which its fields would take for a column).
    auto value = [&](const QString& label, int skip = 0) {
      for (QString line : text.split('\n')) {
        line.remove('\r');
        const QStringList f = Fields(k == Kind::kTxt ? line.trimmed() : line, k, comma());
        if (!f.isEmpty() && f[0] == label && skip-- == 0) return f.mid(1).join(' ').simplified();
      }
      return QString("(no row)");
    };
    EXPECT_EQ(value("Estimated Grade"), c.grade) << what;
    EXPECT_EQ(value("Actual", 0), QString(kRtcLabels[c.lowest]) + " - " + kRtcLabels[c.highest]) << what;
    EXPECT_EQ(value("Required", 0), c.required) << what;
    EXPECT_EQ(value("Actual", 1), QString::number(c.actualPositions)) << what;
    EXPECT_EQ(value("Required", 1), c.requiredPositions < 0 ? QString() : QString::number(c.requiredPositions)) << what;
    EXPECT_EQ(value("Actual", 2), QString::number(c.actualDecays)) << what;
    EXPECT_EQ(value("Required", 2), c.requiredDecays < 0 ? QString() : QString::number(c.requiredDecays)) << what;
    EXPECT_EQ(value("Total Positions"), QString::number(c.positions.size())) << what;
    QStringList decays;
    for (uint8_t d : c.positions) decays << QString::number(d);
    EXPECT_EQ(value("Decays"), decays.join(' ')) << what;
    EXPECT_EQ(value("Trigger Method"), c.method == 0 ? "Impulse" : "Interrupted") << what;
    EXPECT_EQ(value("Trigger Source"), kRtcLabels[c.trigger]) << what;
    // The period is the record's text for its code ("2.5", "5", "10", "20"), in the workbook the
    // number it names.
    const QStringList period = Row(text, k, comma(), "Sample Period");
    if (k == Kind::kXlsx)
      EXPECT_NEAR(period.value(1).toDouble(), double(kRtcPeriods[c.period]) * 1000.0, 1e-6) << what;
    else
      EXPECT_EQ(period.value(1), kRtcPeriodTexts[c.period]) << what;
    EXPECT_EQ(period.value(2), "ms") << what;
    EXPECT_EQ(value("OBA Bandwidth"), c.bandwidth == 2 ? "1/3 Octave" : "1/1 Octave") << what;
    EXPECT_TRUE(Shows(k, Row(text, k, comma(), "Trigger Level").value(1), {75.0, 1})) << what;
    int ensemble = 0;
    for (uint8_t d : c.positions) ensemble += d;
    EXPECT_EQ(value("Decays used in ensemble"), QString::number(ensemble)) << what;
    EXPECT_EQ(value("Decay Count"), QString::number(c.positions.front())) << what;
    // The table's heading (report, print) or the row above it (exports) counts the ensemble.
    if (k == Kind::kReport || k == Kind::kPdf)
      EXPECT_TRUE(text.contains(QString("Ensemble of %1 Decays").arg(ensemble))) << what;
    else
      EXPECT_EQ(value("Ensemble"), QString::number(ensemble)) << what;
  }

  // The ensemble's decay curves: a column per band of the range headed by its label, a row per
  // point from -99 sample periods on, each band's level as the curve the fixture stored.
  void ExpectEnsemble(const RtcConf& c, Kind k, const QString& text, const std::string& what) {
    const QString section = Section(text, k, k == Kind::kXlsx ? "Ensemble RT60 Time Series" : "Ensemble RT60 Time Series");
    ASSERT_FALSE(section.isEmpty()) << what;
    QStringList lines = section.split('\n');
    std::vector<int> bands;
    QStringList heading{"Time"};
    for (int b = 0; b < RtcBandCount(c); ++b)
      if (RtcInRange(c, b)) {
        bands.push_back(b);
        heading << kRtcLabels[RtcCode(c, b)];
      }
    ASSERT_GT(lines.size(), 201) << what;
    EXPECT_EQ(Fields(lines[1].remove('\r'), k, comma()), heading) << what;
    const float period = kRtcPeriods[c.period];
    for (int p : {0, 57, 199}) {
      const QStringList f = Fields(lines[2 + p].remove('\r'), k, comma());
      const std::string where = what + " point " + std::to_string(p) + ": " + f.join('|').toStdString();
      ASSERT_EQ(f.size(), heading.size()) << where;
      EXPECT_TRUE(Shows(k, f[0], {double(p - 99) * double(period), 4, true})) << where;
      for (size_t i = 0; i < bands.size(); ++i) {
        const fixtures::Rt60ResultBand v = RtcValues(c, bands[i]);
        const double level = fixtures::Rt60CurveLevel(&v, p, period);
        EXPECT_TRUE(Shows(k, f[qsizetype(i + 1)], {level, 1, true})) << where << " " << heading[qsizetype(i + 1)].toStdString();
      }
    }
    // 200 points, no more.
    const QStringList after = Fields(lines.value(2 + 200).remove('\r'), k, comma());
    bool number = false;
    QString(after.value(0)).replace(',', '.').toDouble(&number);
    EXPECT_FALSE(number && after.size() == heading.size()) << what << " a row past the last point: " << after.join('|').toStdString();
  }
};

TEST_P(Rt60Configurations, EveryBandSettingRangeAndPeriodReadsItsBandsInEveryView) {
  answer.Always("Localized dates may not convert correctly", "Yes");
  const std::vector<RtcConf>& confs = RtcConfs();
  std::vector<std::vector<uint8_t>> files;
  for (const RtcConf& c : confs) files.push_back(RtcFile(c));
  StartProgram({WriteArchive("rt60configurations.norvdl", files)});
  ASSERT_EQ(Windows().size(), 1u);
  ASSERT_NE(View(), nullptr);
  ASSERT_EQ(View()->RecordList()->GetCount(), int(confs.size()));

  for (size_t i = 0; i < confs.size(); ++i) {
    const RtcConf& c = confs[i];
    SCOPED_TRACE(std::string(c.id) + (c.bandwidth == 2 ? " third octaves " : " octaves ") + kRtcLabels[c.lowest] + " .. " +
                 kRtcLabels[c.highest] + ", " + kRtcPeriodTexts[c.period] + " ms");
    View()->SelectRecord(View()->RecordList()->GetRecordAt(int(i))->recordNumber);
    Settle();
    const bool edt = std::string(c.firmware) == "10.0.0";

    // The report and its print in T20 mode, then with the T30 button, then back with T20.
    for (const int id : {shell::CCorvaneView::ID_T20, shell::CCorvaneView::ID_T30}) {
      const bool t30 = id == shell::CCorvaneView::ID_T30;
      RtcChoose(id);
      const QString report = ReportText(Windows().front(), false);
      const QString printed = PrintedText(QString(c.id) + (t30 ? "-t30" : "-t20"));
      const std::vector<int> kinds = RtcReportKinds(t30, edt);
      for (const auto& [k, text] : {std::pair{Kind::kReport, report}, {Kind::kPdf, printed}}) {
        const std::string what = std::string(Name(k)) + (t30 ? " T30" : " T20");
        // The table's heading names the reverberation time of the mode (the print sets the
        // narrow headings one blank apart, so it is read as a line there).
        QString head;
        for (const QString& line : text.split('\n'))
          if (line.trimmed().startsWith("Freq. (Hz)") && !line.contains("Freq. (Hz):")) head = line;
        ASSERT_FALSE(head.isEmpty()) << what << "\n" << text.toStdString();
        EXPECT_TRUE(head.contains(t30 ? "T30 (ms)" : "T20 (ms)") && !head.contains(t30 ? "T20 (ms)" : "T30 (ms)"))
            << what << ": " << head.toStdString();
        EXPECT_EQ(head.contains("EDT (ms)"), edt) << what << ": " << head.toStdString();
        if (k == Kind::kReport) {
          const QStringList cells = Fields(head, k, comma());
          ASSERT_EQ(cells.size(), qsizetype(kinds.size())) << what << ": " << head.toStdString();
          EXPECT_EQ(cells.value(4), t30 ? "T30 (ms)" : "T20 (ms)") << what;
          if (edt) {
            EXPECT_EQ(cells.value(5), "EDT (ms)") << what;
          }
        }
        ExpectBandTable(c, k, text, kinds, what);
        ExpectGradeAndSettings(c, k, text, what);
      }
    }
    RtcChoose(shell::CCorvaneView::ID_T20);

    // The exports: summary and ensemble.
    const QString name = QString(c.id).toLower();
    const std::pair<Kind, QString> exports[] = {
        {Kind::kCsv, ExportText(name + ".csv", {"Comma Delimited File (csv)", {}, {}})},
        {Kind::kTxt, ExportText(name + ".txt", {"Text", "(tab)", {}})},
        {Kind::kXlsx, ExportText(name + ".xlsx", {"Excel Workbook", {}, {}})}};
    for (const auto& [k, text] : exports) {
      const std::string what = Name(k);
      const QString summary = Section(text, k, "Summary");
      ASSERT_FALSE(summary.isEmpty()) << what;
      ExpectBandTable(c, k, summary, kRtcExportKinds, what);
      ExpectGradeAndSettings(c, k, summary, what);
      ExpectEnsemble(c, k, text, what);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ZonesAndLocales, Rt60Configurations,
                         ::testing::Values(ZoneAndLocale{"UTC", "C"}, ZoneAndLocale{"Europe/Berlin", "de_DE.UTF-8"}),
                         ZoneAndLocaleName);

}  // namespace
}  // namespace acceptance
