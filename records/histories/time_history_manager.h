// One record's time history: the instrument's three channel-selection masks (which quantities
// were logged, see records/histories/channel_table.h), the value counts of each sample derived from
// them, and the owned samples.
#pragma once
#include <cstdint>

#include "platform/archive.h"
#include "records/histories/time_history_rec.h"
#include "records/histories/time_history_samples.h"

class CTimeHistoryManager : public CObject {
  DECLARE_SERIAL(CTimeHistoryManager)
 public:
  uint32_t mask1 = 0;  // channel numbers 0-31 (bit 0 = channel 0)
  uint32_t mask2 = 0;  // channel numbers 32-63
  uint32_t mask3 = 0;  // channel numbers 64-95
  int32_t levelCount = 0;        // broadband and auxiliary values per sample
  int32_t octaveCount = 0;       // octave spectra (12 values) per sample
  int32_t thirdOctaveCount = 0;  // third-octave spectra (36 values) per sample
  int32_t extraValue = 0;        // kept and stored for the code that fills the manager
  // Sample i at index i, all in one store; callers append with AddNew (or Add).
  CTimeHistorySamples samples;

  CTimeHistoryManager() = default;
  CTimeHistoryManager(const CTimeHistoryManager&) = delete;
  CTimeHistoryManager& operator=(const CTimeHistoryManager&) = delete;
  ~CTimeHistoryManager() override;

  // Number of set bits in the three masks.
  int GetSelectedCount() const;
  // Sets the three counts from the masks: mask2 bits 24-27 are the octave channels, bits
  // 28-31 the third-octave channels, every other selected channel one value.
  void CountSelectedMeasures();
  // Removes every sample.
  void RemoveAllSamples();

  void Serialize(CArchive& ar) override;

 private:
  void LoadSamples(CArchive& ar, uint64_t minSampleBytes);
  bool LoadUsualSample(CArchive& ar, size_t valueBytes);
};
