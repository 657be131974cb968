// One sample of a record's time history (one logging period): a time stamp, four 32-bit
// values and three value arrays whose lengths the owning time-history manager decides.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <vector>

#include "platform/archive.h"

// Values per octave spectrum and per third-octave spectrum.
constexpr int kOctaveBands = 12;
constexpr int kThirdOctaveBands = 36;

// The most values one sample can carry: the instrument's sample layout holds 256 broadband
// and auxiliary values, four octave and four third-octave spectra. Counts read from an archive
// above these mark a damaged archive.
constexpr int kMaxSampleChannels = 256;
constexpr int kMaxSampleOctaves = 4;
constexpr int kMaxSampleThirds = 4;

// Archives older than this schema keep samples in their older form.
constexpr UINT kArchiveSchema2000 = 2000;

// One value array of a sample, used like a small vector of floats. Its values are either its
// own or, in a sample made by CTimeHistoryRec::NewForLoading, kept in the sample's own heap
// block; an array that changes size, is copied or is moved out always gets values of its own.
class SampleValues {
 public:
  using value_type = float;
  using iterator = float*;
  using const_iterator = const float*;

  SampleValues() = default;
  SampleValues(const SampleValues& other) { Assign(other.data_, other.size_); }
  SampleValues(SampleValues&& other) { TakeFrom(other); }
  SampleValues& operator=(const SampleValues& other) {
    if (this != &other) Assign(other.data_, other.size_);
    return *this;
  }
  SampleValues& operator=(SampleValues&& other) {
    if (this != &other) TakeFrom(other);
    return *this;
  }
  SampleValues& operator=(std::initializer_list<float> values) {
    Assign(values.begin(), values.size());
    return *this;
  }
  ~SampleValues() { Release(); }

  void assign(size_t n, float value);
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  float* data() { return data_; }
  const float* data() const { return data_; }
  float& operator[](size_t i) { return data_[i]; }
  const float& operator[](size_t i) const { return data_[i]; }
  iterator begin() { return data_; }
  iterator end() { return data_ + size_; }
  const_iterator begin() const { return data_; }
  const_iterator end() const { return data_ + size_; }

  friend bool operator==(const SampleValues& a, const SampleValues& b);
  friend bool operator==(const SampleValues& a, const std::vector<float>& b);

 private:
  friend class CTimeHistoryRec;
  friend class CTimeHistorySamples;
  // Points the array at n values held elsewhere (the sample's block or the store of a time
  // history), zeroed unless `zero` is false.
  void Borrow(float* storage, size_t n, bool zero = true);
  // Takes over the other's values: its own allocation as it is, borrowed values at the same
  // place in `newBase` as they had in `oldBase` (a store that moved its values).
  void Relocate(SampleValues& other, const float* oldBase, float* newBase);
  void Assign(const float* values, size_t n);
  void TakeFrom(SampleValues& other);
  void Resize(size_t n);  // values undefined after a change of size
  void Release();

  float* data_ = nullptr;
  uint32_t size_ = 0;
  bool owned_ = false;  // data_ is this array's own allocation
};

class CTimeHistoryRec : public CObject {
  DECLARE_DYNCREATE(CTimeHistoryRec)
 public:
  // The sample's flag word, written fourth. With its top bit set (negative) the sample
  // stands for a measurement-log entry and carries no values.
  int32_t value4 = 0;
  int32_t value1 = 0;
  int32_t value2 = 0;
  int32_t value3 = 0;  // written third; kept beside the others so a sample packs without holes
  int64_t time = 0;
  SampleValues channels;  // one value per channel; empty when the sample has none
  SampleValues octaves;   // 12 values per octave spectrum
  SampleValues thirds;    // 36 values per third-octave spectrum

  CTimeHistoryRec() = default;
  CTimeHistoryRec(int channelCount, int octaveCount, int thirdCount);

  // A sample for the given (already checked) counts whose arrays share its own heap block.
  // Delete it as any other.
  static CTimeHistoryRec* NewForLoading(int channelCount, int octaveCount, int thirdCount);
  // Every sample goes through these, so that one made by NewForLoading is freed whole.
  static void* operator new(size_t size) { return ::operator new(size); }
  static void* operator new(size_t, void* where) noexcept { return where; }
  static void operator delete(void* p) noexcept { ::operator delete(p); }

  bool IsLogEntry() const { return value4 < 0; }
  // The index of the measurement-log entry a log-entry sample stands for (the value written
  // first).
  int32_t LogIndex() const { return value1; }

  // The channel value at column; 0.0 when the sample has no value there.
  float GetValue(int column) const;

  // Stores or loads one sample with the owner's counts. Loading sizes the arrays to the counts.
  void SerializeSample(CArchive& ar, int channelCount, int octaveCount, int thirdCount);

 private:
  void Resize(int channelCount, int octaveCount, int thirdCount);
  void LoadOldForm(CArchive& ar);
};
