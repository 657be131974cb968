/*
 * Writes the events of a record as one table row each, followed by the samples of all events as
 * one long table, to a workbook or to text. The table writers lead into the sample writers when
 * there is at least one sample. Headings are built first, because they fix the column order, the
 * band mapping and the threshold rules that the rows then rely on. The sample writers share one
 * iterator and one way of counting, so the sheet split agrees with the rows that follow. The
 * threshold rules wait in queues on the export context, which the worksheet writers empty before
 * they start.
 */
#include "export/soundlevel/event_history_export.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "controls/cond_format.h"
#include "export/export_data.h"
#include "export/soundlevel/history_columns.h"
#include "export/soundlevel/sl_record_values.h"
#include "export/soundlevel/table_text.h"
#include "export/soundlevel/time_history_export.h"
#include "records/histories/event_info.h"
#include "records/levels/level_labels.h"
#include "records/record/record_helpers.h"

using platform::Format;
using platform::FromUtf8;
using platform::ToUtf8;

namespace {

// Must equal the number of headings BuildEventHeadings sets: the spectra start in the column after
// it, 14 or "N", and that letter is also written out in the range formats.
constexpr int kTableColumns = 13;

const CEventInfo* EventOf(const CNorvRecord& r, int64_t i) { return r.EventAt(i); }

// The detector index of the level names: only records whose Leq names carry the detector.
int LeqDetector(const CNorvRecord& r) { return r.DetectorInLeq() ? CNorvRecord::DetectorCodeToIndex(r.DetectorCode()) : -1; }

// Sound exposure level and sound exposure (Pa²s) of an event. An event of no length or with
// no Leq has no exposure level: missing, never "0.00" or a level 10 dB above the missing one.
float ExposureLevel(const CEventInfo& e) {
  // The test below comes before the logarithm, so a duration of zero never reaches log10. For a
  // valid event the result is the level plus ten times the logarithm of the seconds: 80 dB over 10
  // s gives 90 dB.
  const float leq = slexport::OrMissing(e.Leq());
  if (!(e.Duration() > 0.0f) || leq == kMissingLevel) return kMissingLevel;
  return 10.0f * std::log10(e.Duration()) + leq;
}
// Turns the level back into squared pressure and multiplies by time; 4e-10 Pa² is the square of
// the 20 µPa reference. An event of 94 dB lasting 1 s gives about 1.00 Pa²s. The power is taken in
// double and narrowed only at the end.
float Exposure(const CEventInfo& e) {
  return static_cast<float>(std::pow(10.0, static_cast<double>(e.Leq()) / 10.0) * static_cast<double>(e.Duration()) * 4e-10);
}

// The event's spectra in table order: octave Leq and Lmax, then third-octave Leq and Lmax, for
// the band kinds the record has; -99.94 where the event has none.
void AppendSpectra(const CNorvRecord& r, const CEventInfo& e, std::vector<float>& out) {
  // A null array still yields `n` values, so the columns after it keep their places.
  auto add = [&](const float* v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(v ? v[i] : kMissingLevel);
  };
  // The order has to match AppendObaHeadings called with two sets, which puts octave before
  // third-octave headings. With both kinds present this adds 24 + 72 = 96 values.
  if (RecordHasOctaveBands(r)) {
    add(e.OctLeq(), 12);
    add(e.OctLmax(), 12);
  }
  if (RecordHasThirdOctaveBands(r)) {
    add(e.ThirdLeq(), 36);
    add(e.ThirdLmax(), 36);
  }
}

const char* YesNo(int32_t flag) { return flag ? "Yes" : "No"; }

// The title of an event's time history and its sheet or section name.
const char* TitleFormat(const CNorvRecord& r) { return r.recordType == CNorvRecord::kRt60 ? "Decay %d" : "Event %d"; }
// Serves as worksheet name and as text section heading, so both outputs call the series the same.
CString SeriesName(const CNorvRecord& r) {
  return r.recordType == CNorvRecord::kRt60 ? u"RT60 Detail Time Series" : u"Event TH";
}

int SampleRows(const CEventInfo& e) {
  // The stated row count is limited to the rows really held: 100 stated with 80 held gives 80, and
  // a negative count gives 0. Counting and iterating both use this, which keeps indexing into
  // m_pRows within bounds.
  return std::clamp(e.TimeHist().m_nRows, 0, static_cast<int>(e.TimeHist().m_pRows.size()));
}

// Every sample of every event in order: f(event index, event, sample index, samples before);
// Cancel is checked every block.
template <class F>
void ForEachEventSample(const CExportDataContext& c, const CNorvRecord& r, F f) {
  // Runs on across events, unlike the sample index, so sheet breaks and cancel checks depend on
  // the rows written so far and not on where an event starts.
  int64_t written = 0;
  for (int64_t i = 0; i < r.EventCount(); ++i) {
    const CEventInfo* e = EventOf(r, i);
    if (!e) continue;
    const int rows = SampleRows(*e);
    for (int j = 0; j < rows; ++j, ++written) {
      if (written % kBlockRows == 0) c.ThrowIfCancelled();
      f(i, *e, j, written);
    }
  }
}

}  // namespace

// ---------------------------------------------------------------- headings

int BuildEventHeadings(CExportDataContext& c, const CNorvRecord& r, std::vector<CString>& h) {
  // Is -1 when the record's Leq names carry no detector; the Leq, exposure level and exposure
  // headings then leave the letter out, while the Lmax heading keeps it.
  const int detector = LeqDetector(r);
  const CString fMax = MetricName(c.m_nFreqWeighting, c.m_nDetector, u"max");
  const std::string w = ToUtf8(c.m_strFreqWeighting), d = ToUtf8(c.m_strDetector);
  // The order is a contract with both table writers, which fill the fields by position, and with
  // the column numbers of the rules below.
  h = {u"Record #",
       u"Date",
       u"Time",
       u"Duration",
       MetricName(c.m_nFreqWeighting, detector, u"eq"),
       fMax,
       fMax + u" Time",
       MetricName(c.m_nPeakWeighting, -1, u"peak (max)"),
       u"Trig. Level",
       u"Overload",
       u"OBA Overload",
       detector >= 0 ? Format("L%s%sE", w.c_str(), d.c_str()) : Format("L%sE", w.c_str()),
       detector >= 0 ? Format("E%s%s (Pa\u00b2s)", w.c_str(), d.c_str()) : Format("E%s (Pa\u00b2s)", w.c_str())};
  // The weighting is clamped because it indexes a threshold row; index 1 of the first dimension
  // holds the level limits and index 0 the peak limits.
  const float limit = c.m_fCondThresholds[1][std::clamp(c.m_nFreqWeighting, 0, 2)];
  // Columns are 1-based: 5 is the Leq, 6 the maximum and 8 the peak.
  QueueLevelRule(c, 5, limit);
  QueueLevelRule(c, 6, limit);
  QueueLevelRule(c, 8, c.m_fCondThresholds[0][std::clamp(c.m_nPeakWeighting, 0, 2)]);
  return kTableColumns;
}

// Fills the headings and `window` together: the headings give the visible columns, the window
// tells the writers which of them a sample's band goes to. One event decides the layout for the
// whole series, so samples of other events have to be fitted to it.
int BuildEventRecordHeadings(CExportDataContext& c, const CNorvRecord& r, std::vector<CString>& h,
                             EventBandWindow& window) {
  h.clear();
  window = {};
  // The headings follow the first event that has data.
  const CEventInfo* first = nullptr;
  for (int64_t i = 0; i < r.EventCount() && !first; ++i) first = EventOf(r, i);
  if (!first) return 0;
  const bool rt60 = r.recordType == CNorvRecord::kRt60;
  h = {rt60 ? u"Decay" : u"Event", u"Record #", u"Time", MetricName(c.m_nFreqWeighting, LeqDetector(r), u"eq")};
  QueueLevelRule(c, 4, c.m_fCondThresholds[1][std::clamp(c.m_nFreqWeighting, 0, 2)]);
  // A fresh window maps each band to column 0; -1 marks them as not shown until a column is
  // assigned below.
  window.columnOf.fill(-1);
  if (rt60) {
    // The decays show the bands of the measured range.
    window.rt60 = true;
    // The band numbers count within their own kind, while the labels are indexed by third octave.
    // Octave band 3 therefore takes label 3 * 3 + 1 = 10.
    const bool third = r.GetRt60Bandwidth() == 2;
    for (int band : Rt60WindowBands(r)) {
      h.push_back(c.LocalizeDecimal(CString(ThirdOctaveBandLabel(third ? band : 3 * band + 1)) + u" Hz"));
      // Shown bands are numbered without gaps: if bands 5, 6 and 7 are in range they get columns
      // 0, 1 and 2.
      window.columnOf[static_cast<size_t>(band)] = window.columns++;
    }
    return static_cast<int>(h.size());
  }
  // Other record types get the four leading columns only; the window then has no band columns and
  // maps nothing.
  if (r.recordType != CNorvRecord::kSoundLevel) return 4;
  // The limit of 36 is the size of columnOf. A count of 12 is taken as octave bands, any other
  // count as third-octave bands.
  const int n = std::clamp(first->TimeHist().m_nColumns, 0, 36);
  const bool octave = n == 12;
  for (int k = 0; k < n; ++k) {
    const int index = octave ? 3 * k + 1 : k;
    h.push_back(c.LocalizeDecimal(ThirdOctaveBandLabel(index)));
    // The size after the push is the 1-based column of this heading: the first band is the fifth
    // heading and so column 5.
    QueueBandRule(c, octave, k, static_cast<int>(h.size()));
  }
  window.columns = n;
  for (int k = 0; k < n; ++k) window.columnOf[static_cast<size_t>(k)] = k;
  return static_cast<int>(h.size());
}

// Counts with the same null test and row limit as ForEachEventSample, so the total equals the
// number of rows that the iterator delivers.
int64_t CountEventSamples(const CNorvRecord& r) {
  int64_t total = 0;
  for (int64_t i = 0; i < r.EventCount(); ++i)
    if (const CEventInfo* e = EventOf(r, i)) total += SampleRows(*e);
  return total;
}

// ---------------------------------------------------------------- workbook

void WriteExcelEventHistory(CExportDataContext& c) {
  CNorvRecord* r = c.m_pRecord;
  CExcelAutomation* xl = c.m_pExcel.get();
  // The queues are shared by the tables of an export. Rules left from another table name that
  // table's columns and would be applied to the wrong ones here.
  ClearValueRuleQueues(c);
  if (!r || !xl || r->EventCount() < 1) return;
  std::vector<CString> h;
  BuildEventHeadings(c, *r, h);
  AppendObaHeadings(c, *r, 2, h, true);
  const int columns = static_cast<int>(h.size());
  if (!AddNumberedSheet(c, u"Event History", 1, 0, h)) throw std::runtime_error(ToUtf8(xl->GetLastError()));
  const int n = static_cast<int>(r->EventCount());
  // Row 1 holds the headings, so event n stands in row n + 1.
  const int last = n + 1;
  auto col = [](int column, int row) { return CExcelAutomation::CellNameAt(column, row); };
  xl->FormatRange(u"B2", col(2, last), 0, c.m_strXlDateFormat.c_str());
  xl->FormatRange(u"C2", col(3, last), 0, u"hh:mm:ss");
  xl->FormatRange(u"E2", col(6, last), 0, c.m_strFmt1.c_str(), CExcelAutomation::kAlignRight);
  xl->FormatRange(u"G2", col(7, last), 0, u"hh:mm:ss");
  xl->FormatRange(u"H2", col(9, last), 0, c.m_strFmt1.c_str(), CExcelAutomation::kAlignRight);
  xl->FormatRange(u"L2", col(13, last), 0, c.m_strFmt2.c_str(), CExcelAutomation::kAlignRight);
  // Without spectra the range would run backwards from N to M.
  if (columns > kTableColumns)
    xl->FormatRange(u"N2", col(columns, last), 0, c.m_strFmt1.c_str(), CExcelAutomation::kAlignRight);
  std::vector<float> spectra;
  for (int i = 0; i < n; ++i) {
    if (i % kBlockRows == 0) c.ThrowIfCancelled();
    const CEventInfo* e = EventOf(*r, i);
    if (!e) continue;  // a missing event leaves its row empty
    const int row = i + 2;
    xl->SetCellFloat(col(1, row), i + 1);
    xl->SetCellDate(col(2, row), e->Start(), c.m_strXlDateFormat);
    xl->SetCellDate(col(3, row), e->Start(), u"hh:mm:ss");
    xl->SetCellText(col(4, row), FormatDuration(e->Duration()));
    xl->SetCellFloat(col(5, row), e->Leq());
    xl->SetCellFloat(col(6, row), e->Lmax());
    xl->SetCellDate(col(7, row), e->MaxTime(), u"hh:mm:ss");
    xl->SetCellFloat(col(8, row), e->Peak());
    xl->SetCellFloat(col(9, row), e->TrigLevel());
    xl->SetCellText(col(10, row), FromUtf8(YesNo(e->Overload())));
    xl->SetCellText(col(11, row), FromUtf8(YesNo(e->ObaOverload())));
    xl->SetCellFloat(col(12, row), ExposureLevel(*e));
    xl->SetCellFloat(col(13, row), Exposure(*e));
    spectra.clear();
    AppendSpectra(*r, *e, spectra);
    // k counts from 0, so the first spectrum value lands in column 14.
    for (size_t k = 0; k < spectra.size(); ++k) xl->SetCellFloat(col(kTableColumns + 1 + static_cast<int>(k), row), spectra[k]);
  }
  xl->GreyOutMissingValues(u"E2", col(columns, last));
  xl->AddRowHighlightCondition(u"A", u"J2", u"K2", last, 1);
  for (int q : {2, 3, 1}) c.ApplyThresholdQueue(q, 2, last);
  xl->BoldRow(1, 1, columns);
  xl->BoldColumnRange(u"A", 1, last);
  xl->AutoFitColumns(CExcelAutomation::kMaxColumns);
  // Has to come last: the sample sheets become the current sheet and clear the rule queues, so
  // this table must be complete with its rules applied.
  if (const int64_t total = CountEventSamples(*r)) WriteExcelEventSheets(c, total);
}

// `total` must come from CountEventSamples for the same record, since the number of sheets and the
// last row of each are worked out from it before any sample is read.
void WriteExcelEventSheets(CExportDataContext& c, int64_t total) {
  CNorvRecord* r = c.m_pRecord;
  CExcelAutomation* xl = c.m_pExcel.get();
  ClearValueRuleQueues(c);
  if (!r || !xl || r->EventCount() < 1 || total < 1) return;
  std::vector<CString> h;
  EventBandWindow window;
  if (BuildEventRecordHeadings(c, *r, h, window) < 1) return;
  // The decays' sheets leave out the broadband level: every sheet of the series alike.
  const bool level = !window.rt60;
  // Index 3 is the level heading. `w` is taken after this, so the row width already allows for the
  // missing column.
  if (!level) h.erase(h.begin() + 3);
  const int w = static_cast<int>(h.size());
  const int perSheet = TimeHistoryRowsPerSheet(total, c.m_nRowsPerSheet);
  const int sheets = TimeHistorySheetCount(total, c.m_nRowsPerSheet);
  const double period = CNorvRecord::GetPeriodSeconds(r->ThPeriodCode());
  const CString name = SeriesName(*r);
  const CString lastColumn = CExcelAutomation::ColumnToLetters(w);
  auto failed = [&] { throw std::runtime_error(ToUtf8(xl->GetLastError())); };

  std::vector<CExcelAutomation::DirectCell> cells(static_cast<size_t>(w));
  std::string title;
  int sheet = -1, lastRow = 1;
  // Closes the current sheet with the formats that need its last row. It must run before the next
  // sheet is taken, because it works on the current one; before the first sheet there is nothing
  // to close.
  auto finishSheet = [&] {
    if (sheet < 0) return;
    if (w > 2) xl->GreyOutMissingValues(u"C2", CExcelAutomation::CellName(lastColumn, lastRow));
    for (int q : {2, 3, 1}) c.ApplyThresholdQueue(q, 2, lastRow, true);
  };
  ForEachEventSample(c, *r, [&](int64_t i, const CEventInfo& e, int j, int64_t written) {
    // With 1000 rows per sheet, sample 2500 has remainder 500 and goes to row 502 of the third
    // sheet.
    const int onSheet = static_cast<int>(written % perSheet);
    if (onSheet == 0) {
      finishSheet();
      ++sheet;
      if (!AddNumberedSheet(c, name, sheets, sheet, h)) failed();
      // The last sheet may be shorter: of 2500 samples, 500 remain at sample 2000, so the range
      // ends at row 501.
      const int last = 1 + static_cast<int>(std::min<int64_t>(total - written, perSheet));
      if (w > 2) xl->FormatRange(u"C2", CExcelAutomation::CellName(lastColumn, last), 0, c.m_strFmt1.c_str(), CExcelAutomation::kAlignRight);
      // Column C lies inside the range formatted just before; this call must follow it so that the
      // time column ends up with its own number format.
      xl->FormatRange(u"C2", CExcelAutomation::CellName(u"C", last), 0, c.m_strFmt4.c_str(), CExcelAutomation::kAlignRight);
      xl->BoldRow(1, 1, w);
      xl->BoldColumnRange(u"A", 1, last + 1);
      xl->BoldColumnRange(u"B", 1, last + 1);
      xl->AutoFitColumns(CExcelAutomation::kMaxColumns);
    }
    const int row = onSheet + 2;
    lastRow = row;
    // The buffer is reused for every row; without the reset an event's title would be repeated
    // beside all its samples.
    for (auto& cell : cells) cell = {};
    if (j == 0) {
      title = platform::FormatA(TitleFormat(*r), static_cast<int>(i + 1));
      cells[0] = {CExcelAutomation::DirectCell::kText, 0.0, title};
    }
    const EventTimeHistRow& sample = e.TimeHist().m_pRows[static_cast<size_t>(j)];
    cells[1] = {CExcelAutomation::DirectCell::kNumber, static_cast<double>(j + 1), {}};
    // Time is measured from the trigger, so pre-trigger samples are negative. With 20 pre-trigger
    // samples and a period of 0.1 s, sample 0 is at -2.0 s and sample 20 at 0.
    cells[2] = {CExcelAutomation::DirectCell::kNumber, static_cast<float>((j - e.PreTrigger()) * period), {}};
    const int bands0 = level ? 4 : 3;
    if (level) cells[3] = {CExcelAutomation::DirectCell::kNumber, sample.key, {}};
    // The band cells start as missing, so a sample with fewer values than the headings shows the
    // marker and not an empty cell.
    for (int k = bands0; k < w; ++k) cells[static_cast<size_t>(k)] = {CExcelAutomation::DirectCell::kNumber, kMissingLevel, {}};
    for (int k = 0; k < static_cast<int>(sample.values.size()); ++k) {
      // Gives -1 for bands outside the table, so extra values of a sample are dropped.
      const int col = window.Column(k);
      if (col >= 0 && bands0 + col < w) cells[static_cast<size_t>(bands0 + col)].value = sample.values[static_cast<size_t>(k)];
    }
    if (!xl->WriteRowDirect(row, 1, cells.data(), w)) failed();
  });
  // The loop closes a sheet only when the next one begins, so the last one is closed here.
  finishSheet();
  ClearValueRuleQueues(c);
}

// ---------------------------------------------------------------- text

void WriteTextEventHistory(CExportDataContext& c, CExportTextFile& file) {
  CNorvRecord* r = c.m_pRecord;
  if (!r || r->EventCount() < 1) return;
  std::vector<CString> h;
  BuildEventHeadings(c, *r, h);
  AppendObaHeadings(c, *r, 2, h, false);
  file.Write(u"\nEvent History\n");
  CTableLine line(c, 15);
  for (const CString& heading : h) line.Field(heading);
  line.Finish(file);
  CDateText date(c.m_strDateFormat);
  std::vector<float> spectra;
  for (int64_t i = 0; i < r->EventCount(); ++i) {
    const CEventInfo* e = EventOf(*r, i);
    // A missing event gets no line here, but the numbering goes on: if event 3 is missing, the
    // lines read 1, 2, 4, as the filled worksheet rows do.
    if (!e) continue;
    line.Int(i + 1);
    line.Field(date.Date(e->Start()));
    CDateText::AppendTime(line.Open(), e->Start());
    line.Field(FormatDuration(e->Duration()));
    line.Fixed(e->Leq(), 1);
    line.Fixed(e->Lmax(), 1);
    CDateText::AppendTime(line.Open(), e->MaxTime());
    line.Fixed(e->Peak(), 1);
    line.Fixed(e->TrigLevel(), 1);
    line.Field(YesNo(e->Overload()));
    line.Field(YesNo(e->ObaOverload()));
    line.Fixed(ExposureLevel(*e), 2);
    line.Fixed(Exposure(*e), 2);
    // The fields follow the heading order of AppendSpectra's counterpart; clearing keeps the
    // memory for the next event.
    spectra.clear();
    AppendSpectra(*r, *e, spectra);
    for (float v : spectra) line.Fixed(v, 1);
    line.Finish(file);
  }
  // Whatever `line` still holds must be in the file before the sample section writes its own title
  // there.
  line.Flush(file);
  if (const int64_t total = CountEventSamples(*r)) WriteTextEventDetails(c, file, total);
}

void WriteTextEventDetails(CExportDataContext& c, CExportTextFile& file, int64_t total) {
  CNorvRecord* r = c.m_pRecord;
  if (!r || r->EventCount() < 1 || total < 1) return;
  std::vector<CString> h;
  EventBandWindow window;
  BuildEventRecordHeadings(c, *r, h, window);
  file.Write(u"\n" + SeriesName(*r) + u"\n");
  CTableLine line(c, 15);
  for (const CString& heading : h) line.Field(heading);
  line.Finish(file);
  const double period = CNorvRecord::GetPeriodSeconds(r->ThPeriodCode());
  // Sized from the window, so it has no elements when the table has no band columns and the loop
  // over it writes nothing.
  std::vector<float> bands(static_cast<size_t>(window.columns));
  ForEachEventSample(c, *r, [&](int64_t i, const CEventInfo& e, int j, int64_t) {
    const EventTimeHistRow& sample = e.TimeHist().m_pRows[static_cast<size_t>(j)];
    // Later samples of an event put a single space in the title field, which keeps the following
    // fields in their columns.
    line.Field(j == 0 ? platform::FormatA(TitleFormat(*r), static_cast<int>(i + 1)) : std::string(" "));
    line.Int(j + 1);
    line.Fixed(static_cast<float>((j - e.PreTrigger()) * period), 3);
    // The text keeps the level for decays too, matching the unshortened headings; only the
    // worksheets leave it out.
    line.Fixed(sample.key, 1);
    std::fill(bands.begin(), bands.end(), kMissingLevel);
    for (int k = 0; k < static_cast<int>(sample.values.size()); ++k)
      if (int col = window.Column(k); col >= 0) bands[static_cast<size_t>(col)] = sample.values[static_cast<size_t>(k)];
    for (float v : bands) line.Fixed(v, 1);
    line.Finish(file);
  });
  line.Flush(file);
}

void InstallEventHistoryWriters(CExportWriters& w) {
  w.excelEventHistory = WriteExcelEventHistory;
  w.textEventHistory = WriteTextEventHistory;
  // The table's slots pass the total as an int, so small lambdas widen it to the 64-bit count that
  // the writers take.
  w.excelEventSheets = [](CExportDataContext& c, int total) { WriteExcelEventSheets(c, total); };
  w.textEventDetails = [](CExportDataContext& c, CExportTextFile& f, int total) { WriteTextEventDetails(c, f, total); };
}
