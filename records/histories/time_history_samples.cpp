#include "records/histories/time_history_samples.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace {

// A sample is as many floats long as this, so distances between a sample and its values
// count in floats.
constexpr size_t kSampleFloats = sizeof(CTimeHistoryRec) / sizeof(float);
static_assert(sizeof(CTimeHistoryRec) % sizeof(float) == 0);

size_t Checked(int count, int most, int each) {
  if (count < 0) return 0;
  if (count > most) throw std::length_error("more values than one time-history sample can carry");
  return static_cast<size_t>(count) * static_cast<size_t>(each);
}

}  // namespace

void CTimeHistorySamples::RemoveAll() {
  ::operator delete(block_, std::align_val_t{alignof(CTimeHistoryRec)});
  block_ = nullptr;
  size_ = capacity_ = valuesUsed_ = valuesCapacity_ = 0;
}

void CTimeHistorySamples::Truncate(size_t n) {
  if (n >= size_) return;
  size_ = n;
  // Values are appended in the samples' order, so the kept ones end where the last kept
  // sample's values end.
  if (n == 0) {
    valuesUsed_ = 0;
    return;
  }
  const CTimeHistoryRec& last = Samples()[n - 1];
  valuesUsed_ = static_cast<size_t>(last.Values() - reinterpret_cast<const float*>(Samples() + capacity_)) +
                last.ValueCount();
}

void CTimeHistorySamples::Reserve(size_t samples, size_t values) {
  if (samples > capacity_ - size_ || values > valuesCapacity_ - valuesUsed_)
    Grow(size_ + samples, valuesUsed_ + values);
}

void CTimeHistorySamples::Grow(size_t minSamples, size_t minValues) {
  // Doubling keeps appends one at a time linear; a load reserves its exact size first.
  const size_t newCapacity = std::max({minSamples, capacity_ * 2, size_t{1}});
  const size_t newValuesCapacity = std::max(minValues, valuesCapacity_ * 2);
  // A sample's distance to its values is 32 bits of floats.
  if (newCapacity > std::numeric_limits<uint32_t>::max() / kSampleFloats ||
      newValuesCapacity > std::numeric_limits<uint32_t>::max() - newCapacity * kSampleFloats)
    throw std::length_error("a time history larger than one store can hold");
  auto* block = static_cast<unsigned char*>(::operator new(
      newCapacity * sizeof(CTimeHistoryRec) + newValuesCapacity * sizeof(float), std::align_val_t{alignof(CTimeHistoryRec)}));
  if (size_) {
    std::memcpy(block, block_, size_ * sizeof(CTimeHistoryRec));
    std::memcpy(block + newCapacity * sizeof(CTimeHistoryRec), Samples() + capacity_, valuesUsed_ * sizeof(float));
  }
  // Every value keeps its index among the values, which now start further behind each sample.
  const uint32_t moved = static_cast<uint32_t>((newCapacity - capacity_) * kSampleFloats);
  auto* samples = reinterpret_cast<CTimeHistoryRec*>(block);
  for (size_t i = 0; i < size_; ++i) samples[i].SetValuesAt(samples[i].ValuesAt() + moved);
  ::operator delete(block_, std::align_val_t{alignof(CTimeHistoryRec)});
  block_ = block;
  capacity_ = newCapacity;
  valuesCapacity_ = newValuesCapacity;
}

CTimeHistoryRec& CTimeHistorySamples::Append(int channelCount, int octaveCount, int thirdCount, bool zero) {
  const size_t nc = Checked(channelCount, kMaxSampleChannels, 1);
  const size_t no = Checked(octaveCount, kMaxSampleOctaves, kOctaveBands);
  const size_t nt = Checked(thirdCount, kMaxSampleThirds, kThirdOctaveBands);
  const size_t n = nc + no + nt;
  if (size_ == capacity_ || n > valuesCapacity_ - valuesUsed_) Grow(size_ + 1, valuesUsed_ + n);
  auto* sample = new (Samples() + size_) CTimeHistoryRec;  // every member starts empty
  sample->channels.bytes_ = {0, 0, 0, 0, static_cast<unsigned char>(nc), static_cast<unsigned char>(nc >> 8)};
  sample->SetValuesAt(static_cast<uint32_t>((capacity_ - size_) * kSampleFloats + valuesUsed_));
  sample->octaves.bytes_[0] = static_cast<unsigned char>(no);
  sample->thirds.bytes_[0] = static_cast<unsigned char>(nt);
  ++size_;
  valuesUsed_ += n;
  if (zero) std::fill_n(sample->Values(), n, 0.0f);
  return *sample;
}

CTimeHistoryRec& CTimeHistorySamples::AddNew(int channelCount, int octaveCount, int thirdCount) {
  return Append(channelCount, octaveCount, thirdCount, true);
}
