// The samples of one time history in one contiguous store: the samples side by side in one
// array and their values in one array of floats, each sample's value arrays pointing into it.
// A week of 1-second logging is 604,800 samples; one allocation per sample cost more memory
// than the archive itself and most of the time an archive took to open.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/types.h"
#include "records/histories/time_history_rec.h"

class CTimeHistorySamples {
 public:
  CTimeHistorySamples() = default;
  CTimeHistorySamples(const CTimeHistorySamples&) = delete;
  CTimeHistorySamples& operator=(const CTimeHistorySamples&) = delete;
  ~CTimeHistorySamples();

  INT GetSize() const { return static_cast<INT>(size_); }
  bool IsEmpty() const { return size_ == 0; }
  // Sample i, or null when i is out of range. The pointer stays valid until the next append
  // or removal.
  CTimeHistoryRec* GetAt(INT i) { return InRange(i) ? heads_ + i : nullptr; }
  const CTimeHistoryRec* GetAt(INT i) const { return InRange(i) ? heads_ + i : nullptr; }
  CTimeHistoryRec* operator[](INT i) { return GetAt(i); }
  const CTimeHistoryRec* operator[](INT i) const { return GetAt(i); }

  // Appends a sample whose arrays hold the values of the counts (zeroed) and returns it.
  CTimeHistoryRec& AddNew(int channelCount, int octaveCount, int thirdCount);
  // Appends a copy of the sample and deletes it: the caller hands the sample over, as to an
  // owning array. Returns the new sample's index.
  INT Add(CTimeHistoryRec* sample);
  // Makes room for `samples` more samples holding `values` more values in all, so that a
  // load of known size allocates once.
  void Reserve(size_t samples, size_t values);
  // Removes the samples from index n on.
  void Truncate(size_t n);
  // Removes every sample and gives the store's memory back.
  void RemoveAll();

 private:
  friend class CTimeHistoryManager;
  bool InRange(INT i) const { return i >= 0 && static_cast<size_t>(i) < size_; }
  // The sample appended; its arrays are left unfilled when `zero` is false (a load fills them).
  CTimeHistoryRec& Append(int channelCount, int octaveCount, int thirdCount, bool zero);
  CTimeHistoryRec& AppendValues(size_t channelValues, size_t octaveValues, size_t thirdValues, bool zero);
  void Grow(size_t minSamples, size_t minValues);

  CTimeHistoryRec* heads_ = nullptr;  // size_ constructed samples, room for capacity_
  size_t size_ = 0;
  size_t capacity_ = 0;
  float* values_ = nullptr;  // valuesUsed_ in use, room for valuesCapacity_
  size_t valuesUsed_ = 0;
  size_t valuesCapacity_ = 0;
};
