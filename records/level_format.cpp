/*
 * Converts between decibel levels and linear power.
 */
#include "records/level_format.h"

#include <cmath>

float LevelToPower(float level) { return std::pow(10.0f, level / 10.0f); }

float PowerToLevel(float power) {
  // A NaN fails both comparisons and so also gives kMissingLevel.
  if (power > 0.0f && power < 9.9e36f) return 10.0f * std::log10(power);
  return kMissingLevel;
}
