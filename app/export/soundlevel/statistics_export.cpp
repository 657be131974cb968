/*
 * Turns a record's level histogram and its per-band histograms into tables, each as a worksheet
 * and as text. For each table a range function first finds the counters worth showing, and both
 * writers loop over that same range, so sheet and text have the same rows. The first and last rows
 * are labelled "Under" and "Over", with level rows between them. The two tables differ in how they
 * pick those end rows: the statistics table takes them from the occupied range, the spectral one
 * uses fixed counters.
 */
#include "export/soundlevel/statistics_export.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "export/export_data.h"
#include "export/soundlevel/oba_export.h"
#include "export/soundlevel/sl_record_values.h"
#include "export/text_columns.h"

using platform::Format;

namespace {

// The loops here index 0..1999, so each histogram must hold 2000 counters and kOver is the last
// valid index.
constexpr int kCounters = 2000;
constexpr int kOver = 1999;

CString CellName(int column, int row) { return CExcelAutomation::CellNameAt(column, row); }

// The rows of the statistics table: counters first..last, "Under" at first and "Over" at last
// (the occupied range and one empty counter either side).
struct StatRange {
  int first = 0, last = kOver;
};
// Counts in counters 300 to 900 give first 299 and last 901, both empty. At the ends of the
// histogram there is no spare counter: counts in counter 0 or 1999 then appear in the "Under" or
// "Over" row itself. Otherwise last stays above first, so the two labels never fall on one row.
StatRange StatisticsRange(const CNorvRecord& r) {
  const auto& h = r.histogram;
  StatRange s;
  int firstNonZero = -1;
  for (int k = 0; k < kCounters && firstNonZero < 0; ++k)
    if (h[static_cast<size_t>(k)] != 0) firstNonZero = k;
  // An empty histogram keeps the full range 0..1999. The writers do not get this far with one,
  // because HasStatisticsData turns it away.
  if (firstNonZero < 0) return s;
  s.first = firstNonZero == 0 ? 0 : firstNonZero - 1;
  s.last = kOver;
  if (h[kOver] == 0) {
    int k = kOver;
    while (k > s.first && h[static_cast<size_t>(k - 1)] == 0) --k;
    s.last = k;
  }
  return s;
}

// "Under", "Over" or the level of counter k.
bool StatLabelIsText(const StatRange& s, int k) { return k == s.first || k == s.last; }
CString StatLabel(const CNorvRecord& r, const StatRange& s, int k) {
  if (k == s.first) return u"Under";
  if (k == s.last) return u"Over";
  return FormatFixed(r.HistogramBinToLevel(k), 1);
}
// The level of counter k to the tenth of a dB its label shows ("%1.1f"): the float sum of bin
// and base is a few ulps off (0.90000004).
double StatLevel(const CNorvRecord& r, int k) { return std::round(static_cast<double>(r.HistogramBinToLevel(k)) * 10.0) / 10.0; }
float Percent(const CNorvRecord& r, int k) {
  // Avoids dividing by zero. Otherwise the share is taken of the record's own total, not of the
  // rows shown: 25 of 200 gives 12.5.
  if (r.histogramTotal == 0) return 0.0f;
  return static_cast<float>(r.histogram[static_cast<size_t>(k)]) / static_cast<float>(r.histogramTotal) * 100.0f;
}

// The spectral distribution's bands and rows: counter 1 is "Under", counter 1999 "Over", the
// level rows lie between. Bands without a histogram or without data take no part in the range
// and show zero counts.
struct DistRange {
  int bands = 0;
  int first = 0, last = 0;  // level-row counters, first > last when there are none
};
// Joins the occupied ranges of the bands: counts at 400..900 in one band and 350..800 in another
// give rows 349..900. One empty counter is kept below the lowest count but none above the highest.
// The search starts at counter 1; counter 0 is not looked at.
DistRange SpectralRange(const CNorvRecord& r) {
  DistRange d;
  d.bands = slexport::BandHistogramCount(r);
  int lo = kCounters, hi = 0;
  for (int b = 0; b < d.bands; ++b) {
    const auto& block = r.bandBlocks[static_cast<size_t>(b)];
    if (!block) continue;
    int i = 1;
    while (i < kCounters && (*block)[static_cast<size_t>(i)] == 0) ++i;
    if (i == kCounters) continue;
    const int lob = i > 1 ? i - 1 : 1;
    int hib = kOver;
    while (hib > lob && (*block)[static_cast<size_t>(hib)] == 0) --hib;
    lo = std::min(lo, lob);
    hi = std::max(hi, hib);
  }
  // No band has counts: lo and hi of 1 become first 2 and last 1, an empty range, so only the
  // "Under" and "Over" rows are written.
  if (lo == kCounters) lo = hi = 1;
  // Counters 1 and 1999 have rows of their own, so the level rows are kept within 2..1998 and
  // neither counter is listed twice.
  d.first = lo == 1 ? 2 : lo;
  d.last = std::min(hi, kOver - 1);
  return d;
}
int32_t Counter(const CNorvRecord& r, int band, int k) {
  const auto& block = r.bandBlocks[static_cast<size_t>(band)];
  return block ? (*block)[static_cast<size_t>(k)] : 0;
}
// The level of counter k, "%.1f" of k / 10 with a point whatever the locale.
CString DistLevelLabel(int k) { return Format("%d.%d", k / 10, k % 10); }

}  // namespace

bool HasStatisticsData(const CNorvRecord& r) {
  return r.HasLnHistogram() && std::any_of(r.histogram.begin(), r.histogram.end(), [](int32_t v) { return v != 0; });
}

void WriteTextStatistics(CExportDataContext& c, CExportTextFile& file) {
  const CNorvRecord* r = c.m_pRecord;
  if (!r || !HasStatisticsData(*r)) return;
  const CString d(1, static_cast<char16_t>(c.GetExportDelimiter(c.m_nExportFormat)));
  const bool fixed = c.m_nExportFormat == kExportTab;
  auto line = [&](const CString& text) { file.Write((fixed ? ExportFixedColumns(text, 15) : text) + u"\n"); };
  const StatRange s = StatisticsRange(*r);
  file.Write(u"\n\nStatistics\n");
  line(u"Level (dB)" + d + u"Count" + d + u"Percent");
  for (int k = s.first; k <= s.last; ++k) {
    if (k % 5000 == 0) c.ThrowIfCancelled();
    line(StatLabel(*r, s, k) + d + Format("%d", r->histogram[static_cast<size_t>(k)]) + d + FormatFixed(Percent(*r, k), 2));
  }
  // This is the total stored in the record; the worksheet adds up its rows instead.
  line(u"Total Count" + d + Format("%d", r->histogramTotal));
}

void WriteExcelStatistics(CExportDataContext& c) {
  const CNorvRecord* r = c.m_pRecord;
  // The sheet is claimed only after the data check, so a record without statistics leaves none
  // behind.
  if (!r || !c.m_pExcel || !HasStatisticsData(*r) || !c.TakeSheet(u"Statistics")) return;
  CExcelAutomation& xl = *c.m_pExcel;
  const StatRange s = StatisticsRange(*r);
  const int rows = s.last - s.first + 1;
  xl.SelectRange(u"A1", CellName(1, rows + 2), 0, c.m_strFmt1.c_str(), CExcelAutomation::kAlignRight);
  xl.SelectRange(u"B1", CellName(2, rows + 2), 0, c.m_strFmt0.c_str(), CExcelAutomation::kAlignRight);
  xl.SelectRange(u"C1", CellName(3, rows + 2), 0, c.m_strFmt2.c_str(), CExcelAutomation::kAlignRight);
  xl.SetCellText(u"A1", u"Statistics");
  xl.SetCellText(u"A2", u"Level (dB)");
  xl.SetCellText(u"B2", u"Count");
  xl.SetCellText(u"C2", u"Percent");
  double sum = 0;
  for (int k = s.first; k <= s.last; ++k) {
    // Rows 1 and 2 hold the title and the headings. With the range 299..901 there are 603 rows:
    // counter 299 lands in row 3, counter 901 in row 605 and the total in row 606.
    const int row = 3 + k - s.first;
    if (row % 5000 == 0) c.ThrowIfCancelled();
    // The end rows carry words, the others real numbers, so that the level column can be used in
    // calculations.
    if (StatLabelIsText(s, k))
      xl.SetCellText(CellName(1, row), StatLabel(*r, s, k));
    else
      xl.SetCellFloat(CellName(1, row), StatLevel(*r, k));
    const int32_t count = r->histogram[static_cast<size_t>(k)];
    sum += count;
    xl.SetCellFloat(CellName(2, row), count);
    xl.SetCellFloat(CellName(3, row), slexport::StoredReal(Percent(*r, k)));
  }
  const int total = rows + 3;
  xl.SetCellText(CellName(1, total), u"Total Count");
  // The formula covers the counter rows only, B3 to B605 in the example above. The sum gathered in
  // the loop goes along as its value.
  xl.SetCellFormula(CellName(2, total), Format("=SUM(B3:B%d)", rows + 2), sum);
  xl.BoldRow(1, 1, 1);
  xl.BoldRow(2, 1, 3);
  xl.BoldColumnRange(u"A", 1, rows + 4);
  xl.AutoFitColumns(CExcelAutomation::kMaxColumns);
}

void WriteTextSpectralDist(CExportDataContext& c, CExportTextFile& file) {
  const CNorvRecord* r = c.m_pRecord;
  if (!r) return;
  const DistRange d = SpectralRange(*r);
  if (d.bands < 1) return;
  const CString ds(1, static_cast<char16_t>(c.GetExportDelimiter(c.m_nExportFormat)));
  const bool fixed = c.m_nExportFormat == kExportTab;
  auto line = [&](const CString& text) { file.Write((fixed ? ExportFixedColumns(text, 15) : text) + u"\n"); };
  // Writes one row: the label, then counter k of each band in the order of the headings. A band
  // without a histogram gives 0, which keeps the columns aligned.
  auto counters = [&](const CString& label, int k) {
    CString text = label;
    for (int b = 0; b < d.bands; ++b) text += ds + Format("%d", Counter(*r, b, k));
    line(text);
  };
  file.Write(u"\nOvrl Spectral Dist\n");
  CString head = u"dB";
  for (int b = 0; b < d.bands; ++b) head += ds + BandLabel(c, d.bands, b);
  line(head);
  counters(u"Under", 1);
  for (int k = d.first; k <= d.last; ++k) {
    if (k % 500 == 0) c.ThrowIfCancelled();
    counters(DistLevelLabel(k), k);
  }
  counters(u"Over", kOver);
}

void WriteExcelSpectralDist(CExportDataContext& c) {
  const CNorvRecord* r = c.m_pRecord;
  if (!r || !c.m_pExcel) return;
  const DistRange d = SpectralRange(*r);
  if (d.bands < 1 || !c.TakeSheet(u"Ovrl Spectral Dist")) return;
  CExcelAutomation& xl = *c.m_pExcel;
  const int levels = std::max(0, d.last - d.first + 1);
  // R is the last level row, or the "Under" row when there are no levels; "Over" goes to R + 1.
  // For counters 349..900 there are 552 levels in rows 3..554, and "Over" is in row 555.
  const int R = levels + 2;
  xl.SetCellText(u"A1", u"dB", CExcelAutomation::kAlignRight);
  for (int b = 0; b < d.bands; ++b)
    xl.SetCellText(CellName(2 + b, 1), BandLabel(c, d.bands, b), CExcelAutomation::kAlignRight);
  xl.SelectRange(u"A2", CellName(1, R + 1), 0, c.m_strFmt1.c_str(), CExcelAutomation::kAlignRight);
  xl.SelectRange(u"B2", CellName(d.bands + 1, R + 1), 0, c.m_strFmt0.c_str());
  auto counters = [&](int row, int k) {
    for (int b = 0; b < d.bands; ++b) xl.SetCellFloat(CellName(2 + b, row), Counter(*r, b, k));
  };
  xl.SetCellText(u"A2", u"Under");
  counters(2, 1);
  for (int i = 0; i < levels; ++i) {
    const int k = d.first + i;
    xl.SetCellFloat(CellName(1, 3 + i), k / 10.0);
    counters(3 + i, k);
  }
  xl.SetCellText(CellName(1, R + 1), u"Over");
  counters(R + 1, kOver);
  xl.BoldRow(1, 1, d.bands + 1);
  xl.BoldColumnRange(u"A", 1, R + 2);
  xl.AutoFitColumns(CExcelAutomation::kMaxColumns);
}
