// The record tables: events, intervals ("Measurement Records"), time history, and the printed
// FFT history. Each is a header block, a line of column titles and one line per row. On
// screen only the rows inside the window are visited, so a table of any length draws a
// screen in the same time; on paper every page continues where the previous one stopped,
// computed from the record alone, so any page range prints the right rows.
#include <algorithm>
#include <cmath>

#include "export/soundlevel/meas_log_texts.h"
#include "export/soundlevel/time_history_export.h"
#include "records/levels/level_format.h"
#include "records/histories/channel_table.h"
#include "records/histories/event_info.h"
#include "records/histories/interval_info.h"
#include "records/record/record_helpers.h"
#include "records/record/record_results.h"
#include "shell/report/report_sections.h"
#include "shell/report/report_texts.h"

namespace shell {

namespace {

// Draws the event, interval, time-history and FFT-history tables, to a scrolling window or to
// numbered pages. Both ways go through TableRowCount, which refreshes the cache in the report
// state, and then share DrawTableHeader, DrawTitles and DrawRow, which pick the drawing by table
// kind. Row and page sums rest on HeaderLinesOf, which predicts the header height without drawing,
// so it has to agree with DrawTableHeader line for line. The time-history titles and values walk
// the same cached channel list, which keeps each column under its title.
constexpr int kShownChannels = 6;

QString Text(const CString& s) { return Q(s); }

QString LevelText(float v) { return ReportLevelText(v); }

// Date order 1 puts the day first; any other value gives year, month, day.
QString DateText(const CNorvRecord& r, int64_t t) {
  return QString::fromStdString(FormatRecordTime(t, r.DateOrder() == 1 ? "%d/%m/%y" : "%y/%m/%d"));
}
QString TimeText(int64_t t) { return QString::fromStdString(FormatRecordTime(t, "%H:%M:%S")); }

// An index outside the log gives null instead of reaching GetEntry; the caller then draws the row
// number alone.
const CRunRecord* LogEntryAt(const CNorvRecord& r, int32_t index) {
  if (index < 0 || index >= r.measLog.entries.GetSize()) return nullptr;
  return r.measLog.GetEntry(index);
}

// The weather quantity a time-history channel's values are converted as; 0 for none.
int ChannelWeatherQuantity(unsigned id, int sensorMode) {
  // These two ids are converted whatever the sensor mode, so they are tested before the mode turns
  // the rest away.
  if (id == 60 || id == 63) return 2;
  if (sensorMode != 2) return 0;
  if (id == 50 || id == 52) return 1;
  if (id >= 53 && id <= 55) return 2;
  if (id >= 56 && id <= 58) return 3;
  return 0;
}
// Left out of ChannelWeatherQuantity because a direction is not converted as a quantity;
// ChannelValueText hands it to FormatWindDirection.
constexpr unsigned kWindDirectionChannel = 51;

// ---- Events ----

QStringList EventTitles(ReportContext& c) {
  const ReportState& s = c.state;
  const QString max = ReportMetricName(s.freqIndex, s.detectorIndex, ReportText(IDS_SUFFIX_MAX));
  // The nine titles stand in the order of the nine texts in DrawEventRow, so a column has to be
  // changed in both.
  return {ReportText(IDS_RECORD_NO),
          ReportText(IDS_DATE),
          ReportText(IDS_TIME),
          ReportText(IDS_DURATION),
          ReportMetricName(s.freqIndex, c.record.DetectorInLeq() ? s.detectorIndex : -1, "eq"),
          max,
          max + " " + ReportText(IDS_TIME),
          ReportMetricName(s.peakIndex, -1, ReportText(IDS_SUFFIX_PEAK_MAX)),
          ReportText(IDS_TRIG_LEVEL)};
}

void DrawEventHeaderRow(ReportContext& c, int line) { c.rows.DrawNineColumnRow(line, EventTitles(c)); }

// row is a place in the list of present events, not an event index. If events 0 and 2 exist, rows
// 0 and 1 are numbered 1 and 3, so the numbers stay those of the record.
void DrawEventRow(ReportContext& c, int line, int row) {
  const int index = c.state.tables.presentEvents[size_t(row)];
  const CEventInfo* e = c.record.EventAt(index);
  if (!e) return;
  c.rows.DrawNineColumnRow(line, {QString::number(index + 1), DateText(c.record, e->Start()), TimeText(e->Start()),
                                  Text(FormatDuration(e->Duration())), LevelText(e->Leq()), LevelText(e->Lmax()),
                                  TimeText(e->MaxTime()), LevelText(e->Peak()), LevelText(e->TrigLevel())});
}

// ---- Intervals and the FFT history ----

QStringList IntervalTitles(ReportContext& c) {
  const ReportState& s = c.state;
  // Same order as the texts in DrawIntervalRow, where the exposure follows Leq. The FFT history
  // uses these titles too.
  return {ReportText(IDS_RECORD_NO),
          ReportText(IDS_DATE),
          ReportText(IDS_TIME),
          ReportText(IDS_DURATION),
          ReportMetricName(s.freqIndex, c.record.DetectorInLeq() == 1 ? s.detectorIndex : -1, "eq"),
          ReportMetricName(s.freqIndex, -1, "E"),
          ReportMetricName(s.freqIndex, s.detectorIndex, ReportText(IDS_SUFFIX_MAX)),
          ReportMetricName(s.freqIndex, s.detectorIndex, ReportText(IDS_SUFFIX_MIN)),
          ReportMetricName(s.peakIndex, -1, ReportText(IDS_SUFFIX_PEAK_MAX))};
}

void DrawIntervalHeaderRow(ReportContext& c, int line) { c.rows.DrawNineColumnRow(line, IntervalTitles(c)); }

void DrawIntervalRow(ReportContext& c, int line, int row) {
  const CIntervalInfo* v = c.record.IntervalAt(row);
  // Missing intervals are not filtered out as missing events are: the row stays, with its number
  // alone.
  if (!v) {
    c.rows.DrawNineColumnRow(line, {QString::number(row + 1)});
    return;
  }
  const float run = v->RunTime();
  // Exposure is Leq plus ten times the logarithm of the run time: a run of 100 at 80 gives 20 + 80
  // = 100. A run of zero has no logarithm and a missing Leq no meaning, so both show "---".
  const QString exposure = run > 0 && v->Leq() > kMissingLevel ? LevelText(10.0f * std::log10(run) + v->Leq()) : "---";
  c.rows.DrawNineColumnRow(line, {QString::number(row + 1), DateText(c.record, v->Start()), TimeText(v->Start()),
                                  Text(FormatDuration(run + v->PauseTime())), LevelText(v->Leq()), exposure,
                                  LevelText(v->Lmax()), LevelText(v->Lmin()), LevelText(v->Lpeak())});
}

// ---- Time history ----

QStringList TimeHistoryTitles(ReportContext& c) {
  const CNorvRecord& r = c.record;
  const ReportState& s = c.state;
  // Three fixed titles and up to six channels fill the nine columns, which is why the cache trims
  // the channel list.
  QStringList titles = {ReportText(IDS_RECORD_NO), ReportText(IDS_DATE), ReportText(IDS_TIME)};
  const ChannelLabelSettings labels = r.LabelSettings();
  static const int kWeatherTitles[] = {IDS_AVG_TEMP, IDS_MAX_TEMP, IDS_MIN_TEMP,
                                       IDS_AVG_HUMIDITY, IDS_MAX_HUMIDITY, IDS_MIN_HUMIDITY};
  for (const auto& [index, column] : s.tables.channels) {
    const unsigned id = TimeHistoryChannelTable[index].id;
    const int ln = GetLnChannelNumber(index);
    // A result of zero or more marks a statistical channel, whose title carries the record's own
    // percentage. Zero is a valid number, so the test must not be "greater than zero".
    if (ln >= 0) {
      CString name;
      FormatMetricName(name, u"L%s%s", s.freqIndex, s.detectorIndex, u"");
      titles << Q(name) + Q(FormatFixed(r.statPercentages[size_t(ln)], 2));
    } else if (r.WeatherSensorMode() == 2 && id >= 53 && id <= 58) {
      // Ids 53 to 58 map straight onto the six titles: id 56 takes entry 3, the average humidity.
      titles << ReportText(kWeatherTitles[id - 53]);
    } else {
      titles << Q(GetTimeHistoryChannelLabel(&labels, unsigned(index)));
    }
  }
  return titles;
}

void DrawTimeHistoryHeaderRow(ReportContext& c, int line) { c.rows.DrawNineColumnRow(line, TimeHistoryTitles(c)); }

QString ChannelValueText(const CNorvRecord& r, unsigned id, float x) {
  // The range is tested here as well, so a direction that is missing, too large or not a number
  // falls through to the "---" below.
  if (id == kWindDirectionChannel && std::fabs(x) <= 10000.0f && x > kMissingLevel) {
    CString value, unit;
    FormatWindDirection(value, unit, x, r.WindDirectionMode());
    return Q(value);
  }
  if (!std::isfinite(x) || std::fabs(x) > 10000.0f || x <= kMissingLevel) return "---";
  // Conversion comes after the checks, because the missing mark and the limit of 10000 apply to
  // the value as stored.
  if (const int q = ChannelWeatherQuantity(id, r.WeatherSensorMode())) x = ConvertWeatherValue(&r, q, x);
  return Q(FormatFixed(x, 1));
}

void DrawTimeHistoryRow(ReportContext& c, int line, int row) {
  const CNorvRecord& r = c.record;
  const CTimeHistoryRec* sample = r.timeHistory.samples.GetAt(row);
  if (!sample) return;
  const QString number = QString::number(row + 1);
  // Log entries share the sample list with measured samples, so they take up rows and count
  // towards the page sums.
  if (sample->IsLogEntry()) {
    const CRunRecord* e = LogEntryAt(r, sample->LogIndex());
    if (!e) {
      c.rows.DrawNineColumnRow(line, {number});
      return;
    }
    // A log row has no channel values: its type and cause take the free columns, so that a
    // longer text ("Calibration Check", "Correction -0.4 s") is never cut by one narrow
    // right-aligned level column, on screen or on paper.
    c.rows.DrawNineColumnRow(line, {number, DateText(r, e->Time()), TimeText(e->Time())});
    // Columns count from 0, so the type covers the first two channel columns and the detail the
    // remaining four.
    c.rows.DrawNineColumnSpan(line, 3, 4, Q(CNorvMeasLogTexts::GetEventTypeText(e->Type())));
    c.rows.DrawNineColumnSpan(line, 5, 8, Q(CNorvMeasLogTexts::GetEventDetailText(&r, e->Type(), e->Cause(), e->Value())));
    return;
  }
  // A sample without a clock time of its own (archives of early versions) stands where the
  // exports put it, never at 1970 nor all at its run's start.
  const int64_t t = sample->time >= 100 ? sample->time : c.state.tables.RowTime(row);
  QStringList texts = {number, DateText(r, t), TimeText(t)};
  for (const auto& [index, column] : c.state.tables.channels) {
    // A sample may hold fewer channels than the list expects; the columns beyond its end show
    // "---".
    const float x = column < int(sample->channels.size()) ? sample->channels[size_t(column)] : kMissingLevel;
    texts << ChannelValueText(r, TimeHistoryChannelTable[index].id, x);
  }
  c.rows.DrawNineColumnRow(line, texts);
}

bool HasBandHistory(const CNorvRecord& r) {
  return r.timeHistory.octaveCount > 0 || r.timeHistory.thirdOctaveCount > 0;
}
// Compares the count taken before trimming; the list itself no longer shows that channels were
// dropped.
bool CutsChannels(const ReportTableCache& t) { return t.selectedChannels > kShownChannels; }

// ---- Header blocks ----

// Draws the header block from `line` and returns the lines it took. On screen the notes follow
// the general information directly; printed, one blank line comes first.
int DrawTableHeader(ReportContext& c, ReportTable table, int line, bool printing) {
  // line is a copy, so the caller's value does not move; it has to add the returned height itself.
  const int start = line;
  ReportRows& rows = c.rows;
  DrawGeneralInformation(c, line);
  switch (table) {
    case ReportTable::kEvents:
      if (printing) ++line;
      rows.DrawHeadingBar(line++, ReportText(IDS_NOTE_FIVE_METRICS));
      rows.DrawHeadingBar(line++, ReportText(IDS_NOTE_USE_EXPORT));
      break;
    case ReportTable::kIntervals:
    case ReportTable::kFftHistory:
      // The two tables differ in this row's last text; the lines used are the same.
      rows.DrawLabelIntRow(line++, ReportText(IDS_MEAS_RECORDS), int(c.record.IntervalCount()),
                           table == ReportTable::kFftHistory ? ReportText(IDS_NA_TEXT) : QString(" "));
      if (printing) ++line;
      rows.DrawHeadingBar(line++, ReportText(IDS_NOTE_FIVE_METRICS));
      rows.DrawHeadingBar(line++, ReportText(IDS_NOTE_USE_EXPORT));
      break;
    case ReportTable::kTimeHistory:
      if (printing) ++line;
      if (HasBandHistory(c.record)) rows.DrawHeadingBar(line++, ReportText(IDS_NO_OBA_DATA));
      if (CutsChannels(c.state.tables))
        rows.DrawHeadingBar(line++, Q(platform::Format(ReportText(IDS_SHOWING_COLUMNS).toUtf8().constData(),
                                                       kShownChannels, c.state.tables.selectedChannels)));
      break;
    case ReportTable::kNone: break;
  }
  return line - start;
}

// Repeats the line count of DrawTableHeader: five lines of general information, the record count
// for intervals, a blank on paper, then the notes. Events on paper give 5 + 1 + 2 = 8. A line
// added to one function and not the other would make pages repeat or skip rows and give the screen
// a wrong length.
int HeaderLinesOf(ReportContext& c, ReportTable table, bool printing) {
  const int blank = printing ? 1 : 0;
  switch (table) {
    case ReportTable::kEvents: return 5 + blank + 2;
    case ReportTable::kIntervals:
    case ReportTable::kFftHistory: return 6 + blank + 2;
    case ReportTable::kTimeHistory:
      return 5 + blank + (HasBandHistory(c.record) ? 1 : 0) + (CutsChannels(c.state.tables) ? 1 : 0);
    case ReportTable::kNone: break;
  }
  return 0;
}

void DrawTitles(ReportContext& c, ReportTable table, int line) {
  switch (table) {
    case ReportTable::kEvents: DrawEventHeaderRow(c, line); break;
    case ReportTable::kIntervals:
    case ReportTable::kFftHistory: DrawIntervalHeaderRow(c, line); break;
    case ReportTable::kTimeHistory: DrawTimeHistoryHeaderRow(c, line); break;
    case ReportTable::kNone: break;
  }
}

void DrawRow(ReportContext& c, ReportTable table, int line, int row) {
  switch (table) {
    case ReportTable::kEvents: DrawEventRow(c, line, row); break;
    case ReportTable::kIntervals:
    case ReportTable::kFftHistory: DrawIntervalRow(c, line, row); break;
    case ReportTable::kTimeHistory: DrawTimeHistoryRow(c, line, row); break;
    case ReportTable::kNone: break;
  }
}

// Every printed page starts at line 3 and ends before the lines per page.
constexpr int kPageTop = 3;

// Takes off the top margin, the title line and the header. With 60 lines per page, events get 60 -
// 3 - 1 - 8 = 48 rows. Zero is allowed: the header may fill the first page.
int RowsOnFirstPage(ReportContext& c, ReportTable table, int lpp) {
  return std::max(0, lpp - kPageTop - 1 - TablePrintHeaderLines(c, table));
}
// Later pages have only the title line, so 60 lines hold 56 rows. At least one is returned because
// TablePageCount divides by this.
int RowsOnLaterPages(int lpp) { return std::max(1, lpp - kPageTop - 1); }

}  // namespace

void ReportTableCache::Refresh(const CNorvRecord& r) {
  const int64_t sampleCount = r.timeHistory.samples.GetSize();
  // The cached lists are kept as long as the record's address, event count and sample count stay
  // the same; code that changes a record otherwise does not cause a rebuild.
  if (record == &r && events == r.EventCount() && samples == sampleCount) return;
  record = &r;
  events = r.EventCount();
  samples = sampleCount;
  presentEvents.clear();
  for (int64_t i = 0; i < events; ++i)
    if (r.EventAt(i)) presentEvents.push_back(int(i));
  rowTimes.clear();
  bool untimed = false;
  // One measured sample without a clock time is enough to need the row times, so the search stops
  // there. Log entries are ignored in this test.
  for (int64_t i = 0; i < samples && !untimed; ++i) {
    const CTimeHistoryRec* s = r.timeHistory.samples.GetAt(i);
    untimed = s && !s->IsLogEntry() && s->time < 100;
  }
  if (untimed) {
    // Times are worked out for the whole table in one pass, so drawing a row far down needs only a
    // look-up. If no sample is untimed, rowTimes stays empty.
    CTimeHistoryRows walk(r);
    rowTimes.reserve(size_t(samples));
    for (int64_t i = 0; i < samples; ++i) {
      const CTimeHistoryRec* s = r.timeHistory.samples.GetAt(i);
      // A missing sample repeats the time before it, or 0 at the start, so that rowTimes has one
      // entry per row and can be indexed by row.
      rowTimes.push_back(s ? walk.NextTime(*s, walk.Entry(*s)) : (rowTimes.empty() ? 0 : rowTimes.back()));
    }
  }
  // Single-value channels in the order of the measurement-name table; beyond six, channels
  // leave from the end, except the ids 5 and 39.
  channels.clear();
  for (size_t index = 0; index < kTimeHistoryChannelCount; ++index) {
    const TimeHistoryChannel& ch = TimeHistoryChannelTable[index];
    // Band spectra do not fit a single column; DrawTableHeader puts a note above the table when
    // the history has them.
    if (ch.kind == kChannelOctave || ch.kind == kChannelThirdOctave) continue;
    const int column = GetTimeHistoryColumn(&r.timeHistory, ch.id, nullptr);
    if (column >= 0) channels.emplace_back(int(index), column);
  }
  // Must be taken before the trimming below, as CutsChannels and the note about shown columns need
  // the full count.
  selectedChannels = int(channels.size());
  // Going backwards keeps the indices still to be visited valid after an erase. Nine channels lose
  // the last three whose ids are neither 5 nor 39.
  for (int i = int(channels.size()) - 1; i >= 0 && int(channels.size()) > kShownChannels; --i) {
    const unsigned id = TimeHistoryChannelTable[channels[size_t(i)].first].id;
    if (id != 5 && id != 39) channels.erase(channels.begin() + i);
  }
}

// Gives 0 for a row out of range and when no times were worked out; in the latter case the samples
// carry their own.
int64_t ReportTableCache::RowTime(int row) const {
  return row >= 0 && size_t(row) < rowTimes.size() ? rowTimes[size_t(row)] : 0;
}

// If several switches are on, events win over time history and time history over intervals. The
// FFT history is chosen for printing only, and only with the FFT report off.
ReportTable ChosenTable(const CNorvRecord& r, const ReportState& s, bool printing) {
  if (r.recordType == CNorvRecord::kSoundLevel) {
    if (s.eventTable) return ReportTable::kEvents;
    if (s.historyTable) return ReportTable::kTimeHistory;
    if (s.intervalTable) return ReportTable::kIntervals;
  } else if (r.recordType == CNorvRecord::kFft && printing && !s.fftReport && s.fftHistory) {
    return ReportTable::kFftHistory;
  }
  return ReportTable::kNone;
}

// Refreshes the cache before counting, which is why the drawing and paging functions call this
// before they touch a row. Events count those present, not all the record announces.
int TableRowCount(ReportContext& c, ReportTable table) {
  c.state.tables.Refresh(c.record);
  switch (table) {
    case ReportTable::kEvents: return int(c.state.tables.presentEvents.size());
    case ReportTable::kIntervals:
    case ReportTable::kFftHistory: return int(c.record.IntervalCount());
    case ReportTable::kTimeHistory: return int(c.record.timeHistory.samples.GetSize());
    case ReportTable::kNone: break;
  }
  return 0;
}

// Header, one title line and the rows: ten events on screen take 7 + 1 + 10 = 18 lines.
int TableScreenLines(ReportContext& c, ReportTable table) {
  const int rows = TableRowCount(c, table);
  return HeaderLinesOf(c, table, false) + 1 + rows;
}

int TablePrintHeaderLines(ReportContext& c, ReportTable table) {
  c.state.tables.Refresh(c.record);
  return HeaderLinesOf(c, table, true);
}

// Rounds the rows left after page one up to whole pages. At 60 lines, 200 events leave 152, and
// (152 + 55) / 56 = 3, so four pages. An empty table still gets one page.
int TablePageCount(ReportContext& c, ReportTable table, int linesPerPage) {
  const int rest = TableRowCount(c, table) - RowsOnFirstPage(c, table, linesPerPage);
  if (rest <= 0) return 1;
  const int later = RowsOnLaterPages(linesPerPage);
  return 1 + (rest + later - 1) / later;
}

// Pages count from 1. At 60 lines, page 3 of the events starts at row 48 + 56 = 104, found without
// drawing pages 1 and 2.
int TableFirstRowOfPage(ReportContext& c, ReportTable table, int page, int linesPerPage) {
  if (page <= 1) return 0;
  return RowsOnFirstPage(c, table, linesPerPage) + (page - 2) * RowsOnLaterPages(linesPerPage);
}

void DrawTableScreen(ReportContext& c, ReportTable table) {
  const int count = TableRowCount(c, table);
  const LineWindow& w = c.rows.Window();
  int line = 0;
  const int header = DrawTableHeader(c, table, line, false);
  DrawTitles(c, table, header);
  const int firstRowLine = header + 1;
  const int first = std::max(0, w.first - firstRowLine);
  const int64_t end = std::min<int64_t>(count, int64_t(w.end) - firstRowLine);
  for (int row = first; row < end; ++row) DrawRow(c, table, firstRowLine + row, row);
}

void DrawTablePage(ReportContext& c, ReportTable table, int page, int linesPerPage) {
  const int count = TableRowCount(c, table);
  int line = kPageTop;
  if (page <= 1) line += DrawTableHeader(c, table, line, true);
  DrawTitles(c, table, line++);
  for (int row = TableFirstRowOfPage(c, table, page, linesPerPage); line < linesPerPage && row < count; ++row)
    DrawRow(c, table, line++, row);
}

}  // namespace shell
