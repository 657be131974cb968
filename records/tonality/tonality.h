// Tonality engine: finds tone candidates in the average spectrum of an FFT measure and keeps
// the assessed tones, their markers and their curves for the FFT graph and the exports.
//
// CTonality is the base with the data and the default behaviour of every operation; the one
// engine, CTone1996_2 (tone_1996_2.h), does the work. The base is not stored: its Serialize
// does nothing and the owning measure rebuilds the engine from its spectrum.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/archive.h"

class CMeasureFft;

// One assessed tone. Views and exports copy entries whole.
struct ToneEntry {
  int32_t peakLine = 0;
  int32_t criticalBandFirstLine = 0;
  int32_t criticalBandLastLine = 0;
  int32_t regressionFirstLine = 0;
  int32_t regressionLastLine = 0;
  float frequency = 0.0f;           // Hz
  float peakLevel = 0.0f;           // dB
  float toneBandwidth = 0.0f;       // Hz
  float criticalBandwidth = 0.0f;   // Hz
  float toneLevel = 0.0f;           // Lpt, dB
  float maskingNoiseLevel = 0.0f;   // Lpn, dB
  float audibility = 0.0f;          // delta Lta, dB
  float adjustment = 0.0f;          // Kt, dB
  float regressionIntercept = 0.0f; // dB
  float regressionSlope = 0.0f;     // dB per line
  float regressionResidual = 0.0f;
  uint8_t toneBandwidthOk = 0;      // tone bandwidth below 10 % of the critical bandwidth
  uint8_t analysisBandwidthOk = 0;  // effective analysis bandwidth below 5 % of it
  uint8_t noiseOnBothSides = 0;     // noise lines on both sides of the tone
};

// A tone candidate: lines first..last inclusive.
struct ToneRange {
  int32_t first = 0;
  int32_t last = 0;
  bool operator==(const ToneRange&) const = default;
};

using ToneRangeList = std::vector<ToneRange>;
using ToneCurve = std::vector<float>;

class CTonality : public CObject {
 public:
  static const CRuntimeClass classCTonality;
  const CRuntimeClass* GetRuntimeClass() const override;
  ~CTonality() override;
  CTonality(const CTonality&) = delete;
  CTonality& operator=(const CTonality&) = delete;

  // The engine is rebuilt from the spectrum by its users; nothing is stored.
  void Serialize(CArchive&) override {}

  // Virtual operations in their fixed order (the base gives the defaults).
  virtual void SetSpectrum(CMeasureFft* measure);
  virtual bool IsReady() const;
  virtual void Analyze();
  virtual float RegressionLevelAt(int line, const ToneEntry& entry) const;
  virtual float EvaluateRegressionLine(int line, float slope, float intercept, float offset) const;
  virtual float LineToFrequency(int line) const;
  virtual void BuildCriticalBandCurves();
  // The i-th curve; null when i has no curve (not below the tone count, or not built).
  virtual const ToneCurve* GetCriticalBandCurve(int i) const;
  virtual void BuildRegressionCurves();
  virtual const ToneCurve* GetRegressionCurve(int i) const;
  virtual const std::vector<float>& GetToneMarkers(int i);
  virtual const std::vector<float>& GetAllToneMarkers();
  virtual int GetToneLine(int i) const;
  virtual float GetEffectiveBandwidth() const;
  virtual bool IsAnalysisBandwidthOk(const ToneEntry& entry) const;
  virtual bool IsToneBandwidthOk(const ToneEntry& entry) const;
  virtual int GetRegressionHalfWidth(const ToneEntry& entry) const;
  virtual const ToneRangeList& FindToneRanges();
  virtual ToneRangeList FindRisingRanges();
  virtual ToneRangeList FindFallingRanges();
  virtual bool IsInRanges(const ToneRangeList& list, int line) const;
  virtual bool ValidateTone(const ToneRange& range, ToneEntry& entry);
  virtual void ComputeRegression(ToneEntry& entry);
  virtual float GetToneLevel(const ToneRange& range, const ToneEntry& entry) const;
  virtual float GetMaskingNoiseLevel(const ToneEntry& entry) const;
  virtual float GetAudibility(const ToneEntry& entry) const;
  virtual float GetAdjustment(const ToneEntry& entry) const;
  virtual float GetCriticalBandwidth(float frequency) const;
  virtual void SetCriticalBandLines(ToneEntry& entry) const;
  virtual int FrequencyToLine(float frequency) const;

  // Read access for the views and exports.
  const CMeasureFft* GetMeasure() const { return m_pMeasure; }
  int GetLineCount() const { return m_lineCount; }
  const std::vector<float>& GetLevels() const { return m_levels; }
  const ToneRangeList& GetRanges() const { return m_ranges; }
  int GetToneCount() const { return static_cast<int>(m_tones.size()); }

  // The assessed tones, in the order of the candidate ranges.
  std::vector<ToneEntry> m_tones;

 protected:
  CTonality() = default;

  CMeasureFft* m_pMeasure = nullptr;  // not owned
  std::vector<float> m_levels;        // average spectrum in dB, one value per line
  int m_lineCount = 0;
  ToneRangeList m_ranges;             // merged tone candidates
  std::vector<ToneCurve> m_criticalBandCurves;
  std::vector<ToneCurve> m_regressionCurves;
  std::vector<float> m_markers;
};
