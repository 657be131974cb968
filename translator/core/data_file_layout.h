// Field places inside the instrument's larger blocks as the translator reads them: the current
// settings (6788 bytes), preferences (6652 bytes), overall-results (4224 bytes) layouts and the
// event and interval items. Older layouts are upgraded to the current ones first
// (layout_upgrade.h), so these places are the only ones the record builder knows.
#pragma once
#include <cstddef>

namespace norv::layout {

// Settings (current layout).
namespace settings {
constexpr size_t kMeasurementMode = 0;   // -> settings word 2
constexpr size_t kFreqWeighting = 4;     // -> settings word 3
constexpr size_t kDetector = 8;          // -> settings word 4
constexpr size_t kTitleText = 12;        // 264-byte text -> header text 9
constexpr size_t kPeakWeighting = 276;   // -> settings word 5
constexpr size_t kLnPercentages = 280;   // six floats
constexpr size_t kDayStart = 304;        // seconds after midnight -> result word 36
constexpr size_t kEveningStart = 308;    // -> result word 37
constexpr size_t kNightStart = 312;      // -> result word 38
constexpr size_t kEveningPenalty = 316;  // float -> result word 30
constexpr size_t kNightPenalty = 320;    // float -> result word 31
constexpr size_t kSpectrumMode = 324;    // -> settings word 8 (1 octaves, 2 thirds, 3 both)
constexpr size_t kFlagWord = 328;        // -> settings word 1
constexpr size_t kIntervalSamples = 332; // -> settings word 14
constexpr size_t kBandBlockFlag = 336;   // -> band-block flag
constexpr size_t kChannelMasks = 340;    // three words -> time-history masks
constexpr size_t kBandCode = 352;        // -> RT-60 word 9
constexpr size_t kFreeTexts = 3600;      // ten 30-byte texts -> the record's free texts
constexpr size_t kFreeTextBytes = 30;
constexpr size_t kDoseNames = 4040;      // two 264-byte texts
constexpr size_t kDoseNameBytes = 264;
constexpr size_t kDoseCriteria = 4592;   // per set 48 bytes: exchange code, criterion level, threshold, criterion time
constexpr size_t kDoseCriteriaStride = 48;
}  // namespace settings

// Preferences (current layout).
namespace preferences {
constexpr size_t kValues = 0;             // seven words
constexpr size_t kOctaveSpectra = 3256;   // four times 12 floats (from version 4)
constexpr size_t kThirdSpectra = 3448;    // four times 36 floats
constexpr size_t kSpectrumLabels = 4024;  // eight 264-byte texts
constexpr size_t kLabelBytes = 264;
}  // namespace preferences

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
constexpr size_t kWord1 = 8;       // flags: 0x800 and 0x400 become the two event flags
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
constexpr size_t kSetupRows = 8;       // eleven rows of 36 floats, in kSetupRowOrder
constexpr int kSetupRowOrder[11] = {1, 2, 3, 4, 7, 8, 9, 12, 13, 14, 15};
constexpr size_t kSetupPositions = 1592;  // 100 bytes: decays taken at each position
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
