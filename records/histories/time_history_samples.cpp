#include "records/histories/time_history_samples.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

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
  block_.Reset();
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
    Grow(size_ + samples, valuesUsed_ + values, true);
}

void CTimeHistorySamples::Grow(size_t minSamples, size_t minValues, bool reserving) {
  // Doubling keeps appends one at a time linear; a load reserves its exact size first.
  const size_t newCapacity = std::max({minSamples, capacity_ * 2, size_t{1}});
  const size_t newValuesCapacity = std::max(minValues, valuesCapacity_ * 2);
  // A sample's distance to its values is 32 bits of floats.
  if (newCapacity > std::numeric_limits<uint32_t>::max() / kSampleFloats ||
      newValuesCapacity > std::numeric_limits<uint32_t>::max() - newCapacity * kSampleFloats)
    throw std::length_error("a time history larger than one store can hold");
  const size_t bytes = newCapacity * sizeof(CTimeHistoryRec) + newValuesCapacity * sizeof(float);
  platform::LargePageBlock block(bytes);
  static_assert(platform::LargePageBlock::kSmallAlignment % alignof(CTimeHistoryRec) == 0);
  // A store reserved for a load of known size is filled whole right after: its pages are
  // faulted in at once. A store that doubled for appends one at a time may stay half empty,
  // and only the pages it writes become resident.
  if (reserving && newCapacity == minSamples && newValuesCapacity == minValues) block.Populate(bytes);
  if (size_) {
    std::memcpy(block.data(), block_.data(), size_ * sizeof(CTimeHistoryRec));
    std::memcpy(block.data() + newCapacity * sizeof(CTimeHistoryRec), Samples() + capacity_, valuesUsed_ * sizeof(float));
  }
  // Every value keeps its index among the values, which now start further behind each sample.
  const uint32_t moved = static_cast<uint32_t>((newCapacity - capacity_) * kSampleFloats);
  auto* samples = reinterpret_cast<CTimeHistoryRec*>(block.data());
  for (size_t i = 0; i < size_; ++i) samples[i].SetValuesAt(samples[i].ValuesAt() + moved);
  block_ = std::move(block);
  capacity_ = newCapacity;
  valuesCapacity_ = newValuesCapacity;
}

CTimeHistoryRec& CTimeHistorySamples::Append(int channelCount, int octaveCount, int thirdCount, bool zero) {
  const size_t nc = Checked(channelCount, kMaxSampleChannels, 1);
  const size_t no = Checked(octaveCount, kMaxSampleOctaves, kOctaveBands);
  const size_t nt = Checked(thirdCount, kMaxSampleThirds, kThirdOctaveBands);
  CTimeHistoryRec& sample = Place(nc, no, nt);
  if (zero) std::fill_n(sample.Values(), nc + no + nt, 0.0f);
  return sample;
}

CTimeHistoryRec& CTimeHistorySamples::AddNew(int channelCount, int octaveCount, int thirdCount) {
  return Append(channelCount, octaveCount, thirdCount, true);
}
