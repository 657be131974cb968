// One sample of a record's time history (one logging period): a time stamp, four 32-bit
// values and three value arrays whose lengths the owning time-history manager decides.
//
// A sample lives in the contiguous store of its time history (CTimeHistorySamples) and is
// 32 bytes: a week of 1-second logging is 604,800 of them, and every byte of a sample is
// 0.6 MB of memory held while a record is open. The values live in the same store behind the
// samples, the three arrays of a sample side by side; the sample keeps where they start and
// how many each array holds. A sample is therefore made only by its store, and neither it
// nor its arrays are copied out of it.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <stdexcept>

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

class CTimeHistoryRec;
class CTimeHistorySamples;

// Which of a sample's three arrays: they follow each other in this order in the store.
enum class SampleArray { kChannels = 0, kOctaves = 1, kThirds = 2 };

// One value array of a sample, used like a fixed-size array of floats. It finds its values
// through the sample it is a member of: the channels array keeps where the sample's values
// start, each array how many values it holds. An empty array has no data pointer.
template <SampleArray Which>
class SampleValues {
 public:
  using value_type = float;
  using iterator = float*;
  using const_iterator = const float*;

  SampleValues& operator=(const SampleValues&) = delete;
  // Copies the values in; the list must have the array's length (std::length_error otherwise).
  SampleValues& operator=(std::initializer_list<float> values);
  // Sets every value; n must be the array's length (std::length_error otherwise).
  void assign(size_t n, float value);

  size_t size() const;
  bool empty() const { return size() == 0; }
  float* data() { return empty() ? nullptr : First(); }
  const float* data() const { return empty() ? nullptr : First(); }
  float& operator[](size_t i) { return First()[i]; }
  const float& operator[](size_t i) const { return First()[i]; }
  iterator begin() { return First(); }
  iterator end() { return First() + size(); }
  const_iterator begin() const { return First(); }
  const_iterator end() const { return First() + size(); }
  operator std::span<float>() { return {begin(), size()}; }
  operator std::span<const float>() const { return {begin(), size()}; }

  friend bool operator==(const SampleValues& a, std::span<const float> b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  friend class CTimeHistoryRec;
  friend class CTimeHistorySamples;
  SampleValues() = default;
  SampleValues(const SampleValues&) = default;  // only as part of the store moving its samples

  const CTimeHistoryRec& Sample() const;
  float* First() const;

  // Channels: bytes 0-3 where the sample's values start (floats from the sample's own
  // address), bytes 4-5 its count. Octaves and thirds: one byte, the count. Bytes rather than
  // wider fields, so that the sample packs into 32 bytes without holes.
  std::array<unsigned char, Which == SampleArray::kChannels ? 6 : 1> bytes_{};
};

class CTimeHistoryRec {
 public:
  // The sample's flag word, written fourth. With its top bit set (negative) the sample
  // stands for a measurement-log entry and carries no values.
  int32_t value4 = 0;
  int32_t value1 = 0;
  int32_t value2 = 0;
  int32_t value3 = 0;  // written third; kept beside the others so a sample packs without holes
  int64_t time = 0;
  SampleValues<SampleArray::kChannels> channels;  // one value per channel; empty when the sample has none
  SampleValues<SampleArray::kOctaves> octaves;    // 12 values per octave spectrum
  SampleValues<SampleArray::kThirds> thirds;      // 36 values per third-octave spectrum

  CTimeHistoryRec& operator=(const CTimeHistoryRec&) = delete;

  bool IsLogEntry() const { return value4 < 0; }
  // The index of the measurement-log entry a log-entry sample stands for (the value written
  // first).
  int32_t LogIndex() const { return value1; }

  // The channel value at column; 0.0 when the sample has no value there.
  float GetValue(int column) const;

  // Stores or loads one sample with the owner's counts. Storing writes zeros for values the
  // sample does not hold; loading reads the counts' values into the arrays the store gave the
  // sample and skips those it has no room for.
  void SerializeSample(CArchive& ar, int channelCount, int octaveCount, int thirdCount);

 private:
  friend class CTimeHistorySamples;
  friend class CTimeHistoryManager;  // loads samples in bulk
  template <SampleArray>
  friend class SampleValues;
  CTimeHistoryRec() = default;
  CTimeHistoryRec(const CTimeHistoryRec&) = default;  // only as part of the store moving its samples

  // The sample's first value and how many it holds in all.
  float* Values() const;
  size_t ValueCount() const { return channels.size() + octaves.size() + thirds.size(); }
  uint32_t ValuesAt() const;
  void SetValuesAt(uint32_t floatsFromHere);
  void LoadOldForm(CArchive& ar);
};

// ---- the arrays' access to their sample

template <SampleArray Which>
const CTimeHistoryRec& SampleValues<Which>::Sample() const {
  // The sample's layout is standard (checked in the source file), so each array sits at the
  // same offset in every sample.
  constexpr size_t kAt = Which == SampleArray::kChannels  ? offsetof(CTimeHistoryRec, channels)
                         : Which == SampleArray::kOctaves ? offsetof(CTimeHistoryRec, octaves)
                                                          : offsetof(CTimeHistoryRec, thirds);
  // Through the address as a number: the values lie outside the array object, and a compiler
  // tracking object sizes must not take the pointer for one into the array alone.
  return *reinterpret_cast<const CTimeHistoryRec*>(reinterpret_cast<uintptr_t>(this) - kAt);
}

template <SampleArray Which>
size_t SampleValues<Which>::size() const {
  if constexpr (Which == SampleArray::kChannels)
    return static_cast<size_t>(bytes_[4]) | static_cast<size_t>(bytes_[5]) << 8;
  else
    return bytes_[0];
}

template <SampleArray Which>
float* SampleValues<Which>::First() const {
  const CTimeHistoryRec& s = Sample();
  if constexpr (Which == SampleArray::kChannels) return s.Values();
  if constexpr (Which == SampleArray::kOctaves) return s.Values() + s.channels.size();
  if constexpr (Which == SampleArray::kThirds) return s.Values() + s.channels.size() + s.octaves.size();
}

template <SampleArray Which>
SampleValues<Which>& SampleValues<Which>::operator=(std::initializer_list<float> values) {
  if (values.size() != size()) throw std::length_error("a sample's value array has a fixed length");
  std::copy(values.begin(), values.end(), begin());
  return *this;
}

template <SampleArray Which>
void SampleValues<Which>::assign(size_t n, float value) {
  if (n != size()) throw std::length_error("a sample's value array has a fixed length");
  std::fill(begin(), end(), value);
}

inline uint32_t CTimeHistoryRec::ValuesAt() const {
  uint32_t at;
  std::memcpy(&at, channels.bytes_.data(), sizeof at);
  return at;
}

inline void CTimeHistoryRec::SetValuesAt(uint32_t floatsFromHere) {
  std::memcpy(channels.bytes_.data(), &floatsFromHere, sizeof floatsFromHere);
}

inline float* CTimeHistoryRec::Values() const {
  // The store keeps the samples and, behind them, their values in one block of memory.
  return reinterpret_cast<float*>(reinterpret_cast<uintptr_t>(this) + ValuesAt() * sizeof(float));
}
