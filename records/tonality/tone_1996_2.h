// The tonality engine that assesses tones by the objective method of ISO 1996-2 (Annex C):
// tone level Lpt, masking noise level Lpn from a regression over the critical band, the
// audibility delta Lta and the adjustment Kt.
//
// The two candidate searches keep their results in lists shared by every engine of the
// process, so analyses are serialised: a second thread that calls Analyze waits for the
// first one to finish.
#pragma once
#include "records/tonality/tonality.h"

class CTone1996_2 : public CTonality {
  DECLARE_DYNCREATE(CTone1996_2)

 public:
  CTone1996_2();  // unbound: nothing can be analysed until SetSpectrum
  explicit CTone1996_2(CMeasureFft* measure);

  void SetSpectrum(CMeasureFft* measure) override;
  bool IsReady() const override;
  void Analyze() override;
  float EvaluateRegressionLine(int line, float slope, float intercept, float offset) const override;
  float LineToFrequency(int line) const override;
  void BuildCriticalBandCurves() override;
  void BuildRegressionCurves() override;
  const std::vector<float>& GetToneMarkers(int i) override;
  const std::vector<float>& GetAllToneMarkers() override;
  int GetToneLine(int i) const override;
  float GetEffectiveBandwidth() const override;
  bool IsAnalysisBandwidthOk(const ToneEntry& entry) const override;
  bool IsToneBandwidthOk(const ToneEntry& entry) const override;
  int GetRegressionHalfWidth(const ToneEntry& entry) const override;
  const ToneRangeList& FindToneRanges() override;
  ToneRangeList FindRisingRanges() override;
  ToneRangeList FindFallingRanges() override;
  bool IsInRanges(const ToneRangeList& list, int line) const override;
  bool ValidateTone(const ToneRange& range, ToneEntry& entry) override;
  void ComputeRegression(ToneEntry& entry) override;
  float GetToneLevel(const ToneRange& range, const ToneEntry& entry) const override;
  float GetMaskingNoiseLevel(const ToneEntry& entry) const override;
  float GetAudibility(const ToneEntry& entry) const override;
  float GetAdjustment(const ToneEntry& entry) const override;
  float GetCriticalBandwidth(float frequency) const override;
  void SetCriticalBandLines(ToneEntry& entry) const override;
  int FrequencyToLine(float frequency) const override;

  // True when the regression span holds at least one noise line (IsNoiseLine) below the peak
  // and at least one from the peak upward.
  bool HasNoiseOnBothSides(const ToneEntry& entry) const;
  // Whether a line of the tone's regression span estimates the masking noise: a line with a
  // level that lies in no candidate range, or in the tone's own range outside its critical
  // band. A well-averaged spectrum can merge the tone with noise steps far away into one
  // range; only the part inside the critical band is the tone itself.
  bool IsNoiseLine(int line, const ToneEntry& entry) const;
  // The number of noise lines in the tone's regression span (the regression's n).
  int RegressionLineCount(const ToneEntry& entry) const;

  // The window's noise-bandwidth factor (Hanning 1.5, Flat Top 3.8, Rectangular 1.0; 0 for a
  // code outside the table).
  static float WindowFactor(int windowCode);

 private:
  // The range of the engine's own merged list, which is ascending and disjoint, that holds
  // the line; null when none does.
  const ToneRange* RangeHolding(int line) const;
  bool IsNoiseLine(int line, const ToneEntry& entry, const ToneRange* own) const;
  float Resolution() const;   // Hz per line of the bound measure
  float WindowFactor() const; // of the bound measure's window
};
