// Derived levels of a record: exposure, SEL, Lep, TWA and dose, statistical levels from the
// 0.1-dB histogram, day-night ratings, and the weighting/detector code conversions. Every
// level is in dB; kMissingLevel marks a value that cannot be given.
#include <cmath>

#include "records/levels/level_format.h"
#include "records/record/norv_record.h"

namespace {

constexpr float kDaySeconds = 86400.0f;
constexpr int kLastHistogramBin = 1999;
constexpr int kHistogramFill = 99999;  // every word of a record that carries no statistics

bool ValidSet(int set) { return set >= 0 && set < CNorvRecord::kDoseSets; }

// The statistical search over `bins` (bins[k] for k = 1 .. lastBin) with `count` samples.
float LnSearch(float percent, int32_t count, const int32_t* bins, int lastBin) {
  if (!bins || count < 1 || !(percent > 0.0f && percent < 100.0f)) return kMissingLevel;
  float target = (static_cast<float>(count) + 0.00001f) * (100.0f - percent) / 100.0f;
  float t = std::trunc(target);
  double threshold = (target - t > 0.001f) ? t + 1.0 : t;
  double sum = 0.0;
  int last = 0;
  for (int k = 1; k <= lastBin; ++k) {
    if (bins[k] > 0) {
      sum += bins[k];
      last = k;
    }
    if (sum >= threshold) break;
  }
  return static_cast<float>(last) * 0.1f;
}

}  // namespace

float CNorvRecord::GetPeriodSeconds(int32_t code) {
  switch (code) {
    case 0: return 0.02f;
    case 1: return 0.05f;
    case 2: return 0.1f;
    case 3: return 0.2f;
    case 4: return 0.5f;
    case 6: return 2.0f;
    case 7: return 5.0f;
    case 8: return 10.0f;
    case 9: return 15.0f;
    case 10: return 20.0f;
    case 11: return 30.0f;
    case 12: return 60.0f;
    case 13: return 120.0f;
    case 14: return 300.0f;
    case 15: return 600.0f;
    case 16: return 900.0f;
    case 17: return 1200.0f;
    case 18: return 1800.0f;
    case 19: return 3600.0f;
    case 20: return 86400.0f;
    case 21: return 0.0025f;
    case 22: return 0.005f;
    case 23: return 0.01f;
    default: return 1.0f;
  }
}

float CNorvRecord::GetDuration() const { return ResultF(17); }
float CNorvRecord::GetSea() const { return ResultF(25); }

float CNorvRecord::GetSoundExposure(int32_t hours) const {
  float h = hours > 0 ? static_cast<float>(hours) : GetDuration() / 3600.0f;
  // No run time (the constructed -1 s or 0) has no exposure rather than a negative one.
  if (!(h > 0.0f)) return 0.0f;
  return 4e-10f * LevelToPower(ResultF(19)) * h;
}

// SEL and Lep need a run time and a level; without them the sum would look like a level
// 99.94 dB below the Leq.
float CNorvRecord::GetSel() const {
  float run = GetDuration();
  float leq = ResultF(19);
  if (!(run > 0.0f) || !IsLevelPresent(leq)) return kMissingLevel;
  return PowerToLevel(run) + leq;
}

float CNorvRecord::GetLep(int set) const {
  if (!ValidSet(set)) return kMissingLevel;
  float run = GetDuration();
  float leq = ResultF(19);
  float criterion = doseSets[static_cast<size_t>(set)].criterionHours;
  if (!(run > 0.0f) || !IsLevelPresent(leq) || !(criterion > 0.0f)) return kMissingLevel;
  return leq + PowerToLevel(run / (criterion * 3600.0f));
}

float CNorvRecord::DoseExchangeFactor(uint8_t exchangeCode) {
  switch (exchangeCode) {
    case 4:
    case 5: return static_cast<float>(exchangeCode / std::log10(2.0));
    case 6: return 20.0f;
    default: return 10.0f;
  }
}

float CNorvRecord::GetTwa(int set) const {
  if (!ValidSet(set)) return kMissingLevel;
  const RecordDoseSet& d = doseSets[static_cast<size_t>(set)];
  float dose = doseLevels[static_cast<size_t>(set)];
  float run = GetDuration();
  if (!IsLevelPresent(dose) || !(run > 0.0f) || !(d.criterionHours > 0.0f)) return kMissingLevel;
  float q = DoseExchangeFactor(d.exchangeCode);
  return dose + q * std::log10(run / (d.criterionHours * 3600.0f));
}

float CNorvRecord::GetProjectedDose(int set) const {
  if (!ValidSet(set)) return kMissingLevel;
  const RecordDoseSet& d = doseSets[static_cast<size_t>(set)];
  float dose = doseLevels[static_cast<size_t>(set)];
  if (!IsLevelPresent(dose)) return kMissingLevel;
  return 100.0f * std::pow(10.0f, (dose - d.criterionLevel) / DoseExchangeFactor(d.exchangeCode));
}

float CNorvRecord::GetDose(int set) const {
  float twa = GetTwa(set);
  if (!IsLevelPresent(twa)) return kMissingLevel;
  const RecordDoseSet& d = doseSets[static_cast<size_t>(set)];
  return 100.0f * std::pow(10.0f, (twa - d.criterionLevel) / DoseExchangeFactor(d.exchangeCode));
}

bool CNorvRecord::HasLnHistogram() const {
  // The bins the instrument stores (1 to 1999) decide: the first word is no bin (the
  // translation sets it to 0, and the levels read the total count in its place), so a histogram
  // an instrument filled because it kept no statistics still has none.
  for (int bin = 1; bin <= kLastHistogramBin; ++bin)
    if (histogram[static_cast<size_t>(bin)] != kHistogramFill) return true;
  return false;
}

float CNorvRecord::HistogramBinToLevel(int32_t bin) const {
  return static_cast<float>(bin) * 0.1f + static_cast<float>(histogramBase);
}

float CNorvRecord::CalcLnFromHistogram(float percent, const int32_t* hist, size_t words) {
  if (!hist || words == 0) return kMissingLevel;
  int lastBin = static_cast<int>(std::min<size_t>(words - 1, kLastHistogramBin));
  return LnSearch(percent, hist[0], hist, lastBin);
}

float CNorvRecord::GetLn(int i) const {
  if (i < 0 || i >= kStatPercentages) return kMissingLevel;
  // The stored histogram's first word is not a bin: the total count stands in its place.
  float s = LnSearch(statPercentages[static_cast<size_t>(i)], histogramTotal, histogram.data(), kLastHistogramBin);
  if (!IsLevelPresent(s)) return kMissingLevel;
  return s + static_cast<float>(histogramBase);
}

namespace {

float PairLevel(const CNorvRecord& r, int pair) {
  if (!(r.FlagWord() & CNorvRecord::kFlagDayNightValid)) return kMissingLevel;
  float energy = r.Accumulator(2 * pair);
  float seconds = r.Accumulator(2 * pair + 1);
  if (seconds == 0.0f) return kMissingLevel;
  return PowerToLevel(energy * 0.1f / seconds);
}

enum Pair { kLdenDay = 0, kLdenEvening = 1, kLdenNight = 2, kLdnDay = 3, kLdnNight = 4 };

// Mean energy of one accumulator pair; 0 seconds contributes nothing.
bool PairMean(const CNorvRecord& r, int pair, double& mean) {
  double seconds = r.Accumulator(2 * pair + 1);
  if (seconds == 0.0) return false;
  mean = r.Accumulator(2 * pair) / seconds;
  return true;
}

double NightLength(const CNorvRecord& r) {
  double n = static_cast<double>(r.ResultI(36)) - r.ResultI(38) + kDaySeconds;
  if (n < 0) n += kDaySeconds;
  return n;
}

}  // namespace

float CNorvRecord::GetLdnDay() const { return PairLevel(*this, kLdnDay); }
float CNorvRecord::GetLdnNight() const { return PairLevel(*this, kLdnNight); }
float CNorvRecord::GetLdenDay() const { return PairLevel(*this, kLdenDay); }
float CNorvRecord::GetLdenEvening() const { return PairLevel(*this, kLdenEvening); }
float CNorvRecord::GetLdenNight() const { return PairLevel(*this, kLdenNight); }

float CNorvRecord::GetLdn() const {
  if (!(FlagWord() & kFlagDayNightValid)) return kMissingLevel;
  double night = NightLength(*this);
  double day = kDaySeconds - night;
  double x = 0.0, total = 0.0, mean = 0.0;
  if (PairMean(*this, kLdnDay, mean)) {
    x = mean * day;
    total = day;
  }
  if (PairMean(*this, kLdnNight, mean)) {
    x += LevelToPower(ResultF(31)) * mean * night;
    total += night;
  }
  if (total == 0.0) return kMissingLevel;
  return PowerToLevel(static_cast<float>(x * 0.1 / total));
}

// Every period uses its own Lden pair, tested by that pair's own seconds.
float CNorvRecord::GetLden() const {
  if (!(FlagWord() & kFlagDayNightValid)) return kMissingLevel;
  double night = NightLength(*this);
  double evening = static_cast<double>(ResultI(38)) - ResultI(37);
  if (evening < 0) evening += kDaySeconds;
  if (evening + night > kDaySeconds) evening = 0;
  double day = kDaySeconds - evening - night;
  double x = 0.0, total = 0.0, mean = 0.0;
  if (PairMean(*this, kLdenDay, mean)) {
    x = mean * day;
    total = day;
  }
  if (PairMean(*this, kLdenEvening, mean)) {
    x += LevelToPower(ResultF(30)) * mean * evening;
    total += evening;
  }
  if (PairMean(*this, kLdenNight, mean)) {
    x += LevelToPower(ResultF(31)) * mean * night;
    total += night;
  }
  if (total == 0.0) return kMissingLevel;
  return PowerToLevel(static_cast<float>(x * 0.1 / total));
}

int32_t CNorvRecord::IndexToFreqWeightingCode(int32_t index) {
  switch (index) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 3;
    default: return -1;
  }
}
int32_t CNorvRecord::IndexToPeakWeightingCode(int32_t index) {
  switch (index) {
    case 0: return 4;
    case 1: return 2;
    default: return 5;
  }
}
int32_t CNorvRecord::IndexToDetectorCode(int32_t index) {
  switch (index) {
    case 0: return 3;
    case 1: return 1;
    case 2: return 2;
    default: return 1;
  }
}
int32_t CNorvRecord::FreqWeightingCodeToIndex(int32_t code) {
  switch (code) {
    case 2: return 1;
    case 3: return 2;
    default: return 0;
  }
}
int32_t CNorvRecord::PeakWeightingCodeToIndex(int32_t code) {
  switch (code) {
    case 4: return 0;
    case 2: return 1;
    default: return 2;
  }
}
int32_t CNorvRecord::SpectrumWeightingCodeToIndex(int32_t code) {
  switch (code) {
    case 0: return 0;
    case 1: return 1;
    default: return 2;
  }
}
int32_t CNorvRecord::DetectorCodeToIndex(int32_t code) {
  switch (code) {
    case 3: return 0;
    case 1: return 1;
    case 2: return 2;
    default: return -1;
  }
}
