/*
 * Judges whether a series of levels has settled, from the range, the sum and the total size of its
 * latest changes.
 */
#include "instmgr/calibration/level_stability.h"

#include <cstdlib>

bool LevelStability::Evaluate(float level) {
  if (level <= -99.0f) {
    for (int32_t& v : m_values) v = 0;
    m_next = 0;
  }
  m_values[m_next] = static_cast<int32_t>(level * 10.0f);
  m_next = (m_next + 1) % kSlots;
  int32_t max = 0, min = 0, sum = 0, abs = 0;
  int k = (m_next - 1 + kSlots) % kSlots;  // the newest
  for (int i = 0; i < 8; ++i) {
    const int prev = (k - 1 + kSlots) % kSlots;
    const int32_t d = m_values[k] - m_values[prev];
    if (d > max) max = d;
    if (d < min) min = d;
    sum += d;
    abs += std::abs(d);
    k = prev;
  }
  // One step of 0.1 dB up and back passes: range 2, sum 0, total 2.
  return max - min < 3 && std::abs(sum) < 2 && abs < 4;
}
