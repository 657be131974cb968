// The analyser settings that every sheet and text section of an FFT record repeats (span,
// lines, resolution, window, weighting, run mode, count, time, history, range, gain and, on
// the detail sheets, the FFT overloads and run times), and the values of an FFT record that
// the FFT writers share. Writing the block sets the context's frequency number format
// (m_strFmt1Plain) to the decimals of the resolution. No widget code.
#pragma once
#include "platform/text.h"
#include "export/soundlevel/summary_common.h"

class CExportDataContext;
class CExportTextFile;
class CNorvRecord;

namespace fftexport {

enum SettingsMode { kSettingsOnly = 0, kSettingsHighlighted = 1, kSettingsWithRuns = 2 };

bool IsFft(const CNorvRecord* record);
// The record's line count, within 0 and the analyser's 6401 lines.
int SpectrumLines(const CNorvRecord& record);
// Hz per line: the span over the line count (0 without lines).
float Resolution(const CNorvRecord& record);
// The number of significant decimals of the resolution.
int ResolutionDecimals(float resolution);
// The FFT overload level in dB: the overload level, 33.0 dB lower in the low range; a missing
// level stays -99.94.
float FftOverloadLevel(const CNorvRecord& record);
// The "Count Stop" and "Timed Stop" codes of the record's stop mode.
inline bool CountsStop(int stopMode) { return stopMode == 1 || stopMode == 2; }
inline bool TimedStop(int stopMode) { return stopMode == 2; }
// A label padded with blanks to 20 characters, as every summary pads them.
using slexport::Padded;

// The rows from `row` of the current worksheet; on return `row` is the next free row and
// `resolution` holds span / lines.
void WriteExcelFftSettings(CExportDataContext& context, int& row, float& resolution, int mode);
// The lines of the text block; `section` "Overall" writes the gain without its sign's blank,
// "Summary" the summary's form (no overload lines).
void WriteTextFftSettings(CExportDataContext& context, CExportTextFile& file, float& resolution,
                          const CString& section);
// "Start", "Stop" (dates), "Duration", "Run Time" and "Pause" (durations) from `row`; on
// return `row` is past the empty row after them.
void WriteExcelRunTimes(CExportDataContext& context, int& row);
// The head of the history and tonality sheets: the bold title in A1, the settings block from
// row 2, then the record and overall counts; returns the row of the record count.
int WriteExcelFftHead(CExportDataContext& context, const CString& title, int mode, float& resolution);
// The same head as text ("History" settings, the counts, an empty line); returns the resolution.
float WriteTextFftHead(CExportDataContext& context, CExportTextFile& file, const CString& title);

}  // namespace fftexport

namespace fftexport {
// "L", the weighting letter (index 0 A, 1 C, 2 Z) and the suffix, then " (dB)" when `unit`.
CString LevelName(int weighting, const char16_t* suffix, bool unit = true);
}  // namespace fftexport
