// One logging interval of a measurement (the "Measurement History"): times, levels, a block
// of 2000 raw values, six band arrays, opaque blocks that the views and exports interpret,
// and an analyser block. IntervalInfo is the older stored layout, read only to convert
// archives older than schema 2000.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "platform/archive.h"
#include "records/measures/measure.h"

class IntervalInfo;

class CIntervalInfo : public CObject {
  DECLARE_SERIAL(CIntervalInfo)

 public:
  static constexpr int32_t kVersion = 8;
  static constexpr size_t kValueCount = 2000;
  static constexpr int kBandArrays = 6;

  CIntervalInfo() = default;
  // Takes over the older object's value block and band arrays.
  explicit CIntervalInfo(IntervalInfo& old);

  void Serialize(CArchive& ar) override;
  // sel from duration and leq; -99.94 when either is missing.
  void ComputeSel();
  bool HasValueBlock() const { return !valueBlock.empty(); }

  // ---- Named reads of the stored words (what the measurement-history tables and exports
  // show); levels in dB, times in seconds since 1970, durations in seconds ----
  int64_t Start() const { return startTime; }
  int64_t PeakTime() const { return time2; }
  int64_t MaxTime() const { return time3; }
  int64_t MinTime() const { return time4; }
  float RunTime() const { return duration; }
  float PauseTime() const;  // value8's bits
  float Leq() const { return leq; }
  float LE() const { return sel; }
  float Lmax() const { return value1; }
  float Lmin() const { return value2; }
  float Lpeak() const { return value3; }
  float LCeq() const { return value4; }
  float LAeq() const { return value5; }
  float Sea() const { return value6; }
  float Laftm5() const { return value7; }
  // blockB: the impulse-weighted Leq and the Leq paired with it.
  float ImpulseLeq() const;
  float ImpulsePairedLeq() const;
  // blockA1 and blockA2: the six Ln levels and their percentages; -99.94 and 0 past 5.
  float Ln(int i) const;
  float LnPercent(int i) const;
  // blockD1: projected TWA of dose set 0 or 1.
  float ProjectedTwa(int set) const;
  // blockC starts with five pairs of event count and duration: SPL 1, SPL 2, Peak 1, Peak 2,
  // Peak 3; 0 past 4.
  int32_t EventCount(int pair) const;
  float EventDuration(int pair) const;
  // blockG starts with the position: latitude and longitude as whole degrees and minutes,
  // then the altitude in metres.
  int32_t LatitudeDegrees() const;
  float LatitudeMinutes() const;
  int32_t LongitudeDegrees() const;
  float LongitudeMinutes() const;
  float Altitude() const;
  // blockE: the weather summary.
  struct Weather {
    float windAverage, windGust, windMinimum;
    uint32_t directionCounters[8];  // N, NE, E, SE, S, SW, W, NW
    float gustDirection;            // degrees
    float temperature[3];           // average, maximum, minimum
    float humidity[3];              // average, maximum, minimum
    float barometer[3];             // average, high, low
    float rain[3];                  // accumulation, maximum rate, duration
    float hail[3];                  // accumulation, maximum rate, duration
  };
  Weather GetWeather() const;
  // blockF: overload count and duration, octave-band overload count and duration.
  int32_t OverloadCount() const { return blockF[0]; }
  float OverloadDuration() const;
  int32_t ObaOverloadCount() const { return blockF[2]; }
  float ObaOverloadDuration() const;
  // Spectrum sets: spectrum 0 Leq, 1 Lmax, 2 Lmin. Octave band i (0..11) sits in slot 3i+1
  // of the 36 slots, under the middle third-octave band of its octave; third-octave band k
  // in slot k. -99.94 out of range.
  float OctaveValue(int spectrum, int band) const;
  float ThirdOctaveValue(int spectrum, int band) const;
  // Spectral Ln: spectrumLength band levels per Ln percentage (null when absent).
  int32_t SpectralLnBands() const { return spectrumLength; }
  const float* SpectralLn(int i) const;

  int64_t startTime = 0;
  int64_t time2 = 0;
  int64_t time3 = 0;
  int64_t time4 = 0;
  int64_t time5 = 0;
  std::vector<uint32_t> valueBlock;  // empty, or kValueCount raw values
  int32_t spectrumLength = 0;
  int32_t index = -1;
  float duration = 0.0f;
  float leq = 0.0f;
  float value1 = 0.0f;
  float value2 = 0.0f;
  float sel = 0.0f;  // not stored: computed on load
  float value3 = 0.0f;
  float value4 = 0.0f;
  float value5 = 0.0f;
  float value6 = 0.0f;
  float value7 = 0.0f;
  uint32_t value8 = 0;
  float value9 = -1.0f;
  int32_t value10 = 0;
  int32_t value11 = 0;
  std::array<int32_t, 6> blockA1{};
  std::array<int32_t, 6> blockA2{};
  std::array<int32_t, 2> blockB{};
  std::array<uint8_t, 480> blockC{};
  std::array<uint8_t, 8> blockD1{};
  std::array<uint8_t, 8> blockD2{};
  std::array<uint8_t, 140> blockE{};
  std::array<int32_t, 4> blockF{};
  // Spectrum sets: set kind, two ints, three spectra of 36 floats.
  std::array<uint8_t, 444> octaveSet{};
  std::array<uint8_t, 444> thirdSet{};
  std::array<uint8_t, 40> blockG{};
  int32_t analyserWord = 0;
  CMeasureRta rta;
  std::array<std::vector<float>, kBandArrays> bandArrays;  // each spectrumLength values, or empty

 private:
  friend class IntervalInfo;
  void LoadCurrent(CArchive& ar);
  // The form of archives older than schema 2000; the older class differs in its start-time
  // threshold, its larger blockC and a trailing block.
  void LoadOld(CArchive& ar, int64_t startTimeThreshold, uint8_t* blockCTarget, size_t blockCSize,
               std::vector<uint8_t>* trailing);
};

class IntervalInfo : public CObject {
  DECLARE_SERIAL(IntervalInfo)

 public:
  static constexpr size_t kTrailingMax = 28;
  // Load only; the older layout is never written.
  void Serialize(CArchive& ar) override;

  CIntervalInfo values;  // blockC, rta and analyserWord unused
  std::array<uint8_t, 960> blockC{};
  std::vector<uint8_t> trailing;
};
