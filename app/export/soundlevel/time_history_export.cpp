/*
 * Writes the time history of a sound-level record as worksheets and as a delimited text table.
 * Both writers build the headings first and then walk the samples in stored order through one
 * CTimeHistoryRows, which finds a row's log entry, gives its time and spreads its values over the
 * columns. The heading builder and the CTimeHistoryRows constructor go through the same selected
 * channels and must add the same number of columns for each, or values land under the wrong
 * heading. NextTime carries a running clock, so it has to be called once per sample and in order.
 */
#include "export/soundlevel/time_history_export.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <span>
#include <stdexcept>

#include "export/export_data.h"
#include "export/soundlevel/history_columns.h"
#include "export/soundlevel/meas_log_texts.h"
#include "export/soundlevel/sl_record_values.h"
#include "export/soundlevel/table_text.h"
#include "records/histories/channel_table.h"
#include "records/record/record_helpers.h"

using platform::Format;
using platform::FromUtf8;
using platform::ToUtf8;

namespace {

// Bits of a row's value4. The ten markers use bits 0 to 9, so the overload bits start at bit 10,
// which is 0x400.
constexpr int32_t kOverload = 0x400;
constexpr int32_t kObaOverload = 0x800;
constexpr int32_t kBackErase = 0x8000;
// The log entry types after which NextTime restarts its clock.
constexpr int kRun = 2, kResume = 8;
constexpr int kDirection = 51;
// The number of value columns is the heading count less this. The text table has no type column
// and subtracts one fewer.
constexpr int kFixedColumns = 7;  // number, type, date, time; two overloads and the marker

CString DirectionHeading(int mode) {
  switch (mode) {
    case 0: return u" (Compass)";
    case 2: return u" (% Percent)";
    case 3: return u" (V Volts)";
    default: return u" (\u00b0 Degrees)";
  }
}

// The auxiliary inputs of a full weather station carry temperature and humidity.
const char16_t* StationInputName(int id) {
  // The null result for other ids tells the heading builder to keep the channel's own label.
  switch (id) {
    case 53: return u"Avg Temp";
    case 54: return u"Max Temp";
    case 55: return u"Min Temp";
    case 56: return u"Avg Humidity";
    case 57: return u"Max Humidity";
    case 58: return u"Min Humidity";
    default: return nullptr;
  }
}

// The weather quantity a channel's value is converted as; 0 for none.
int WeatherQuantity(int id, int weatherMode) {
  // These two ids are converted whatever the sensor mode is; the remaining ones count as weather
  // quantities in mode 2 alone.
  if (id == 60 || id == 63) return 2;
  if (weatherMode != 2) return 0;
  if (id == 50 || id == 52) return 1;
  if (id >= 53 && id <= 55) return 2;
  if (id >= 56 && id <= 58) return 3;
  return 0;
}

void CopyBands(std::span<const float> from, int first, int count, float* to) {
  for (int i = 0; i < count; ++i) {
    const size_t k = static_cast<size_t>(first + i);
    // Bands beyond the stored data become 0, so a short or empty row still fills its full set of
    // columns.
    to[i] = k < from.size() ? from[k] : 0.0f;
  }
}

}  // namespace

// value3 holds the bit pattern of a float. A numeric cast would be wrong here: a duration of 1 s
// is stored as the integer 1065353216.
float TimeHistoryRowDuration(const CTimeHistoryRec& row) { return std::bit_cast<float>(row.value3); }
int TimeHistoryRowLogIndex(const CTimeHistoryRec& row) { return row.value1; }

// ---------------------------------------------------------------- rows

CTimeHistoryRows::CTimeHistoryRows(const CNorvRecord& r) : record_(r), units_(r.WeatherUnits()) {
  weatherMode_ = r.WeatherSensorMode();
  directionMode_ = r.WindDirectionMode();
  period_ = CNorvRecord::GetPeriodSeconds(r.ThPeriodCode());
  start_ = r.StartTime();
  const int n = r.timeHistory.GetSelectedCount();
  // A row keeps octave bands, third-octave bands and single values in three separate arrays, so
  // each kind has its own counter. Selecting a single value, an octave spectrum and another single
  // value gives the start positions 0, 0 and 1 and 1 + 12 + 1 = 14 value columns.
  int single = 0, octave = 0, third = 0;
  for (int k = 1; k <= n; ++k) {
    const int index = GetNthTimeHistoryChannel(&r, k);
    // A selected channel without a valid index gets kind 0 and id -1. It still takes one column,
    // as it does in the heading builder.
    const int kind = index < 0 ? 0 : GetTimeHistoryChannelKind(static_cast<unsigned>(index));
    const int id = index < 0 ? -1 : static_cast<int>(TimeHistoryChannelTable[index].id);
    if (kind == kChannelOctave) {
      channels_.push_back({id, kind, 12 * octave++});
      valueCount_ += 12;
    } else if (kind == kChannelThirdOctave) {
      channels_.push_back({id, kind, 36 * third++});
      valueCount_ += 36;
    } else {
      // Remembers the zero-based position of the first direction channel among the values, not its
      // column on the sheet.
      if (id == kDirection && directionColumn_ < 0) directionColumn_ = valueCount_;
      channels_.push_back({id, kind, single++});
      valueCount_ += 1;
    }
  }
  directionWeather_ = (r.FlagWord() & 0x200) && weatherMode_ >= 1 && directionColumn_ >= 0;
  directionTexts_ = directionWeather_ && directionMode_ == 0;
  // The names are converted once and already carry their semicolon, so that MarkerText merely
  // joins strings for each row.
  for (int i = 0; i < 10; ++i) markers_.push_back(ToUtf8(r.MarkerName(i)) + ";");
}

void CTimeHistoryRows::Fill(const CTimeHistoryRec& row, float* values, CString* direction) const {
  // The array must have room for every value column, since the pointer below moves on without a
  // bounds check. A null array means there is nothing to fill.
  if (!values) return;
  float* p = values;
  for (const Channel& ch : channels_) {
    if (ch.kind == kChannelOctave) {
      CopyBands(row.octaves, ch.first, 12, p);
      p += 12;
      continue;
    }
    if (ch.kind == kChannelThirdOctave) {
      CopyBands(row.thirds, ch.first, 36, p);
      p += 36;
      continue;
    }
    // A row without single values gets 0 in these columns, and the direction text is set as well,
    // so that it does not keep the text of the row before.
    if (row.channels.empty()) {
      *p++ = 0.0f;
      if (ch.id == kDirection && direction) *direction = u"0.0";
      continue;
    }
    float x = static_cast<size_t>(ch.first) < row.channels.size() ? row.channels[static_cast<size_t>(ch.first)] : 0.0f;
    // A magnitude above 10000 is taken as no value and replaced by the missing marker. This must
    // come before the conversion, which would otherwise scale it.
    if (std::fabs(x) > 10000.0f) x = kMissingLevel;
    // The missing marker is not converted, since a changed unit would turn it into an
    // ordinary-looking number that later tests no longer recognise.
    if (!row.IsLogEntry() && x > kMissingLevel) {
      if (int q = WeatherQuantity(ch.id, weatherMode_)) x = ConvertWeatherValue(&units_, q, x);
    }
    if (ch.id == kDirection) {
      // A missing direction stays missing; turned into a direction, the marker would read as
      // WNW, -27.8 %, -0.6 V or sector 13.
      CString text = u"---";
      if (x > kMissingLevel) x = FormatWindDirectionWithUnit(text, x, directionMode_, false);
      if (direction) *direction = text;
    }
    *p++ = x;
  }
}

// A null result has two meanings: an ordinary sample, or a log row whose index lies outside the
// log. Callers tell them apart with IsLogEntry.
const CRunRecord* CTimeHistoryRows::Entry(const CTimeHistoryRec& row) const {
  if (!row.IsLogEntry()) return nullptr;
  const int i = TimeHistoryRowLogIndex(row);
  if (i < 0 || i >= record_.measLog.entries.GetSize()) return nullptr;
  return record_.measLog.GetEntry(i);
}

int64_t CTimeHistoryRows::NextTime(const CTimeHistoryRec& row, const CRunRecord* entry) {
  if (!row.IsLogEntry()) {
    // A time below 100 counts as not kept, and the time is then worked out from the start and the
    // durations so far, rounded to the nearest second. With rows of 0.5 s after a run at T, the
    // sums 0, 0.5, 1.0 and 1.5 give T, T+1, T+1 and T+2.
    const int64_t t = row.time >= 100 ? row.time : start_ + static_cast<int64_t>(std::floor(sum_ + 0.5f));
    float d = TimeHistoryRowDuration(row);
    // A duration within 5 ms of the period is taken as the period itself, so that tiny deviations
    // do not add up over a long history: 0.998 s counts as 1 s when the period is 1 s.
    if (std::fabs(d - period_) <= 0.005f) d = period_;
    // The duration is added after the time was taken, so a row is stamped with its beginning, not
    // its end.
    sum_ += d;
    return last_ = t;
  }
  // A log row without an entry repeats the last time and leaves the clock untouched.
  if (!entry) return last_;
  if (row.time >= 100) return last_ = row.time;
  // A run or resume starts a new stretch: later rows count from the entry's time with an empty
  // sum, so the pause before it is not lost. Other entry types repeat the last time.
  if (entry->Type() == kRun || entry->Type() == kResume) {
    start_ = entry->Time();
    sum_ = 0.0f;
    last_ = entry->Time();
  }
  return last_;
}

const char* CTimeHistoryRows::Flag(const CTimeHistoryRec& row, int32_t bit) { return row.value4 & bit ? "Yes" : "No"; }

void CTimeHistoryRows::MarkerText(const CTimeHistoryRec& row, std::string& out) const {
  out.clear();
  // Names appear in the order of their bits. A value4 of 5 has bits 0 and 2 set and gives the
  // first and third marker names, each with its semicolon.
  for (int i = 0; i < 10; ++i)
    if (row.value4 & (1 << i)) out += markers_[static_cast<size_t>(i)];
  if (row.value4 & kBackErase) out += "Back Erase";
}

// ---------------------------------------------------------------- headings

int BuildTimeHistoryHeadings(CExportDataContext& c, const CNorvRecord* r, std::vector<CString>& h,
                             int* overloadColumn, int* obaOverloadColumn) {
  // The list is emptied before the null test, so a missing record leaves no headings of an earlier
  // call behind.
  h.clear();
  if (!r) return 0;
  h = {u"Record #", u"Record Type", u"Date", u"Time"};
  const int n = r->timeHistory.GetSelectedCount();
  for (int k = 1; k <= n; ++k) {
    const int index = GetNthTimeHistoryChannel(r, k);
    const int kind = index < 0 ? 0 : GetTimeHistoryChannelKind(static_cast<unsigned>(index));
    const CString label = index < 0 ? CString() : GetTimeHistoryChannelLabel(r, static_cast<unsigned>(index));
    if (kind == kChannelOctave || kind == kChannelThirdOctave) {
      const bool octave = kind == kChannelOctave;
      const int bands = octave ? 12 : 36;
      for (int b = 0; b < bands; ++b) {
        // Octave bands use every third label starting at index 1: band 0 takes index 1, which is
        // 8.0, and band 11 takes index 34, which is 16000.
        const CString band = c.LocalizeDecimal(ThirdOctaveBandLabel(octave ? 3 * b + 1 : b));
        // The channel's label stands on the first band alone; the following columns show just the
        // frequency.
        h.push_back(b == 0 ? label + u" " + band : band);
        // After the push the list's size is the column number counted from 1, which is how the
        // rules name their column. The same holds for the two overload columns reported below.
        QueueBandRule(c, octave, b, static_cast<int>(h.size()));
      }
      continue;
    }
    const int id = index < 0 ? -1 : static_cast<int>(TimeHistoryChannelTable[index].id);
    CString heading = label;
    if (id == kDirection) {
      heading += DirectionHeading(r->WindDirectionMode());
    } else if (id == 63) {
      heading += r->WeatherUnitSystem() == 1 ? u" (F)" : u" (C)";
    } else if (id >= 75 && id <= 80) {
      // Ids 75 to 80 stand for the statistic levels 0 to 5, and their headings are built from the
      // percentages set in this record rather than from a fixed label.
      heading = u"L" + c.m_strFreqWeighting + c.m_strDetector +
                FormatFixed(r->statPercentages[static_cast<size_t>(id - 75)], 2);
    } else if (const char16_t* name = StationInputName(id); name && r->WeatherSensorMode() == 2) {
      heading = name;
    }
    h.push_back(heading);
    if (id >= 0)
      if (CMyCondFormat* rule = c.MakeCondFormat(id, static_cast<int>(h.size()))) c.m_arrCondFormats[0].Add(rule);
  }
  h.push_back(u"Ovrld.");
  if (overloadColumn) *overloadColumn = static_cast<int>(h.size());
  h.push_back(u"OBA Ovrld.");
  if (obaOverloadColumn) *obaOverloadColumn = static_cast<int>(h.size());
  h.push_back(u"Marker");
  return static_cast<int>(h.size());
}

// ---------------------------------------------------------------- sheets

int TimeHistoryRowsPerSheet(int64_t rows, int rowsPerSheet) {
  // One row of the worksheet is taken by the headings, so at most kMaxRows - 1 samples fit.
  int r = std::clamp(rowsPerSheet, 1, CExcelAutomation::kMaxRows - 1);
  // When the table fills at least one sheet, the limit is rounded down to whole blocks. If a block
  // held 1000 rows, a limit of 2500 would become 2000. A limit smaller than one block is kept, as
  // rounding would make it 0.
  if (rows >= r && r >= kBlockRows) r -= r % kBlockRows;
  return r;
}

int TimeHistorySheetCount(int64_t rows, int rowsPerSheet) {
  if (rows < 1) return 0;
  const int64_t r = TimeHistoryRowsPerSheet(rows, rowsPerSheet);
  // Rounds up, so 2001 rows at 1000 a sheet need 3 sheets.
  return static_cast<int>((rows + r - 1) / r);
}

void WriteExcelTimeHistory(CExportDataContext& c) {
  CNorvRecord* r = c.m_pRecord;
  CExcelAutomation* xl = c.m_pExcel.get();
  if (!r || !xl) return;
  // Building the headings adds rules to these queues, so leftovers of an earlier table must go
  // first, or they would be applied to columns of this one.
  ClearValueRuleQueues(c);
  const int64_t n = r->timeHistory.samples.GetSize();
  if (n < 1) return;
  std::vector<CString> headings;
  int overloadColumn = 0, obaOverloadColumn = 0;
  const int h = BuildTimeHistoryHeadings(c, r, headings, &overloadColumn, &obaOverloadColumn);
  if (h < 1) return;
  // Tested before a sheet is taken, so a table that is too wide leaves no half-written worksheet.
  // The queues were already filled by the headings and are emptied before the throw.
  if (h > CExcelAutomation::kMaxColumns) {
    ClearValueRuleQueues(c);
    throw std::runtime_error(platform::FormatA("The time history has %d columns; a worksheet holds %d.", h,
                                               CExcelAutomation::kMaxColumns));
  }
  const int v = h - kFixedColumns;
  const int perSheet = TimeHistoryRowsPerSheet(n, c.m_nRowsPerSheet);
  const int sheets = TimeHistorySheetCount(n, c.m_nRowsPerSheet);
  CTimeHistoryRows rows(*r);
  // Turns the zero-based value position into a sheet column: four leading columns plus one, so
  // position 0 is column 5, or E. The value 0 means that there is no direction column to treat
  // specially.
  const int directionColumn = rows.DirectionIsWeather() ? 5 + rows.DirectionColumn() : 0;
  const CString lastValue = CExcelAutomation::ColumnToLetters(4 + v);

  std::vector<float> values(static_cast<size_t>(std::max(v, 1)));
  std::vector<CExcelAutomation::DirectCell> cells(static_cast<size_t>(h));
  std::string type, marker, direction;
  CString directionText;
  // Counts samples across the sheets and is not reset, so the record numbers go on from one sheet
  // to the next.
  int64_t next = 0;
  for (int s = 0; s < sheets; ++s) {
    const CString name = sheets > 1 ? Format("Time History %d", s + 1) : CString(u"Time History");
    if (!c.TakeSheet(name)) throw std::runtime_error(ToUtf8(xl->GetLastError()));
    const int onSheet = static_cast<int>(std::min<int64_t>(n - next, perSheet));
    // Row 1 holds the headings, so the samples stand in rows 2 to onSheet + 1.
    const int last = onSheet + 1;
    for (int i = 0; i < h; ++i) xl->SetCellText(CExcelAutomation::CellNameAt(i + 1, 1), headings[static_cast<size_t>(i)]);
    // The columns' styles hold for the whole sheet; they are declared before its rows leave.
    xl->FormatRange(u"C2", CExcelAutomation::CellName(u"C", last), 0, c.m_strXlDateFormat.c_str());
    xl->FormatRange(u"D2", CExcelAutomation::CellName(u"D", last), 0, u"hh:mm:ss");
    if (v > 0) xl->FormatRange(u"E2", CExcelAutomation::CellName(lastValue, last), 0, c.m_strFmt1.c_str(), CExcelAutomation::kAlignRight);
    if (directionColumn > 0) {
      const CString col = CExcelAutomation::ColumnToLetters(directionColumn);
      xl->FormatRange(CExcelAutomation::CellName(col, 2), CExcelAutomation::CellName(col, last), 0,
                      r->WindDirectionMode() != 0 ? c.m_strFmt2.c_str() : nullptr, CExcelAutomation::kAlignRight);
    }
    xl->BoldRow(1, 1, h);
    xl->BoldColumnRange(u"A", 1, last);
    if (n < kBlockRows) {
      xl->AutoFitColumns(CExcelAutomation::kMaxColumns);
    } else {
      // A long table is not fitted; its dates and times still need room for their text.
      xl->FitColumnToFormat(3, c.m_strXlDateFormat);
      xl->FitColumnToFormat(4, u"hh:mm:ss");
    }

    for (int first = 2; first <= last; first += kBlockRows) {
      c.ThrowIfCancelled();
      const int blockLast = std::min(last, first + kBlockRows - 1);
      for (int row = first; row <= blockLast; ++row, ++next) {
        const CTimeHistoryRec* sample = r->timeHistory.samples.GetAt(static_cast<int>(next));
        for (auto& cell : cells) cell = {};
        // A sample that cannot be fetched still takes an empty row, which keeps the following
        // samples in the rows that match their numbers.
        if (!sample) {
          if (!xl->WriteRowDirect(row, 1, cells.data(), h)) throw std::runtime_error(ToUtf8(xl->GetLastError()));
          continue;
        }
        const CRunRecord* entry = rows.Entry(*sample);
        const int64_t t = rows.NextTime(*sample, entry);
        // A log row whose entry is not found gets no number, type or time; its overload and marker
        // cells are still written below.
        if (!sample->IsLogEntry() || entry) {
          cells[0] = {CExcelAutomation::DirectCell::kNumber, static_cast<double>(next + 1), {}};
          if (entry) {
            type = ToUtf8(CNorvMeasLogTexts::GetEventTypeText(entry->Type()));
            cells[1] = {CExcelAutomation::DirectCell::kText, 0.0, type};
          }
          const double serial = CExcelAutomation::DateSerial(t);
          // A serial below 1 is no usable date, so both cells stay empty. Otherwise date and time
          // hold the same serial, and the formats of columns C and D show its two parts.
          if (serial >= 1.0) {
            cells[2] = {CExcelAutomation::DirectCell::kNumber, serial, {}};
            cells[3] = cells[2];
          }
        }
        // A row of the measurement log (a pause, a resume) holds no values: its value cells stay
        // empty, where a 0 would read as a level of 0 dB and count in the user's own sums.
        if (!sample->IsLogEntry()) {
          rows.Fill(*sample, values.data(), &directionText);
          for (int i = 0; i < v; ++i)
            cells[static_cast<size_t>(4 + i)] = {CExcelAutomation::DirectCell::kNumber,
                                                 slexport::StoredReal(values[static_cast<size_t>(i)]), {}};
        }
        // Must follow the loop above, which has just put a number in this cell; the compass text
        // replaces it.
        if (rows.DirectionTexts() && !sample->IsLogEntry()) {
          direction = ToUtf8(directionText);
          cells[static_cast<size_t>(directionColumn - 1)] = {CExcelAutomation::DirectCell::kText, 0.0, direction};
        }
        rows.MarkerText(*sample, marker);
        // The last three columns are counted from the end, so they stay right however many value
        // columns there are.
        cells[static_cast<size_t>(h - 3)] = {CExcelAutomation::DirectCell::kText, 0.0, CTimeHistoryRows::Flag(*sample, kOverload)};
        cells[static_cast<size_t>(h - 2)] = {CExcelAutomation::DirectCell::kText, 0.0, CTimeHistoryRows::Flag(*sample, kObaOverload)};
        cells[static_cast<size_t>(h - 1)] = {CExcelAutomation::DirectCell::kText, 0.0, marker};
        if (!xl->WriteRowDirect(row, 1, cells.data(), h)) throw std::runtime_error(ToUtf8(xl->GetLastError()));
      }
    }
    // One rule set per column over the sheet's rows: rules per block would be kept until the
    // sheet closes, a week of rows holding thousands of them.
    if (v > 0) {
      xl->GreyOutMissingValues(u"E2", CExcelAutomation::CellName(lastValue, last));
      for (int q : {2, 3, 1}) c.ApplyThresholdQueue(q, 2, last, true);
    }
    // Rows with an overload are marked in column A.
    xl->AddRowHighlightCondition(u"A", CExcelAutomation::CellNameAt(overloadColumn, 2),
                                 CExcelAutomation::CellNameAt(obaOverloadColumn, 2), last, 1);
  }
  ClearValueRuleQueues(c);
}

// ---------------------------------------------------------------- text

int WriteTextTimeHistory(CExportDataContext& c, CExportTextFile& file) {
  CNorvRecord* r = c.m_pRecord;
  if (!r) return 0;
  const int64_t n = r->timeHistory.samples.GetSize();
  if (n < 1) return 0;
  file.Write(u"\n\nTime History");
  std::vector<CString> headings;
  if (BuildTimeHistoryHeadings(c, r, headings) < 1) return 0;
  // Drops Record Type, the second heading. In the text table a log row shows its type in the first
  // value field instead.
  headings.erase(headings.begin() + 1);
  const int v = static_cast<int>(headings.size()) - (kFixedColumns - 1);
  file.Write(u"\n");
  // In the TAB format the fields of this table stand in columns of 15 characters. The one line
  // object is reused for the headings and the rows, as Finish empties it.
  CTableLine line(c, 15);
  for (const CString& heading : headings) line.Field(heading);
  line.Finish(file);

  CTimeHistoryRows rows(*r);
  CDateText date(c.m_strDateFormat);
  std::vector<float> values(static_cast<size_t>(std::max(v, 1)));
  CString directionText;
  std::string marker;
  for (int64_t i = 0; i < n; ++i) {
    if (i % kBlockRows == 0) c.ThrowIfCancelled();
    const CTimeHistoryRec* sample = r->timeHistory.samples.GetAt(static_cast<int>(i));
    if (!sample) continue;
    const CRunRecord* entry = rows.Entry(*sample);
    const int64_t t = rows.NextTime(*sample, entry);
    // Skipped rows leave a gap in the numbering, because the number printed is the position in the
    // record. It thus agrees with the number on the worksheet.
    if (sample->IsLogEntry() && !entry) continue;
    line.Int(i + 1);
    line.Field(date.Date(t));
    CDateText::AppendTime(line.Open(), t);
    // A log row has a shorter layout: after the time come its type and its detail text, and the
    // line ends there without values, overloads or marker. The detail goes through Text, so a
    // delimiter in it does not split the field.
    if (entry) {
      line.Field(CNorvMeasLogTexts::GetEventTypeText(entry->Type()));
      line.Text(CNorvMeasLogTexts::GetEventDetailText(r, entry->Type(), entry->Cause(), entry->Value()));
      line.Finish(file);
      continue;
    }
    rows.Fill(*sample, values.data(), &directionText);
    for (int k = 0; k < v; ++k) {
      // In compass mode the direction is written as its text; in the other modes the number that
      // Fill returned goes out with one decimal like its neighbours.
      if (k == rows.DirectionColumn() && rows.DirectionTexts())
        line.Field(directionText);
      else
        line.Fixed(values[static_cast<size_t>(k)], 1);
    }
    line.Field(CTimeHistoryRows::Flag(*sample, kOverload));
    line.Field(CTimeHistoryRows::Flag(*sample, kObaOverload));
    rows.MarkerText(*sample, marker);
    line.Text(marker);
    line.Finish(file);
  }
  // Finish writes to the file just when enough lines have gathered, so the rest must be sent here.
  line.Flush(file);
  return 0;
}

void InstallTimeHistoryWriters(CExportWriters& w) {
  w.excelTimeHistory = WriteExcelTimeHistory;
  // The wrapper drops the int result, so that the entry has the form of a writer without a return
  // value.
  w.textTimeHistory = [](CExportDataContext& c, CExportTextFile& f) { WriteTextTimeHistory(c, f); };
}
