#include "records/levels/level_format.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/resources.h"
#include "platform/time.h"
#include "records/support/record_strings.h"

using platform::Format;

float LevelToPower(float level) { return std::pow(10.0f, level / 10.0f); }

float GetCorrectedDba(const float levels[12]) {
  if (!levels) return -99.9f;
  float L[12];
  std::memcpy(L, levels, sizeof L);
  for (int i = 2; i <= 11; ++i) {
    if (i == 2) {
      if (L[2] > L[3] + 5.0f) L[2] += 5.0f;
    } else if (i == 11) {
      if (L[11] > L[10] + 5.0f) L[11] += 5.0f;
    } else if (L[i] >= (L[i - 1] + L[i + 1]) * 0.5f + 4.0f && L[i] > L[i - 1] && L[i] > L[i + 1]) {
      L[i] += 5.0f;
    }
  }
  static const float kAWeight[10] = {-39.4f, -26.2f, -16.1f, -8.6f, -3.2f, 0.0f, 1.2f, 1.0f, -1.1f, -6.6f};
  float sum = 0.0f;
  for (int i = 2; i <= 11; ++i) sum += std::pow(10.0f, (L[i] + kAWeight[i - 2]) / 10.0f);
  return PowerToLevel(sum);
}

CString FormatHms(unsigned seconds) {
  return Format("%02d:%02d:%02d", static_cast<int>(seconds / 3600), static_cast<int>((seconds / 60) % 60),
                static_cast<int>(seconds % 60));
}

CString FormatDuration(float seconds) {
  if (seconds <= -0.9f) return u"  ---  ";
  // Round the whole duration to the tenth it shows before splitting it, so 59.96 s carries
  // into the minutes ("00:01:00.0") instead of showing a 60th second. The tenth is the one
  // every other view shows for the same seconds (WriteFixed: 0.25 s reads 0.3, as a number
  // cell with one decimal shows it; the float 0.45, 0.449999988, reads 0.4).
  if (!(static_cast<double>(seconds) < 1e15)) return u"  ---  ";  // NaN or a duration no clock can hold
  char text[kFixedTextCapacity];
  const size_t length = WriteFixed(text, seconds, 1);
  long long tenths = 0;
  for (size_t i = 0; i < length; ++i)
    if (text[i] >= '0' && text[i] <= '9') tenths = tenths * 10 + (text[i] - '0');
  if (text[0] == '-') tenths = 0;
  const long long whole = tenths / 10;
  const long long days = whole / 86400;
  const int hours = static_cast<int>(whole / 3600 % 24);
  const int minutes = static_cast<int>(whole / 60 % 60);
  const double rest = static_cast<double>(whole % 60) + static_cast<double>(tenths % 10) / 10.0;
  if (days == 0) return Format("%02d:%02d:%04.1f", hours, minutes, rest);
  return Format("%lld %s %02d:%02d:%04.1f", days, days == 1 ? "Day" : "Days", hours, minutes, rest);
}

std::string FormatRecordTime(int64_t time, const char* format) { return platform::FormatTime(time, format, true); }

unsigned SecondsToHhmm(unsigned secondsOfDay) {
  return (secondsOfDay / 3600) * 100 + (secondsOfDay / 60) % 60;
}

unsigned HhmmToSeconds(unsigned hhmm) { return (hhmm - (hhmm / 100) * 40) * 60; }

float PeriodCodeToSeconds(unsigned code) {
  static const float kSeconds[24] = {0.02f, 0.05f, 0.1f, 0.2f,  0.5f,  1,    2,    5,
                                     10,    15,    20,   30,    60,    120,  300,  600,
                                     900,   1200,  1800, 3600,  86400, 0.0025f, 0.005f, 0.01f};
  return code < 24 ? kSeconds[code] : 1.0f;
}

namespace {

// The value as a number format with that many decimals shows it.
double RoundedAt(float value, int decimals) {
  char buf[kFixedTextCapacity];
  const size_t n = WriteFixed(buf, value, decimals);
  double shown = 0;
  std::from_chars(buf, buf + n, shown);
  return shown;
}

// Adaptive decimals: four significant digits for the micro and milli units (the value is
// below 1000 there), and from 4 decimals below 10 for pascals.
int ExposureDecimals(float value, bool small) {
  const float first = small ? 1.0f : 10.0f;
  return value < first ? 4 : value < first * 10 ? 3 : value < first * 100 ? 2 : value < first * 1000 ? 1 : 0;
}

}  // namespace

float FormatSoundExposure(float exposure, CString& valueFormat, CString& unitText, bool adaptiveDecimals) {
  static const float kScale[3] = {1e6f, 1000.0f, 1.0f};
  static const char* const kUnit[3] = {"\xC2\xB5Pa\xC2\xB2%s", "mPa\xC2\xB2%s", "Pa\xC2\xB2%s"};
  int unit = exposure < 0.001f ? 0 : exposure < 1.0f ? 1 : 2;
  float value = exposure * kScale[unit];
  int decimals = adaptiveDecimals ? ExposureDecimals(value, unit < 2) : 6;
  // A micro or milli value that shows as 1000 is written in the next unit (999.96 mPa²h is
  // 1.0000 Pa²h, never "1000.0 mPa²h").
  while (unit < 2 && RoundedAt(value, decimals) >= 1000.0) {
    ++unit;
    value = exposure * kScale[unit];
    decimals = adaptiveDecimals ? ExposureDecimals(value, unit < 2) : 6;
  }
  unitText = Format(kUnit[unit], "h");
  if (!adaptiveDecimals) {
    valueFormat = Format("%f", value);
    return value;
  }
  // The same carry for the number of decimals: 9.99996 µPa²h shows "10.00", not "10.000".
  const double first = unit < 2 ? 1.0 : 10.0;
  while (decimals > 0 && RoundedAt(value, decimals) >= first * std::pow(10.0, 4 - decimals)) --decimals;
  valueFormat = Format(unit < 2 ? "%%5.%df" : "%%6.%df", decimals);
  return value;
}

int CountDecimalPlaces(double value, const CString& separator) {
  CString text = Format("%f", value);
  if (separator.empty()) return 0;
  size_t pos = text.rfind(separator[0]);
  if (pos == CString::npos) return 0;
  CString frac = text.substr(pos + 1);
  while (!frac.empty() && frac.back() == u'0') frac.pop_back();
  return static_cast<int>(frac.size());
}

CString FormatZeroValue(int decimals, const CString& separator) {
  CString text = decimals == 0 ? Format("%d", 0) : Format("%.*f", decimals, 0.0);
  if (separator.empty() || separator[0] != u'.') {
    CString out;
    for (char16_t c : text) {
      if (c == u'.') out += separator;
      else out += c;
    }
    return out;
  }
  return text;
}

bool IsValidNameText(const CString& text, const CString& allowed) {
  // Every character counts: a zero pasted into a field is no end of the text here, while the
  // instrument's name would end at it and lose what follows.
  for (char16_t c : text) {
    bool alnum = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    if (alnum) continue;
    if (allowed.find(c) == CString::npos) return false;
  }
  return true;
}

CString TabsToFixedColumns(const CString& text, int width) {
  CString out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t tab = text.find(u'\t', start);
    size_t end = tab == CString::npos ? text.size() : tab;
    if (end > start) {
      CString field = text.substr(start, end - start);
      if (width >= 0 && field.size() > static_cast<size_t>(width)) field.resize(width);
      out += field;
      if (width > 0 && field.size() < static_cast<size_t>(width)) out.append(width - field.size(), u' ');
    }
    if (tab == CString::npos) break;
    start = tab + 1;
  }
  return out;
}

void PadRight(CString& text, int length) {
  if (length > 0 && text.size() < static_cast<size_t>(length)) text.append(length - text.size(), u' ');
}

CString FormatSpectrumText(const SpectrumBlock* block, char16_t separator) {
  if (!block) return CString();
  const std::string sep = platform::ToUtf8(std::u16string(1, separator));
  std::string out;
  if (block->bandCount == 12) {
    for (int i = 0; i < 12; ++i) out += "---" + sep + FormatFixedA(block->bands[i], 1) + sep + "---" + sep;
    return platform::FromUtf8(out);
  }
  int n = block->bandCount < 0 ? 0 : block->bandCount > 36 ? 36 : block->bandCount;
  for (int i = 0; i < n; ++i) out += FormatFixedA(block->bands[i], 1) + sep;
  return platform::FromUtf8(out);
}

namespace {
const CodeEntry* FindCode(const CodeEntry* table, int count, int code) {
  if (!table || count < 1 || code < 0 || code >= count) return nullptr;
  for (int i = 0; i < count; ++i)
    if (table[i].code == code) return &table[i];
  return nullptr;
}
}  // namespace

unsigned LookupCodeValue(const CodeEntry* table, int count, int code) {
  const CodeEntry* e = FindCode(table, count, code);
  return e ? e->value : 0;
}

float LookupCodeFloat(const CodeEntry* table, int count, int code) {
  const CodeEntry* e = FindCode(table, count, code);
  return e ? e->fvalue : 0.0f;
}

int LookupCodeStringId(const CodeEntry* table, int count, int code) {
  const CodeEntry* e = FindCode(table, count, code);
  return e ? e->stringId : 0;
}

CString LoadCodeLabel(const CodeEntry* table, int count, int code) {
  const CodeEntry* e = FindCode(table, count, code);
  if (!e || e->stringId < 0) return CString();
  return platform::LoadResString(e->stringId);
}

float GetWeatherCountPercent(const WeatherSummaryBlock* block, int i) {
  if (!block || i < 0 || i >= 8 || block->counters[i] == 0) return 0.0f;
  double sum = 0;
  for (uint32_t c : block->counters) sum += c;
  if (sum < 1.0) return 0.0f;
  return static_cast<float>(block->counters[i] * 100.0 / sum);
}

float ConvertWeatherValue(const WeatherUnitSource* record, int quantity, float metricValue) {
  if (!record) return kMissingLevel;
  if (record->unitSystem == 0) return metricValue;
  if (record->unitSystem != 1) return kMissingLevel;
  switch (quantity) {
    case 1: {
      // Firmware before 2 holds the wind speed in km/h, later firmware in m/s.
      const bool kmh = record->firmwareText.empty() || record->firmwareText[0] < u'2';
      return metricValue * (kmh ? 0.6213712f : 2.236936f);
    }
    case 2: return metricValue * 1.8f + 32.0f;
    case 5:
    case 6: return metricValue * 0.03936996f;
    // Hail is counted per area: a square inch (2.54 cm squared) holds 6.4516 times the hits of
    // a square centimetre, so the count grows; the inverse factor would shrink it.
    case 7:
    case 8: return metricValue * 6.4516f;
    case 9: return metricValue * 3.28084f;
    default: return metricValue;
  }
}

CString GetWeatherUnitLabel(const WeatherUnitSource* record, int quantity) {
  if (!record || quantity < 1 || quantity > 9 || (record->unitSystem != 0 && record->unitSystem != 1)) return {};
  if (record->userLabelFlag == 1) {
    if (quantity == 1) return record->windSpeedLabel;
    if (quantity == 2) return record->temperatureLabel;
    if (quantity == 3) return record->humidityLabel;
  }
  EnsureRecordStrings();
  // Row of the unit table: wind speed has two rows (firmware 2 and later, older firmware).
  int row = quantity;
  if (quantity == 1 && record->firmwareNumber >= 2.0f) row = 0;
  return platform::LoadResString(IDS_WEATHER_UNIT + 2 * row + record->unitSystem);
}

float FormatWindDirection(CString& value, CString& unit, float degrees, int mode) {
  value.clear();
  unit.clear();
  if (std::fabs(degrees) > 10000.0f) degrees = 0.0f;
  static const char* const kPoints[16] = {"N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE",
                                          "S", "SSW", "SW", "WSW", "W", "WNW", "NW", "NNW"};
  float number = degrees;
  switch (mode) {
    case 0: {
      const int sector = static_cast<int>(degrees * 16.0f / 360.0f + 0.5f) & 15;
      value = platform::FromUtf8(kPoints[sector]);
      return static_cast<float>(sector);
    }
    case 2:
      number = degrees * 100.0f / 360.0f;
      unit = u"%";
      break;
    case 3:
      number = degrees * 2.048f / 360.0f;
      unit = u"V";
      break;
    default:
      unit = u"\u00B0";
      break;
  }
  value = FormatFixed(number, 2);
  return number;
}

float FormatWindDirectionWithUnit(CString& value, float degrees, int mode, bool appendUnit) {
  CString unit;
  const float number = FormatWindDirection(value, unit, degrees, mode);
  if (appendUnit) value += unit;
  return number;
}
