// The sections of a record's report: each takes the rows, the record and the view's state and
// draws its lines from a shared line counter, advancing it by exactly the lines it takes. The
// line counts (report_line_counts.h) give the same numbers without drawing.
#pragma once
#include <array>

#include <QString>

#include "records/norv_record.h"
#include "shell/report_rows.h"

namespace shell {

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

}  // namespace shell
