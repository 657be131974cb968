// The tone assessment of FFT records as a user reads it, worked out here from the spectra the
// instrument stored: a tone below 500 Hz (critical band 100 Hz) and above (20 % of the tone's
// frequency), two tones in one critical band, a tone at 500 Hz and one whose band reaches past the
// span's end, a spectrum with nothing prominent, a tone with shoulders whose lines the search
// leaves out of the masking noise or not as the tone seek delta says, and the adjustment at its
// clamps (0 dB below an audibility of 4 dB, 6 dB above 10 dB, the slope between), and a tone too
// wide for its band at a coarse resolution, listed without Lpn, delta Lta and Kt. Each is read in
// the FFT graph's tonality mode (tone grid, the read-out after a click near the tone with its
// quality row, the graph's print), again after the tonality options changed in the options dialog
// and in the graph's bar, and in the "FFT Tonality" export as CSV, TAB text and workbook (with the
// stored level of each tone's line in "FFT Overall"); under TZ=Europe/Berlin and de_DE.UTF-8 too.
//
// The expected values follow the objective method as the program states it: candidates where
// the level rises and falls by the tone seek delta; the tone's 3 dB and 6 dB lines; the critical
// band; a straight line fitted over the regression span's lines outside every candidate as the
// masking noise; Lpt and Lpn corrected by the window's noise bandwidth; delta Lta with the
// frequency term, and Kt from it.
#include <QAbstractButton>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QTest>
#include <QToolBar>

#include <cmath>
#include <optional>
#include <vector>

#include "controls/grid/grid_ctrl.h"
#include "fixtures.h"
#include "harness/read_back.h"
#include "records/record/norv_record.h"
#include "records/record/record_list.h"
#include "shell/document/child_frame.h"
#include "shell/fftgraph/fft_chart.h"
#include "shell/fftgraph/fft_dialog_bars.h"
#include "shell/fftgraph/fft_graph_frame.h"
#include "shell/fftgraph/fft_graph_view.h"
#include "shell/fftgraph/fft_tonality_dlg.h"
#include "shell/frame/main_frame.h"
#include "shell/report/report_view.h"

namespace acceptance {
namespace {

constexpr int kTaSpans[] = {20000, 10000, 5000, 2000, 1000, 500, 200, 100};
constexpr int kTaLines[] = {6400, 3200, 1600, 800, 400};
constexpr double kTaHanning = 1.5;  // the window's noise bandwidth in lines
constexpr int kTaAverages = 10;     // the count the fixture's runs stop at

// One FFT record as the instrument stored it: span and line-count codes, run time, and the
// level of each line of the average spectrum (dB, as the float power the file holds).
struct TaRecord {
  QString id;
  int span, lines;
  uint32_t seconds;
  std::vector<float> db;  // the levels written, one per line
  double Hz() const { return double(kTaSpans[span]) / kTaLines[lines]; }
  int N() const { return kTaLines[lines]; }
  // The level a line holds: the stored power read back.
  double Level(int k) const { return 10.0 * std::log10(double(std::pow(10.f, db[size_t(k)] / 10.f))); }
};

// A sloping noise floor with a small ripple, well averaged: neighbouring lines differ by much
// less than the smallest tone seek delta (1 dB).
double TaFloor(int k, double base, double slope) { return base + slope * k + 0.1 * ((k * 7) % 5 - 2); }

TaRecord TaMake(const char* id, int span, int lines, uint32_t seconds, double base, double slope,
                const std::vector<std::pair<int, double>>& aboveFloor) {
  TaRecord r{id, span, lines, seconds, {}};
  for (int k = 0; k < r.N(); ++k) r.db.push_back(float(TaFloor(k, base, slope)));
  for (const auto& [k, above] : aboveFloor) r.db[size_t(k)] = float(TaFloor(k, base, slope) + above);
  return r;
}

std::vector<TaRecord> TaRecords() {
  return {
      // 2 kHz over 800 lines (2.5 Hz): a tone of three lines at 300 Hz (its band 100 Hz wide,
      // far above the noise: Kt 6), one at 600 Hz between the clamps, two in one critical band
      // at 1000 and 1050 Hz (each outside the other's noise), one at 1400 Hz below the lower
      // clamp.
      TaMake("FFT0001", 3, 3, 60, 30.0, 0.01,
             {{119, 70.0 - 4.0 - TaFloor(119, 30, 0.01)}, {120, 70.0 - TaFloor(120, 30, 0.01)},
              {121, 70.0 - 2.5 - TaFloor(121, 30, 0.01)}, {240, 21.5}, {400, 62.0 - TaFloor(400, 30, 0.01)},
              {420, 58.0 - TaFloor(420, 30, 0.01)}, {560, 12.0}}),
      // 1 kHz over 400 lines, half a minute: a tone at exactly 500 Hz (band 100 Hz) just above
      // the upper clamp, one at 975 Hz whose band ends at the span's end, just above the lower.
      TaMake("FFT0002", 4, 4, 30, 34.0, -0.005, {{200, 24.3}, {390, 18.8}}),
      // Nothing prominent: a bump the search finds but not 6 dB above its neighbours.
      TaMake("FFT0003", 4, 4, 60, 34.0, -0.005, {{150, 2.0}, {151, 5.0}, {152, 2.0}}),
      // A tone at 250 Hz with shoulders rising 1.5 dB a line: a tone seek delta of 1 dB takes
      // them into the tone's candidate (out of the noise), a larger one leaves them in the noise.
      TaMake("FFT0004", 4, 4, 60, 36.0, 0.008,
             {{96, 1.5}, {97, 3.0}, {98, 4.5}, {99, 14.0}, {100, 19.0}, {101, 14.0}, {102, 4.5}, {103, 3.0}, {104, 1.5}}),
      // 10 kHz over 400 lines (25 Hz): a tone at 500 Hz whose line is a quarter of its band and
      // whose window's noise bandwidth more than 5 % of it: listed, but not assessed.
      TaMake("FFT0005", 1, 4, 60, 34.0, -0.005, {{20, 25.0}}),
  };
}

fixtures::Bytes TaFile(const TaRecord& r) {
  fixtures::Measurement m;
  m.identifier = r.id.toStdString();
  m.realistic = true;
  m.seconds = r.seconds;
  fixtures::FftSetup s;
  s.spanCode = r.span;
  s.linesCode = r.lines;
  s.tonality = 1;
  s.toneLine = -1;
  for (int k = 0; k < r.N(); ++k) s.moreTones.push_back({k, r.db[size_t(k)]});
  return fixtures::FftDataFile(m, s);
}

// ---- The objective method on a stored spectrum ----

struct TaTone {
  int peak = 0;
  double hz = 0, lpt = 0, lpn = 0, lta = 0, kt = 0, bandLow = 0, bandHigh = 0, bcrit = 0, btone = 0, beff = 0;
  // Tone bandwidth below 10 % and effective bandwidth below 5 % of the critical band: only then
  // are Lpn, delta Lta and Kt worked out.
  bool assessed = true;
  // The quality letters a tone earns ("% E" where the bandwidths fail, "T" for a short run).
  QString Letters(bool shortRun) const {
    QStringList l;
    if (btone >= 10.0) l << "%";
    if (beff >= 5.0) l << "E";
    if (shortRun) l << "T";
    return l.join(' ');
  }
};
constexpr double kTaMissing = -99.94;

// Candidates: a rise by at least d after less than d, up to a fall by at least d before less
// than d, searched upward and downward; lines found by either search merge into runs, and a run
// reaching the last line is none.
std::vector<std::pair<int, int>> TaCandidates(const std::vector<double>& L, double d) {
  const int n = int(L.size());
  std::vector<bool> in(size_t(n), false);
  auto rise = [&](int k) { return L[k] - L[k - 1] >= d && L[k - 1] - L[k - 2] < d; };
  auto fall = [&](int k) { return L[k] - L[k + 1] >= d && L[k + 1] - L[k + 2] < d; };
  for (int k = 2; k < n;) {
    int first = k;
    while (first < n && !rise(first)) ++first;
    int last = first;
    while (last < n - 2 && !fall(last)) ++last;
    if (first >= n || last >= n - 2) break;
    for (int i = first; i <= last; ++i) in[size_t(i)] = true;
    k = last + 1;
  }
  for (int k = n - 3; k > 0;) {
    int last = k;
    while (last >= 0 && !fall(last)) --last;
    int first = last;
    while (first >= 2 && !rise(first)) --first;
    if (last < 0 || first < 2) break;
    for (int i = first; i <= last; ++i) in[size_t(i)] = true;
    k = first - 1;
  }
  std::vector<std::pair<int, int>> runs;
  for (int k = 0; k < n;) {
    while (k < n && !in[size_t(k)]) ++k;
    int end = k;
    while (end < n && in[size_t(end)]) ++end;
    if (k >= n || end >= n) break;
    runs.push_back({k, end - 1});
    k = end;
  }
  return runs;
}

std::vector<TaTone> TaAssess(const TaRecord& r, double d, double range) {
  std::vector<double> L;
  for (int k = 0; k < r.N(); ++k) L.push_back(r.Level(k));
  const double df = r.Hz(), w = kTaHanning, span = kTaSpans[r.span];
  const auto candidates = TaCandidates(L, d);
  auto inCandidate = [&](int k) {
    for (const auto& [a, b] : candidates)
      if (a <= k && k <= b) return true;
    return false;
  };
  auto energy = [](double db) { return std::pow(10.0, db / 10.0); };
  std::vector<TaTone> tones;
  for (const auto& [a, b] : candidates) {
    int p = a;
    for (int k = a; k <= b; ++k)
      if (L[size_t(k)] > L[size_t(p)]) p = k;
    const double peak = L[size_t(p)];
    if (!(peak > std::max(L[size_t(a - 1)], L[size_t(b + 1)]) + 6.0)) continue;
    // The outermost lines within 3 dB and within 6 dB of the peak.
    auto edge = [&](double drop, int step) {
      int k = p;
      while (peak - L[size_t(k + step)] <= drop) k += step;
      return k;
    };
    TaTone t;
    t.peak = p;
    t.hz = p * df;
    t.bcrit = t.hz <= 500.0 ? 100.0 : 0.2 * t.hz;
    t.btone = df * (edge(3.0, 1) - edge(3.0, -1) + 1) / t.bcrit * 100.0;
    t.beff = w * df / t.bcrit * 100.0;
    const int bandFirst = int(std::max(0.0, t.hz - t.bcrit / 2) / df + 0.5);
    const int bandLast = int(std::min(t.hz + t.bcrit / 2, span) / df + 0.5);
    t.bandLow = bandFirst * df;
    t.bandHigh = bandLast * df;
    double e = 0;
    for (int k = edge(6.0, -1); k <= edge(6.0, 1); ++k) e += energy(L[size_t(k)]);
    t.lpt = 10.0 * std::log10(e / w);
    // Least squares over the noise lines of the regression span (no line past the stored ones).
    const int h = int(range * t.bcrit / df + 0.5);
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int x = std::max(0, p - h); x <= std::min({p + h, r.N() - 1}); ++x)
      if (!inCandidate(x)) n += 1, sx += x, sy += L[size_t(x)], sxx += double(x) * x, sxy += x * L[size_t(x)];
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx), intercept = (sy - slope * sx) / n;
    double noise = 0;
    for (int k = bandFirst; k <= bandLast; ++k) noise += energy(intercept + slope * k);
    t.lpn = 10.0 * std::log10(noise / w);
    t.lta = t.lpt - t.lpn + 2.0 + std::log10(1.0 + std::pow(t.hz / 502.0, 2.5));
    t.kt = t.lta > 10.0 ? 6.0 : t.lta >= 4.0 ? t.lta - 4.0 : 0.0;
    t.assessed = t.btone < 10.0 && t.beff < 5.0;
    if (!t.assessed) t.lpn = t.lta = t.kt = kTaMissing;
    tones.push_back(t);
  }
  return tones;
}

// The values of a tone in the order the tonality export writes them.
std::vector<double> TaExported(const TaTone& t) {
  return {t.hz, t.lpt, t.lpn, t.lta, t.kt, t.bandLow, t.bandHigh, t.bcrit, t.btone, t.beff};
}

// The options a pass types into the tonality options dialog (none: the dialog's own values).
struct TaOptions {
  std::optional<double> seek, range;
  double Seek() const { return seek.value_or(1.0); }
  double Range() const { return range.value_or(0.75); }
};

class ToneAssessmentViews : public ZoneLocaleExportFixture {
 protected:
  // A number shown with the user's decimal symbol (a workbook's cell as its number), equal to
  // `want` to the decimals it shows; the engine's single-precision sums may move the last digit.
  ::testing::AssertionResult Shows(Kind k, QString text, double want) const {
    text = text.trimmed();
    const bool xlsx = k == Kind::kXlsx;
    if (!xlsx && text.contains(Comma() ? '.' : ','))
      return ::testing::AssertionFailure() << "\"" << text.toStdString() << "\" has the wrong decimal symbol";
    const QChar point = xlsx ? QChar('.') : Comma() ? QChar(',') : QChar('.');
    const int shown = text.contains(point) ? int(text.size() - text.indexOf(point) - 1) : 0;
    bool ok = false;
    const double got = QString(text).replace(',', '.').toDouble(&ok);
    const double tolerance = xlsx ? 0.01 : 0.5 * std::pow(10.0, -shown) + 0.003;
    if (!ok || std::abs(got - want) > tolerance)
      return ::testing::AssertionFailure() << "\"" << text.toStdString() << "\" is not " << want;
    return ::testing::AssertionSuccess();
  }

  // The read-out's row that starts with this label ("Tone :", "Lpt  :", ...); empty when none.
  static QString ReadoutRow(const shell::CFftChart& chart, const QString& label) {
    for (const auto& row : chart.Table())
      if (row.cells.value(1).startsWith(label)) return row.cells.value(1);
    return {};
  }
  // Checks the read-out of tone t: each row's number and unit.
  void ExpectReadout(const shell::CFftChart& chart, const TaTone& t, bool shortRun) const {
    const QString quality = t.Letters(shortRun);
    const struct {
      const char* label;
      double value;
      const char* unit;
    } rows[] = {{"Tone :", t.hz, "Hz"}, {"Lpt  :", t.lpt, "dB"},    {"Lpn  :", t.lpn, "dB"},   {"Lta  :", t.lta, "dB"},
                {"Kt   :", t.kt, "dB"}, {"Bcrit:", t.bcrit, "Hz"}, {"3dB  :", t.btone, "%"}, {"Count:", kTaAverages, ""}};
    for (const auto& row : rows) {
      const QString text = ReadoutRow(chart, row.label);
      const QString value = text.mid(6).trimmed();
      const QString unit = *row.unit ? QString(" ") + row.unit : QString();
      if (row.value == kTaMissing)
        EXPECT_EQ(value, "---") << "read-out \"" << text.toStdString() << "\"";
      else
        EXPECT_TRUE(text.endsWith(unit) && Shows(Kind::kReport, value.chopped(unit.size()), row.value))
            << "read-out \"" << text.toStdString() << "\", wanted " << row.value << " " << row.unit;
    }
    // The quality row: only what the record earns.
    QString shownQuality;
    for (const auto& row : chart.Table())
      if (row.cells.value(1).startsWith("QI")) shownQuality = row.cells.value(1);
    EXPECT_EQ(shownQuality.trimmed(), quality.isEmpty() ? "" : "QI   : " + quality);
  }
};

TEST_P(ToneAssessmentViews, EveryViewReadsTheAssessmentTheSpectrumGives) {
  answer.Always("Localized dates may not convert correctly", "Yes");
  const std::vector<TaRecord> records = TaRecords();
  std::vector<fixtures::Bytes> files;
  for (const TaRecord& r : records) files.push_back(TaFile(r));
  StartProgram({WriteArchive("tones.norvdl", files)});
  ASSERT_EQ(Windows().size(), 1u);
  ASSERT_NE(View(), nullptr);
  ASSERT_EQ(View()->RecordList()->GetCount(), int(records.size()));

  // The designed cases hold: the tones found where they were put, at the clamps as meant.
  const std::vector<TaTone> first = TaAssess(records[0], 1.0, 0.75), second = TaAssess(records[1], 1.0, 0.75);
  ASSERT_EQ(first.size(), 5u);
  EXPECT_EQ(first[0].kt, 6.0);
  EXPECT_TRUE(first[1].lta > 4.5 && first[1].lta < 9.5) << first[1].lta;
  EXPECT_TRUE(first[4].lta < 4.0 && first[4].kt == 0.0) << first[4].lta;
  ASSERT_EQ(second.size(), 2u);
  EXPECT_TRUE(second[0].lta > 10.0 && second[0].lta < 10.5) << second[0].lta;
  EXPECT_TRUE(second[1].lta > 4.0 && second[1].lta < 4.5) << second[1].lta;
  EXPECT_TRUE(TaAssess(records[2], 1.0, 0.75).empty());
  const std::vector<TaTone> coarse = TaAssess(records[4], 1.0, 0.75);
  ASSERT_EQ(coarse.size(), 1u);
  EXPECT_EQ(coarse[0].Letters(false), "% E");

  // The options each record is analysed with; the last pass is what the exports show.
  const std::vector<TaOptions> shoulderPasses = {{}, {5.0, 0.5}, {2.5, 2.0}};
  std::vector<TaOptions> lastOptions(records.size());

  for (size_t i = 0; i < records.size(); ++i) {
    const TaRecord& r = records[i];
    SCOPED_TRACE(r.id.toStdString());
    shell::CFFTGraphFrame* graph = OpenFftGraphOf(int(i));
    ASSERT_NE(graph, nullptr);
    // The report's settings the assessment rests on.
    {
      const QString report = ReportText(Windows().front(), false);
      EXPECT_EQ(Row(report, Kind::kReport, Comma(), "FFT Lines").value(1), QString::number(r.N()));
      EXPECT_EQ(Row(report, Kind::kReport, Comma(), "FFT Resolution").value(1), N(r.Hz(), r.Hz() == std::floor(r.Hz()) ? 0 : 1));
      EXPECT_EQ(Row(report, Kind::kReport, Comma(), "FFT Window").value(1), "Hanning");
    }
    shell::CFFTGraphView* view = graph->View();
    shell::CFftChart* chart = view->Graph();
    const std::vector<TaOptions> passes = r.id == "FFT0004" ? shoulderPasses : std::vector<TaOptions>{{}};
    std::vector<std::vector<TaTone>> seen;
    for (size_t pass = 0; pass < passes.size(); ++pass) {
      const TaOptions& o = passes[pass];
      SCOPED_TRACE("tone seek delta " + std::to_string(o.Seek()) + ", regression range " + std::to_string(o.Range()));
      answer.When("FFT Tonality", [&](QWidget* options) {
        auto* dlg = dynamic_cast<shell::CFftTonalityDlg*>(options);
        if (dlg && o.seek) TypeInto(dlg->Field(shell::CFftTonalityDlg::IDC_TONE_SEEK_DELTA), N(*o.seek, 1));
        if (dlg && o.range) TypeInto(dlg->Field(shell::CFftTonalityDlg::IDC_REGRESSION_RANGE), N(*o.range, 2));
        ClickButton(options, "OK");
      });
      ASSERT_TRUE(ClickGraphCommand(graph, shell::CFFTGraphView::ID_TONALITY));
      Settle();
      ASSERT_TRUE(view->TonalityMode());
      EXPECT_FLOAT_EQ(view->m_fToneSeekDelta, float(o.Seek()));
      EXPECT_FLOAT_EQ(view->m_fRegressionRange, float(o.Range()));
      const std::vector<TaTone> want = TaAssess(r, o.Seek(), o.Range());
      seen.push_back(want);
      lastOptions[i] = o;
      const bool shortRun = r.seconds < 60;

      // The tone grid: one row per tone, in the order of the spectrum.
      CGridCtrl* grid = graph->GridBar()->Grid();
      ASSERT_EQ(grid->GetRowCount(), int(want.size()) + 1);
      for (size_t t = 0; t < want.size(); ++t) {
        const TaTone& w = want[t];
        const int row = int(t) + 1;
        auto cell = [&](int c) { return grid->GetItemText(row, c); };
        SCOPED_TRACE("grid row " + std::to_string(row) + " at " + std::to_string(w.hz) + " Hz");
        EXPECT_EQ(cell(0), "Overall");
        const double values[][2] = {{1, w.hz}, {2, w.lpt}, {3, w.lpn}, {4, w.lta}, {5, w.kt}, {7, w.bcrit}, {8, w.btone}, {9, w.beff}};
        for (const auto& [c, v] : values) {
          if (v == kTaMissing)
            EXPECT_EQ(cell(int(c)), "---") << "column " << c;
          else
            EXPECT_TRUE(Shows(Kind::kReport, cell(int(c)), v)) << "column " << c;
        }
        const QStringList band = cell(6).split(" - ");
        ASSERT_EQ(band.size(), 2) << cell(6).toStdString();
        EXPECT_TRUE(Shows(Kind::kReport, band[0], w.bandLow));
        EXPECT_TRUE(Shows(Kind::kReport, band[1], w.bandHigh));
        EXPECT_EQ(cell(10), w.assessed ? "OK" : "---");
        EXPECT_EQ(cell(11), "A");
        EXPECT_EQ(cell(12), "Hanning");
      }
      // A click beside each tone: the cursor takes the tone and the read-out gives its values.
      for (const TaTone& w : want) {
        SCOPED_TRACE("read-out at " + std::to_string(w.hz) + " Hz");
        QTest::mouseClick(chart, Qt::LeftButton, {}, chart->PointOfLine(w.peak + 1));
        Settle();
        EXPECT_EQ(chart->CursorLine(), w.peak);
        ExpectReadout(*chart, w, shortRun);
      }
      if (want.empty()) {
        EXPECT_TRUE(ReadoutRow(*chart, "Tone :").mid(6).trimmed().isEmpty()) << ReadoutRow(*chart, "Tone :").toStdString();
      }

      // The graph's print carries the read-out and the tone list under it, as the grid shows them.
      if (pass + 1 == passes.size()) {
        const QString printed = PrintedText("graph" + r.id);
        int rows = 0;
        for (const QString& line : printed.split('\n')) {
          const QStringList f = line.trimmed().split(QRegularExpression("\\s+"));
          if (f.value(0) != "Overall" || f.size() < 12 || f.value(7) != "-") continue;
          ASSERT_LT(rows, int(want.size())) << line.toStdString();
          const TaTone& w = want[size_t(rows++)];
          const double values[][2] = {{1, w.hz},      {2, w.lpt},       {3, w.lpn},    {4, w.lta},   {5, w.kt},
                                      {6, w.bandLow}, {8, w.bandHigh}, {9, w.bcrit}, {10, w.btone}, {11, w.beff}};
          for (const auto& [c, v] : values) {
            if (v == kTaMissing)
              EXPECT_EQ(f.value(int(c)), "---") << "print column " << c << ": " << line.toStdString();
            else
              EXPECT_TRUE(Shows(Kind::kPdf, f.value(int(c)), v)) << "print column " << c << ": " << line.toStdString();
          }
          EXPECT_EQ(f.value(12), w.assessed ? "OK" : "---") << line.toStdString();
        }
        EXPECT_EQ(rows, int(want.size())) << printed.toStdString();
        if (!want.empty()) {
          const TaTone& last = want.back();  // the tone the cursor is on
          const QRegularExpression tone("Tone\\s*:\\s*(\\S+) Hz"), kt("Kt\\s*:\\s*(\\S+) dB");
          EXPECT_TRUE(Shows(Kind::kPdf, tone.match(printed).captured(1), last.hz)) << printed.toStdString();
          if (last.assessed) {
            EXPECT_TRUE(Shows(Kind::kPdf, kt.match(printed).captured(1), last.kt)) << printed.toStdString();
          } else {
            EXPECT_TRUE(printed.contains(QRegularExpression("Kt\\s*:\\s*---"))) << printed.toStdString();
          }
        }
      }
      ASSERT_TRUE(ClickGraphCommand(graph, shell::CFFTGraphView::ID_TONALITY));
      Settle();
      ASSERT_FALSE(view->TonalityMode());
    }
    // The tone seek delta typed into the graph's own bar and left: the assessment follows, in
    // the grid and the read-out.
    if (r.id == "FFT0004") {
      answer.When("FFT Tonality", [](QWidget* options) { ClickButton(options, "OK"); });
      ASSERT_TRUE(ClickGraphCommand(graph, shell::CFFTGraphView::ID_TONALITY));
      Settle();
      ASSERT_TRUE(view->TonalityMode());
      ASSERT_TRUE(graph->Bar()->TonalityFieldsShown());
      ASSERT_TRUE(TypeAndLeave(graph->Bar()->ToneSeekDelta(), N(1.0, 1)));
      Settle();
      EXPECT_FLOAT_EQ(view->m_fToneSeekDelta, 1.0f);
      EXPECT_FLOAT_EQ(view->m_fRegressionRange, float(lastOptions[i].Range()));
      lastOptions[i].seek = 1.0;
      const std::vector<TaTone> want = TaAssess(r, lastOptions[i].Seek(), lastOptions[i].Range());
      ASSERT_EQ(want.size(), 1u);
      EXPECT_GT(std::abs(want[0].lpn - seen.back()[0].lpn), 0.1);
      CGridCtrl* grid = graph->GridBar()->Grid();
      ASSERT_EQ(grid->GetRowCount(), 2);
      EXPECT_TRUE(Shows(Kind::kReport, grid->GetItemText(1, 3), want[0].lpn));
      EXPECT_TRUE(Shows(Kind::kReport, grid->GetItemText(1, 4), want[0].lta));
      EXPECT_TRUE(Shows(Kind::kReport, grid->GetItemText(1, 5), want[0].kt));
      QTest::mouseClick(chart, Qt::LeftButton, {}, chart->PointOfLine(want[0].peak + 1));
      Settle();
      ExpectReadout(*chart, want[0], false);
      ASSERT_TRUE(ClickGraphCommand(graph, shell::CFFTGraphView::ID_TONALITY));
      Settle();
    }
    // The options moved the masking noise as the search and the span say: each pass reads
    // another Lpn.
    for (size_t a = 1; a < seen.size(); ++a) {
      ASSERT_EQ(seen[a].size(), 1u);
      EXPECT_GT(std::abs(seen[a][0].lpn - seen[a - 1][0].lpn), 0.2) << "pass " << a;
    }
    graph->close();
    Settle();
  }

  // "FFT Tonality" of every record, by prefix, in each format: the options it was analysed with
  // and each tone's ten values and quality indicators.
  const QString folder = xdg.Path("tones");
  ASSERT_TRUE(QDir().mkpath(folder));
  Frame()->WorkArea()->setActiveSubWindow(Windows().front());
  for (const PrefixedExport& e : kPrefixedExports) {
    QStringList out;
    for (const TaRecord& r : records) out << folder + "/" + e.choice.prefix + r.id + e.ending;
    ExportThroughDialog(folder + "/all" + e.ending, e.choice, out);
    for (size_t i = 0; i < records.size(); ++i) {
      const TaRecord& r = records[i];
      const TaOptions& o = lastOptions[i];
      const std::vector<TaTone> want = TaAssess(r, o.Seek(), o.Range());
      SCOPED_TRACE(std::string(Name(e.kind)) + " " + r.id.toStdString());
      const QString text = e.kind == Kind::kXlsx ? WorkbookText(out[int(i)]) : FileText(out[int(i)]);
      const QString section = Section(text, e.kind, "FFT Tonality");
      ASSERT_FALSE(section.isEmpty()) << text.left(2000).toStdString();
      EXPECT_TRUE(Shows(e.kind, Row(section, e.kind, Comma(), "FFT Resolution").value(1), r.Hz()));
      EXPECT_TRUE(Shows(e.kind, Row(section, e.kind, Comma(), "Tone Seek Delta").value(1), o.Seek()));
      const QString range = Row(section, e.kind, Comma(), "Regression Range").value(1);
      EXPECT_TRUE(range.startsWith(QChar(0x00B1)) && Shows(e.kind, range.mid(1), o.Range())) << range.toStdString();
      // The tone rows follow the line that names the measurement ("Overall", its run time
      // opening the first tone's line).
      const QStringList lines = section.split('\n');
      int at = -1;
      for (int k = 0; k < lines.size(); ++k)
        if (Fields(QString(lines[k]).remove('\r'), e.kind, Comma()).value(0) == "Overall") {
          at = k;
          break;
        }
      if (want.empty()) {
        EXPECT_LT(at, 0) << section.toStdString();
        continue;
      }
      ASSERT_GE(at, 0) << section.toStdString();
      for (size_t t = 0; t < want.size(); ++t) {
        const QStringList f = Fields(QString(lines.value(at + 1 + int(t))).remove('\r'), e.kind, Comma());
        const std::string where = f.join('|').toStdString();
        // The workbook puts "-" between the band's edges in a column of its own.
        const std::vector<double> values = TaExported(want[t]);
        for (size_t c = 0; c < values.size(); ++c) {
          const int column = int(c) + 1 + (e.kind == Kind::kXlsx && c >= 6 ? 1 : 0);
          EXPECT_TRUE(Shows(e.kind, f.value(column), values[c])) << "column " << column << ": " << where;
        }
        // Quality: the bandwidths of an unassessed tone, the short run of the half-minute record.
        const QString flags = e.kind == Kind::kXlsx ? f.value(12).trimmed() : f.mid(11).join(' ').trimmed();
        QString words = want[t].Letters(r.seconds < 60);
        if (e.kind != Kind::kXlsx)
          words.replace("%", "Btone/Bcrit (%)").replace("E", "Beff/Bcrit (E)").replace("T", "Time (T)");
        EXPECT_EQ(flags, words) << where;
      }
      // "FFT Overall": each tone's peak line holds the level stored there.
      const QString overall = Section(text, e.kind, "FFT Overall");
      const QStringList rows = overall.split('\n');
      int head = -1;
      for (int k = 0; k < rows.size() && head < 0; ++k)
        if (Fields(QString(rows[k]).remove('\r'), e.kind, Comma()).value(0) == "Frequency (Hz)") head = k;
      ASSERT_GE(head, 0);
      for (const TaTone& w : want) {
        const QStringList f = Fields(QString(rows.value(head + 1 + w.peak)).remove('\r'), e.kind, Comma());
        EXPECT_TRUE(Shows(e.kind, f.value(1), r.Level(w.peak))) << "FFT Overall line " << w.peak << ": " << f.join('|').toStdString();
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ZonesAndLocales, ToneAssessmentViews,
                         ::testing::Values(ZoneAndLocale{"UTC", "C"}, ZoneAndLocale{"Europe/Berlin", "de_DE.UTF-8"}),
                         ZoneAndLocaleName);

}  // namespace
}  // namespace acceptance
