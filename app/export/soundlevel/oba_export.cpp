/*
 * Writes a record's octave and third-octave band tables to the "OBA" worksheet and builds the
 * matching band headings for other tables. LoadRecordLimits has to run first, because the
 * under-range tables, the heading rules and the sheet's colouring read the band limits it leaves
 * in the context. While cells are written, one colour rule per band column is queued in the
 * context; the sheet writer applies the queued rules at the end and empties the queues. The table
 * writers take a start row and return the next free one, which is how the tables stack down the
 * sheet.
 */
#include "export/soundlevel/oba_export.h"

#include <algorithm>

#include "export/export_data.h"
#include "export/soundlevel/sl_record_values.h"
#include "records/record/record_helpers.h"

using platform::Format;
using namespace slexport;

namespace {

// Third-octave centres in band order. Every third entry from index 1 (8.0, 16.0, 31.5 and so on)
// is also an octave centre, and BandLabel relies on that spacing.
constexpr const char16_t* kBandCentreTexts[36] = {
    u"6.3",  u"8.0",  u"10.0", u"12.5", u"16.0", u"20.0", u"25.0", u"31.5", u"40.0", u"50.0", u"63.0", u"80.0",
    u"100",  u"125",  u"160",  u"200",  u"250",  u"315",  u"400",  u"500",  u"630",  u"800",  u"1000", u"1250",
    u"1600", u"2000", u"2500", u"3150", u"4000", u"5000", u"6300", u"8000", u"10000", u"12500", u"16000", u"20000"};

CString Cell(int column, int row) { return CExcelAutomation::CellNameAt(column, row); }

// Queue numbers count from 1 while the array counts from 0.
auto& Queue(CExportDataContext& c, int number) { return c.m_arrCondFormats[static_cast<size_t>(number - 1)]; }

// The queue holds raw pointers and owns them, so each rule is deleted before the list is cleared.
void EmptyQueue(CExportDataContext& c, int number) {
  auto& q = Queue(c, number);
  for (int i = 0; i < q.GetSize(); ++i) delete q.GetAt(i);
  q.RemoveAll();
}

// The queue takes ownership of the new rule; the returned pointer is good only until EmptyQueue
// runs on that queue.
CMyCondFormat* QueueRule(CExportDataContext& c, int number, int firstColumn, int lastColumn, int firstRow,
                         int lastRow, float threshold, int kind = 0) {
  auto* rule = new CMyCondFormat;
  rule->m_nFirstColumn = firstColumn;
  rule->m_nLastColumn = lastColumn;
  rule->m_nFirstRow = firstRow;
  rule->m_nLastRow = lastRow;
  rule->m_fThreshold1 = threshold;
  rule->m_nKind = kind;
  Queue(c, number).Add(rule);
  return rule;
}

// Overall, maximum and minimum of one band kind into rows frequencyRow+1 .. +3.
void WriteExcelSpectraBlock(CExportDataContext& c, int frequencyRow, int count) {
  CExcelAutomation& xl = *c.m_pExcel;
  const CNorvRecord& r = *c.m_pRecord;
  WriteExcelBandHeadings(c, count, 2, frequencyRow);
  for (int spectrum = 0; spectrum < 3; ++spectrum) {
    float values[36];
    for (int b = 0; b < count; ++b)
      values[b] = count == 12 ? r.OctaveValue(spectrum, b) : r.ThirdOctaveValue(spectrum, b);
    WriteExcelBandRow(c, values, count, 2, frequencyRow + 1 + spectrum);
  }
  xl.SelectRange(Cell(2, frequencyRow + 1), Cell(count + 1, frequencyRow + 3), 0, c.m_strFmt1.c_str());
  xl.GreyOutMissingValues(Cell(2, frequencyRow + 1), Cell(count + 1, frequencyRow + 3));
  // Each band has its own limit, so each column gets its own rule. The rules go in by band order,
  // which later lets the sheet writer pair rule i with limit i. The threshold stays 0 because the
  // limit is looked up at that point.
  for (int col = 2; col <= count + 1; ++col)
    QueueRule(c, count == 36 ? 3 : 2, col, col, frequencyRow + 1, frequencyRow + 3, 0.0f);
}

void WriteExcelSpectralLn(CExportDataContext& c, int firstRow, int count) {
  CExcelAutomation& xl = *c.m_pExcel;
  const CNorvRecord& r = *c.m_pRecord;
  for (int i = 0; i < CNorvRecord::kStatPercentages; ++i) {
    const float p = r.statPercentages[static_cast<size_t>(i)];
    const CString label =
        (r.UsesLnfStatistics() ? CString(u"LNF ") : u"L" + c.m_strSpectrumWeighting + c.m_strDetector) + FormatFixed(p, 2);
    xl.SetCellText(Cell(1, firstRow + i), label);
    for (int b = 0; b < count; ++b) {
      const auto& block = r.bandBlocks[static_cast<size_t>(b)];
      // A band without a histogram block is passed on as null, so its cell is still written and
      // the columns stay aligned.
      const float v = CNorvRecord::CalcLnFromHistogram(p, block ? block->data() : nullptr, CNorvRecord::kBandBlockValues);
      xl.SetCellFloat(Cell(2 + b, firstRow + i), StoredReal(v));
    }
  }
  // The six-row span here and in the rules below is fixed, while the loop above runs to
  // kStatPercentages; change them together.
  xl.SelectRange(Cell(2, firstRow), Cell(count + 1, firstRow + 5), 0, c.m_strFmt1.c_str());
  for (int col = 2; col <= count + 1; ++col)
    QueueRule(c, 4, col, col, firstRow, firstRow + 5, 0.0f, CMyCondFormat::kSpectralLnKind);
}

// One under-range or reference table: a title, the frequency row (bold) and its value rows.
void WriteBandTable(CExportDataContext& c, int row, const CString& title, int count) {
  CExcelAutomation& xl = *c.m_pExcel;
  xl.SetCellText(Cell(1, row), title);
  xl.BoldRow(row + 1, 1, 50);
  xl.SetCellText(Cell(1, row + 1), u"Frequency (Hz)");
  WriteExcelBandHeadings(c, count, 2, row + 1);
}

}  // namespace

const char16_t* ThirdOctaveBandText(int band) { return band >= 0 && band < 36 ? kBandCentreTexts[band] : u""; }

CString BandLabel(const CExportDataContext& c, int count, int band) {
  // An octave band maps to the middle one of its three third-octave bands: band 0 reads index 1
  // (8.0) and band 11 reads index 34 (16000).
  return c.LocalizeDecimal(ThirdOctaveBandText(count == 12 ? 3 * band + 1 : band));
}

void LoadRecordLimits(CExportDataContext& c) {
  // Everything is zeroed before the record is looked at, so a record that lacks a band kind, or no
  // record at all, cannot keep the limits of the one exported before it.
  for (auto& row : c.m_fCondThresholds) std::fill(std::begin(row), std::end(row), 0.0f);
  std::fill(std::begin(c.m_fOctaveUnderRangeLimit), std::end(c.m_fOctaveUnderRangeLimit), 0.0f);
  std::fill(std::begin(c.m_fOctaveNoiseFloor), std::end(c.m_fOctaveNoiseFloor), 0.0f);
  std::fill(std::begin(c.m_fThirdOctaveUnderRangeLimit), std::end(c.m_fThirdOctaveUnderRangeLimit), 0.0f);
  std::fill(std::begin(c.m_fThirdOctaveNoiseFloor), std::end(c.m_fThirdOctaveNoiseFloor), 0.0f);
  const CNorvRecord* r = c.m_pRecord;
  // RT-60 records carry band limits (their summary shows them) but no level thresholds.
  if (!r || (r->recordType != CNorvRecord::kSoundLevel && r->recordType != CNorvRecord::kRt60)) return;
  if (r->recordType == CNorvRecord::kSoundLevel && HasUnderRange(*r))
    for (int row = 0; row < 3; ++row)
      for (int w = 0; w < 3; ++w) c.m_fCondThresholds[row][w] = PowerToLevel(UnderRangePower(*r, row, w));
  // The record's limits are powers, while the sheets show and compare levels, hence the conversion
  // on loading.
  if (HasOctaveSpectra(*r))
    for (int b = 0; b < 12; ++b) {
      c.m_fOctaveUnderRangeLimit[b] = PowerToLevel(GetOctaveUnderRange(*r, b));
      c.m_fOctaveNoiseFloor[b] = PowerToLevel(GetOctaveNoiseFloor(*r, b));
    }
  if (HasThirdSpectra(*r))
    for (int b = 0; b < 36; ++b) {
      c.m_fThirdOctaveUnderRangeLimit[b] = PowerToLevel(GetThirdOctaveUnderRange(*r, b));
      c.m_fThirdOctaveNoiseFloor[b] = PowerToLevel(GetThirdOctaveNoiseFloor(*r, b));
    }
}

void WriteExcelBandHeadings(CExportDataContext& c, int count, int column, int row) {
  CExcelAutomation& xl = *c.m_pExcel;
  for (int b = 0; b < count; ++b) xl.SetCellText(Cell(column + b, row), BandLabel(c, count, b), CExcelAutomation::kAlignRight);
}

void WriteExcelBandRow(CExportDataContext& c, const float* values, int count, int column, int row) {
  CExcelAutomation& xl = *c.m_pExcel;
  xl.SelectRange(Cell(column, row), Cell(column + count - 1, row), 0, c.m_strFmt1.c_str(), CExcelAutomation::kAlignRight);
  for (int b = 0; b < count; ++b) xl.SetCellFloat(Cell(column + b, row), StoredReal(values[b]));
}

// Returns the row after the last table, or the given row when nothing is written. A table takes
// five rows: title, frequencies, two value rows and a blank. With both band kinds and row 20, the
// tables start at 20 and 25 and the result is 30.
int WriteExcelUnderRange(CExportDataContext& c, int row) {
  if (!c.m_pExcel || !c.m_pRecord) return row;
  const CNorvRecord& r = *c.m_pRecord;
  // The limits were taken from this record when its export began (LoadRecordLimits).
  auto table = [&](const CString& title, int count, const float* limits, const float* noise) {
    WriteBandTable(c, row, title, count);
    c.m_pExcel->SetCellText(Cell(1, row + 2), u"Under Range Limit");
    WriteExcelBandRow(c, limits, count, 2, row + 2);
    c.m_pExcel->SetCellText(Cell(1, row + 3), u"Noise Floor");
    WriteExcelBandRow(c, noise, count, 2, row + 3);
    row += 5;
  };
  if (HasOctaveSpectra(r)) table(u"1/1 OBA Under Range", 12, c.m_fOctaveUnderRangeLimit, c.m_fOctaveNoiseFloor);
  if (HasThirdSpectra(r))
    table(u"1/3 OBA Under Range", 36, c.m_fThirdOctaveUnderRangeLimit, c.m_fThirdOctaveNoiseFloor);
  return row;
}

// Unlike WriteExcelUnderRange, this does not check for a missing record or worksheet; the caller
// must have done so.
int WriteExcelRefSpectra(CExportDataContext& c, int row) {
  const CNorvRecord& r = *c.m_pRecord;
  CExcelAutomation& xl = *c.m_pExcel;
  auto table = [&](const CString& title, int count) {
    WriteBandTable(c, row, title, count);
    for (int k = 0; k < 4; ++k) {
      float values[36];
      for (int b = 0; b < count; ++b) values[b] = count == 12 ? OctaveRef(r, k, b) : ThirdRef(r, k, b);
      xl.SetCellText(Cell(1, row + 2 + k), count == 12 ? OctaveRefName(r, k) : ThirdRefName(r, k));
      WriteExcelBandRow(c, values, count, 2, row + 2 + k);
    }
    row += 7;  // the table's six rows and a blank row
  };
  if (HasOctaveSpectra(r)) table(u"1/1 OBA Ref. Spectra", 12);
  if (HasThirdSpectra(r)) table(u"1/3 OBA Ref. Spectra", 36);
  return row;
}

void WriteExcelObaSpectra(CExportDataContext& c) {
  const CNorvRecord* r = c.m_pRecord;
  if (!r || !c.m_pExcel) return;
  // Rules left by an earlier heading build would shift the pairing of rules and bands, so the
  // queues are emptied before anything is added, even if the sheet is then not taken.
  for (int q : {2, 3, 4}) EmptyQueue(c, q);
  if (!c.TakeSheet(u"OBA")) return;
  CExcelAutomation& xl = *c.m_pExcel;
  const bool stats = BandHistogramCount(*r) > 0;
  int row = 1;
  if (HasOctaveSpectra(*r)) {
    xl.SetCellText(u"A1", u"1/1 Octave");
    xl.BoldRow(2, 1, 50);
    xl.SetCellText(u"A2", u"Frequency (Hz)");
    xl.SetCellText(u"A3", u"Overall 1/1 Spectra");
    xl.SetCellText(u"A4", u"Max 1/1 Spectra");
    xl.SetCellText(u"A5", u"Min 1/1 Spectra");
    WriteExcelSpectraBlock(c, 2, 12);
    row = 7;
    // The statistics cover a single band kind, so the Ln rows go into either this block or the
    // third-octave one. Here they fill rows 7 to 12, and the next block starts at 14 after a blank
    // row.
    if (stats && StatisticsBandKind(*r) == 1) {
      WriteExcelSpectralLn(c, 7, 12);
      row = 14;
    }
  }
  if (HasThirdSpectra(*r)) {
    xl.SetCellText(Cell(1, row), u"1/3 Octave");
    xl.BoldRow(row + 1, 1, 50);
    xl.SetCellText(Cell(1, row + 1), u"Frequency (Hz)");
    xl.SetCellText(Cell(1, row + 2), u"Overall 1/3 Spectra");
    xl.SetCellText(Cell(1, row + 3), u"Max 1/3 Spectra");
    xl.SetCellText(Cell(1, row + 4), u"Min 1/3 Spectra");
    WriteExcelSpectraBlock(c, row + 1, 36);
    // Starting from row 7, the spectra fill rows 9 to 11 and the Ln rows 13 to 18, so the next
    // table starts at 21. Without Ln rows it starts at 14.
    if (stats && StatisticsBandKind(*r) != 1) {
      WriteExcelSpectralLn(c, row + 6, 36);
      row += 14;
    } else {
      row += 7;
    }
  }
  // The first third-octave reference name decides for both band kinds: when it is empty, no
  // reference table is written.
  if (!ThirdRefName(*r, 0).empty()) row = WriteExcelRefSpectra(c, row);
  row = WriteExcelUnderRange(c, row + 1);
  // The column rules, against this record's band limits.
  auto apply = [&](int number, const float* limits, int limitCount) {
    auto& q = Queue(c, number);
    for (int i = 0; i < q.GetSize(); ++i) {
      const CMyCondFormat* rule = q.GetAt(i);
      // Rule i belongs to band i, so it takes limit i; the index is held at the last limit should
      // a queue be longer than the table.
      const float limit = limits[std::min(i, limitCount - 1)];
      xl.ApplyThresholdColours(Cell(rule->m_nFirstColumn, rule->m_nFirstRow), Cell(rule->m_nLastColumn, rule->m_nLastRow),
                               Format("%.2f", limit), rule->m_nKind);
    }
    EmptyQueue(c, number);
  };
  apply(2, c.m_fOctaveUnderRangeLimit, 12);
  apply(3, c.m_fThirdOctaveUnderRangeLimit, 36);
  // Queue 4 serves both band kinds, and its length tells which one was written: 36 rules mean
  // third-octave bands. An empty queue takes the other branch and applies nothing.
  if (Queue(c, 4).GetSize() == 36)
    apply(4, c.m_fThirdOctaveUnderRangeLimit, 36);
  else
    apply(4, c.m_fOctaveUnderRangeLimit, 12);
  xl.BoldColumn(u"A", row + 1);
  xl.AutoFitColumns(CExcelAutomation::kMaxColumns);
}

namespace {
// The three labels of a band kind through the record's letters.
void ObaSetLabels(const CNorvRecord* r, bool octave, CString labels[3]) {
  static const char16_t* kOctave[3] = {u"1/1 L@*eq", u"1/1 L@#max", u"1/1 L@#min"};
  static const char16_t* kThird[3] = {u"1/3 L@*eq", u"1/3 L@#max", u"1/3 L@#min"};
  for (int i = 0; i < 3; ++i) labels[i] = FormatChannelLabel(r, octave ? kOctave[i] : kThird[i]);
}

// Visits the headings in column order: octave before third-octave, then set by set, then band by
// band. Both heading builders go through it, so worksheet and text columns agree. Only the first
// band of a set gets a label, and that pointer is valid only during the call. The labels repeat
// after three sets; with three sets and both band kinds there are 36 + 108 = 144 calls.
template <class Put>
void ForEachObaHeading(const CNorvRecord* r, int sets, Put put) {
  for (int kind = 0; kind < 2; ++kind) {
    const bool octave = kind == 0;
    if (octave ? !HasOctaveSpectra(*r) : !HasThirdSpectra(*r)) continue;
    CString labels[3];
    ObaSetLabels(r, octave, labels);
    const int count = octave ? 12 : 36;
    for (int j = 0; j < sets; ++j)
      for (int b = 0; b < count; ++b) put(octave, b, b == 0 ? &labels[j % 3] : nullptr);
  }
}
}  // namespace

void BuildObaHeadings(CExportDataContext& c, int& column, std::vector<CString>& headings, int sets) {
  if (!c.m_pRecord) return;
  ForEachObaHeading(c.m_pRecord, sets, [&](bool octave, int band, const CString* label) {
    const CString text = BandLabel(c, octave ? 12 : 36, band);
    if (headings.size() <= static_cast<size_t>(column)) headings.resize(static_cast<size_t>(column) + 1);
    headings[static_cast<size_t>(column)] = label ? *label + u" " + text : text;
    // The column is a 0-based index until this step and a 1-based sheet column after it. Coming in
    // as 10, it stores headings[10], then becomes 11, and the rule covers column 11. The rule's
    // rows stay 0, as the data rows are not known here.
    ++column;
    QueueRule(c, octave ? 2 : 3, column, column, 0, 0,
              octave ? c.m_fOctaveUnderRangeLimit[band] : c.m_fThirdOctaveUnderRangeLimit[band]);
  });
}

void BuildTextObaHeadings(CExportDataContext& c, int& column, CString& line, char16_t delimiter, int sets) {
  if (!c.m_pRecord) return;
  line.clear();
  ForEachObaHeading(c.m_pRecord, sets, [&](bool octave, int band, const CString* label) {
    // The delimiter goes before each heading, so the line starts with one and can follow columns
    // already written.
    line += delimiter;
    if (label) line += *label + u" ";
    line += BandLabel(c, octave ? 12 : 36, band);
    ++column;
  });
}
