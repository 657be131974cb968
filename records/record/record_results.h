// Named reads of a sound-level record's overall results: the flag-word bits the views test, the
// levels and times of the overall results, the overload counters and the position block.
// The report and the exports both read these values here, so each has one place that says
// where the translation leaves it. Environment, under-range and calibration values are in
// record_environment.h.
#pragma once
#include <cstdint>

#include "records/record/norv_record.h"
#include "records/record/record_io.h"

namespace recordresults {

// Flag-word bits.
constexpr int32_t kThirdOctaveData = 0x1;
constexpr int32_t kOctaveData = 0x2;
constexpr int32_t kDoseData = 0x40;
constexpr int32_t kWeatherData = 0x200;
constexpr int32_t kDayNightLevels = CNorvRecord::kFlagDayNightValid;
constexpr int32_t kPositionData = CNorvRecord::kFlagPositionPresent;
constexpr int32_t kCorrectedDba = 0x40000;

inline int32_t WordAt(const uint8_t* p) { return record_io::GetI32(p); }
inline float FloatAt(const uint8_t* p) { return record_io::GetF32(p); }
inline float FloatOfWord(int32_t w) { return record_io::BitsFloat(static_cast<uint32_t>(w)); }

// Levels and times of the overall results.
inline float MaxLevel(const CNorvRecord& r) { return r.ResultF(20); }
inline float PeakLevel(const CNorvRecord& r) { return r.ResultF(21); }
inline float MinLevel(const CNorvRecord& r) { return r.ResultF(22); }
inline float LeqC(const CNorvRecord& r) { return r.ResultF(23); }
inline float LeqA(const CNorvRecord& r) { return r.ResultF(24); }
inline float ImpulseLeq(const CNorvRecord& r) { return r.ResultF(26); }
inline float ImpulsePairLeq(const CNorvRecord& r) { return r.ResultF(27); }
inline float Laftm5Level(const CNorvRecord& r) { return r.ResultF(28); }
inline int32_t PositionValid(const CNorvRecord& r) { return r.ResultI(42); }
inline int64_t MaxTime(const CNorvRecord& r) { return r.times[2]; }
inline int64_t PeakTime(const CNorvRecord& r) { return r.times[3]; }
inline int64_t MinTime(const CNorvRecord& r) { return r.times[4]; }

// Overloads: the first four of the twelve overall words (count, seconds, then the same for
// the bands). The overload level and range index are in record_environment.h.
inline int32_t OverloadCount(const CNorvRecord& r) { return r.overallWords[0]; }
inline float OverloadSeconds(const CNorvRecord& r) { return FloatOfWord(r.overallWords[1]); }
inline int32_t ObaOverloadCount(const CNorvRecord& r) { return r.overallWords[2]; }
inline float ObaOverloadSeconds(const CNorvRecord& r) { return FloatOfWord(r.overallWords[3]); }
// A record whose data file gave no overload counters has their durations marked missing
// (kMissingLevel): every view then shows "---" for count and duration, never 0 overloads.
inline bool OverloadsKept(const CNorvRecord& r) { return IsLevelPresent(OverloadSeconds(r)); }
inline bool ObaOverloadsKept(const CNorvRecord& r) { return IsLevelPresent(ObaOverloadSeconds(r)); }

// The LAFTM5 field (nonzero: the record has an LAFTM5 level) and the record's own dose set
// (0 or 1). A data file gives no such word: there the instrument's TM5 switch (its preferences)
// says so, the switch the exports read, so the report shows the level wherever the files do.
inline int32_t Laftm5Field(const CNorvRecord& r) { return r.ResultI(41) != 0 ? r.ResultI(41) : r.Tm5Enabled(); }
inline int OwnDoseSet(const CNorvRecord& r) { return r.ResultI(45) == 1 ? 1 : 0; }

// Exceedance counter i (0..4): threshold, duration and count (result words 1-15). A counter
// whose count and duration the instrument's file did not give has its duration marked missing
// (kMissingLevel): every view then shows "---" for it, never a count of 0 that reads as measured.
struct Exceedance {
  float threshold, seconds;
  int32_t count;
  bool Kept() const { return IsLevelPresent(seconds); }
};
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
// The record says it has a position: the flag, the block and the valid word.
inline bool HasPosition(const CNorvRecord& r) {
  return (r.FlagWord() & kPositionData) && r.positionBlock && PositionValid(r) != 0;
}

// The position rows show once the receiver had at least one fix.
inline bool HasPositionRows(const CNorvRecord& r) { return HasPosition(r) && PositionOf(r).fixCount > 0; }

}  // namespace recordresults
