// The "Event History" table of a sound-level record (one row per event: times, duration,
// levels, overloads, sound exposure, spectra) and the event time histories (every sample of
// every event under its "Event %d" title): worksheets "Event History" and "Event TH", text
// sections of the same names. The time-history writers also write the decays of an RT-60
// record ("RT60 Detail Time Series", "Decay %d", the bands of its measured range). No widget
// code.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "platform/text.h"

class CEventInfo;
class CExportDataContext;
class CExportTextFile;
class CNorvRecord;
struct CExportWriters;

// The 13 headings of the event table, with the rules of its three level columns (queue 1).
int BuildEventHeadings(CExportDataContext& context, const CNorvRecord& record, std::vector<CString>& headings);

// The band columns of a time-history table: the band values of a sample that it shows.
struct EventBandWindow {
  bool rt60 = false;
  int columns = 0;  // band columns of the table
  // The value column (0-based among the bands) of band k of a sample; -1 when not shown.
  int Column(int k) const { return k >= 0 && k < 36 ? columnOf[static_cast<size_t>(k)] : -1; }
  std::array<int, 36> columnOf{};
};

// Headings of the time-history tables from the first event that is not null ("Event"/"Decay",
// "Record #", "Time", the level, the bands), with the rules of their columns; 0 without one.
int BuildEventRecordHeadings(CExportDataContext& context, const CNorvRecord& record,
                             std::vector<CString>& headings, EventBandWindow& window);

// The samples of all events (the rows of the time-history tables).
int64_t CountEventSamples(const CNorvRecord& record);

void WriteExcelEventHistory(CExportDataContext& context);
void WriteExcelEventSheets(CExportDataContext& context, int64_t totalSamples);
void WriteTextEventHistory(CExportDataContext& context, CExportTextFile& file);
void WriteTextEventDetails(CExportDataContext& context, CExportTextFile& file, int64_t totalSamples);
void InstallEventHistoryWriters(CExportWriters& writers);
