/*
 * Gathers settings from a record into small structs and hands them to the label, weather and
 * day-night functions that take no record. Those overloads call a member such as LabelSettings and
 * pass the address of its result, or a typed null when there is no record. Other members parse the
 * firmware and serial texts and give range-checked access to events and intervals.
 */
#include "records/record/record_helpers.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "records/histories/event_info.h"
#include "records/histories/interval_info.h"
#include "records/record/record_io.h"
#include "records/levels/spectrum_set.h"

namespace {

// The leading number of an instrument text, read the same under every locale; 0 when the
// text has none.
template <class T>
T LeadingNumber(const CString& text) {
  const std::string s = platform::ToUtf8(text);
  // from_chars does not skip blanks itself. For an all-blank text the search gives npos, which min
  // turns into the text's length, so an empty range is parsed.
  const size_t first = std::min(s.find_first_not_of(" \t"), s.size());
  T number = 0;
  // When nothing parses or the value overflows T, number keeps its 0. Parsing stops at the first
  // character that does not fit, so "2.30B" gives 2.3.
  std::from_chars(s.data() + first, s.data() + s.size(), number);
  return number;
}

}  // namespace

float CNorvRecord::FirmwareVersion() const { return LeadingNumber<float>(FirmwareText()); }
int32_t CNorvRecord::SerialNumber() const { return LeadingNumber<int32_t>(SerialText()); }

float CNorvRecord::Rt60TriggerLevel() const { return record_io::BitsFloat(static_cast<uint32_t>(rt60Words[7])); }

float CNorvRecord::OctaveValue(int spectrum, int band) const {
  return OctaveSetValue(spectralBlocks[0].data(), spectrum, band);
}
float CNorvRecord::ThirdOctaveValue(int spectrum, int band) const {
  return ThirdOctaveSetValue(spectralBlocks[1].data(), spectrum, band);
}

const CEventInfo* CNorvRecord::EventAt(int64_t i) const {
  // The range is tested on the 64-bit index, because narrowing first would turn 4294967296 into 0
  // and return the first event. An object of another class gives null.
  return i >= 0 && i < events.GetSize() ? dynamic_cast<const CEventInfo*>(events.GetAt(static_cast<int32_t>(i))) : nullptr;
}

const CIntervalInfo* CNorvRecord::IntervalAt(int64_t i) const {
  return i >= 0 && i < intervals.GetSize() ? dynamic_cast<const CIntervalInfo*>(intervals.GetAt(static_cast<int32_t>(i)))
                                           : nullptr;
}

ChannelLabelSettings CNorvRecord::LabelSettings() const {
  ChannelLabelSettings s;
  s.detector = DetectorCode();
  s.frequencyWeighting = FreqWeightingCode();
  s.bandWeighting = SpectrumWeightingCode();
  s.peakWeighting = PeakWeightingCode();
  s.detectorInLeq = DetectorInLeq();
  return s;
}

WeatherUnitSource CNorvRecord::WeatherUnits() const {
  WeatherUnitSource w;
  w.unitSystem = WeatherUnitSystem();
  w.userLabelFlag = WeatherUserLabelFlag();
  // The wind unit and the units of the auxiliary inputs, which carry temperature and humidity.
  w.windSpeedLabel = WindUnitText();
  w.temperatureLabel = AuxInputUnit(1);
  w.humidityLabel = AuxInputUnit(2);
  w.firmwareText = FirmwareText();
  w.firmwareNumber = FirmwareVersion();
  return w;
}

DayNightPeriods CNorvRecord::DayNightPeriodStarts() const {
  DayNightPeriods p;
  // The day-night ratings count words 36 to 38 in seconds, so 07:00 is 25200. The cast turns a
  // negative word into a very large start.
  p.dayStart = static_cast<unsigned>(ResultI(36));
  p.eveningStart = static_cast<unsigned>(ResultI(37));
  p.nightStart = static_cast<unsigned>(ResultI(38));
  return p;
}

bool CNorvRecord::UsesLnfStatistics() const {
  // The leading :: is needed because the member's own name hides the free function.
  return ::UsesLnfStatistics(static_cast<uint32_t>(FlagWord()), StatisticsMode());
}

int GetNthTimeHistoryChannel(const CNorvRecord* record, int n) {
  return GetNthTimeHistoryChannel(record ? &record->timeHistory : static_cast<const CTimeHistoryManager*>(nullptr), n);
}

CString FormatChannelLabel(const CNorvRecord* record, const CString& labelTemplate) {
  // The cast picks the overload: a bare nullptr would fit both pointer types and be ambiguous.
  if (!record) return FormatChannelLabel(static_cast<const ChannelLabelSettings*>(nullptr), labelTemplate);
  const ChannelLabelSettings s = record->LabelSettings();
  return FormatChannelLabel(&s, labelTemplate);
}

CString GetTimeHistoryChannelLabel(const CNorvRecord* record, unsigned index) {
  if (!record) return GetTimeHistoryChannelLabel(static_cast<const ChannelLabelSettings*>(nullptr), index);
  const ChannelLabelSettings s = record->LabelSettings();
  return GetTimeHistoryChannelLabel(&s, index);
}

float ConvertWeatherValue(const CNorvRecord* record, int quantity, float metricValue) {
  if (!record) return ConvertWeatherValue(static_cast<const WeatherUnitSource*>(nullptr), quantity, metricValue);
  // The units are collected on each call, firmware parsing included, so a long loop can build
  // WeatherUnits once and call the other overload.
  const WeatherUnitSource w = record->WeatherUnits();
  return ConvertWeatherValue(&w, quantity, metricValue);
}

CString GetWeatherUnitLabel(const CNorvRecord* record, int quantity) {
  if (!record) return GetWeatherUnitLabel(static_cast<const WeatherUnitSource*>(nullptr), quantity);
  const WeatherUnitSource w = record->WeatherUnits();
  return GetWeatherUnitLabel(&w, quantity);
}

// The 7 is not enforced by the compiler, so the caller must supply seven strings.
void FormatDayNightLabels(CString labels[7], const CNorvRecord* record, char16_t separator) {
  if (!record) return FormatDayNightLabels(labels, static_cast<const DayNightPeriods*>(nullptr), separator);
  const DayNightPeriods p = record->DayNightPeriodStarts();
  FormatDayNightLabels(labels, &p, separator);
}
