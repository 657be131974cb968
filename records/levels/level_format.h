// Level arithmetic and number, unit and time formatting: free-standing functions that turn
// acoustic quantities into numbers and text. They hold no state.
#pragma once
#include <cstdint>
#include <string>

#include "platform/text.h"
#include "records/levels/power_level.h"
// FormatFixed and its kin: numbers with a fixed count of decimals, as every view shows them.
#include "records/support/fixed_decimals.h"
// -9999.0 marks a missing value in spectra and tone tables.
constexpr float kMissingValue = -9999.0f;

inline bool IsLevelPresent(float level) { return level > kMissingLevel; }
// The time of a level is a real one only past the first day of the time scale: a time the
// measurement never set is a small number (the instrument's bound is 84600 seconds).
inline bool IsLevelTimeKept(int64_t time) { return time > 84600; }
// a - b, or "no level" when either is missing (two missing levels differ by nothing known).
inline float LevelDifference(float a, float b) { return IsLevelPresent(a) && IsLevelPresent(b) ? a - b : kMissingLevel; }

// 10^(level/10).
float LevelToPower(float level);

// Tone-corrected A-weighted level of a 12-band octave spectrum (8 Hz .. 16 kHz); -99.9 for a
// null pointer, -99.94 when the energy sum is not positive or too large.
float GetCorrectedDba(const float levels[12]);

// Time and duration.
CString FormatHms(unsigned seconds);
CString FormatDuration(float seconds);
unsigned SecondsToHhmm(unsigned secondsOfDay);
unsigned HhmmToSeconds(unsigned hhmm);
float PeriodCodeToSeconds(unsigned code);
// A record's clock time (start, event, log entry, level time, FFT measure) as UTF-8 strftime
// text. A record's times are the instrument's wall clock counted as if it were UTC, so their
// calendar fields are shown as they are, with no time-zone conversion, in every view. The
// computer's own times (session log, file times) are local and do not come here.
std::string FormatRecordTime(int64_t time, const char* format);

// Exposure and numbers.
float FormatSoundExposure(float exposure, CString& valueFormat, CString& unitText, bool adaptiveDecimals);
int CountDecimalPlaces(double value, const CString& separator);
CString FormatZeroValue(int decimals, const CString& separator);
// Letters a-z and A-Z, digits 0-9 and the `allowed` characters only; a zero character is none of them.
bool IsValidNameText(const CString& text, const CString& allowed);
CString TabsToFixedColumns(const CString& text, int width);
void PadRight(CString& text, int length);

// A spectrum block: the fourth 32-bit word is the band count, then up to 36 float values.
struct SpectrumBlock {
  int32_t words[3];
  int32_t bandCount;
  float bands[36];
};
CString FormatSpectrumText(const SpectrumBlock* block, char16_t separator);

// Code tables: entries of code, string-resource id and value.
struct CodeEntry {
  int32_t code;
  int32_t stringId;
  union {
    uint32_t value;
    float fvalue;
  };
};
unsigned LookupCodeValue(const CodeEntry* table, int count, int code);
float LookupCodeFloat(const CodeEntry* table, int count, int code);
int LookupCodeStringId(const CodeEntry* table, int count, int code);
CString LoadCodeLabel(const CodeEntry* table, int count, int code);

// Weather. The summary block's fourth to eleventh words are eight counters.
struct WeatherSummaryBlock {
  uint32_t words[3];
  uint32_t counters[8];
};
float GetWeatherCountPercent(const WeatherSummaryBlock* block, int i);

// What the weather unit functions read of a record (the record fills it from its settings).
struct WeatherUnitSource {
  int32_t unitSystem = 0;     // 0 metric, 1 imperial
  int32_t userLabelFlag = 0;  // 1: the record's own labels name wind speed, temperature, humidity
  CString windSpeedLabel;
  CString temperatureLabel;
  CString humidityLabel;
  CString firmwareText;       // the instrument's firmware-version text
  float firmwareNumber = 0;   // the same as a number (1.12 for "1.12")
};
// Weather quantities: 1 wind speed, 2 temperature, 3 humidity, 4 pressure, 5 rain, 6 rain
// rate, 7 hail, 8 hail rate, 9 height.
// The metric value in the record's unit system; -99.94 for a null record or an unknown system.
float ConvertWeatherValue(const WeatherUnitSource* record, int quantity, float metricValue);
// The unit text of a quantity 1..9 in the record's unit system; empty for a null record, a
// quantity outside 1..9 or an unknown system.
CString GetWeatherUnitLabel(const WeatherUnitSource* record, int quantity);
// A wind direction as text and as the number the text shows: mode 0 the compass point (the
// number is its sector 0..15), 2 percent, 3 volts, any other mode degrees. A magnitude above
// 10000 counts as 0.
float FormatWindDirection(CString& value, CString& unit, float degrees, int mode);
float FormatWindDirectionWithUnit(CString& value, float degrees, int mode, bool appendUnit);
