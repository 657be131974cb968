// The record values that the report reads beyond the record model's named accessors, named in
// one place: where the translation leaves each level, time and counter of the overall results.
#pragma once
#include <cstdint>
#include <cstring>

#include "records/norv_record.h"

namespace shell::reportvalues {

// Flag-word bits the report tests.
constexpr int32_t kThirdOctaveData = 0x1;
constexpr int32_t kOctaveData = 0x2;
constexpr int32_t kDoseResults = 0x40;
constexpr int32_t kWeatherData = 0x200;
constexpr int32_t kDayNightLevels = 0x400;
constexpr int32_t kPositionData = 0x800;
constexpr int32_t kCorrectedDba = 0x40000;

inline float MaxLevel(const CNorvRecord& r) { return r.ResultF(20); }
inline float PeakLevel(const CNorvRecord& r) { return r.ResultF(21); }
inline float MinLevel(const CNorvRecord& r) { return r.ResultF(22); }
inline float LeqC(const CNorvRecord& r) { return r.ResultF(23); }
inline float LeqA(const CNorvRecord& r) { return r.ResultF(24); }
inline float ImpulseLeq(const CNorvRecord& r) { return r.ResultF(26); }
inline float ImpulsePairLeq(const CNorvRecord& r) { return r.ResultF(27); }
inline float Laftm5Level(const CNorvRecord& r) { return r.ResultF(28); }
inline int32_t Laftm5Field(const CNorvRecord& r) { return r.ResultI(41); }
inline int32_t PositionValid(const CNorvRecord& r) { return r.ResultI(42); }
inline int64_t MaxTime(const CNorvRecord& r) { return r.times[2]; }
inline int64_t PeakTime(const CNorvRecord& r) { return r.times[3]; }
inline int64_t MinTime(const CNorvRecord& r) { return r.times[4]; }
// 1: dates day first.
inline int DateOrder(const CNorvRecord& r) { return r.DateOrder(); }
// The record's own dose set, 0 or 1.
inline int OwnDoseSet(const CNorvRecord& r) { return r.ResultI(45) == 1 ? 1 : 0; }
inline bool OctaveSwitch(const CNorvRecord& r) { return r.SettingsWord(8) & 1; }
inline bool ThirdOctaveSwitch(const CNorvRecord& r) { return r.SettingsWord(8) & 2; }

inline int32_t WordAt(const uint8_t* p) { int32_t v; std::memcpy(&v, p, 4); return v; }
inline float FloatAt(const uint8_t* p) { float v; std::memcpy(&v, p, 4); return v; }

// Overloads: the first four words of the twelve-word block.
inline int32_t OverloadCount(const CNorvRecord& r) { return r.overallWords[0]; }
inline float OverloadSeconds(const CNorvRecord& r) { float v; std::memcpy(&v, &r.overallWords[1], 4); return v; }
inline int32_t ObaOverloadCount(const CNorvRecord& r) { return r.overallWords[2]; }
inline float ObaOverloadSeconds(const CNorvRecord& r) { float v; std::memcpy(&v, &r.overallWords[3], 4); return v; }

// Exceedance counter i (0..4): threshold, duration and count, as the record names them (result
// words 1-15; the 140-byte block is the weather summary).
struct Exceedance { float threshold, seconds; int32_t count; };
inline Exceedance ExceedanceCounter(const CNorvRecord& r, int i) {
  return {r.ExceedanceThreshold(i), r.ExceedanceDuration(i), r.ExceedanceCount(i)};
}

// Position block: latitude degrees and minutes, longitude degrees and minutes, altitude, a
// word, the fix count.
struct Position { int32_t latDeg; float latMin; int32_t lonDeg; float lonMin; float altitude; int32_t fixCount; };
inline Position PositionOf(const CNorvRecord& r) {
  const uint8_t* p = r.positionBlock->data();
  return {WordAt(p), FloatAt(p + 4), WordAt(p + 8), FloatAt(p + 12), FloatAt(p + 16), WordAt(p + 24)};
}
inline bool HasPositionRows(const CNorvRecord& r) {
  return (r.FlagWord() & kPositionData) && r.positionBlock && PositionValid(r) != 0 && PositionOf(r).fixCount > 0;
}

}  // namespace shell::reportvalues
