// Assessment of one tone candidate by the objective method of ISO 1996-2 Annex C: the tone's
// peak and bandwidth, its critical band, the masking noise fitted by linear regression over
// the critical band's noise lines, and from those Lpt, Lpn, delta Lta and Kt.
#include <algorithm>
#include <cmath>

#include "records/levels/level_format.h"
#include "records/measures/measure_fft.h"
#include "records/tonality/tone_1996_2.h"

namespace {

// Window noise-bandwidth factors by window code.
struct WindowFactorRow {
  int code;
  float factor;
};
constexpr WindowFactorRow kWindowFactorTable[] = {{0, 1.5f}, {1, 3.8f}, {2, 1.0f}};

constexpr float kPeakAboveNeighbours = 6.0f;  // dB a peak must exceed the lines around the candidate
constexpr float kToneBandwidthDrop = 3.0f;    // dB below the peak that bounds the tone bandwidth
constexpr float kToneLevelDrop = 6.0f;        // dB below the peak that bounds the tone level sum

}  // namespace

float CTone1996_2::WindowFactor(int windowCode) {
  constexpr int count = static_cast<int>(std::size(kWindowFactorTable));
  if (windowCode < 0 || windowCode >= count) return 0.0f;
  for (const WindowFactorRow& row : kWindowFactorTable)
    if (row.code == windowCode) return row.factor;
  return 0.0f;
}

float CTone1996_2::Resolution() const { return m_pMeasure ? m_pMeasure->GetFrequencyResolution() : 0.0f; }

float CTone1996_2::WindowFactor() const { return m_pMeasure ? WindowFactor(m_pMeasure->GetWindowCode()) : 0.0f; }

bool CTone1996_2::ValidateTone(const ToneRange& range, ToneEntry& entry) {
  const int n = m_lineCount;
  // The lines just outside the candidate are read, so they must exist.
  if (!IsReady() || range.first < 1 || range.last < 1 || range.first > range.last || range.last + 1 >= n)
    return false;
  const std::vector<float>& L = m_levels;
  const float threshold = std::max(L[range.first - 1], L[range.last + 1]) + kPeakAboveNeighbours;

  // Highest line of the candidate; the lowest of equal maxima wins.
  int peak = range.first;
  float peakLevel = L[range.first];
  for (int k = range.first + 1; k <= range.last; ++k) {
    if (L[k] > peakLevel) {
      peakLevel = L[k];
      peak = k;
    }
  }
  if (!(peakLevel > threshold)) return false;

  // Outermost lines still within 3 dB of the peak; the threshold makes both exist.
  int low = range.first;
  for (int k = peak; k >= range.first; --k) {
    if (peakLevel - L[k - 1] > kToneBandwidthDrop) {
      low = k;
      break;
    }
  }
  int high = range.last;
  for (int k = peak; k <= range.last; ++k) {
    if (peakLevel - L[k + 1] > kToneBandwidthDrop) {
      high = k;
      break;
    }
  }

  const float df = Resolution();
  const float frequency = LineToFrequency(peak);
  entry.peakLine = peak;
  entry.frequency = frequency;
  entry.peakLevel = peakLevel;
  entry.toneBandwidth = df * static_cast<float>(high - low + 1);
  entry.criticalBandwidth = GetCriticalBandwidth(frequency);

  SetCriticalBandLines(entry);
  ComputeRegression(entry);
  entry.toneLevel = GetToneLevel(range, entry);
  entry.toneBandwidthOk = IsToneBandwidthOk(entry) ? 1 : 0;
  entry.analysisBandwidthOk = IsAnalysisBandwidthOk(entry) ? 1 : 0;
  // Fewer than two noise lines fit no line: the noise, and with it the tone's audibility, is
  // unknown rather than 0 dB.
  if (entry.toneBandwidthOk && entry.analysisBandwidthOk && RegressionLineCount(entry) >= 2) {
    entry.maskingNoiseLevel = GetMaskingNoiseLevel(entry);
    entry.audibility = GetAudibility(entry);
    entry.adjustment = GetAdjustment(entry);
  } else {
    entry.maskingNoiseLevel = kMissingLevel;
    entry.audibility = kMissingLevel;
    entry.adjustment = kMissingLevel;
    entry.noiseOnBothSides = 0;
  }
  return true;
}

float CTone1996_2::GetCriticalBandwidth(float frequency) const {
  if (!IsReady()) return 0.0f;
  return frequency <= 500.0f ? 100.0f : 0.2f * frequency;
}

int CTone1996_2::FrequencyToLine(float frequency) const {
  if (!IsReady()) return 0;
  const float df = Resolution();
  if (!(df > 0.0f)) return 0;
  return static_cast<int>(frequency / df + 0.5f);
}

void CTone1996_2::SetCriticalBandLines(ToneEntry& entry) const {
  if (!IsReady()) return;
  const float halfBand = entry.criticalBandwidth / 2.0f;
  const float lower = std::max(0.0f, entry.frequency - halfBand);
  const float upper = std::min(entry.frequency + halfBand, static_cast<float>(m_pMeasure->GetSpanHz()));
  entry.criticalBandFirstLine = FrequencyToLine(lower);
  entry.criticalBandLastLine = FrequencyToLine(upper);
}

int CTone1996_2::GetRegressionHalfWidth(const ToneEntry& entry) const {
  if (!IsReady()) return 0;
  const float df = Resolution();
  if (df == 0.0f) return 0;
  const float h = m_pMeasure->GetRegressionRange() * entry.criticalBandwidth / df + 0.5f;
  // A stored regression range is a small fraction; a damaged one must not overflow the cast
  // (a span wider than the spectrum covers all of it anyway).
  if (!(h > 0.0f)) return 0;
  return h >= static_cast<float>(m_lineCount) ? m_lineCount : static_cast<int>(h);
}

void CTone1996_2::ComputeRegression(ToneEntry& entry) {
  if (!IsReady()) return;
  const int h = GetRegressionHalfWidth(entry);
  // The span ends at the last line of the line-count code, and never past the lines held.
  const int first = std::max(0, entry.peakLine - h);
  const int last = std::min({entry.peakLine + h, static_cast<int>(m_pMeasure->GetLinesOfCode()), m_lineCount - 1});
  entry.regressionFirstLine = first;
  entry.regressionLastLine = last;

  const ToneRange* own = RangeHolding(entry.peakLine);
  int n = 0;
  float sx = 0.0f, sy = 0.0f, sxx = 0.0f, syy = 0.0f, sxy = 0.0f;
  for (int x = first; x <= last; ++x) {
    if (!IsNoiseLine(x, entry, own)) continue;
    const float fx = static_cast<float>(x);
    const float y = m_levels[static_cast<size_t>(x)];
    ++n;
    sx += fx;
    sy += y;
    sxx += fx * fx;
    syy += y * y;
    sxy += fx * y;
  }
  float a = 0.0f, b = 0.0f, residual = 0.0f;
  if (n > 0) {
    const float fn = static_cast<float>(n);
    const float d = fn * sxx - sx * sx;
    b = d != 0.0f ? (fn * sxy - sx * sy) / d : 0.0f;
    a = (sy - b * sx) / fn;
    residual = ((fn * syy - sy * sy - b * b * d) / fn) * static_cast<float>(n - 2);
  }
  entry.regressionIntercept = a;
  entry.regressionSlope = b;
  entry.regressionResidual = residual;
}

float CTone1996_2::GetToneLevel(const ToneRange& range, const ToneEntry& entry) const {
  if (!IsReady()) return 0.0f;
  const float w = WindowFactor();
  // An unknown window leaves the level without its bandwidth correction: not assessable.
  if (!(w > 0.0f)) return kMissingLevel;
  const int n = m_lineCount;
  const int peak = entry.peakLine;
  if (peak < 0 || peak >= n) return 0.0f;
  const std::vector<float>& L = m_levels;
  const float peakLevel = entry.peakLevel;

  int low = -1;
  for (int k = peak; k >= std::max(range.first, 1); --k) {
    if (peakLevel - L[k - 1] > kToneLevelDrop) {
      low = k;
      break;
    }
  }
  int high = -1;
  for (int k = peak; k <= std::min(range.last, n - 2); ++k) {
    if (peakLevel - L[k + 1] > kToneLevelDrop) {
      high = k;
      break;
    }
  }
  if (low < 0 || high < 0) return 0.0f;

  float energy = 0.0f;
  for (int k = low; k <= high; ++k) energy += LevelToPower(L[k]);
  return PowerToLevel(1.0f / w) + PowerToLevel(energy);
}

float CTone1996_2::GetMaskingNoiseLevel(const ToneEntry& entry) const {
  if (!IsReady()) return 0.0f;
  const float df = Resolution();
  const float w = WindowFactor();
  if (!(w * df > 0.0f)) return kMissingLevel;
  float energy = 0.0f;
  for (int k = entry.criticalBandFirstLine; k <= entry.criticalBandLastLine; ++k)
    energy += LevelToPower(RegressionLevelAt(k, entry));
  if (!(energy > 0.0f)) return 0.0f;
  return PowerToLevel(df / (w * df)) + PowerToLevel(energy);
}

float CTone1996_2::GetAudibility(const ToneEntry& entry) const {
  if (!IsReady()) return 0.0f;
  const double frequencyTerm = std::log10(1.0 + std::pow(static_cast<double>(entry.frequency) / 502.0, 2.5));
  return entry.toneLevel - entry.maskingNoiseLevel + 2.0f + static_cast<float>(frequencyTerm);
}

float CTone1996_2::GetAdjustment(const ToneEntry& entry) const {
  if (!IsReady()) return 0.0f;
  const float audibility = entry.audibility;
  if (audibility > 10.0f) return 6.0f;
  if (audibility >= 4.0f) return audibility - 4.0f;
  return 0.0f;
}

bool CTone1996_2::IsToneBandwidthOk(const ToneEntry& entry) const {
  if (!IsReady()) return false;
  return 0.1f * entry.criticalBandwidth > entry.toneBandwidth;
}

float CTone1996_2::GetEffectiveBandwidth() const {
  if (!IsReady()) return 0.0f;
  return WindowFactor() * Resolution();
}

bool CTone1996_2::IsAnalysisBandwidthOk(const ToneEntry& entry) const {
  if (!IsReady()) return false;
  // Without a known window or a resolution there is no analysis bandwidth to judge.
  const float effective = GetEffectiveBandwidth();
  if (!(effective > 0.0f) || !(entry.criticalBandwidth > 0.0f)) return false;
  return 100.0f * effective / entry.criticalBandwidth < 5.0f;
}
