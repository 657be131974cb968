// One logging interval of a measurement (the "Measurement History"): times, levels, a block
// of 2000 raw values, six band arrays, opaque blocks that the views and exports interpret,
// and an analyser block. IntervalInfo is the older stored layout, read only to convert
// archives older than schema 2000.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "platform/archive.h"
#include "records/measure.h"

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
