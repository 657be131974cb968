#include "records/histories/time_history_rec.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "records/support/folders_cal.h"

IMPLEMENT_DYNCREATE(CTimeHistoryRec, CObject)

namespace {

constexpr int32_t kSampleVersion = 1;

// Old-form time markers.
constexpr int32_t kNoTimeMarker = -1;
constexpr int32_t kRawTimeMarker = -2;

void StoreArray(CArchive& ar, const SampleValues& values, size_t count) {
  // A sample made for fewer values than the owner now stores gets zeros, so the layout that
  // the owner's counts describe always holds.
  size_t have = values.size() < count ? values.size() : count;
  if (have) ar.WriteF32Array(values.data(), have);  // an empty array has no data pointer
  for (size_t i = have; i < count; ++i) ar.WriteF32(0.0f);
}

void CheckCounts(int channelCount, int octaveCount, int thirdCount) {
  if (channelCount < 0 || channelCount > kMaxSampleChannels || octaveCount < 0 || octaveCount > kMaxSampleOctaves ||
      thirdCount < 0 || thirdCount > kMaxSampleThirds) {
    throw CArchiveException(CArchiveException::badCount, "the archive is damaged: impossible time-history value counts");
  }
}

}  // namespace

void SampleValues::assign(size_t n, float value) {
  Resize(n);
  std::fill_n(data_, n, value);
}

bool operator==(const SampleValues& a, const SampleValues& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

bool operator==(const SampleValues& a, const std::vector<float>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

void SampleValues::Borrow(float* storage, size_t n, bool zero) {
  Release();
  if (zero) std::fill_n(storage, n, 0.0f);
  data_ = n ? storage : nullptr;
  size_ = static_cast<uint32_t>(n);
}

void SampleValues::Relocate(SampleValues& other, const float* oldBase, float* newBase) {
  Release();
  data_ = other.owned_ || !other.data_ ? other.data_ : newBase + (other.data_ - oldBase);
  size_ = other.size_;
  owned_ = other.owned_;
  other.data_ = nullptr;
  other.size_ = 0;
  other.owned_ = false;
}

void SampleValues::Assign(const float* values, size_t n) {
  Resize(n);
  if (n) std::copy_n(values, n, data_);
}

void SampleValues::TakeFrom(SampleValues& other) {
  if (!other.owned_) {
    Assign(other.data_, other.size_);  // the other's values stay with its sample's block
    return;
  }
  Release();
  data_ = other.data_;
  size_ = other.size_;
  owned_ = true;
  other.data_ = nullptr;
  other.size_ = 0;
  other.owned_ = false;
}

void SampleValues::Resize(size_t n) {
  if (n == size_) return;
  if (n > UINT32_MAX) throw std::length_error("too many values for one sample array");
  float* storage = n ? new float[n] : nullptr;
  Release();
  data_ = storage;
  size_ = static_cast<uint32_t>(n);
  owned_ = storage != nullptr;
}

void SampleValues::Release() {
  if (owned_) delete[] data_;
  data_ = nullptr;
  size_ = 0;
  owned_ = false;
}

CTimeHistoryRec::CTimeHistoryRec(int channelCount, int octaveCount, int thirdCount) {
  Resize(channelCount, octaveCount, thirdCount);
}

CTimeHistoryRec* CTimeHistoryRec::NewForLoading(int channelCount, int octaveCount, int thirdCount) {
  static_assert(sizeof(CTimeHistoryRec) % alignof(float) == 0, "the values follow the sample");
  const size_t nc = channelCount > 0 ? static_cast<size_t>(channelCount) : 0;
  const size_t no = octaveCount > 0 ? static_cast<size_t>(octaveCount) * kOctaveBands : 0;
  const size_t nt = thirdCount > 0 ? static_cast<size_t>(thirdCount) * kThirdOctaveBands : 0;
  void* block = ::operator new(sizeof(CTimeHistoryRec) + (nc + no + nt) * sizeof(float));
  auto* sample = new (block) CTimeHistoryRec;  // cannot throw: every member starts empty
  auto* values = reinterpret_cast<float*>(static_cast<unsigned char*>(block) + sizeof(CTimeHistoryRec));
  sample->channels.Borrow(values, nc);
  sample->octaves.Borrow(values + nc, no);
  sample->thirds.Borrow(values + nc + no, nt);
  return sample;
}

void CTimeHistoryRec::Resize(int channelCount, int octaveCount, int thirdCount) {
  channels.assign(channelCount > 0 ? static_cast<size_t>(channelCount) : 0, 0.0f);
  octaves.assign(octaveCount > 0 ? static_cast<size_t>(octaveCount) * kOctaveBands : 0, 0.0f);
  thirds.assign(thirdCount > 0 ? static_cast<size_t>(thirdCount) * kThirdOctaveBands : 0, 0.0f);
}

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
  // The values are all read below, so arrays of the right size are left as they are.
  const size_t sizes[3] = {static_cast<size_t>(channelCount), static_cast<size_t>(octaveCount) * kOctaveBands,
                           static_cast<size_t>(thirdCount) * kThirdOctaveBands};
  SampleValues* const arrays[3] = {&channels, &octaves, &thirds};
  for (int i = 0; i < 3; ++i)
    if (arrays[i]->size() != sizes[i]) arrays[i]->assign(sizes[i], 0.0f);
  if (ar.GetObjectSchema() >= kArchiveSchema2000) {
    ar.ReadI32();  // version; every version so far has this layout
    ar >> value1 >> value2 >> value3 >> value4;
    time = ar.ReadTimeText();
  } else {
    LoadOldForm(ar);
  }
  // The arrays follow each other in the archive; in a sample made for loading they also follow
  // each other in memory, and then one read fills them all.
  float* run = nullptr;
  size_t runSize = 0;
  for (SampleValues* values : arrays) {
    if (values->empty()) continue;
    if (run && values->data() != run + runSize) {
      ar.ReadF32Array(run, runSize);
      run = nullptr;
    }
    if (!run) {
      run = values->data();
      runSize = 0;
    }
    runSize += values->size();
  }
  if (run) ar.ReadF32Array(run, runSize);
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
    int64_t raw = ar.ReadI64();
    time = raw - GetUtcOffsetSeconds(raw);
  } else {
    time = ar.ReadTimeText();
  }
}
