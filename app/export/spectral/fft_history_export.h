// The FFT measurement history of an FFT record: one worksheet per spectrum ("FFT Measurement
// History (Avg)" and "(Max)"), a row per measurement with its date, time, duration, overloads,
// count and level, then one column per spectrum line (up to 6,401: column 6410), and one text
// section with both spectra. Rows stream out as they are made, so memory stays flat in the
// number of measurements. No widget code.
#pragma once
#include <vector>

#include "platform/text.h"

class CExportDataContext;
class CExportTextFile;
class CNorvRecord;
struct CExportWriters;

// The nine headings before the line columns; spectrum 0 names the level "L?eq", 1 "L?peak (max)".
int GetFftHistoryHeadings(const CExportDataContext& context, const CNorvRecord* record, std::vector<CString>& out,
                          int spectrum);
// The frequency of every line of the record (line i at i x resolution) and the 0-based
// lines below 3 Hz; returns the record's line count.
// Lines below this frequency lie under the analyser's lower limit and are greyed.
constexpr float kLowFrequency = 3.0f;

int BuildFftFrequencies(const CNorvRecord* record, std::vector<float>& out, float resolution,
                        std::vector<int>* lowLines = nullptr);
// The cells of a workbook holding the history sheets (for the zip format's hint).
int64_t FftHistoryCells(const CNorvRecord& record);

void WriteExcelFftHistory(CExportDataContext& context, int spectrum);
void WriteTextFftHistory(CExportDataContext& context, CExportTextFile& file);
void InstallFftHistoryWriters(CExportWriters& writers);
