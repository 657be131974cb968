/*
 * Gives a record its starting values, frees the objects it owns and accesses single values inside
 * its raw storage. Result words are bare 32-bit patterns with no type tag, so a word written as
 * float must be read as float. Overall levels start as missing, not zero, which keeps them
 * distinct from an all-zero set.
 */
#include "records/record/norv_record.h"

#include <algorithm>

#include "records/levels/level_format.h"
#include "records/record/record_io.h"
#include "platform/resources.h"
#include "records/support/record_strings.h"

IMPLEMENT_SERIAL(CNorvRecord, CObject, VERSIONABLE_SCHEMA | kRecordArchiveSchema)

namespace {

// Offset of the ten day-night accumulators: the last 40 bytes of the overall block.
constexpr size_t kAccumulatorOffset = CNorvRecord::kOverallBlockSize - 40;

}  // namespace

CNorvRecord::CNorvRecord() {
  SetResultF(1, 70.0f);
  SetResultF(2, 80.0f);
  SetResultF(3, 100.0f);
  SetResultF(17, -1.0f);  // run time
  SetOverallLevelsMissing();  // until an overall-results block fills them
  SetResultF(25, kMissingLevel);
  SetResultF(26, kMissingLevel);
  SetResultF(29, kMissingLevel);
  SetResultF(30, 7.0f);   // evening penalty
  SetResultF(31, 10.0f);  // night penalty
  SetResultI(34, 10);
  SetResultI(35, 120);
  SetResultI(36, 4200);  // day period start (as the instrument keeps it)
  // 19:00 in seconds after midnight, the evening start; 79200 below is 22:00, the night start.
  SetResultI(37, 68400);
  SetResultI(38, 79200);
  SetResultI(40, 3);
  SetResultI(43, 400);
  SetResultI(44, 10);
  SetResultI(46, 10);
  SetResultI(47, -1);
  SetResultI(48, -1);
  record_io::PutI32(spectralBlocks[1].data(), 1);
  EnsureRecordStrings();
  headerTexts[9] = platform::LoadResString(IDS_PREAMP_DIRECT);
  MarkPartitionAveraged();
}

CNorvRecord::~CNorvRecord() {
  DeleteObjectArrays();
  intervals.DeleteAll();
  events.DeleteAll();
  fftMeasures.DeleteAll();
  positionBlock.reset();
  FreeBandBlocks();
}

// These are plain CObArray lists, so their elements are deleted by hand, and emptying each list
// leaves no dangling pointers.
void CNorvRecord::DeleteObjectArrays() {
  for (CObject* p : infoEntries) delete p;
  infoEntries.RemoveAll();
  for (CObArray& list : notes) {
    for (CObject* p : list) delete p;
    list.RemoveAll();
  }
}

// n runs from 1 to 48 and is not checked; ResultF(17) reads resultWords[16].
float CNorvRecord::ResultF(int n) const { return record_io::BitsFloat(resultWords[static_cast<size_t>(n - 1)]); }
int32_t CNorvRecord::ResultI(int n) const { return static_cast<int32_t>(resultWords[static_cast<size_t>(n - 1)]); }
void CNorvRecord::SetResultF(int n, float v) { resultWords[static_cast<size_t>(n - 1)] = record_io::FloatBits(v); }
void CNorvRecord::SetResultI(int n, int32_t v) { resultWords[static_cast<size_t>(n - 1)] = static_cast<uint32_t>(v); }

void CNorvRecord::SetOverallLevelsMissing() {
  for (int n = 19; n <= 22; ++n) SetResultF(n, kMissingLevel);
  for (size_t i = 2; i < kTimes; ++i) times[i] = 0;
}

// `first` counts from 0: 3 marks words 9 and 10 missing and zeroes words 14 and 15; 5 or more
// changes nothing.
void CNorvRecord::SetExceedancesNotReceived(int first) {
  for (int i = std::max(first, 0); i < 5; ++i) {
    SetResultF(6 + i, kMissingLevel);
    SetResultI(11 + i, 0);
  }
}

void CNorvRecord::SetOverloadsNotReceived() {
  overallWords[0] = 0;
  overallWords[1] = static_cast<int32_t>(record_io::FloatBits(kMissingLevel));
  overallWords[2] = 0;
  overallWords[3] = static_cast<int32_t>(record_io::FloatBits(kMissingLevel));
}

// False for a newly constructed record, whose levels hold kMissingLevel; start and stop times play
// no part.
bool CNorvRecord::HasUnsetOverallLevels() const {
  for (int n = 19; n <= 22; ++n)
    if (resultWords[static_cast<size_t>(n - 1)] != 0) return false;  // exactly +0.0
  for (size_t i = 2; i < kTimes; ++i)
    if (times[i] != 0) return false;
  return true;
}

// The values start at byte 196 of 236, so index 9 ends exactly at the block's end.
float CNorvRecord::Accumulator(int i) const {
  if (i < 0 || i >= 10) return 0.0f;
  return record_io::GetF32(overallBlock.data() + kAccumulatorOffset + 4 * static_cast<size_t>(i));
}

void CNorvRecord::SetAccumulator(int i, float v) {
  if (i < 0 || i >= 10) return;
  record_io::PutF32(overallBlock.data() + kAccumulatorOffset + 4 * static_cast<size_t>(i), v);
}

// With the flag set, any settings word 8 other than 1, even 0, gives 36.
int32_t CNorvRecord::ExpectedBandBlockCount() const {
  if (bandBlockFlag == 0) return 0;
  return SettingsWord(8) == 1 ? 12 : 36;
}

// Leaves bandBlockFlag and bandBlockCount unchanged.
void CNorvRecord::FreeBandBlocks() {
  for (auto& b : bandBlocks) b.reset();
}
