// Named reads of the record's environment, under-range and calibration-check values: the
// weather summary, the preamplifier's own sensors, the under-range and noise-floor energies
// and the calibration-check entries. The record keeps them in fixed blocks that the
// translation fills; these reads say where each value stands, so the views never count words.
#pragma once
#include <cstdint>

#include "records/support/folders_cal.h"
#include "records/histories/interval_info.h"
#include "records/levels/level_format.h"

class CNorvRecord;

// The record's weather summary: its 140-byte block, laid out as an interval's summary.
CIntervalInfo::Weather GetRecordWeather(const CNorvRecord& r);
// The eight wind-direction counters of that summary in the form the percentage helper reads.
WeatherSummaryBlock GetRecordWindCounters(const CNorvRecord& r);

// The preamplifier's own sensors (start of the 236-byte overall block): its serial number, then
// temperature (deg C), relative humidity (%RH) and dew point (deg C), each maximum then minimum.
struct PreampSensors {
  int32_t serial = 0;
  float temperatureMax = 0, temperatureMin = 0;
  float humidityMax = 0, humidityMin = 0;
  float dewPointMax = 0, dewPointMin = 0;
};
PreampSensors GetPreampSensors(const CNorvRecord& r);
// The model of a preamplifier that measures its own environment, by the record's preamplifier
// code: u"918C40" or u"KLP5503", else an empty text. The code is the type code the translation
// stores (4 and 11, also with bit 4 set) or the preamplifier's model number (918 and 5502,
// 5503 and 6451), so records of either origin name their sensor.
const char16_t* PreampSensorName(const CNorvRecord& r);

// Under-range energies (linear power) of the three 12-byte blocks: the under-range peak and
// limit by weighting index (0 A, 1 C, 2 Z) and the noise floor by range index (0..2); 0 for an
// index outside 0..2.
float GetUnderRangePeak(const CNorvRecord& r, int weighting);
float GetUnderRangeLimit(const CNorvRecord& r, int weighting);
float GetNoiseFloor(const CNorvRecord& r, int range);
// Band under-range limits and noise floors (linear power): octave bands 0..11, third-octave
// bands 0..35; 0 outside.
float GetOctaveUnderRange(const CNorvRecord& r, int band);
float GetOctaveNoiseFloor(const CNorvRecord& r, int band);
float GetThirdOctaveUnderRange(const CNorvRecord& r, int band);
float GetThirdOctaveNoiseFloor(const CNorvRecord& r, int band);
// Words 5 and 6 of the twelve-word overload block: the overload level (linear power) and the
// measurement range index (0..2 have under-range rows).
float GetOverloadLevel(const CNorvRecord& r);
int32_t GetRangeIndex(const CNorvRecord& r);
// The record has under-range values (range index 0..2).
bool HasUnderRange(const CNorvRecord& r);

// The calibration-check history: 11 entries of 160 bytes, then their 11 reference levels (dB).
constexpr int kCalCheckEntries = 11;
constexpr int kCalHistoryEntries = 55;
CalHistoryEntry GetCalCheckEntry(const CNorvRecord& r, int i);
float GetCalCheckReference(const CNorvRecord& r, int i);
// Calibration-history entry i of the 55 (five groups of eleven), in stored order.
CalHistoryEntry GetCalHistoryEntry(const CNorvRecord& r, int i);
// The band values of those entries: the whole 160-byte entry read as a spectrum block (three
// words, band count, 36 bands); empty outside the entries.
SpectrumBlock GetCalCheckSpectrum(const CNorvRecord& r, int i);
SpectrumBlock GetCalHistorySpectrum(const CNorvRecord& r, int i);
// How many of those entries hold a calibration (a set time), whatever the record's firmware.
int CountCalCheckEntries(const CNorvRecord& r);
int CountCalHistoryEntries(const CNorvRecord& r);

// The band label of label number n (6.3 Hz is 2, 20000 Hz is 37); "---" outside 0..37.
CString GetRt60BandLabelText(int n);
