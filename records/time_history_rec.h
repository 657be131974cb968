// One sample of a record's time history (one logging period): a time stamp, four 32-bit
// values and three value arrays whose lengths the owning time-history manager decides.
#pragma once
#include <cstdint>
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

class CTimeHistoryRec : public CObject {
  DECLARE_DYNCREATE(CTimeHistoryRec)
 public:
  // The sample's flag word, written fourth. With its top bit set (negative) the sample
  // stands for a measurement-log entry and carries no values.
  int32_t value4 = 0;
  int32_t value1 = 0;
  int32_t value2 = 0;
  int64_t time = 0;
  std::vector<float> channels;  // one value per channel; empty when the sample has none
  std::vector<float> octaves;   // 12 values per octave spectrum
  std::vector<float> thirds;    // 36 values per third-octave spectrum
  int32_t value3 = 0;

  CTimeHistoryRec() = default;
  CTimeHistoryRec(int channelCount, int octaveCount, int thirdCount);

  bool IsLogEntry() const { return value4 < 0; }

  // The channel value at column; 0.0 when the sample has no value there.
  float GetValue(int column) const;

  // Stores or loads one sample with the owner's counts. Loading sizes the arrays to the counts.
  void SerializeSample(CArchive& ar, int channelCount, int octaveCount, int thirdCount);

 private:
  void Resize(int channelCount, int octaveCount, int thirdCount);
  void LoadOldForm(CArchive& ar);
};
