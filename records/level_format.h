// Level arithmetic and number, unit and time formatting: free-standing functions that turn
// acoustic quantities into numbers and text. They hold no state.
#pragma once
#include <cstdint>

#include "platform/text.h"

// -99.94 dB stands for "no level" everywhere in the record model; a level is present when it
// is strictly greater than this.
constexpr float kMissingLevel = -99.94f;
// -9999.0 marks a missing value in spectra and tone tables.
constexpr float kMissingValue = -9999.0f;

inline bool IsLevelPresent(float level) { return level > kMissingLevel; }

// 10^(level/10).
float LevelToPower(float level);
// 10*log10(power) when 0 < power < 9.9e36; -99.94 otherwise.
float PowerToLevel(float power);
