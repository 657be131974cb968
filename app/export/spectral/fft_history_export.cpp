/*
 * Exports the stored measurements of an FFT record as wide tables, with a row per measurement and
 * a column per spectrum line. Both writers start with the shared settings head, which also yields
 * the resolution, then take headings and line frequencies from the same two builders and walk the
 * measurements by index. The workbook writer handles one spectrum per call and reuses one buffer
 * of cells for its rows; the text writer puts both spectra into one section.
 */
#include "export/spectral/fft_history_export.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "export/export_data.h"
#include "export/export_message.h"
#include "export/soundlevel/sl_record_values.h"
#include "export/soundlevel/table_text.h"
#include "export/spectral/fft_settings_export.h"
#include "records/measures/fft_measure_values.h"
#include "records/levels/level_format.h"
#include "records/record/norv_record.h"
#include "platform/uihook.h"

using platform::Format;
using platform::ToUtf8;
using namespace fftexport;

namespace {

// Has to equal the number of headings GetFftHistoryHeadings makes: seven fixed ones, the level and
// "Frequency (Hz)". The formats array, cells 0 to 8 of a workbook row and the fields of a text row
// follow the same order.
constexpr int kHeadingColumns = 9;

// Gives null for a null entry and for one that is not a CMeasureFft, so callers test the result
// first.
const CMeasureFft* EntryAt(const CNorvRecord& r, int64_t i) {
  return dynamic_cast<const CMeasureFft*>(r.fftMeasures.GetAt(i));
}

float EntryLevel(const CMeasureFft& m, int spectrum) {
  return spectrum == 0 ? m.GetOverallAverage(CMeasureFft::kLevel) : m.GetOverallMax(CMeasureFft::kLevel);
}

// The head every history sheet and section shares: the sheet's title, the settings, the counts.
const char16_t* SpectrumTitle(int spectrum) { return spectrum == 0 ? u"FFT Average Spectrum" : u"FFT Max Spectrum"; }

}  // namespace

int GetFftHistoryHeadings(const CExportDataContext& c, const CNorvRecord* r, std::vector<CString>& out, int spectrum) {
  out.clear();
  if (!r) return 0;
  out = {u"Record #", u"Date", u"Time", u"Duration", u"# Overloads", u"Overload Duration", u"Count"};
  out.push_back(LevelName(c.m_nSpectrumWeighting, spectrum == 0 ? u"eq" : spectrum == 1 ? u"peak (max)" : u""));
  out.push_back(u"Frequency (Hz)");
  return static_cast<int>(out.size());
}

int BuildFftFrequencies(const CNorvRecord* r, std::vector<float>& out, float resolution, std::vector<int>* low) {
  out.clear();
  if (low) low->clear();
  if (!r) return 0;
  const int n = SpectrumLines(*r);
  for (int i = 0; i < n; ++i) {
    out.push_back(float(i) * resolution);
    if (low && out.back() < kLowFrequency) low->push_back(i);
  }
  return n;
}

// Counts the data rows of two sheets without their heads: 100 measurements of 401 lines give 2 x
// 100 x 410 = 82,000 cells.
int64_t FftHistoryCells(const CNorvRecord& r) {
  return 2 * r.fftMeasures.GetSize() * (kHeadingColumns + SpectrumLines(r));
}

void WriteExcelFftHistory(CExportDataContext& c, int spectrum) {
  if (!c.m_pExcel || !IsFft(c.m_pRecord)) return;
  const CString name = Format("FFT Measurement History (%s)", spectrum == 0 ? "Avg" : "Max");
  if (!c.TakeSheet(name)) throw std::runtime_error(ToUtf8(c.m_pExcel->GetLastError()));
  const CNorvRecord& r = *c.m_pRecord;
  CExcelAutomation& xl = *c.m_pExcel;
  const int64_t n = r.fftMeasures.GetSize();
  if (n < 1) return;
  auto at = [](int column, int row) { return CExcelAutomation::CellNameAt(column, row); };
  const auto right = CExcelAutomation::kAlignRight;
  float resolution = 0;
  // The returned row holds the first count line and the next row the second, so row + 3 leaves one
  // blank row before the title. The call also sets c.m_strFmt1Plain, which the frequency headings
  // below need.
  const int row = WriteExcelFftHead(c, name, kSettingsWithRuns, resolution);
  xl.SetCellText(at(1, row + 3), SpectrumTitle(spectrum));
  xl.BoldRow(row + 3, 1, 1);

  const int top = row + 4;
  std::vector<CString> headings;
  const int k = GetFftHistoryHeadings(c, &r, headings, spectrum);
  std::vector<float> hz;
  std::vector<int> low;
  const int lines = std::min(BuildFftFrequencies(&r, hz, resolution, &low), CExcelAutomation::kMaxColumns - k);
  for (int i = 0; i < k; ++i) xl.SetCellText(at(i + 1, top), headings[size_t(i)], CExcelAutomation::kAlignCentre);
  if (lines > 0) xl.SelectRange(at(k + 1, top), at(k + lines, top), 0, c.m_strFmt1Plain.c_str());
  for (int j = 0; j < lines; ++j) xl.SetCellFloat(at(k + 1 + j, top), slexport::StoredReal(hz[size_t(j)]));
  xl.BoldRow(top, 1, k + lines);

  const int first = top + 1;
  int64_t m = n;
  // The head takes rows from the sheet, so with first at 30 only kMaxRows - 29 measurements fit.
  // The row loop runs to m, not n, and the rest is left out after the warning.
  if (m > CExcelAutomation::kMaxRows - first + 1) {
    m = CExcelAutomation::kMaxRows - first + 1;
    corvane_export::ExportMessage(Format("The FFT measurement history has %lld measurements; the worksheet holds the first %lld.",
                                         static_cast<long long>(n), static_cast<long long>(m)),
                                  platform::MB_OK | platform::MB_ICONWARNING);
  }
  const int last = first + int(m) - 1;
  // Styles of the data columns, declared before the rows stream out.
  const char16_t* formats[kHeadingColumns] = {c.m_strFmt0.c_str(), c.m_strXlDateFormat.c_str(), u"hh:mm:ss",
                                              c.m_strFmtDuration.c_str(), c.m_strFmt0.c_str(), c.m_strFmtDuration.c_str(),
                                              c.m_strFmt0.c_str(), c.m_strFmt1.c_str(), nullptr};
  for (int i = 0; i < kHeadingColumns; ++i)
    xl.SelectRange(at(i + 1, first), at(i + 1, last), 0, formats[i], i == 1 || i == 2 || i == 8 ? -1 : right);
  if (lines > 0) xl.SelectRange(at(k + 1, first), at(k + lines, last), 0, c.m_strFmt1.c_str(), right);
  for (int j : low) xl.GreyRangeFont(at(k + 1 + j, top), at(k + 1 + j, last));
  xl.BoldColumnRange(u"A", 1, first + int(n));
  if (n < kBlockRows) xl.AutoFitColumns(CExcelAutomation::kMaxColumns);

  using Cell = CExcelAutomation::DirectCell;
  const int width = k + lines;
  std::vector<Cell> cells(size_t(width), Cell{});
  std::string durations[2];
  // Within one day the cell holds a fraction of a day, so 5400 s becomes 0.0625. Negative values,
  // NaN and 86400 s or more fail the test and go out as text. That text sits in a string outside
  // the loop, one per duration column, so it lasts until the row is written.
  auto duration = [&](Cell& cell, std::string& text, float seconds) {
    if (seconds >= 0.0f && seconds < 86400.0f) {
      cell = {Cell::kNumber, slexport::StoredReal(seconds) / 86400.0, {}};
    } else {
      text = ToUtf8(FormatDuration(seconds));
      cell = {Cell::kText, 0.0, text};
    }
  };
  for (int64_t i = 0; i < m; ++i) {
    if (i % kBlockRows == 0) c.ThrowIfCancelled();
    const CMeasureFft* e = EntryAt(r, i);
    if (!e) continue;  // an empty entry leaves its row blank and keeps its number
    const double serial = CExcelAutomation::DateSerial(FftMeasureStartTime(*e));
    cells[0] = {Cell::kNumber, double(i + 1), {}};
    cells[1] = cells[2] = serial >= 1.0 ? Cell{Cell::kNumber, serial, {}} : Cell{};
    duration(cells[3], durations[0], FftMeasureDuration(*e));
    cells[4] = {Cell::kNumber, double(e->GetHeader().overloads), {}};
    duration(cells[5], durations[1], float(e->GetHeader().overloadDuration));
    cells[6] = {Cell::kNumber, double(FftMeasureCount(*e)), {}};
    cells[7] = {Cell::kNumber, slexport::StoredReal(EntryLevel(*e, spectrum)), {}};
    cells[8] = {};
    for (int j = 0; j < lines; ++j)
      cells[size_t(k + j)] = {Cell::kNumber, slexport::StoredReal(e->GetSpectrumValue(spectrum, j, CMeasureFft::kLevel)), {}};
    if (!xl.WriteRowDirect(first + int(i), 1, cells.data(), width)) throw std::runtime_error(ToUtf8(xl.GetLastError()));
  }
}

void WriteTextFftHistory(CExportDataContext& c, CExportTextFile& file) {
  if (!IsFft(c.m_pRecord)) return;
  const CNorvRecord& r = *c.m_pRecord;
  const int64_t n = r.fftMeasures.GetSize();
  if (n < 1) return;
  const float resolution = WriteTextFftHead(c, file, u"FFT Measurement History");
  CDateText date(c.m_strDateFormat);
  for (int spectrum = 0; spectrum < 2; ++spectrum) {
    file.Write(Padded(SpectrumTitle(spectrum)) + u"\n");
    std::vector<CString> headings;
    GetFftHistoryHeadings(c, &r, headings, spectrum);
    std::vector<float> hz;
    const int lines = BuildFftFrequencies(&r, hz, resolution);
    CTableLine line(c, 15);
    for (const CString& h : headings) line.Field(h);
    char buf[64];
    for (int j = 0; j < lines; ++j) {
      // The average part's frequencies keep one decimal, as the workbook's frequency cells show
      // them, the maximum part's six.
      if (spectrum == 0) {
        line.Field(FormatFixedA(hz[size_t(j)], 1));
      } else {
        std::snprintf(buf, sizeof buf, "%f", double(hz[size_t(j)]));
        line.Field(std::string_view(buf));
      }
    }
    line.Finish(file);
    for (int64_t i = 0; i < n; ++i) {
      if (i % kBlockRows == 0) c.ThrowIfCancelled();
      const CMeasureFft* e = EntryAt(r, i);
      // No line is written for an empty entry, but later ones keep their numbers, so "Record #"
      // can run 1, 2, 4.
      if (!e) continue;
      const int64_t start = FftMeasureStartTime(*e);
      line.Int(i + 1);
      line.Field(date.Date(start));
      std::string& t = line.Open();
      CDateText::AppendTime(t, start);
      // Integer division cuts the microseconds instead of rounding: 7,900 gives 007 and 999,999
      // gives 999, so the fraction never spills into the next second.
      std::snprintf(buf, sizeof buf, "%c%03d", line.Decimal(), FftMeasureStartMicroseconds(*e) / 1000);
      t += buf;
      line.Field(FormatDuration(FftMeasureDuration(*e)));
      line.Int(e->GetHeader().overloads);
      line.Field(FormatDuration(float(e->GetHeader().overloadDuration)));
      line.Int(FftMeasureCount(*e));
      line.Fixed(EntryLevel(*e, spectrum), 1);
      // An empty field under "Frequency (Hz)" keeps the levels below the frequencies of their
      // lines.
      line.Field(std::string_view());
      // The heading uses the record's line count but the row uses the entry's own, so a shorter
      // entry ends its row early.
      const int own = std::min(e->GetLineCount(), CMeasureFft::kMaxLines);
      for (int j = 0; j < own; ++j) line.Fixed(e->GetSpectrumValue(spectrum, j, CMeasureFft::kLevel), 1);
      line.Finish(file);
    }
    line.Flush(file);
  }
}

void InstallFftHistoryWriters(CExportWriters& w) {
  w.excelFftHistory = WriteExcelFftHistory;
  w.textFftHistory = WriteTextFftHistory;
}
