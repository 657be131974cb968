// The samples of one time history in one contiguous store: one block of memory holding the
// 32-byte samples side by side and, behind them, their values, each sample's arrays one run
// of floats. A week of 1-second logging is 604,800 samples; one allocation per sample cost
// more memory than the archive itself and most of the time an archive took to open. A large
// store is taken in large pages (platform/large_block.h): filling it page by page in small
// ones was the largest part of what remained.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>

#include "platform/large_block.h"
#include "platform/types.h"
#include "records/histories/time_history_rec.h"

class CTimeHistorySamples {
 public:
  CTimeHistorySamples() = default;
  CTimeHistorySamples(const CTimeHistorySamples&) = delete;
  CTimeHistorySamples& operator=(const CTimeHistorySamples&) = delete;
  ~CTimeHistorySamples() { RemoveAll(); }

  INT GetSize() const { return static_cast<INT>(size_); }
  bool IsEmpty() const { return size_ == 0; }
  // Sample i, or null when i is out of range. The pointer stays valid until the next append
  // or removal.
  CTimeHistoryRec* GetAt(INT i) { return InRange(i) ? Samples() + i : nullptr; }
  const CTimeHistoryRec* GetAt(INT i) const { return InRange(i) ? Samples() + i : nullptr; }
  CTimeHistoryRec* operator[](INT i) { return GetAt(i); }
  const CTimeHistoryRec* operator[](INT i) const { return GetAt(i); }

  // Appends a sample whose arrays hold the values of the counts (zeroed) and returns it.
  // Counts above the most a sample can carry throw std::length_error.
  CTimeHistoryRec& AddNew(int channelCount, int octaveCount, int thirdCount);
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
  CTimeHistoryRec* Samples() const { return reinterpret_cast<CTimeHistoryRec*>(block_.data()); }
  // The sample appended; its arrays are left unfilled when `zero` is false (a load fills them).
  CTimeHistoryRec& Append(int channelCount, int octaveCount, int thirdCount, bool zero);
  // The same for counts of values already checked against the most a sample carries (a load
  // checks its counts once for all its samples); the arrays are left unfilled.
  CTimeHistoryRec& Place(size_t channels, size_t octaves, size_t thirds);
  // `reserving`: for Reserve, whose caller fills what it asked for.
  void Grow(size_t minSamples, size_t minValues, bool reserving = false);

  // One block: room for capacity_ samples, then room for valuesCapacity_ values. A sample
  // finds its values by their distance from it, so both move together.
  platform::LargePageBlock block_;
  size_t size_ = 0;
  size_t capacity_ = 0;
  size_t valuesUsed_ = 0;
  size_t valuesCapacity_ = 0;
};

inline CTimeHistoryRec& CTimeHistorySamples::Place(size_t channels, size_t octaves, size_t thirds) {
  const size_t n = channels + octaves + thirds;
  if (size_ == capacity_ || n > valuesCapacity_ - valuesUsed_) Grow(size_ + 1, valuesUsed_ + n);
  auto* sample = new (Samples() + size_) CTimeHistoryRec;  // every member starts empty
  sample->channels.bytes_[4] = static_cast<unsigned char>(channels);
  sample->channels.bytes_[5] = static_cast<unsigned char>(channels >> 8);
  // A sample is a whole number of floats long (time_history_rec.cpp), so the distance from a
  // sample to its values counts in floats.
  sample->SetValuesAt(
      static_cast<uint32_t>((capacity_ - size_) * (sizeof(CTimeHistoryRec) / sizeof(float)) + valuesUsed_));
  sample->octaves.bytes_[0] = static_cast<unsigned char>(octaves);
  sample->thirds.bytes_[0] = static_cast<unsigned char>(thirds);
  ++size_;
  valuesUsed_ += n;
  return *sample;
}
