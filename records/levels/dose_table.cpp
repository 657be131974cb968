/*
 * Holds the table of noise-dose standards and turns one row into display texts.
 */
#include "records/levels/dose_table.h"

#include "records/support/fixed_decimals.h"

const DoseStandard DoseStandardTable[kDoseStandardCount] = {
    {u"OSHA 1", 1, 5, 90.0f, 90.0f, 8.0f},
    {u"OSHA 2", 1, 5, 80.0f, 90.0f, 8.0f},
    {u"NIOSH", 1, 3, 80.0f, 85.0f, 8.0f},
    {u"ACGIH", 1, 3, 80.0f, 85.0f, 8.0f},
    {u"IEC", 0, 3, 80.0f, 85.0f, 8.0f},
};

std::array<CString, 6> GetDoseStandardListTexts(size_t index) {
  // The index is unsigned, so a negative number converted to it becomes huge and is rejected here
  // too.
  if (index >= kDoseStandardCount) return {};
  const DoseStandard& d = DoseStandardTable[index];
  // Row 0 gives "OSHA 1", "5", "90.0", "90.0", "8.0" and "Enabled".
  return {d.name,
          platform::Format("%d", d.exchangeRate),
          FormatFixed(d.threshold, 1),
          FormatFixed(d.criterionLevel, 1),
          FormatFixed(d.criterionTime, 1),
          d.enabled ? u"Enabled" : u"Disabled"};
}
