#include "records/histories/time_history_manager.h"

#include <algorithm>
#include <bit>
#include <cstring>

IMPLEMENT_SERIAL(CTimeHistoryManager, CObject, VERSIONABLE_SCHEMA | 2000)

namespace {

constexpr int32_t kLayoutMarker = 1;
// Older record archives start with this magic (or more) when they carry mask3.
constexpr int32_t kOldFormatMagic = 123456;

constexpr uint32_t kOctaveBits = 0x0F000000u;  // mask2 bits 24-27
constexpr uint32_t kThirdBits = 0xF0000000u;   // mask2 bits 28-31

// The smallest stored sample: kind word, version, four values and an empty time text; the
// older form has no version and no time.
constexpr uint64_t kMinSampleBytes = 4 + 4 + 16 + 1;
constexpr uint64_t kMinOldSampleBytes = 4 + 16;

}  // namespace

CTimeHistoryManager::~CTimeHistoryManager() { RemoveAllSamples(); }

void CTimeHistoryManager::RemoveAllSamples() { samples.RemoveAll(); }

int CTimeHistoryManager::GetSelectedCount() const {
  return std::popcount(mask1) + std::popcount(mask2) + std::popcount(mask3);
}

void CTimeHistoryManager::CountSelectedMeasures() {
  octaveCount = std::popcount(mask2 & kOctaveBits);
  thirdOctaveCount = std::popcount(mask2 & kThirdBits);
  levelCount = GetSelectedCount() - octaveCount - thirdOctaveCount;
}

void CTimeHistoryManager::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << kLayoutMarker << levelCount << octaveCount << thirdOctaveCount << extraValue << mask1 << mask2;
    ar << static_cast<int32_t>(samples.GetSize());
    for (INT i = 0; i < samples.GetSize(); ++i) {
      CTimeHistoryRec& s = *samples[i];
      ar << s.value4;
      if (s.value4 >= 0)
        s.SerializeSample(ar, levelCount, octaveCount, thirdOctaveCount);
      else
        s.SerializeSample(ar, 0, 0, 0);
    }
    ar << mask3;
    return;
  }

  RemoveAllSamples();
  if (ar.GetObjectSchema() >= kArchiveSchema2000) {
    ar.ReadI32();  // layout marker
    ar >> levelCount >> octaveCount >> thirdOctaveCount >> extraValue >> mask1 >> mask2;
    LoadSamples(ar, kMinSampleBytes);
    ar >> mask3;
    return;
  }
  int32_t first = ar.ReadI32();
  bool magic = first >= kOldFormatMagic;
  levelCount = magic ? ar.ReadI32() : first;
  ar >> octaveCount >> thirdOctaveCount >> extraValue >> mask1 >> mask2;
  LoadSamples(ar, kMinOldSampleBytes);
  mask3 = magic ? ar.ReadU32() : 0;
}

void CTimeHistoryManager::LoadSamples(CArchive& ar, uint64_t minSampleBytes) {
  // The counts size every sample and, later, the columns that views and the translator's
  // sections read, so they are refused even when no sample follows.
  if (levelCount < 0 || levelCount > kMaxSampleChannels || octaveCount < 0 || octaveCount > kMaxSampleOctaves ||
      thirdOctaveCount < 0 || thirdOctaveCount > kMaxSampleThirds)
    throw CArchiveException(CArchiveException::badCount, "the archive is damaged: impossible time-history value counts");
  uint32_t n = ar.CheckCount(ar.ReadI32(), minSampleBytes, CArchive::kMaxElements, "time-history sample");
  // The store is made once for the samples the archive can hold: every sample a head, and
  // values for as many samples with values as the bytes left can carry.
  const size_t perSample = static_cast<size_t>(levelCount) + static_cast<size_t>(octaveCount) * kOctaveBands +
                           static_cast<size_t>(thirdOctaveCount) * kThirdOctaveBands;
  const uint64_t withValues = std::min<uint64_t>(n, ar.Remaining() / (minSampleBytes + 4 * perSample));
  samples.Reserve(n, static_cast<size_t>(withValues) * perSample);
  const bool current = ar.GetObjectSchema() >= kArchiveSchema2000;
  const size_t valueBytes = perSample * sizeof(float);
  // When a sample fails, the store keeps the samples read before it.
  uint32_t done = 0;
  try {
    for (; done < n; ++done) {
      if (current && LoadUsualSample(ar, valueBytes)) continue;
      // A sample whose kind word has its top bit set carries no values.
      if (ar.ReadI32() < 0)
        samples.Append(0, 0, 0, false).SerializeSample(ar, 0, 0, 0);
      else
        samples.Append(levelCount, octaveCount, thirdOctaveCount, false)
            .SerializeSample(ar, levelCount, octaveCount, thirdOctaveCount);
    }
  } catch (...) {
    samples.Truncate(done);
    throw;
  }
}

// A sample of the current form as this program stores it (CTimeHistoryRec::SerializeSample)
// is a fixed run of bytes: the kind word, the version, the four values, the time text in its
// usual form and, unless the kind word is negative, the values. Such a sample is taken from
// the archive's buffer in one piece. False, with nothing read, for a sample in any other form
// (a time text stored otherwise, the archive's end near): the caller reads that one item by
// item.
bool CTimeHistoryManager::LoadUsualSample(CArchive& ar, size_t valueBytes) {
  constexpr size_t kHead = 4 + 4 + 16;
  constexpr size_t kFixed = kHead + CArchive::kTimeTextBytes;
  const uint8_t* p = ar.Peek(kFixed);
  if (!p) return false;
  int32_t head[6];  // kind, version, value1, value2, value3, value4
  std::memcpy(head, p, sizeof head);
  static_assert(sizeof head == kHead);
  const bool values = head[0] >= 0;
  const size_t bytes = kFixed + (values ? valueBytes : 0);
  if (values && !(p = ar.Peek(bytes))) return false;
  int64_t time;
  if (!ar.ParseTimeText(p + kHead, time)) return false;
  // The counts were checked against the most a sample carries before the first sample.
  CTimeHistoryRec& s =
      values ? samples.Place(static_cast<size_t>(levelCount), static_cast<size_t>(octaveCount) * kOctaveBands,
                             static_cast<size_t>(thirdOctaveCount) * kThirdOctaveBands)
             : samples.Place(0, 0, 0);
  s.value1 = head[2];
  s.value2 = head[3];
  s.value3 = head[4];
  s.value4 = head[5];
  s.time = time;
  if (values && valueBytes) std::memcpy(s.Values(), p + kFixed, valueBytes);
  ar.Advance(bytes);
  return true;
}
