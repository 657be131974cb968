#include "records/time_history_manager.h"

#include <bit>
#include <memory>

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

void CTimeHistoryManager::RemoveAllSamples() {
  for (INT i = samples.GetSize() - 1; i >= 0; --i) delete samples.GetAt(i);
  samples.RemoveAll();
}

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
    CTimeHistoryRec empty;
    for (INT i = 0; i < samples.GetSize(); ++i) {
      CTimeHistoryRec* sample = samples[i];
      int32_t kind = sample ? sample->value4 : -1;
      ar << kind;
      CTimeHistoryRec& s = sample ? *sample : empty;
      if (kind >= 0)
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
  // The count is bounded by the bytes left, so the pointer array is made once; when a sample
  // fails, the array keeps the samples read before it.
  samples.SetSize(static_cast<INT>(n));
  uint32_t done = 0;
  try {
    for (; done < n; ++done) {
      int32_t kind = ar.ReadI32();
      // A sample whose kind word has its top bit set carries no values.
      std::unique_ptr<CTimeHistoryRec> sample(kind < 0 ? CTimeHistoryRec::NewForLoading(0, 0, 0)
                                                       : CTimeHistoryRec::NewForLoading(levelCount, octaveCount,
                                                                                        thirdOctaveCount));
      if (kind < 0)
        sample->SerializeSample(ar, 0, 0, 0);
      else
        sample->SerializeSample(ar, levelCount, octaveCount, thirdOctaveCount);
      samples.SetAt(static_cast<INT>(done), sample.release());
    }
  } catch (...) {
    samples.SetSize(static_cast<INT>(done));
    throw;
  }
}
