// The decay table ("RT60 Detail": one row per decay and band of the measured range, with the
// decay's date, time, overload, position and exclusion and one column per RT-60 metric) and
// the ensemble decay curves ("Ensemble RT60 Time Series") of an RT-60 record, to workbooks
// and text; the metric headings and rules are shared with the RT-60 summary. No widget code.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/text.h"

class CExportDataContext;
class CExportTextFile;
class CNorvRecord;
struct CExportWriters;

// The record is an RT-60 record (false for none).
bool IsRt60(const CNorvRecord* record);

// One heading per metric column of the context's list from `first` (0-based) on, each with its
// rule in the metric queue (queue 5); the 1-based columns of T20 and T30 (0 when absent) go to
// t20Column and t30Column. Returns the next free column index.
int BuildMetricHeadings(CExportDataContext& context, const CNorvRecord& record, std::vector<CString>& headings,
                        int* t20Column = nullptr, int* t30Column = nullptr);
// "Decay #", "Date", "Time", "Overload", "Position", "Exclude", then the metric headings.
int BuildRt60DetailHeadings(CExportDataContext& context, const CNorvRecord& record, std::vector<CString>& headings,
                            int* t20Column = nullptr, int* t30Column = nullptr);

// A metric value as the tables show it: times in ms, ratios in per mille and percent, and
// -99.94 for a value that is missing (or 0 where 0 means none).
double Rt60MetricValue(int kind, float value);
// The worksheet number format of a metric kind ("0" times, "0.00" ratios, "0.0" levels).
const CString& Rt60MetricFormat(const CExportDataContext& context, int kind);
// The decimals of a shown value in text: times 0 (2 when missing), levels 1, ratios 2.
int Rt60MetricDecimals(int kind, double shown);
// Kinds whose cells are coloured by their thresholds (and get a right border).
bool Rt60MetricColours(int kind);
// The metric kinds that get a column, in the list's order (EDT only with extended metrics).
std::vector<int> Rt60MetricKinds(const CExportDataContext& context);
// Deletes the rules of the metric queue.
void DeleteRt60MetricRules(CExportDataContext& context);

void WriteExcelRt60Ensemble(CExportDataContext& context);
void WriteTextRt60Ensemble(CExportDataContext& context, CExportTextFile& file);
void WriteExcelRt60Detail(CExportDataContext& context);
// Returns the samples of all decays' time histories (they decide the decay time histories).
int WriteTextRt60Detail(CExportDataContext& context, CExportTextFile& file);
// Installs the RT-60 writers: summary, decay table and ensemble.
void InstallRt60DetailWriters(CExportWriters& writers);
