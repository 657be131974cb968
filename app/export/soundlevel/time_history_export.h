// The "Time History" worksheets and text section of a sound-level record: one row per logged
// sample or measurement-log entry, with its number, date and time, the values of the logged
// channels, the overload flags and the markers. A week of 1-second rows is streamed: rows
// leave in 5000-row blocks (workbook) or 64 kB pieces (text), so memory does not grow with the
// time history. No widget code.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/text.h"
#include "records/levels/level_format.h"

class CExportDataContext;
class CExportTextFile;
class CNorvRecord;
class CRunRecord;
class CTimeHistoryRec;
struct CExportWriters;

// What a row of the stored time history says beyond its values: the duration of its interval
// (seconds, the row's third stored word as a float) and, for a log-entry row, the index of its
// measurement-log entry (the first stored word).
float TimeHistoryRowDuration(const CTimeHistoryRec& row);
int TimeHistoryRowLogIndex(const CTimeHistoryRec& row);

// The logged channels of a record and the row values they give.
class CTimeHistoryRows {
 public:
  explicit CTimeHistoryRows(const CNorvRecord& record);

  // V: value columns of a row (12 per octave channel, 36 per third-octave channel, else 1).
  int ValueCount() const { return valueCount_; }
  // 0-based value column of the direction channel; -1 without one.
  int DirectionColumn() const { return directionColumn_; }
  // The direction column shows compass texts (weather data, a weather sensor, compass mode).
  bool DirectionTexts() const { return directionTexts_; }
  // The direction column holds weather directions (weather data and a weather sensor).
  bool DirectionIsWeather() const { return directionWeather_; }

  // The row's V values into values; the direction text of the row (when the record has a
  // direction channel) into direction.
  void Fill(const CTimeHistoryRec& row, float* values, CString* direction) const;

  // The row's time, walking the rows in order: the stored time from 100 on; else the start
  // (restarted by Run and Resume entries) plus the rounded sum of the earlier durations. A
  // duration within 0.005 s of the interval counts as the interval (the record is not changed).
  int64_t NextTime(const CTimeHistoryRec& row, const CRunRecord* entry);

  // The row's measurement-log entry; null for an ordinary row or an invalid index.
  const CRunRecord* Entry(const CTimeHistoryRec& row) const;
  // "Yes"/"No" of flag 0x400 and 0x800, and the marker text ("M1;M3;Back Erase").
  static const char* Flag(const CTimeHistoryRec& row, int32_t bit);
  void MarkerText(const CTimeHistoryRec& row, std::string& out) const;

 private:
  struct Channel {
    int id;
    int kind;
    int first;  // first value in the row's single, octave or third-octave values
  };
  const CNorvRecord& record_;
  std::vector<Channel> channels_;
  std::vector<std::string> markers_;
  WeatherUnitSource units_;
  int valueCount_ = 0;
  int directionColumn_ = -1;
  bool directionTexts_ = false;
  bool directionWeather_ = false;
  int weatherMode_ = 0;
  int directionMode_ = 0;
  float period_ = 0.0f;
  int64_t start_ = 0;
  float sum_ = 0.0f;
  int64_t last_ = 0;
};

// The column headings (H of them; V = H - 7) with the rules of their columns queued (queue 1
// single values, 2 octave bands, 3 third-octave bands). overloadColumn and obaOverloadColumn
// get the 1-based columns of "Ovrld." and "OBA Ovrld.". 0 for a null record.
int BuildTimeHistoryHeadings(CExportDataContext& context, const CNorvRecord* record,
                             std::vector<CString>& headings, int* overloadColumn = nullptr,
                             int* obaOverloadColumn = nullptr);

// Rows a time-history sheet takes: the workbook's row limit, cut to whole 5000-row blocks
// when the rows reach it; and the sheets a time history of `rows` rows needs.
int TimeHistoryRowsPerSheet(int64_t rows, int rowsPerSheet);
int TimeHistorySheetCount(int64_t rows, int rowsPerSheet);

void WriteExcelTimeHistory(CExportDataContext& context);
int WriteTextTimeHistory(CExportDataContext& context, CExportTextFile& file);
void InstallTimeHistoryWriters(CExportWriters& writers);
