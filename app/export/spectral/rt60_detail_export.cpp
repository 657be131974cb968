/*
 * Writes the reverberation figures of an RT60 record as two tables, each to a worksheet and to
 * text: the ensemble's level over time for every band, and the metrics of each decay with one row
 * per band. The metric columns come from the context's column list through Rt60MetricKinds, which
 * headings and values both use, so the two stay in step. Building the headings also queues one
 * formatting rule per metric column in the context. The worksheet applies these rules after its
 * cells are written and then frees them, while the text frees them at once.
 */
#include "export/spectral/rt60_detail_export.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "controls/cond_format.h"
#include "export/export_data.h"
#include "export/soundlevel/event_history_export.h"
#include "export/soundlevel/history_columns.h"
#include "export/soundlevel/table_text.h"
#include "export/spectral/rt60_summary_export.h"
#include "records/histories/event_info.h"
#include "records/levels/level_format.h"
#include "records/measures/measure_rt60.h"
#include "records/record/norv_record.h"

using platform::Format;
using platform::FromUtf8;
using platform::ToUtf8;

namespace {

constexpr int kMetricQueue = 4;  // the fifth queue holds the metric rules
// Decay number, date, time, overload, position and exclude come first, so the metric with index k
// stands in column 7 + k.
constexpr int kDecayColumns = 6;

// The thresholds of a kind's colouring (first, second); false for kinds without one.
bool MetricThresholds(int kind, float& first, float& second) {
  // Set first, so a kind with a single threshold leaves the second at 0.
  second = 0.0f;
  switch (kind) {
    case 5:
    case 10: first = 16.0f; return true;
    case 6: first = 35.0f; return true;
    case 11: first = 45.0f; return true;
    case 7:
    case 8:
    case 12:
    case 13:
    // These limits apply to the values as shown, after Rt60MetricValue has scaled them: a stored
    // ratio of 0.05 is compared as 5.
    case 14: first = 5.0f, second = 10.0f; return true;
    default: first = 0.0f; return false;
  }
}

// The decay's metric values, read from a copy: the measure computes its derived rows on first
// use, and the record belongs to the views.
std::vector<double> DecayMetrics(const CNorvRecord& r, const CEventInfo& e, const std::vector<int>& kinds, int band) {
  // One copy per thread, kept between calls so that its storage can be used again. The assignment
  // replaces its whole state, so nothing of the previous decay remains.
  thread_local CMeasureRt60 measure;
  measure = e.rt60;
  std::vector<double> out;
  // The results keep the order of the kinds, and the callers use the same index for the value, its
  // column and its decimals.
  for (int kind : kinds) out.push_back(Rt60MetricValue(kind, measure.GetValue(kind, band, r.Rt60Method() != 0)));
  return out;
}

}  // namespace

bool IsRt60(const CNorvRecord* r) { return r && r->recordType == CNorvRecord::kRt60; }

const CString& Rt60MetricFormat(const CExportDataContext& c, int kind) {
  // The range test comes before the table is read. A kind outside 0 to 15 takes code 1 and so ends
  // in the default format.
  switch (kind >= 0 && kind < 16 ? Rt60RowTable[kind].formatCode : 1) {
    case 8: return c.m_strFmt0;
    case 4:
    case 5:
    case 7: return c.m_strFmt2;
    default: return c.m_strFmt1;
  }
}

// Kinds 4, 9 and 15 are whole milliseconds, but a missing one needs two decimals: with none,
// -99.94 would print as -100.
int Rt60MetricDecimals(int kind, double shown) {
  switch (kind) {
    case 4:
    case 9:
    case 15: return shown <= kMissingLevel ? 2 : 0;
    case 0:
    case 1:
    case 2:
    case 3:
    case 6:
    case 11: return 1;
    default: return 2;
  }
}

// The same kinds for which MetricThresholds returns true, so a kind added to one must be added to
// the other. Kind 9 lies between the two ranges and has no colour.
bool Rt60MetricColours(int kind) { return (kind >= 5 && kind <= 8) || (kind >= 10 && kind <= 14); }

// The kind is the first number of each column entry. Without a column list the result is empty,
// and kind 15 is left out unless the extended metrics are on.
std::vector<int> Rt60MetricKinds(const CExportDataContext& c) {
  std::vector<int> kinds;
  for (int i = 0; c.m_pMetricColumns && i < c.m_nMetricColumns; ++i) {
    const int kind = c.m_pMetricColumns[i][0];
    if (kind == 15 && !c.m_bExtendedMetrics) continue;
    kinds.push_back(kind);
  }
  return kinds;
}

// The queue owns its rules through plain pointers, so they are deleted before the list is emptied.
// Calling it on an empty queue does nothing.
void DeleteRt60MetricRules(CExportDataContext& c) {
  auto& q = c.m_arrCondFormats[kMetricQueue];
  for (int i = 0; i < q.GetSize(); ++i) delete q.GetAt(i);
  q.RemoveAll();
}

// Turns a stored value into the one shown: times in ms, ratios in percent, other kinds unscaled.
// Whatever counts as missing comes out as -99.94, which the callers test for.
double Rt60MetricValue(int kind, float value) {
  // Scaled in double, where a float times 1000 or 100 is exact: a float product would round
  // first (0.3015 s to 301.5 ms) and then read another whole ms than the report's.
  const double missing = kMissingLevel;
  // A cell that holds no figure (not a number, infinity) is a missing one, as the report and
  // the workbook show it; it would otherwise get past the comparisons below and print "nan" or
  // "inf".
  if (!std::isfinite(value)) return missing;
  // Raises anything below the missing value to it, so the kinds that return v unscaled need no
  // further test.
  const double v = std::max(value, kMissingLevel);
  switch (kind) {
    case 4:
    case 9:
    case 15: {
      const double ms = v * 1000.0;
      // A stored 0.5 s gives 500. A missing -99.94 becomes -99940 after scaling and is brought
      // back to -99.94, and a time of exactly zero also counts as missing.
      return ms < missing || ms == 0.0 ? missing : ms;
    }
    case 5:
    case 10: return v == 0.0 ? missing : v;
    case 7:
    // Unlike the decay times above, a zero is a real result here and stays 0.
    case 12: return std::max(v * 1000.0, missing);
    case 8:
    case 13:
    case 14:
      // The report grades these ratios against 0.05 and 0.1 as floats, which lie a hair above
      // the decimals, while the sheets' rules compare the percent with 5.00 and 10.00: a ratio
      // stored at one of those floats is written as its whole percent (the same digits), so a
      // value at its limit gets the report's colour.
      if (value == 0.05f) return 5.0;
      if (value == 0.1f) return 10.0;
      // A ratio of 0.25 gives 25 percent; a missing one scales to -9994 and is raised to -99.94
      // again.
      return std::max(v * 100.0, missing);
    default: return v;
  }
}

// Appends to the headings already in h and queues a rule for each new column, so the caller has to
// clear the queue when it is done with them. Returns the total number of columns.
int BuildMetricHeadings(CExportDataContext& c, const CNorvRecord& r, std::vector<CString>& h, int* t20Column,
                        int* t30Column) {
  // Column numbers start at 1, so 0 means that the metric is not shown and matches no column when
  // compared.
  if (t20Column) *t20Column = 0;
  if (t30Column) *t30Column = 0;
  for (int kind : Rt60MetricKinds(c)) {
    CString label;
    r.GetRt60RowLabel(label, kind, true, true);
    h.push_back(label);
    // Taken after the heading is added, which makes it the 1-based sheet column: behind six fixed
    // headings the first metric gets column 7.
    const int column = static_cast<int>(h.size());
    // Belongs to the queue once added and lives until DeleteRt60MetricRules. Its first and last
    // cells are still open, since the number of rows is not known here.
    auto* rule = new CMyCondFormat;
    rule->m_nFirstColumn = rule->m_nLastColumn = column;
    rule->m_nKind = kind;
    rule->m_strNumberFormat = Rt60MetricFormat(c, kind);
    // The result is not needed: a kind without thresholds gets zeros and still has its rule, which
    // also carries the column's number format.
    MetricThresholds(kind, rule->m_fThreshold1, rule->m_fThreshold2);
    c.m_arrCondFormats[kMetricQueue].Add(rule);
    if (kind == 4 && t20Column) *t20Column = column;
    if (kind == 9 && t30Column) *t30Column = column;
  }
  return static_cast<int>(h.size());
}

int BuildRt60DetailHeadings(CExportDataContext& c, const CNorvRecord& r, std::vector<CString>& h, int* t20Column,
                            int* t30Column) {
  // Replaces whatever h held, so the metric columns are certain to start behind these six.
  h = {u"Decay #", u"Date", u"Time", u"Overload", u"Position", u"Exclude"};
  return BuildMetricHeadings(c, r, h, t20Column, t30Column);
}

// ---------------------------------------------------------------- ensemble

void WriteExcelRt60Ensemble(CExportDataContext& c) {
  CNorvRecord* r = c.m_pRecord;
  CExcelAutomation* xl = c.m_pExcel.get();
  if (!xl || !IsRt60(r)) return;
  // A refused sheet ends the export with the workbook's error text, where the missing workbook or
  // a record of another type above only returns.
  if (!c.TakeSheet(u"Ensemble RT60 Time Series")) throw std::runtime_error(ToUtf8(xl->GetLastError()));
  const int points = r->GetRt60PointCount();
  if (points < 1) return;
  const std::vector<int> bands = Rt60WindowBands(*r);
  // One column per band and one for the time.
  const int w = static_cast<int>(bands.size()) + 1;
  CMeasureRt60 measure = r->Rt60();  // band frequencies are derived on first use
  xl->SetCellText(u"A1", u"Time");
  for (int i = 0; i < w - 1; ++i) {
    CString frequency;
    // Row 0 of the measure holds the band's frequency, which serves as the column heading.
    measure.FormatValue(frequency, 0, bands[static_cast<size_t>(i)], r->Rt60Method() != 0);
    xl->SetCellText(CExcelAutomation::CellNameAt(i + 2, 1), frequency);
  }
  xl->FormatRange(u"A1", CExcelAutomation::CellNameAt(w, 1), 0, nullptr, CExcelAutomation::kAlignCentre);
  xl->BoldRow(1, 1, w);
  const int last = points + 1;
  xl->FormatRange(u"A2", CExcelAutomation::CellNameAt(w, last), 0, c.m_strFmt1.c_str(), CExcelAutomation::kAlignRight);
  // Gives the time column its own number format; it has to follow the line above, which covers
  // column A too.
  xl->FormatRange(u"A2", CExcelAutomation::CellName(u"A", last), 0, c.m_strFmt4.c_str(), CExcelAutomation::kAlignRight);
  // Every time is moved back by 99 sample periods. With a period of 0.01 s that is 0.99 s, so a
  // point stored at 0.99 s is shown at 0.
  const float offset = 99.0f * r->GetRt60SamplePeriod();
  std::vector<CExcelAutomation::DirectCell> cells(static_cast<size_t>(w));
  for (int p = 0; p < points; ++p) {
    // Tested at the first point and then once per 5000, which keeps the test out of most rows of a
    // long series.
    if (p % 5000 == 0) c.ThrowIfCancelled();
    cells[0] = {CExcelAutomation::DirectCell::kNumber, r->GetRt60PointTime(p) - offset, {}};
    for (int i = 1; i < w; ++i)
      cells[static_cast<size_t>(i)] = {CExcelAutomation::DirectCell::kNumber,
                                       r->GetRt60DecayLevel(p, bands[static_cast<size_t>(i - 1)]), {}};
    // Point p goes to row p + 2, below the headings. The same cell buffer serves every row, as
    // each pass sets all of its cells.
    if (!xl->WriteRowDirect(p + 2, 1, cells.data(), w)) throw std::runtime_error(ToUtf8(xl->GetLastError()));
  }
}

void WriteTextRt60Ensemble(CExportDataContext& c, CExportTextFile& file) {
  CNorvRecord* r = c.m_pRecord;
  if (!IsRt60(r)) return;
  file.Write(u"\nEnsemble RT60 Time Series\n");
  const int points = r->GetRt60PointCount();
  if (points < 1) return;
  const std::vector<int> bands = Rt60WindowBands(*r);
  CMeasureRt60 measure = r->Rt60();
  CTableLine line(c, 0);  // no fixed columns here
  line.Field(std::string_view("Time"));
  for (int band : bands) {
    CString frequency;
    measure.FormatValue(frequency, 0, band, r->Rt60Method() != 0);
    line.Field(frequency);
  }
  line.Finish(file);
  const float offset = 99.0f * r->GetRt60SamplePeriod();
  for (int p = 0; p < points; ++p) {
    line.Fixed(r->GetRt60PointTime(p) - offset, 4);
    for (int band : bands) {
      CString level;
      // The record formats the level itself here, while the worksheet takes the number from
      // GetRt60DecayLevel.
      r->FormatRt60DecayLevel(level, p, band);
      line.Field(level);
    }
    line.Finish(file);
  }
  line.Flush(file);
}

// ---------------------------------------------------------------- decay table

void WriteExcelRt60Detail(CExportDataContext& c) {
  CNorvRecord* r = c.m_pRecord;
  CExcelAutomation* xl = c.m_pExcel.get();
  if (!xl || !IsRt60(r) || r->EventCount() < 1) return;
  if (!c.TakeSheet(u"RT60 Detail")) throw std::runtime_error(ToUtf8(xl->GetLastError()));
  // Removes rules left by an earlier table, whose columns would otherwise be formatted on this
  // sheet as well.
  DeleteRt60MetricRules(c);
  std::vector<CString> h;
  int t20 = 0, t30 = 0;
  const int w = BuildRt60DetailHeadings(c, *r, h, &t20, &t30);
  const std::vector<int> bands = Rt60WindowBands(*r);
  const std::vector<int> kinds = Rt60MetricKinds(c);
  const int nb = static_cast<int>(bands.size());
  // Each decay takes one row per band: 3 decays with 10 bands fill 30 rows, from row 2 to row 31.
  const int rows = static_cast<int>(r->EventCount()) * nb;
  const int last = rows + 1;
  auto cell = [](int column, int row) { return CExcelAutomation::CellNameAt(column, row); };
  for (int i = 0; i < w; ++i) xl->SetCellText(cell(i + 1, 1), h[static_cast<size_t>(i)]);
  xl->FormatRange(u"A1", cell(w, 1), 0, nullptr, CExcelAutomation::kAlignCentre);
  // Without bands there are no data rows, and a range from row 2 to row 1 must not be formatted.
  if (rows > 0) {
    xl->FormatRange(u"A2", cell(1, last), 0, nullptr, CExcelAutomation::kAlignRight);
    xl->FormatRange(u"B2", cell(2, last), 0, c.m_strXlDateFormat.c_str());
    xl->FormatRange(u"C2", cell(3, last), 0, u"hh:mm:ss");
    xl->FormatRange(u"D2", cell(6, last), 0, nullptr, CExcelAutomation::kAlignRight);
    if (xl->SelectRange(u"E2", cell(5, last))) xl->SetRangeBold();
    if (w > kDecayColumns)
      xl->FormatRange(u"G2", cell(w, last), 0, c.m_strFmt1.c_str(), CExcelAutomation::kAlignRight);
  }
  for (int64_t n = 0; n < r->EventCount(); ++n) {
    const CEventInfo* e = r->EventAt(n);
    if (!e) continue;  // its rows stay empty
    // Placed by the decay's index and not by a running counter, so a skipped decay does not move
    // the later ones. With 10 bands the second decay starts in row 12.
    const int r0 = static_cast<int>(n) * nb + 2;
    xl->SetCellText(cell(1, r0), Format("%d", static_cast<int>(n + 1)));
    xl->SetCellDate(cell(2, r0), e->Start(), c.m_strXlDateFormat);
    xl->SetCellDate(cell(3, r0), e->Start(), u"hh:mm:ss");
    xl->SetCellText(cell(4, r0), e->ObaOverload() ? u"Yes" : u"No");
    xl->SetCellText(cell(5, r0), Format("%d", e->rt60.Position()));
    for (int b = 0; b < nb; ++b) {
      const int row = r0 + b;
      // The exclude mark is repeated on every band row, while the number, date, time, overload and
      // position stand only on the decay's first row.
      if (!e->rt60.Included()) xl->SetCellText(cell(6, row), u"X");
      const std::vector<double> values = DecayMetrics(*r, *e, kinds, bands[static_cast<size_t>(b)]);
      for (size_t k = 0; k < values.size(); ++k) {
        const int column = kDecayColumns + 1 + static_cast<int>(k);
        // A missing T20 or T30 shows its -99.94 with two decimals.
        const bool missingTime = (column == t20 || column == t30) && values[k] <= kMissingLevel;
        xl->SetCellFloat(cell(column, row), values[k], missingTime ? CExcelAutomation::kAlignRight : -1,
                         missingTime ? c.m_strFmt2.c_str() : nullptr);
      }
    }
  }
  if (rows > 0) xl->GreyOutMissingValues(u"B2", cell(w + 1, last));
  auto& q = c.m_arrCondFormats[kMetricQueue];
  // The rules get their cells only now that the last row is known, each covering its column from
  // row 2 to the end.
  for (int i = 0; i < q.GetSize() && rows > 0; ++i) {
    CMyCondFormat* rule = q.GetAt(i);
    rule->m_strFirstCell = cell(rule->m_nFirstColumn, 2);
    rule->m_strLastCell = cell(rule->m_nLastColumn, last);
    xl->FormatRange(rule->m_strFirstCell, rule->m_strLastCell, 0, rule->m_strNumberFormat.c_str(),
                    CExcelAutomation::kAlignRight);
    // The other kinds use their rule for the number format and alignment alone.
    if (Rt60MetricColours(rule->m_nKind)) {
      xl->ApplyCondFormat(rule);
      xl->SetRightBorder(rule->m_strFirstCell, rule->m_strLastCell);
    }
  }
  DeleteRt60MetricRules(c);
  xl->BoldRow(1, 1, w);
  xl->BoldColumnRange(u"A", 1, std::max(last, 1));
  xl->AutoFitColumns(CExcelAutomation::kMaxColumns);
}

// Returns the summed time history rows of the decays, not the number of lines written; 0 also when
// there is nothing to write.
int WriteTextRt60Detail(CExportDataContext& c, CExportTextFile& file) {
  CNorvRecord* r = c.m_pRecord;
  if (!IsRt60(r) || r->EventCount() < 1) return 0;
  std::vector<CString> h;
  BuildRt60DetailHeadings(c, *r, h);
  DeleteRt60MetricRules(c);  // the text has no rules
  file.Write(u"\nRT60 Detail\n");
  CTableLine line(c, 15);
  for (const CString& heading : h) line.Field(heading);
  line.Finish(file);
  const std::vector<int> bands = Rt60WindowBands(*r);
  const std::vector<int> kinds = Rt60MetricKinds(c);
  CDateText date(c.m_strDateFormat);
  int total = 0;
  for (int64_t n = 0; n < r->EventCount(); ++n) {
    const CEventInfo* e = r->EventAt(n);
    if (!e) continue;
    // A negative row count adds nothing: counts of 100, -1 and 50 give 150.
    total += std::max(0, e->TimeHist().m_nRows);
    const std::string_view exclude = e->rt60.Included() ? "" : "X";
    for (size_t b = 0; b < bands.size(); ++b) {
      if (b == 0) {
        line.Int(n + 1);
        line.Field(date.Date(e->Start()));
        CDateText::AppendTime(line.Open(), e->Start());
        line.Field(std::string_view(e->ObaOverload() ? "Yes" : "No"));
        line.Int(e->rt60.Position());
      } else {
        // Five empty fields stand in for the decay's data on its further bands, so the exclude
        // mark stays in the sixth column.
        for (int k = 0; k < 5; ++k) line.Field(std::string_view());
      }
      line.Field(exclude);
      const std::vector<double> values = DecayMetrics(*r, *e, kinds, bands[b]);
      for (size_t k = 0; k < values.size(); ++k) {
        // The decimals depend on the value as well as the kind, because a missing time needs two
        // where a present one has none.
        line.Fixed(values[k], Rt60MetricDecimals(kinds[k], values[k]));
      }
      line.Finish(file);
    }
  }
  // Comes after the last line so that nothing the line object still holds is left out of the file.
  line.Flush(file);
  return total;
}

// Registers the RT60 summary writers too, which come from the summary header, so this one call
// sets all six RT60 entries.
void InstallRt60DetailWriters(CExportWriters& w) {
  w.excelRt60Summary = WriteExcelRt60Summary;
  w.textRt60Summary = WriteTextRt60Summary;
  w.excelRt60Detail = WriteExcelRt60Detail;
  w.excelRt60Ensemble = WriteExcelRt60Ensemble;
  w.textRt60Detail = WriteTextRt60Detail;
  w.textRt60Ensemble = WriteTextRt60Ensemble;
}
