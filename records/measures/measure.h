// Spectral measures of a record: the common base `CMeasure` (identification and band
// settings shared by analyser, FFT and reverberation-time measures) and the analyser block
// `CMeasureRta`. Measures are embedded by value in intervals, events and rooms; their owners
// call Serialize directly, so no class record is ever written for them.
#pragma once
#include <array>
#include <cstdint>

#include "platform/archive.h"
#include "platform/text.h"

class CMeasure : public CObject {
  DECLARE_SERIAL(CMeasure)

 public:
  // Measure kinds.
  enum { kKindRta = 1, kKindFft = 2, kKindRt60 = 3 };
  // Band resolutions (bandCode).
  enum { kBandsNone = 0, kBandsOctave = 1, kBandsThirdOctave = 2 };
  static constexpr int kOctaveBands = 12;
  static constexpr int kThirdOctaveBands = 36;
  // Version of the stored base form. A subclass whose own layout grew raises it (the
  // reverberation-time measure stores 3); loading keeps the stored number apart.
  static constexpr int32_t kVersion = 2;

  CMeasure() = default;
  ~CMeasure() override = default;
  CMeasure(const CMeasure&) = default;
  CMeasure& operator=(const CMeasure&) = default;

  // Writes or reads the base fields; every subclass calls this first.
  void Serialize(CArchive& ar) override;
  virtual void SetDefaults() {}
  // The base has no level of its own.
  virtual float GetLevel() const;

  // Number of bands that bandCode stands for (12, 36 or 0).
  int BandCount() const;
  // The version number of the base form that the last load read (0 before any load).
  int32_t LoadedVersion() const { return loadedVersion_; }

  // The version written when storing.
  int32_t version = kVersion;

  // Fields in declaration order; all are 32-bit signed.
  int32_t kind = kKindFft;
  int32_t setting1 = 0;  // instrument setting copied from the record header
  int32_t setting2 = 0;  // instrument setting copied from the record header
  int32_t bandCode = kBandsNone;
  int32_t setting3 = 0;  // instrument setting copied from the record header
  int32_t flag = 1;
  int32_t dataCode = 0;  // 2 analyser block, 4 RT-60 data, 5 FFT data
  int32_t auxCode = 0;   // 1 for RT-60 data, 0 otherwise
  CString name;

 protected:
  int32_t loadedVersion_ = 0;
};

// Real-time-analyser data: one block of analyser values exactly as the instrument delivered
// them. The record model stores and restores it whole and never interprets it.
class CMeasureRta : public CMeasure {
  DECLARE_SERIAL(CMeasureRta)

 public:
  static constexpr size_t kBlockSize = 208;

  CMeasureRta();
  ~CMeasureRta() override = default;
  CMeasureRta(const CMeasureRta&) = default;
  CMeasureRta& operator=(const CMeasureRta&) = default;

  void Serialize(CArchive& ar) override;
  void SetDefaults() override;
  float GetLevel() const override;

  std::array<uint8_t, kBlockSize> block{};
};
