// Named reads of the four instrument words at the start of an FFT measure's header, which the
// record model keeps as they came (FftHeader::words): word 0 the start time (unsigned seconds
// since 1970, the instrument's wall clock), word 1 the duration (the bits of a float, seconds),
// word 2 the sub-second part of the start in microseconds. A measure's count is its header's
// overall count. Views and exports read a measure's times through these only.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

#include "records/measures/measure_fft.h"

inline int64_t FftMeasureStartTime(const CMeasureFft& m) { return int64_t(uint32_t(m.GetHeader().words[0])); }

// Seconds; a word that is no finite number reads as 0.
inline float FftMeasureDuration(const CMeasureFft& m) {
  float seconds;
  std::memcpy(&seconds, &m.GetHeader().words[1], sizeof seconds);
  return std::isfinite(seconds) ? seconds : 0.0f;
}

// 0 to 999999; a word outside that range reads as 0.
inline int32_t FftMeasureStartMicroseconds(const CMeasureFft& m) {
  const int32_t us = m.GetHeader().words[2];
  return us >= 0 && us < 1000000 ? us : 0;
}

inline int32_t FftMeasureCount(const CMeasureFft& m) { return m.GetHeader().overallCount; }

// Writers of the same words (tests and the simulator's builders).
inline void SetFftMeasureStart(CMeasureFft& m, int64_t seconds, int32_t microseconds = 0) {
  m.Header().words[0] = int32_t(uint32_t(seconds));
  m.Header().words[2] = microseconds;
}
inline void SetFftMeasureDuration(CMeasureFft& m, float seconds) {
  std::memcpy(&m.Header().words[1], &seconds, sizeof seconds);
}
