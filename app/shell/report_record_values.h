// The record values that the report reads beyond the record model's named accessors, named in
// one place: where the translation leaves each level, time and counter of the overall results.
#pragma once
#include <cstdint>

#include "records/norv_record.h"
#include "records/record_results.h"

namespace shell::reportvalues {

// The values the exports read too live in records/.
using namespace recordresults;

inline int32_t Laftm5Field(const CNorvRecord& r) { return r.ResultI(41); }
// 1: dates day first.
inline int DateOrder(const CNorvRecord& r) { return r.DateOrder(); }
// The record's own dose set, 0 or 1.
inline int OwnDoseSet(const CNorvRecord& r) { return r.ResultI(45) == 1 ? 1 : 0; }
inline bool OctaveSwitch(const CNorvRecord& r) { return r.SettingsWord(8) & 1; }
inline bool ThirdOctaveSwitch(const CNorvRecord& r) { return r.SettingsWord(8) & 2; }

// Exceedance counter i (0..4): threshold, duration and count, as the record names them (result
// words 1-15; the 140-byte block is the weather summary).
struct Exceedance { float threshold, seconds; int32_t count; };
inline Exceedance ExceedanceCounter(const CNorvRecord& r, int i) {
  return {r.ExceedanceThreshold(i), r.ExceedanceDuration(i), r.ExceedanceCount(i)};
}

// The position rows show once the receiver had at least one fix.
inline bool HasPositionRows(const CNorvRecord& r) { return HasPosition(r) && PositionOf(r).fixCount > 0; }

}  // namespace shell::reportvalues
