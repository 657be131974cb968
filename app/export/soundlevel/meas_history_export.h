// The "Measurement History" worksheet and text section of a sound-level record (one row per
// interval entry: times, levels, event counts, statistics, position, weather, overloads and
// band spectra) and its "M.H. Spectral Ln" sheets and section (six rows per entry, one per Ln
// percentage). No widget code.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/text.h"

class CExportDataContext;
class CExportTextFile;
class CIntervalInfo;
class CNorvRecord;
struct CExportWriters;

// One column of the measurement-history table: its heading, how its cells are written and the
// value of an entry (for the worksheet, or for the text where the two differ).
struct MeasHistoryColumn {
  enum Kind { kInt, kNumber, kText, kDate, kTime };
  struct Value {
    double number = 0.0;
    int64_t time = 0;
    std::string text;
  };
  CString heading;
  Kind kind = kNumber;
  const char16_t* numberFormat = nullptr;  // worksheet format; null for none
  bool right = false;                      // right-aligned in the worksheet
  int textDecimals = 1;                    // kNumber in text
  std::function<void(const CIntervalInfo&, bool text, Value&)> value;
};

// The table's columns in order, with the rules of the level and band columns queued (queues 1
// to 3). overloadColumn and obaOverloadColumn get the 1-based columns of "# Overloads" and
// "# OBA Overloads" (0 when there is none).
std::vector<MeasHistoryColumn> BuildMeasHistoryColumns(CExportDataContext& context, const CNorvRecord& record,
                                                       bool queueRules, int* overloadColumn = nullptr,
                                                       int* obaOverloadColumn = nullptr);

// Spectral Ln: the band count of the entries (0 without spectral Ln), the headings ("Measurement",
// "Ln", the bands) with their band rules, and the entries a sheet takes (whole 545-entry blocks
// when the rows pass the sheet's limit).
int MeasHistorySpectralLnBands(const CNorvRecord& record);
int BuildMhSpectralLnHeadings(CExportDataContext& context, int bands, std::vector<CString>& headings,
                              bool queueRules);
int64_t SpectralLnEntriesPerSheet(int64_t entries, int rowsPerSheet);

void WriteExcelMeasHistory(CExportDataContext& context);
void WriteExcelMhSpectralLn(CExportDataContext& context);
void WriteTextMeasHistory(CExportDataContext& context, CExportTextFile& file);
void WriteTextMhSpectralLn(CExportDataContext& context, CExportTextFile& file);
void InstallMeasHistoryWriters(CExportWriters& writers);
