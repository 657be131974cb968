// The record values the sound-level export reads beyond the record model's named accessors,
// named in one place: where the translation leaves each level, time, limit and environment
// value of a sound-level record, and the model and firmware gates that take the record's own
// instrument (never the one connected now). No widget code.
#pragma once
#include <charconv>
#include <cstdint>
#include <cstring>

#include "records/levels/level_format.h"
#include "records/record/norv_record.h"
#include "records/record/record_environment.h"
#include "records/record/record_results.h"

namespace slexport {

// The values the report reads too live in records/.
using namespace recordresults;

// The 4-byte real a cell holds: the float's own value, so that a cell shown with one decimal
// rounds as the report and the CSV do (55.55f is 55.5499992 and shows 55.5 everywhere).
constexpr double StoredReal(float v) { return static_cast<double>(v); }

// -99.94 for a level below -99.0 or exactly 99999.0.
inline float OrMissing(float level) { return level < -99.0f || level == 99999.0f ? kMissingLevel : level; }
// -99.94 for a value of that magnitude or more (weather 10000, preamplifier 1000).
inline float OrMissingAbove(float v, float limit) { return v >= limit || v <= -limit ? kMissingLevel : v; }

// ---- Gates by the record's own model and firmware ----
inline bool ModelIs(const CNorvRecord& r, const char16_t* prefix) { return r.ModelText().rfind(prefix, 0) == 0; }
inline bool IsQ47(const CNorvRecord& r) { return ModelIs(r, u"Q47"); }
inline bool IsQ47AtLeast(const CNorvRecord& r, float v) { return IsQ47(r) && r.FirmwareVersion() >= v - 1e-6f; }
inline bool IsVyxAtLeast(const CNorvRecord& r, float v) { return ModelIs(r, u"Vyx") && r.FirmwareVersion() >= v - 1e-6f; }
inline bool SupportsIeq(const CNorvRecord& r) { return IsQ47AtLeast(r, 1.2f) || IsVyxAtLeast(r, 1.3f); }
inline bool SupportsCalCheckHistory(const CNorvRecord& r) { return IsQ47AtLeast(r, 1.2f) || IsVyxAtLeast(r, 1.4f); }
// Exceedance sets 4 and 5 (the two further peak thresholds).
inline bool HasPeakExceedances(const CNorvRecord& r) { return IsQ47(r) || IsVyxAtLeast(r, 1.115f); }

// Under-range peak (row 0), under-range limit (1) and noise floor (2) for weighting A, C, Z,
// as powers.
inline float UnderRangePower(const CNorvRecord& r, int row, int weighting) {
  switch (row) {
    case 0: return GetUnderRangePeak(r, weighting);
    case 1: return GetUnderRangeLimit(r, weighting);
    default: return GetNoiseFloor(r, weighting);
  }
}

// Spectra present: the data flag with its band switch.
inline bool HasOctaveSpectra(const CNorvRecord& r) { return (r.FlagWord() & kOctaveData) && r.HasOctaveBands(); }
inline bool HasThirdSpectra(const CNorvRecord& r) { return (r.FlagWord() & kThirdOctaveData) && r.HasThirdOctaveBands(); }
// Band histograms (spectral statistics): the first one set and a band count.
inline int BandHistogramCount(const CNorvRecord& r) {
  return r.bandBlocks[0] && (r.bandBlockCount == 12 || r.bandBlockCount == 36) ? r.bandBlockCount : 0;
}
// The statistics band kind: 1 octave bands, else third-octave bands.
inline int StatisticsBandKind(const CNorvRecord& r) { return r.bandBlockCount == 12 ? 1 : 3; }

// Reference spectra: four octave (12 floats) and four third-octave (36 floats) with their names.
inline float OctaveRef(const CNorvRecord& r, int k, int band) { return FloatAt(r.blocks48b[static_cast<size_t>(k)].data() + 4 * band); }
inline float ThirdRef(const CNorvRecord& r, int k, int band) { return FloatAt(r.blocks144b[static_cast<size_t>(k)].data() + 4 * band); }
inline const CString& OctaveRefName(const CNorvRecord& r, int k) { return r.settingsTexts[static_cast<size_t>(k)]; }
inline const CString& ThirdRefName(const CNorvRecord& r, int k) { return r.settingsTexts[static_cast<size_t>(4 + k)]; }

// ---- Weather summary, in the record's 140-byte block (the same layout as an interval's) ----
enum WeatherValue {
  kWindAvg, kGustSpeed, kWindMin, kGustDir, kAux1Avg, kAux1Max, kAux1Min, kAux2Avg, kAux2Max, kAux2Min,
  kBaroAvg, kBaroHigh, kBaroLow, kRainAcc, kRainRate, kRainDuration, kHailAcc, kHailRate, kHailDuration
};
// One value of a weather summary (the record's is GetRecordWeather).
inline float Weather(const CIntervalInfo::Weather& w, WeatherValue v) {
  switch (v) {
    case kWindAvg: return w.windAverage;
    case kGustSpeed: return w.windGust;
    case kWindMin: return w.windMinimum;
    case kGustDir: return w.gustDirection;
    case kAux1Avg: case kAux1Max: case kAux1Min: return w.temperature[v - kAux1Avg];
    case kAux2Avg: case kAux2Max: case kAux2Min: return w.humidity[v - kAux2Avg];
    case kBaroAvg: case kBaroHigh: case kBaroLow: return w.barometer[v - kBaroAvg];
    case kRainAcc: case kRainRate: case kRainDuration: return w.rain[v - kRainAcc];
    case kHailAcc: case kHailRate: case kHailDuration: return w.hail[v - kHailAcc];
  }
  return kMissingLevel;
}

// The preamplifier's own sensors (its model, serial number and values) are the record's named
// reads PreampSensorName and GetPreampSensors, as the report shows them.

}  // namespace slexport
