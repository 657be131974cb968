// The tonality engine's data, its default operations, the search for tone candidates and the
// display data (markers and curves). The assessment of one candidate is in tone_1996_2.cpp.
#include "records/tonality/tonality.h"

#include <algorithm>
#include <iterator>
#include <mutex>

#include "records/levels/level_format.h"
#include "records/measures/measure_fft.h"
#include "records/tonality/tone_1996_2.h"

namespace {

// The rising and the falling search each keep their result in one list that every engine of
// the process shares; the analysis lock lets one analysis run at a time, and each list has
// its own lock so that a search called outside an analysis is safe as well.
struct SharedRangeList {
  std::mutex mutex;
  ToneRangeList ranges;
};

SharedRangeList& RisingRanges() {
  static SharedRangeList list;
  return list;
}

SharedRangeList& FallingRanges() {
  static SharedRangeList list;
  return list;
}

std::mutex& AnalysisMutex() {
  static std::mutex mutex;
  return mutex;
}

// The display value of a tone: 10 dB above its peak.
constexpr float kMarkerOffset = 10.0f;

}  // namespace

// ---- CTonality: the defaults ----

const CRuntimeClass CTonality::classCTonality = {"CTonality", 0xFFFF, nullptr, RUNTIME_CLASS(CObject)};
const CRuntimeClass* CTonality::GetRuntimeClass() const { return &classCTonality; }

CTonality::~CTonality() = default;

void CTonality::SetSpectrum(CMeasureFft*) {}
bool CTonality::IsReady() const { return false; }
void CTonality::Analyze() {}

float CTonality::RegressionLevelAt(int line, const ToneEntry& entry) const {
  return EvaluateRegressionLine(line, entry.regressionSlope, entry.regressionIntercept, 0.0f);
}

float CTonality::EvaluateRegressionLine(int, float, float, float) const { return 0.0f; }
float CTonality::LineToFrequency(int) const { return 0.0f; }
void CTonality::BuildCriticalBandCurves() {}

const ToneCurve* CTonality::GetCriticalBandCurve(int i) const {
  if (i < 0 || i >= GetToneCount() || i >= static_cast<int>(m_criticalBandCurves.size())) return nullptr;
  return &m_criticalBandCurves[static_cast<size_t>(i)];
}

void CTonality::BuildRegressionCurves() {}

const ToneCurve* CTonality::GetRegressionCurve(int i) const {
  if (i < 0 || i >= GetToneCount() || i >= static_cast<int>(m_regressionCurves.size())) return nullptr;
  return &m_regressionCurves[static_cast<size_t>(i)];
}

const std::vector<float>& CTonality::GetToneMarkers(int) { return m_markers; }
const std::vector<float>& CTonality::GetAllToneMarkers() { return m_markers; }
int CTonality::GetToneLine(int) const { return 0; }
float CTonality::GetEffectiveBandwidth() const { return 0.0f; }
bool CTonality::IsAnalysisBandwidthOk(const ToneEntry&) const { return false; }
bool CTonality::IsToneBandwidthOk(const ToneEntry&) const { return false; }
int CTonality::GetRegressionHalfWidth(const ToneEntry&) const { return 0; }
const ToneRangeList& CTonality::FindToneRanges() { return m_ranges; }
ToneRangeList CTonality::FindRisingRanges() { return {}; }
ToneRangeList CTonality::FindFallingRanges() { return {}; }
bool CTonality::IsInRanges(const ToneRangeList&, int) const { return false; }
bool CTonality::ValidateTone(const ToneRange&, ToneEntry&) { return false; }
void CTonality::ComputeRegression(ToneEntry&) {}
float CTonality::GetToneLevel(const ToneRange&, const ToneEntry&) const { return 0.0f; }
float CTonality::GetMaskingNoiseLevel(const ToneEntry&) const { return 0.0f; }
float CTonality::GetAudibility(const ToneEntry&) const { return 0.0f; }
float CTonality::GetAdjustment(const ToneEntry&) const { return 0.0f; }
float CTonality::GetCriticalBandwidth(float) const { return 0.0f; }
void CTonality::SetCriticalBandLines(ToneEntry&) const {}
int CTonality::FrequencyToLine(float) const { return 0; }

// ---- CTone1996_2: binding, analysis, candidate search, display data ----

IMPLEMENT_DYNCREATE(CTone1996_2, CTonality)

CTone1996_2::CTone1996_2() = default;

CTone1996_2::CTone1996_2(CMeasureFft* measure) { CTone1996_2::SetSpectrum(measure); }

void CTone1996_2::SetSpectrum(CMeasureFft* measure) {
  m_pMeasure = measure;
  m_levels.clear();
  m_lineCount = 0;
  if (!measure) {
    m_markers.clear();
    return;
  }
  // The level array covers the lines the measure really holds: a header whose line count
  // disagrees with the stored spectrum must not make the engine read past it.
  const float* average = measure->GetAverageSpectrum();
  int count = std::max(0, measure->GetLineCount());
  count = average ? std::min(count, measure->GetSpectrumLength()) : std::min(count, CMeasureFft::kMaxLines);
  m_lineCount = count;
  m_levels.assign(static_cast<size_t>(count), 0.0f);

  const size_t reserve = static_cast<size_t>(count / 200);
  m_tones.reserve(reserve);
  m_ranges.reserve(reserve);
  m_criticalBandCurves.reserve(reserve);
  m_regressionCurves.reserve(reserve);
  m_markers.assign(static_cast<size_t>(count), kMissingValue);

  if (average) {
    for (int i = 0; i < count; ++i) m_levels[static_cast<size_t>(i)] = PowerToLevel(average[i]);
  }
}

bool CTone1996_2::IsReady() const {
  return m_pMeasure && !m_levels.empty() && m_pMeasure->GetAverageSpectrum() != nullptr;
}

void CTone1996_2::Analyze() {
  std::lock_guard lock(AnalysisMutex());
  if (!IsReady()) return;
  m_ranges.clear();
  m_tones.clear();
  FindToneRanges();
  for (const ToneRange& range : m_ranges) {
    ToneEntry entry{};
    if (ValidateTone(range, entry)) {
      entry.noiseOnBothSides = HasNoiseOnBothSides(entry) ? 1 : 0;
      m_tones.push_back(entry);
    }
  }
}

const ToneRange* CTone1996_2::RangeHolding(int line) const {
  // The last range starting at or before the line is the only one that can hold it.
  auto after = std::upper_bound(m_ranges.begin(), m_ranges.end(), line,
                                [](int l, const ToneRange& r) { return l < r.first; });
  if (after == m_ranges.begin() || line > std::prev(after)->last) return nullptr;
  return &*std::prev(after);
}

bool CTone1996_2::IsNoiseLine(int line, const ToneEntry& entry, const ToneRange* own) const {
  if (line < 0 || line >= m_lineCount) return false;
  // A line without a level (no power, or the instrument's overload mark) says nothing about
  // the noise.
  if (m_levels[static_cast<size_t>(line)] == kMissingLevel) return false;
  const ToneRange* range = RangeHolding(line);
  if (!range) return true;
  return range == own && (line < entry.criticalBandFirstLine || line > entry.criticalBandLastLine);
}

bool CTone1996_2::IsNoiseLine(int line, const ToneEntry& entry) const {
  return IsNoiseLine(line, entry, RangeHolding(entry.peakLine));
}

int CTone1996_2::RegressionLineCount(const ToneEntry& entry) const {
  const ToneRange* own = RangeHolding(entry.peakLine);
  int n = 0;
  for (int x = entry.regressionFirstLine; x <= entry.regressionLastLine; ++x)
    if (IsNoiseLine(x, entry, own)) ++n;
  return n;
}

bool CTone1996_2::HasNoiseOnBothSides(const ToneEntry& entry) const {
  const ToneRange* own = RangeHolding(entry.peakLine);
  int below = 0;
  for (int k = entry.regressionFirstLine; k < entry.peakLine; ++k)
    if (IsNoiseLine(k, entry, own)) ++below;
  int above = 0;
  for (int k = entry.peakLine; k < entry.regressionLastLine; ++k)
    if (IsNoiseLine(k, entry, own)) ++above;
  return below >= 1 && above >= 1;
}

float CTone1996_2::EvaluateRegressionLine(int line, float slope, float intercept, float offset) const {
  return static_cast<float>(line) * slope + intercept + offset;
}

float CTone1996_2::LineToFrequency(int line) const {
  // The line count's own line is the span's end: a critical band cut at the span ends there,
  // and the regression reaches it, so it has its frequency like every line below it.
  if (!IsReady() || line < 0 || line > static_cast<int>(m_pMeasure->GetLinesOfCode())) return 0.0f;
  return static_cast<float>(line) * Resolution();
}

bool CTone1996_2::IsInRanges(const ToneRangeList& list, int line) const {
  for (const ToneRange& r : list)
    if (r.first <= line && line <= r.last) return true;
  return false;
}

const ToneRangeList& CTone1996_2::FindToneRanges() {
  if (!IsReady()) return m_ranges;
  const ToneRangeList rising = FindRisingRanges();
  const ToneRangeList falling = FindFallingRanges();
  m_ranges.clear();
  const int n = m_lineCount;
  // Mark the lines of both searches once, so merging stays linear in the line count.
  std::vector<uint8_t> marked(static_cast<size_t>(n), 0);
  for (const ToneRangeList* list : {&rising, &falling})
    for (const ToneRange& r : *list)
      for (int k = std::max(0, r.first); k <= std::min(r.last, n - 1); ++k) marked[static_cast<size_t>(k)] = 1;
  auto inAny = [&](int line) { return marked[static_cast<size_t>(line)] != 0; };
  int line = 0;
  while (line < n) {
    int first = line;
    while (first < n && !inAny(first)) ++first;
    if (first >= n) break;
    int end = first + 1;
    while (end < n && inAny(end)) ++end;
    if (end >= n) break;  // a run that reaches the last line is no candidate
    m_ranges.push_back({first, end - 1});
    line = end;
  }
  return m_ranges;
}

ToneRangeList CTone1996_2::FindRisingRanges() {
  SharedRangeList& shared = RisingRanges();
  std::lock_guard lock(shared.mutex);
  ToneRangeList& result = shared.ranges;
  result.clear();
  const int n = m_lineCount;
  if (!IsReady() || n < 3) return result;
  const float d = m_pMeasure->GetToneSeekDelta();
  const std::vector<float>& L = m_levels;
  auto rise = [&](int k) { return L[k] - L[k - 1] >= d && L[k - 1] - L[k - 2] < d; };
  auto fall = [&](int j) { return L[j] - L[j + 1] >= d && L[j + 1] - L[j + 2] < d; };

  int k = 2;
  while (k < n) {
    int first = k;
    while (first < n && !rise(first)) ++first;
    if (first >= n) break;
    int last = first;
    while (last < n - 2 && !fall(last)) ++last;
    // A rise that never falls again ends the search (retrying from the last line would find
    // the same rise for ever).
    if (last >= n - 2) break;
    result.push_back({first, last});
    k = last + 1;
  }
  return result;
}

ToneRangeList CTone1996_2::FindFallingRanges() {
  SharedRangeList& shared = FallingRanges();
  std::lock_guard lock(shared.mutex);
  ToneRangeList& result = shared.ranges;
  result.clear();
  const int n = m_lineCount;
  if (!IsReady() || n - 3 < 1) return result;
  const float d = m_pMeasure->GetToneSeekDelta();
  const std::vector<float>& L = m_levels;
  auto fall = [&](int k) { return L[k] - L[k + 1] >= d && L[k + 1] - L[k + 2] < d; };
  auto rise = [&](int j) { return L[j] - L[j - 1] >= d && L[j - 1] - L[j - 2] < d; };

  int k = n - 3;
  while (k > 0) {
    int last = k;
    while (last >= 0 && !fall(last)) --last;
    if (last < 0) break;
    int first = last;
    while (first >= 2 && !rise(first)) --first;
    if (first < 2) break;
    result.push_back({first, last});
    k = first - 1;
  }
  return result;
}

const std::vector<float>& CTone1996_2::GetToneMarkers(int i) {
  std::fill(m_markers.begin(), m_markers.end(), kMissingValue);
  if (i >= 0 && i < GetToneCount()) {
    const ToneEntry& tone = m_tones[static_cast<size_t>(i)];
    if (tone.peakLine >= 0 && tone.peakLine < static_cast<int>(m_markers.size()))
      m_markers[static_cast<size_t>(tone.peakLine)] = tone.peakLevel + kMarkerOffset;
  }
  return m_markers;
}

const std::vector<float>& CTone1996_2::GetAllToneMarkers() {
  std::fill(m_markers.begin(), m_markers.end(), kMissingValue);
  for (const ToneEntry& tone : m_tones)
    if (tone.peakLine >= 0 && tone.peakLine < static_cast<int>(m_markers.size()))
      m_markers[static_cast<size_t>(tone.peakLine)] = tone.peakLevel + kMarkerOffset;
  return m_markers;
}

int CTone1996_2::GetToneLine(int i) const {
  if (i < 0 || i >= GetToneCount()) return 0;
  return m_tones[static_cast<size_t>(i)].peakLine;
}

void CTone1996_2::BuildCriticalBandCurves() {
  m_criticalBandCurves.clear();
  for (const ToneEntry& tone : m_tones) {
    ToneCurve curve(static_cast<size_t>(m_lineCount), kMissingValue);
    if (tone.toneBandwidthOk && tone.analysisBandwidthOk) {
      const int first = std::max(0, tone.criticalBandFirstLine);
      const int last = std::min(tone.criticalBandLastLine, m_lineCount - 1);
      for (int k = first; k <= last; ++k) curve[static_cast<size_t>(k)] = tone.peakLevel + kMarkerOffset;
    }
    m_criticalBandCurves.push_back(std::move(curve));
  }
}

void CTone1996_2::BuildRegressionCurves() {
  m_regressionCurves.clear();
  for (const ToneEntry& tone : m_tones) {
    ToneCurve curve(static_cast<size_t>(m_lineCount), kMissingValue);
    // A tone whose noise could not be fitted has no regression line to draw.
    if (tone.toneBandwidthOk && tone.analysisBandwidthOk && IsLevelPresent(tone.maskingNoiseLevel)) {
      const int first = std::max(0, tone.regressionFirstLine);
      const int last = std::min(tone.regressionLastLine, m_lineCount - 1);
      for (int k = first; k <= last; ++k) curve[static_cast<size_t>(k)] = RegressionLevelAt(k, tone);
    }
    m_regressionCurves.push_back(std::move(curve));
  }
}
