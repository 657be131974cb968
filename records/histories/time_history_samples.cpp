#include "records/histories/time_history_samples.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

size_t ValueCount(int count, int each) { return count > 0 ? static_cast<size_t>(count) * static_cast<size_t>(each) : 0; }

}  // namespace

CTimeHistorySamples::~CTimeHistorySamples() { RemoveAll(); }

void CTimeHistorySamples::RemoveAll() {
  Truncate(0);
  ::operator delete(heads_);
  delete[] values_;
  heads_ = nullptr;
  values_ = nullptr;
  capacity_ = 0;
  valuesCapacity_ = 0;
}

void CTimeHistorySamples::Truncate(size_t n) {
  if (n >= size_) return;
  for (size_t i = size_; i-- > n;) heads_[i].~CTimeHistoryRec();
  size_ = n;
  // Values of the removed samples are given back when they were the last ones in the store.
  valuesUsed_ = 0;
  for (size_t i = 0; i < n; ++i)
    for (const SampleValues* v : {&heads_[i].channels, &heads_[i].octaves, &heads_[i].thirds})
      if (!v->owned_ && v->data_) valuesUsed_ = std::max(valuesUsed_, static_cast<size_t>(v->data_ + v->size_ - values_));
}

void CTimeHistorySamples::Reserve(size_t samples, size_t values) {
  if (samples > capacity_ - size_ || values > valuesCapacity_ - valuesUsed_)
    Grow(size_ + samples, valuesUsed_ + values);
}

void CTimeHistorySamples::Grow(size_t minSamples, size_t minValues) {
  // Doubling keeps appends one at a time linear; a load reserves its exact size first.
  const size_t newCapacity = minSamples > capacity_ ? std::max(minSamples, capacity_ * 2) : capacity_;
  const size_t newValuesCapacity =
      minValues > valuesCapacity_ ? std::max(minValues, valuesCapacity_ * 2) : valuesCapacity_;
  std::unique_ptr<float[]> newValues(newValuesCapacity != valuesCapacity_ ? new float[newValuesCapacity] : nullptr);
  auto* newHeads = newCapacity != capacity_
                       ? static_cast<CTimeHistoryRec*>(::operator new(newCapacity * sizeof(CTimeHistoryRec)))
                       : heads_;
  // Nothing below throws: the samples are moved field by field into their new places.
  float* values = newValues ? newValues.get() : values_;
  if (newValues && valuesUsed_) std::memcpy(values, values_, valuesUsed_ * sizeof(float));
  for (size_t i = 0; i < size_; ++i) {
    CTimeHistoryRec& from = heads_[i];
    CTimeHistoryRec* to = newHeads == heads_ ? &from : new (newHeads + i) CTimeHistoryRec;
    if (to != &from) {
      to->value4 = from.value4;
      to->value1 = from.value1;
      to->value2 = from.value2;
      to->value3 = from.value3;
      to->time = from.time;
    }
    // An array that moves onto itself keeps its values; Relocate of itself would empty it.
    for (SampleValues CTimeHistoryRec::*a : {&CTimeHistoryRec::channels, &CTimeHistoryRec::octaves, &CTimeHistoryRec::thirds}) {
      SampleValues& src = from.*a;
      SampleValues& dst = to->*a;
      if (&src == &dst) {
        if (!src.owned_ && src.data_) src.data_ = values + (src.data_ - values_);
      } else {
        dst.Relocate(src, values_, values);
      }
    }
    if (to != &from) from.~CTimeHistoryRec();
  }
  if (newHeads != heads_) {
    ::operator delete(heads_);
    heads_ = newHeads;
    capacity_ = newCapacity;
  }
  if (newValues) {
    delete[] values_;
    values_ = newValues.release();
    valuesCapacity_ = newValuesCapacity;
  }
}

CTimeHistoryRec& CTimeHistorySamples::Append(int channelCount, int octaveCount, int thirdCount, bool zero) {
  return AppendValues(ValueCount(channelCount, 1), ValueCount(octaveCount, kOctaveBands),
                      ValueCount(thirdCount, kThirdOctaveBands), zero);
}

CTimeHistoryRec& CTimeHistorySamples::AppendValues(size_t nc, size_t no, size_t nt, bool zero) {
  const size_t n = nc + no + nt;
  if (size_ == capacity_ || n > valuesCapacity_ - valuesUsed_) Grow(size_ + 1, valuesUsed_ + n);
  CTimeHistoryRec* sample = new (heads_ + size_) CTimeHistoryRec;  // every member starts empty
  ++size_;
  float* v = values_ + valuesUsed_;
  valuesUsed_ += n;
  sample->channels.Borrow(v, nc, zero);
  sample->octaves.Borrow(v + nc, no, zero);
  sample->thirds.Borrow(v + nc + no, nt, zero);
  return *sample;
}

CTimeHistoryRec& CTimeHistorySamples::AddNew(int channelCount, int octaveCount, int thirdCount) {
  return Append(channelCount, octaveCount, thirdCount, true);
}

INT CTimeHistorySamples::Add(CTimeHistoryRec* sample) {
  std::unique_ptr<CTimeHistoryRec> given(sample);
  const INT index = GetSize();
  if (!given) {
    AddNew(0, 0, 0).value4 = -1;  // a missing sample is stored as one without values
    return index;
  }
  CTimeHistoryRec& s = AppendValues(given->channels.size(), given->octaves.size(), given->thirds.size(), false);
  s.value4 = given->value4;
  s.value1 = given->value1;
  s.value2 = given->value2;
  s.value3 = given->value3;
  s.time = given->time;
  std::copy(given->channels.begin(), given->channels.end(), s.channels.begin());
  std::copy(given->octaves.begin(), given->octaves.end(), s.octaves.begin());
  std::copy(given->thirds.begin(), given->thirds.end(), s.thirds.begin());
  return index;
}
