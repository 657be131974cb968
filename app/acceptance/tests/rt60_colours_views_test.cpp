// The traffic-light colours of an RT-60 record's metric columns in the workbook, as a user gets
// them: an instrument's RT-60 file with two decays (octaves 500 Hz .. 2 kHz) opened, exported
// through File > Export as a workbook, and read back with openpyxl. Per metric column of the
// "Summary" and "RT60 Detail" sheets: the conditional format's range (exactly the rows written),
// its three conditions (operator, formulas, fill) as the metric's kind and thresholds give them,
// formulas a spreadsheet reads in any locale, and every cell's number format; then, for every
// coloured cell, the fill a spreadsheet shows for the stored value under those conditions against
// the quality the report gives the value the instrument stored: below, at and above each
// threshold. The thresholds are the fixed ones of the metric table (no setting of the user's
// changes them); under TZ=Europe/Berlin and de_DE.UTF-8 too, where a decimal comma must not
// reach the file.

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "fixtures.h"
#include "harness/read_back.h"
#include "records/record/record_list.h"
#include "shell/report/report_view.h"
#include "translator/core/data_file_layout.h"

namespace acceptance {
namespace {

// What the instrument stores for a band of a decay or of the ensemble table (levels in dB, times
// in s, the non-linearities, deviations and curvature as fractions).
struct RcvBand {
  float leq, lmax, lbk, t20, t30, nlT20, sdT20, nlT30, sdT30, cu;
};

// The evaluated octaves: 500 Hz, 1 kHz, 2 kHz (table bands 6, 7, 8; band-label codes 21 .. 27).
constexpr int kRcvFirstBand = 6;
constexpr int kRcvBands = 3;
constexpr double kRcvCentres[kRcvBands] = {500.0, 1000.0, 2000.0};

// The ensemble's bands (the summary's rows) and the two decays' (the detail's rows): together
// every coloured metric below, at and above its thresholds, a decay the instrument could not
// evaluate (T20 of 0 s) and curvatures on both sides of zero.
const RcvBand kRcvSummary[kRcvBands] = {
    {62.f, 70.f, 30.f, 0.03f, 0.5f, 0.002f, 0.05f, 0.012f, 0.02f, 0.03f},
    {70.f, 78.f, 30.f, 0.45f, 0.02f, 0.005f, 0.1f, 0.01f, 0.15f, -0.05f},
    {85.f, 90.f, 31.f, 0.6f, 0.7f, 0.012f, 0.02f, 0.005f, 0.05f, 0.12f},
};
const RcvBand kRcvDecays[2][kRcvBands] = {
    {{58.f, 64.f, 40.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f},
     {60.f, 66.f, 30.f, 0.5f, 0.55f, 0.007f, 0.15f, 0.002f, 0.1f, -0.02f},
     {83.f, 88.f, 30.f, 0.01f, 0.02f, 0.01f, 0.05f, 0.02f, 0.03f, -0.08f}},
    {{78.f, 84.f, 30.f, 0.4f, 0.45f, 0.005f, 0.1f, 0.012f, 0.2f, 0.1f},
     {72.f, 80.f, 30.f, 0.3f, 0.35f, 0.001f, 0.01f, 0.005f, 0.05f, 0.05f},
     {66.f, 71.f, 30.f, 0.35f, 0.4f, 0.009f, 0.08f, 0.004f, 0.06f, 0.f}},
};

// The metric kinds of the exported columns, in order (no EDT: the instrument's firmware is older
// than the one that measures it).
const std::vector<int> kRcvKinds = {0, 1, 2, 3, 4, 5, 6, 7, 14, 8, 9, 10, 11, 12, 14, 13};

float RcvPower(float level) { return std::pow(10.f, level / 10.f); }

// The decays as an instrument of the RT-60 variant writes them: the type-17 block, each item a
// version-3 head and the 2164-byte decay record (band count, then rows 1 to 15 of 36 bands).
fixtures::Bytes RcvFile() {
  namespace R = norv::layout::room;
  namespace E = norv::layout::event;
  fixtures::Measurement m;
  m.identifier = "RT60COL";
  m.realistic = true;
  fixtures::Rt60Setup s;
  s.bandwidth = 1;
  s.lowest = 21;
  s.highest = 27;
  s.method = 1;  // interrupted noise: BK is the Leq over the background
  s.positionDecays = {2};
  s.positions = 1;
  s.decaysPerPosition = 2;
  s.ensemble = 2;
  for (int b = 0; b < kRcvBands; ++b) {
    const RcvBand& v = kRcvSummary[b];
    s.bands.push_back({kRcvFirstBand + b, v.leq, v.lmax, v.lbk, v.t20, v.t30, v.t20 * 0.9f, v.nlT20, v.sdT20, v.nlT30,
                       v.sdT30, v.cu});
  }
  fixtures::Bytes file = fixtures::Rt60ConfigurationFile(m, s);
  fixtures::PokeU32(file, 8, 0x51343752u);  // the information header's model tag 'Q47R'
  fixtures::ByteWriter items;
  for (int n = 0; n < 2; ++n) {
    fixtures::Bytes head(56, 0);
    fixtures::PokeU32(head, E::kStartTime, fixtures::InstrumentClock(m, 10u + 20u * uint32_t(n)));
    fixtures::PokeU32(head, E::kTime2, fixtures::InstrumentClock(m, 12u + 20u * uint32_t(n)));
    fixtures::PokeU32(head, E::kHistoryOffset, 0xFFFFFFFFu);
    fixtures::Bytes room(2164, 0);
    fixtures::PokeU32(room, R::kEventBandCount, 12);
    for (int b = 0; b < kRcvBands; ++b) {
      const RcvBand& v = kRcvDecays[n][b];
      // Rows 1 .. 15: Leq, Lmax, Lbk, T20, BT, BK, NL, Sd (T20), T30, BT, BK, NL, Sd (T30), Cu,
      // EDT; BT and BK as the instrument works them out (octave bandwidth, Leq over Lbk).
      const float width = float(kRcvCentres[b] * (std::sqrt(2.0) - std::sqrt(0.5)));
      const float rows[15] = {RcvPower(v.leq), RcvPower(v.lmax), RcvPower(v.lbk), v.t20,   v.t20 * width,
                              v.leq - v.lbk,   v.nlT20,          v.sdT20,         v.t30,   v.t30 * width,
                              v.leq - v.lbk,   v.nlT30,          v.sdT30,         v.cu,    v.t20 * 0.9f};
      for (int r = 0; r < 15; ++r)
        fixtures::PokeF32(room, R::kEventRows + R::kRowBytes * size_t(r) + 4 * size_t(kRcvFirstBand + b), rows[r]);
    }
    items.bytes(head);
    items.bytes(room);
  }
  return fixtures::Join({file, fixtures::Block(17, 3, items.take(), 2)});
}

// ---- what the metric table says, worked out here

bool RcvColoured(int kind) { return (kind >= 5 && kind <= 8) || (kind >= 10 && kind <= 14); }

// The kind's thresholds (first, second).
std::pair<double, double> RcvThresholds(int kind) {
  switch (kind) {
    case 5:
    case 10: return {16.0, 0.0};
    case 6: return {35.0, 0.0};
    case 11: return {45.0, 0.0};
    default: return {5.0, 10.0};
  }
}

// Excel's standard palette: 35 light green, 36 light yellow, 38 rose.
QString RcvPalette(int index) { return index == 35 ? "FFCCFFCC" : index == 36 ? "FFFFFF99" : index == 38 ? "FFFF99CC" : "?"; }

struct RcvCondition {
  QString op;
  QStringList formulas;
  int colour;
};

// The three conditions of a kind, in their order: formulas with two decimals and a decimal point.
std::vector<RcvCondition> RcvScheme(int kind) {
  const auto [first, second] = RcvThresholds(kind);
  const QString t1 = QString::number(first, 'f', 2), t2 = QString::number(second, 'f', 2),
                t3 = QString::number(-first, 'f', 2), z = "0.00";
  if (kind == 5 || kind == 6 || kind == 10 || kind == 11)
    return {{"lessThan", {t1}, 38}, {"equal", {t1}, 36}, {"greaterThan", {t1}, 35}};
  if (kind == 14) return {{"notBetween", {t3, t2}, 38}, {"between", {z, t1}, 35}, {"between", {t3, t2}, 36}};
  return {{"notBetween", {z, t2}, 38}, {"between", {t1, t2}, 36}, {"between", {z, t1}, 35}};
}

bool RcvHolds(const QString& op, const QStringList& formulas, double v, bool& readable) {
  std::vector<double> f;
  for (const QString& text : formulas) {
    bool ok = false;
    f.push_back(text.toDouble(&ok));  // the C locale's reading: a decimal comma is no number
    readable = readable && ok;
  }
  if (f.empty()) return false;
  const double a = f[0], b = f.size() > 1 ? f[1] : f[0];
  if (op == "lessThan") return v < a;
  if (op == "equal") return v == a;
  if (op == "greaterThan") return v > a;
  if (op == "between") return v >= std::min(a, b) && v <= std::max(a, b);
  if (op == "notBetween") return v < std::min(a, b) || v > std::max(a, b);
  return false;
}

// The colour the scheme gives a figure: the first of the kind's conditions that holds.
int RcvSchemeColour(int kind, double v) {
  for (const RcvCondition& c : RcvScheme(kind)) {
    bool readable = true;
    if (RcvHolds(c.op, c.formulas, v, readable)) return c.colour;
  }
  return 0;
}

// The quality the report gives a ratio the instrument stored (non-linearity, deviation, curvature
// as fractions), compared as the instrument's floats: the palette colour of good, marginal, poor.
int RcvReportColour(int kind, float v) {
  const float good = kind == 7 || kind == 12 ? 0.005f : 0.05f, marginal = kind == 7 || kind == 12 ? 0.01f : 0.1f;
  if (kind == 14 && v < 0.0f) return std::fabs(v) >= 0.05f ? 38 : 36;
  if (v < 0.0f || v > marginal) return 38;
  return v > good ? 36 : 35;
}

float RcvStoredRatio(int kind, const RcvBand& v) {
  switch (kind) {
    case 7: return v.nlT20;
    case 12: return v.nlT30;
    case 8: return v.sdT20;
    case 13: return v.sdT30;
    default: return v.cu;
  }
}

// The figure a coloured metric shows for a band's stored values: BT is the time times the
// octave's bandwidth, BK the Leq over the background (interrupted noise), the ratios in per mille
// and per cent; a time of 0 s is no decay (-99.94).
double RcvFigure(int kind, const RcvBand& v, int band) {
  const double width = kRcvCentres[band] * (std::sqrt(2.0) - std::sqrt(0.5));
  auto r2 = [](double x) { return std::round(x * 100.0) / 100.0; };  // the figure as shown
  switch (kind) {
    case 5: return v.t20 == 0.f ? -99.94 : double(v.t20) * width;
    case 10: return v.t30 == 0.f ? -99.94 : double(v.t30) * width;
    case 6:
    case 11: return double(v.leq) - double(v.lbk);
    case 7: return r2(double(v.nlT20) * 1000.0);
    case 12: return r2(double(v.nlT30) * 1000.0);
    case 8: return r2(double(v.sdT20) * 100.0);
    case 13: return r2(double(v.sdT30) * 100.0);
    case 14: return r2(double(v.cu) * 100.0);
    default: return 0;
  }
}

// The number format of a metric's cell: one decimal for levels, whole ms for times (two decimals
// for a missing one), two decimals for the rest.
QString RcvFormat(int kind, double shown) {
  switch (kind) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 6:
    case 11: return "0.0";
    case 4:
    case 9:
    case 15: return shown <= -99.94 ? "0.00" : "0";
    default: return "0.00";
  }
}

class Rt60ColoursViews : public ZoneLocaleExportFixture {
 protected:
  // The metric columns of a sheet from `firstColumn` on, over rows first .. first + bands.size()
  // - 1, each row holding the stored values `bands[i]` of table band `bandOf[i]`: the rules of
  // each column, the cells' number formats, and each coloured cell's fill.
  void ExpectMetricColumns(const WorkbookSheet& sheet, int firstColumn, int first, const std::vector<RcvBand>& bands,
                           const std::vector<int>& bandOf, const std::string& what) {
    const int last = first + int(bands.size()) - 1;
    for (size_t j = 0; j < kRcvKinds.size(); ++j) {
      const int kind = kRcvKinds[j];
      const QString column = ColumnLetters(firstColumn + int(j));
      const QString range = column + QString::number(first) + ":" + column + QString::number(last);
      const std::string where = what + " column " + column.toStdString() + " (kind " + std::to_string(kind) + ")";
      // The rules that fill a cell of this column's rows, in their priority order (the grey
      // font of missing values over the whole table fills nothing).
      std::vector<const WorkbookRule*> rules;
      for (const WorkbookRule& r : sheet.rules)
        for (int row = first; row <= last; ++row)
          if (!r.fill.isEmpty() && RangeCovers(r.range, firstColumn + int(j), row)) {
            rules.push_back(&r);
            break;
          }
      std::sort(rules.begin(), rules.end(), [](const WorkbookRule* a, const WorkbookRule* b) { return a->priority < b->priority; });
      if (!RcvColoured(kind)) {
        EXPECT_TRUE(rules.empty()) << where << " is filled by a rule on " << rules.front()->range.toStdString();
      } else {
        const std::vector<RcvCondition> scheme = RcvScheme(kind);
        ASSERT_EQ(rules.size(), scheme.size()) << where;
        for (size_t n = 0; n < scheme.size(); ++n) {
          const WorkbookRule& r = *rules[n];
          const std::string at = where + " condition " + std::to_string(n + 1);
          EXPECT_EQ(r.range, range) << at;
          EXPECT_EQ(r.op, scheme[n].op) << at;
          EXPECT_EQ(r.formulas, scheme[n].formulas) << at;
          EXPECT_EQ(r.fill, RcvPalette(scheme[n].colour)) << at;
        }
      }
      for (int row = first; row <= last; ++row) {
        const size_t i = size_t(row - first);
        const QString name = column + QString::number(row);
        const std::string at = where + " " + name.toStdString();
        auto found = sheet.cells.find({row, firstColumn + int(j)});
        ASSERT_NE(found, sheet.cells.end()) << at << " is empty";
        const WorkbookCell& cell = found->second;
        if (kind == 0 && !cell.number) continue;  // the summary's band text
        ASSERT_TRUE(cell.number) << at << " holds \"" << cell.text.toStdString() << "\"";
        EXPECT_EQ(cell.format, RcvFormat(kind, cell.value)) << at;
        if (!RcvColoured(kind)) continue;
        const double figure = RcvFigure(kind, bands[i], bandOf[i]);
        // BT and BK are worked out by the program from stored values: near the figure; the
        // ratios are the stored figures themselves.
        const bool derived = kind == 5 || kind == 10 || kind == 6 || kind == 11;
        EXPECT_NEAR(cell.value, figure, derived && figure > -99 ? 0.02 * std::abs(figure) : 0.0051) << at;
        // The fill a spreadsheet shows: of every rule on the cell, the first by priority that
        // holds and fills.
        std::vector<const WorkbookRule*> onCell;
        for (const WorkbookRule& r : sheet.rules)
          if (RangeCovers(r.range, firstColumn + int(j), row)) onCell.push_back(&r);
        std::sort(onCell.begin(), onCell.end(), [](const WorkbookRule* a, const WorkbookRule* b) { return a->priority < b->priority; });
        QString shown;
        for (const WorkbookRule* r : onCell) {
          bool readable = true;
          const bool holds = RcvHolds(r->op, r->formulas, cell.value, readable);
          EXPECT_TRUE(readable) << at << ": a formula no spreadsheet reads as a number: " << r->formulas.join(',').toStdString();
          if (holds && !r->fill.isEmpty()) {
            shown = r->fill;
            break;
          }
        }
        // The ratios take the quality the report gives the stored float. The one place the two
        // cannot agree: a deviation of 0.05, whose cell shows 5.00 and holds it, which the
        // workbook's rules (between 5 and 10 before between 0 and 5) take as marginal and the
        // report as good.
        const bool ratio = kind == 7 || kind == 8 || kind == 12 || kind == 13 || kind == 14;
        const float stored = RcvStoredRatio(kind, bands[i]);
        const bool deviationAtFirstLimit = (kind == 8 || kind == 13) && stored == 0.05f;
        const int expected = !ratio ? RcvSchemeColour(kind, figure)
                             : deviationAtFirstLimit ? 36
                                                     : RcvReportColour(kind, stored);
        EXPECT_EQ(shown, RcvPalette(expected)) << at << " stores " << cell.text.toStdString() << " for the figure " << figure;
      }
    }
  }
};

TEST_P(Rt60ColoursViews, MetricColumnsColouredByTheirThresholdsInSummaryAndDetail) {
  answer.Always("Localized dates may not convert correctly", "Yes");
  StartProgram({WriteArchive("rt60colours.norvdl", {RcvFile()})});
  ASSERT_EQ(Windows().size(), 1u);
  ASSERT_NE(View(), nullptr);
  ASSERT_EQ(View()->RecordList()->GetCount(), 1);
  const QString path = xdg.Path("rt60colours.xlsx");
  ExportThroughDialog(path, {"Excel Workbook", {}, {}});
  const Workbook workbook = ReadWorkbookWithFormats(path);
  const std::map<QString, WorkbookSheet>& book = workbook.sheet;
  ASSERT_TRUE(book.count("Summary") && book.count("RT60 Detail")) << workbook.sheets.join('|').toStdString();

  // The summary: the band table below the "Ensemble" row and its heading row.
  const WorkbookSheet& summary = book.at("Summary");
  int ensemble = 0;
  for (const auto& [at, cell] : summary.cells)
    if (at.second == 1 && cell.text == "Ensemble") ensemble = at.first;
  ASSERT_GT(ensemble, 0) << "no \"Ensemble\" row in the summary";
  std::vector<RcvBand> rows(std::begin(kRcvSummary), std::end(kRcvSummary));
  ExpectMetricColumns(summary, 1, ensemble + 2, rows, {0, 1, 2}, "Summary");
  // Nothing coloured below the table: the row after the last band has no value in a metric column.
  EXPECT_EQ(summary.cells.count({ensemble + 2 + kRcvBands, 6}), 0u);

  // The detail: six fixed columns, then the metric columns, a row per decay and band.
  const WorkbookSheet& detail = book.at("RT60 Detail");
  std::vector<RcvBand> decays;
  std::vector<int> bandOf;
  for (const auto& decay : kRcvDecays)
    for (int b = 0; b < kRcvBands; ++b) {
      decays.push_back(decay[b]);
      bandOf.push_back(b);
    }
  ExpectMetricColumns(detail, 7, 2, decays, bandOf, "RT60 Detail");
  EXPECT_EQ(detail.cells.count({2 + int(decays.size()), 12}), 0u);
}

INSTANTIATE_TEST_SUITE_P(ZonesAndLocales, Rt60ColoursViews,
                         ::testing::Values(ZoneAndLocale{"UTC", "C"}, ZoneAndLocale{"Europe/Berlin", "de_DE.UTF-8"}),
                         ZoneAndLocaleName);

}  // namespace
}  // namespace acceptance
