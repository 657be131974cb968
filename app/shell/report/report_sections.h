// The sections of a record's report: each takes the rows, the record and the view's state and
// draws its lines from a shared line counter, advancing it by exactly the lines it takes. The
// line counts (report_line_counts.h) give the same numbers without drawing.
#pragma once
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

#include "records/record/norv_record.h"
#include "shell/report/report_rows.h"

namespace shell {

// What the tables of one record need beyond the record itself, built once per record and kept
// by the view: the events that take a line, the time base of every time-history row (the
// record's own Run and Resume entries before it), and the time-history columns shown.
struct ReportTableCache {
  const CNorvRecord* record = nullptr;
  int64_t events = -1, samples = -1;
  std::vector<int> presentEvents;
  // The time of each time-history row, worked out as the exports work it out (the stored
  // time, or the last Run or Resume plus the earlier rows' durations); empty when every data
  // row carries its own clock time, as the files of every instrument in use do.
  std::vector<int64_t> rowTimes;
  // Shown time-history channels: table index and value column; the count selected.
  std::vector<std::pair<int, int>> channels;
  int selectedChannels = 0;

  void Refresh(const CNorvRecord& r);
  // The time a data row without a clock time of its own stands at.
  int64_t RowTime(int row) const;
};

// What the report view keeps between draws and the sections read or leave behind.
struct ReportState {
  static constexpr int kSections = 12;

  int shownRecord = 1;
  // Display switches (sound level).
  // Show Dose 1 and 2 as kept in the profile; -1 for Dose 1 clears both at the next draw.
  int showDose[2] = {0, 0};
  bool eventTable = false, historyTable = false, intervalTable = false;
  // RT-60 and FFT switches.
  bool roomAcoustics = false, t20 = true, t30 = false;
  int rt60Choice = 1;
  bool fftReport = true, fftGraph = false, fftHistory = false;
  bool printCalHist = true;

  // The record's weighting and detector names and their indices, recomputed when the shown
  // record changes.
  int namesFor = -1;
  int freqIndex = 0, peakIndex = 0, spectrumIndex = 0, detectorIndex = 2;
  QString freqName = "A", peakName = "C", spectrumName = "A", detectorName = "S";
  QChar decimalSeparator = '.';

  // Per dose set, refreshed by every dose-section draw (the settings section reads them).
  struct DoseValues {
    float dose = -1.0f, projectedDose = 0, projectedTwa = 0, twa = 0, lep = 0;
    int exchangeCode = 0;
    float threshold = 0, criterionLevel = 0, criterionHours = 0;
  };
  std::array<DoseValues, 2> dose;

  // RT-60: the view's mode (the choice it drew with) and whether the extra column shows.
  int rt60Mode = 1;
  bool rt60ExtraColumn = false;

  ReportTableCache tables;

  void RefreshNames(const CNorvRecord& record);
};

// Where the sections draw: the rows, and whether this is a printed page (the note wraps over
// the printer's 2..91 hundredths then).
struct ReportContext {
  ReportRows& rows;
  const CNorvRecord& record;
  ReportState& state;
  bool printing = false;
  int printerWidth = 0;

  // The horizontal span of wrapped text (the note).
  std::pair<int, int> WrapSpan() const;
};

// Record gates of the report.
bool ReportSupportsIeq(const CNorvRecord& r);
bool ReportIsQ47OrVyxV15(const CNorvRecord& r);
bool ReportHasOverloadRows(const CNorvRecord& r);      // Q47 >= 1.0 or Vyx >= 1.111
bool ReportHasBandOverloadRows(const CNorvRecord& r);  // and 1/1 or 1/3 data
bool ReportHasLateCounters(const CNorvRecord& r);      // Q47, or Vyx >= 1.115
bool ReportHasCorrectedDba(const CNorvRecord& r);

// "L%s%s" of a weighting and a detector index (negative: none) followed by a suffix.
QString ReportMetricName(int weighting, int detector, const QString& suffix);
QString ReportLevelTime(const CNorvRecord& r, int64_t time);
// A level "%.1f"; "---" at or below the missing level, for the fill value 99999.0 and for what
// is no number.
QString ReportLevelText(float level);
// The two rows of an overload counter, its count and its duration in seconds (the texts' ids);
// "---" in both when the record never received the counter.
void DrawOverloadRows(ReportRows& rows, int& line, int countText, int durationText, bool kept, int32_t count, float seconds);

// A record time in the date order of the record: "%A, %d %B %Y %H:%M:%S" day first.
QString FormatReportDate(const CNorvRecord& r, int64_t time);

void DrawGeneralInformation(ReportContext& c, int& line);
void DrawGeneralInformationLine(ReportContext& c, int& line);
void DrawHeaderSection(ReportContext& c, bool withPosition, int& line);
void DrawNoteSection(ReportContext& c, int& line);
void DrawOverallDataSection(ReportContext& c, int& line);
void DrawStatisticsSection(ReportContext& c, int& line);
void DrawDoseSection(ReportContext& c, int& line);
// The general block and the "no data" heading of a record that did not run.
void DrawNoDataReport(ReportContext& c, int& line);

// Settings and spectra of sound-level records.
void DrawSettingsSection(ReportContext& c, int& line);
void DrawOctaveSpectraSection(ReportContext& c, int& line);
void DrawThirdOctaveSpectraSection(ReportContext& c, int& line);
// Weather, preamplifier sensors and the two calibration histories.
void DrawWeatherSection(ReportContext& c, int& line);
void DrawPreampSensorSection(ReportContext& c, int& line);
void DrawCalHistorySection(ReportContext& c, int& line);
void DrawCalCheckHistorySection(ReportContext& c, int& line);
// FFT records. The resolution span / lines with as many decimals as it has ("3.125", "5").
QString FftResolutionText(unsigned span, unsigned lines, QChar separator);
void DrawFftSettingsSection(ReportContext& c, int& line);
void DrawFftOverallSection(ReportContext& c, int& line);
// RT-60 records: the results table with the grade block, the OBA under-range, the settings.
void DrawRt60ResultsSection(ReportContext& c, int& line);
void DrawRt60ObaSection(ReportContext& c, int& line);
void DrawRt60SettingsSection(ReportContext& c, int& line);

// The twelve band labels of a line ("31.5" ... "16k", or of the third-octave block from
// `first`) with the user's decimal separator.
QStringList ReportBandLabels(const ReportState& s, bool octave, int first);

// Conditions shared by the sections and their line counts.
bool ReportHasWeather(const CNorvRecord& r);
bool ReportHasPreampSensors(const CNorvRecord& r);
int ReportValidCalEntries(const CNorvRecord& r);       // 0 when the section does not apply
int ReportValidCalCheckEntries(const CNorvRecord& r);  // 0 when the section does not apply
// RT-60 results: the band lines drawn (third-octave index k for 36 bands, 1 + 3k for 12) and
// the column kinds of a choice.
std::vector<int> Rt60BandRows(const CNorvRecord& r);
std::vector<int> Rt60Columns(int choice, bool extraColumn);

// The record tables of the report view.
enum class ReportTable { kNone, kEvents, kIntervals, kTimeHistory, kFftHistory };
// The table a record shows by the view's switches (printing: an FFT record's history when
// its report is off and its history on).
ReportTable ChosenTable(const CNorvRecord& r, const ReportState& s, bool printing);
// Lines of the table on screen (header, titles and rows).
int TableScreenLines(ReportContext& c, ReportTable table);
// Header lines of a printed table's first page, counted from line 3 without the titles.
int TablePrintHeaderLines(ReportContext& c, ReportTable table);
int TableRowCount(ReportContext& c, ReportTable table);
// Pages of a printed table of lpp lines a page, and the first row of page p (1-based).
int TablePageCount(ReportContext& c, ReportTable table, int linesPerPage);
int TableFirstRowOfPage(ReportContext& c, ReportTable table, int page, int linesPerPage);
// Draws the lines of the table that the rows' window shows (the screen), or printed page p.
void DrawTableScreen(ReportContext& c, ReportTable table);
void DrawTablePage(ReportContext& c, ReportTable table, int page, int linesPerPage);

}  // namespace shell
