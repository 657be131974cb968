// The noise-dose standards offered for the instrument's two dose settings; the first two rows
// are the defaults of dose 1 and dose 2.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/text.h"

struct DoseStandard {
  const char16_t* name;
  int32_t enabled;       // shown as "Enabled" (1) or "Disabled" (0)
  uint8_t exchangeRate;  // dB
  float threshold;       // dB
  float criterionLevel;  // dB
  float criterionTime;   // hours
};

constexpr size_t kDoseStandardCount = 5;
extern const DoseStandard DoseStandardTable[kDoseStandardCount];

// The texts of one row of the dose-standards list: name, exchange rate, threshold, criterion
// level, criterion time and "Enabled"/"Disabled"; all empty for an index out of range.
std::array<CString, 6> GetDoseStandardListTexts(size_t index);
