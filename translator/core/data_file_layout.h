// Field places inside the instrument's larger blocks as the translator reads them: the current
// overall-results layout (4224 bytes), the event and interval items and the room-acoustics
// blocks. The settings and preferences blocks have their one description in
// records/instrument/settings_block.h and records/instrument/preferences_block.h. Older layouts are upgraded to the
// current ones first (layout_upgrade.h), so these places are the only ones the record builder
// knows.
#pragma once
#include <cstddef>

namespace norv::layout {

// Overall results (current layout).
namespace results {
constexpr size_t kDurationTenths = 4;  // float, tenths of a second
constexpr size_t kStartTime = 16;
constexpr size_t kStopTime = 20;
constexpr size_t kFurtherTimes = 24;   // three words
constexpr size_t kLeqEnergy = 36;
constexpr size_t kFurtherEnergies = 40;  // eight energies -> result words 20-24, 26-28
constexpr size_t kThirdBands = 72;       // 36 bands x 3 energies
constexpr size_t kOctaveBands = 504;     // 12 bands x 3 energies
}  // namespace results

// Event item head (44, 52 or 56 bytes by block version).
namespace event {
constexpr size_t kStartTime = 0;
constexpr size_t kTime2 = 4;
constexpr size_t kWord1 = 8;       // flags: 0x400 overload, 0x800 band overload (as in time-history rows)
constexpr size_t kDurationTenths = 12;
constexpr size_t kLeqEnergy = 16;
constexpr size_t kEnergy10 = 20;
constexpr size_t kEnergy11 = 24;
constexpr size_t kWord12 = 28;
constexpr size_t kWord3 = 32;
constexpr size_t kHistoryOffset = 36;  // the offset of its time history among the type-14 blocks
constexpr size_t kHistorySamples = 40;
constexpr size_t kWord5 = 44;  // version 2 and later
constexpr size_t kWord6 = 48;
constexpr size_t kWord7 = 52;  // version 3 and later
}  // namespace event

// Stored interval record (type 16, 4224 bytes) and the type-25 head (92 bytes).
namespace interval {
constexpr size_t kStartTime = 0;
constexpr size_t kDurationTenths = 4;
constexpr size_t kLeqEnergy = 8;
constexpr size_t kEnergy1 = 12;
constexpr size_t kEnergy2 = 16;
constexpr size_t kIndex = 20;
}  // namespace interval

// Room-acoustics blocks: the setup (type 34, 1704 bytes), the decays (type 36, up to 288000
// bytes) and the 2164-byte decay record of an event of model variant 1. Their rows are those
// of the RT-60 measure's value table, 36 float cells each.
namespace room {
constexpr size_t kSetupBandCount = 0;  // 12 or 36
constexpr size_t kSetupFlags = 4;      // -> the measure's 16-bit value
constexpr size_t kSetupRows = 8;       // eleven rows of 36 floats: CMeasureRt60::kMeasuredRows
constexpr size_t kSetupPositions = 1592;  // 100 bytes: decays taken at each position
// Behind them three int32 counts of the measurement: decays per position, decays averaged
// into the ensemble, positions measured (which may exceed the 100 position bytes).
constexpr size_t kSetupDecaysPerPosition = 1692;
constexpr size_t kSetupEnsemble = 1696;
constexpr size_t kSetupPositionCount = 1700;
constexpr size_t kRowBytes = 36 * 4;
constexpr size_t kDecayCurveBytes = 1995 * 4;  // curve c at c x 7980, up to 1995 points
constexpr int kMaxDecayPoints = 1995;
constexpr size_t kDecayCurveWords = 287280;  // four words per curve, 16 bytes each
constexpr size_t kDecayPointCount = 287864;  // points per curve
constexpr size_t kDecayBandCount = 287868;   // curves: 12 or 36
constexpr size_t kEventBandCount = 0;        // event decay record: band count (12 or 36),
constexpr size_t kEventRows = 4;             // then rows 1 to 15 of 36 floats
}  // namespace room

}  // namespace norv::layout
