// What the summary worksheet and the summary text section of a sound-level record both show:
// the texts of codes (model, detector, microphone correction, bandwidth), the calibration
// deviation, level names by the record's integration, and the weather rows. No widget code.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/text.h"

class CExportDataContext;
class CExportTextFile;
class CNorvRecord;

namespace slexport {

// A summary worksheet's frame: column A left, B and C right in "0.0", values below -99.0 grey
// from B2 to greyLastCell, A1 "Summary" in bold.
void BeginSummarySheet(CExportDataContext& c, const CString& greyLastCell);
// A summary text label padded with blanks to 20 characters.
CString Padded(const CString& label);
// The rows every summary worksheet begins with. Header: rows 2 to 10 ("Filename" ..
// "Measurement Description"), the firmware cell with firmwareFormat (none when empty).
void WriteExcelHeaderRows(CExportDataContext& c, const CString& firmwareFormat);
// "Start", "Stop", "Duration", "Run Time" and "Pause" from `row`; returns the row after them.
int WriteExcelTimeRows(CExportDataContext& c, int row);
// "Pre Calibration", "Post Calibration" and "Calibration Deviation" from `row`; returns the
// row after them.
int WriteExcelCalibrationRows(CExportDataContext& c, int row);
// The same as text lines: "Filename" .. "Measurement Description"; the five time lines; and an
// empty line with the three calibration lines (an empty line follows a "---" deviation).
void WriteTextHeaderLines(CExportDataContext& c, CExportTextFile& file);
void WriteTextTimeLines(CExportDataContext& c, CExportTextFile& file);
void WriteTextCalibrationLines(CExportDataContext& c, CExportTextFile& file);

// "Tidewell Vyx®", "Pellacord™ Vyx", "Model Q47" or empty.
CString ModelDisplayName(const CNorvRecord& r);
CString DetectorText(const CNorvRecord& r);
CString MicrophoneCorrectionText(const CNorvRecord& r);
CString BandwidthText(const CNorvRecord& r);
// The text of an OBA bandwidth code: 1 "1/1 Octave", 2 "1/3 Octave", 3 "1/1 and 1/3", else "None".
CString BandwidthCodeText(int code);
// "---", the post level (from the log) or post minus pre with two decimals and the unit, or "Unknown";
// missing tells that one calibration is missing.
CString CalibrationDeviation(const CNorvRecord& r, const char* unit, bool& missing);
// The detector index of Leq names: -1 with linear integration, else the record's detector.
int LeqDetector(const CNorvRecord& r);
// The overall-settings rows (label, value): weightings, detector, preamplifier, microphone
// correction, integration, and the band settings of a record with band data.
std::vector<std::pair<CString, CString>> OverallSettings(const CExportDataContext& c);
// "Corrected dBA" of the overall octave spectrum, when the record asks for it (flag bit 18,
// octave data of Z-weighted bands); false otherwise.
bool CorrectedDba(const CExportDataContext& c, float& level);
// A counter's count ("%d") and its seconds (one decimal, right-aligned in `width` characters
// when given) as the summary texts write them; "---" for each when the record never received
// the counter.
CString CounterCountText(bool kept, int32_t count);
CString CounterSecondsText(bool kept, float seconds, int width = 0);
// The profile's "PrintCalHist" of "Settings" (default 1).
bool PrintCalibrationRows();
// The statistical-level name of percentage i (LNF or weighting and detector letters).
CString StatisticsName(const CExportDataContext& c, int i);

// One weather row: label, value (already checked and converted), unit; direction rows carry
// their own text.
struct WeatherRow {
  CString label;
  float value = 0;
  CString unit;
  CString text;          // the compass text of the gust direction in mode 0
  bool windy = false;    // the "Windy Dir" table
};
// The weather rows of a record that has them (empty otherwise).
std::vector<WeatherRow> WeatherRows(const CNorvRecord& r);

// The environment sensor's six values (temperature, humidity, dew point max and min), their
// labels and units; empty without the sensor.
struct EnvironmentRow {
  CString label;
  float value;
  CString unit;
};
std::vector<EnvironmentRow> EnvironmentRows(const CNorvRecord& r);

}  // namespace slexport
