#include "records/histories/time_history_rec.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <type_traits>


// The arrays find their sample by their offsets in it (time_history_rec.h), which a standard
// layout makes the same in every sample; the store moves samples as plain bytes; and a week
// of samples is held in 32 bytes each.
static_assert(std::is_standard_layout_v<CTimeHistoryRec> && std::is_trivially_copyable_v<CTimeHistoryRec>);
static_assert(sizeof(CTimeHistoryRec) == 32 && alignof(CTimeHistoryRec) == 8);

namespace {

constexpr int32_t kSampleVersion = 1;

// Old-form time markers.
constexpr int32_t kNoTimeMarker = -1;
constexpr int32_t kRawTimeMarker = -2;

void StoreArray(CArchive& ar, std::span<const float> values, size_t count) {
  // A sample made for fewer values than the owner now stores gets zeros, so the layout that
  // the owner's counts describe always holds.
  const size_t have = std::min(values.size(), count);
  if (have) ar.WriteF32Array(values.data(), have);
  for (size_t i = have; i < count; ++i) ar.WriteF32(0.0f);
}

// Reads `count` stored values into the array: as many as it holds, the rest skipped; an array
// longer than the stored values gets zeros after them.
void LoadArray(CArchive& ar, std::span<float> values, size_t count) {
  const size_t have = std::min(values.size(), count);
  if (have) ar.ReadF32Array(values.data(), have);
  if (count > have) ar.Skip((count - have) * sizeof(float));
  std::fill(values.begin() + static_cast<ptrdiff_t>(have), values.end(), 0.0f);
}

void CheckCounts(int channelCount, int octaveCount, int thirdCount) {
  if (channelCount < 0 || channelCount > kMaxSampleChannels || octaveCount < 0 || octaveCount > kMaxSampleOctaves ||
      thirdCount < 0 || thirdCount > kMaxSampleThirds) {
    throw CArchiveException(CArchiveException::badCount, "the archive is damaged: impossible time-history value counts");
  }
}

}  // namespace

float CTimeHistoryRec::GetValue(int column) const {
  if (column < 0 || static_cast<size_t>(column) >= channels.size()) return 0.0f;
  return channels[static_cast<size_t>(column)];
}

void CTimeHistoryRec::SerializeSample(CArchive& ar, int channelCount, int octaveCount, int thirdCount) {
  if (ar.IsStoring()) {
    if (channelCount < 0) channelCount = 0;
    if (octaveCount < 0) octaveCount = 0;
    if (thirdCount < 0) thirdCount = 0;
    const int32_t head[5] = {kSampleVersion, value1, value2, value3, value4};
    ar.WriteI32Array(head, 5);
    ar.WriteTimeText(time);
    StoreArray(ar, channels, static_cast<size_t>(channelCount));
    StoreArray(ar, octaves, static_cast<size_t>(octaveCount) * kOctaveBands);
    StoreArray(ar, thirds, static_cast<size_t>(thirdCount) * kThirdOctaveBands);
    return;
  }
  CheckCounts(channelCount, octaveCount, thirdCount);
  if (ar.GetObjectSchema() >= kArchiveSchema2000) {
    ar.ReadI32();  // version; every version so far has this layout
    ar >> value1 >> value2 >> value3 >> value4;
    time = ar.ReadTimeText();
  } else {
    LoadOldForm(ar);
  }
  const size_t sizes[3] = {static_cast<size_t>(channelCount), static_cast<size_t>(octaveCount) * kOctaveBands,
                           static_cast<size_t>(thirdCount) * kThirdOctaveBands};
  // The arrays follow each other in the archive as in memory: a sample made for the counts
  // (every sample a load makes) is filled by one read.
  if (sizes[0] == channels.size() && sizes[1] == octaves.size() && sizes[2] == thirds.size()) {
    if (ValueCount()) ar.ReadF32Array(Values(), ValueCount());
    return;
  }
  LoadArray(ar, channels, sizes[0]);
  LoadArray(ar, octaves, sizes[1]);
  LoadArray(ar, thirds, sizes[2]);
}

void CTimeHistoryRec::LoadOldForm(CArchive& ar) {
  ar >> value1;
  int32_t word = ar.ReadI32();
  int32_t marker = kNoTimeMarker;
  if (word >= 0) {
    value2 = word;
  } else {
    ar >> value2;
    marker = word;
  }
  ar >> value3 >> value4;
  if (marker == kNoTimeMarker) {
    time = -1;
  } else if (marker == kRawTimeMarker) {
    // The oldest form counted the instrument's wall-clock seconds, which is what a record's
    // time is (the wall clock as if it were UTC): it stands as stored, in any time zone.
    time = ar.ReadI64();
  } else {
    time = ar.ReadTimeText();
  }
}
