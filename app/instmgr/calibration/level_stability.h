// The test of a steady calibration level: the readings in tenths of a dB (truncated toward
// zero) in a ring of 32, judged over the 8 newest differences. No widgets.
#pragma once
#include <cstdint>

class LevelStability {
 public:
  static constexpr int kSlots = 32;
  // Stores the level; true when the level has become steady. A level of -99 dB or less
  // clears the history first (and is stored like any other).
  bool Evaluate(float level);

 private:
  int32_t m_values[kSlots] = {};
  int m_next = 0;
};
