// The display pages an instrument offers, per tab: the two page tables (one for the Q47, one
// for the other models), which tabs and pages the option mask, the model and firmware allow,
// and whether a page is on in the record's display masks. No widgets.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

struct DisplayPageRow {
  int32_t tab;    // 9106 "Live" ... 9112 "Time History"
  int32_t page;   // 1..88
  const char* label;
  int32_t group;  // 1..3: DisplayOptions[group - 1]
  uint32_t bit;
};

struct DisplayTab {
  int32_t code;
  const char* text;
};

// The page table of the model (text beginning "Q47": the first table).
std::span<const DisplayPageRow> DisplayPageTable(bool q47);
// The tabs the option mask allows, in order.
std::vector<DisplayTab> DisplayTabs(uint32_t optionMask);
// Whether the page is offered: by the option mask, the connected model and firmware, and
// (TA-Larm) the record's TactEnable.
bool DisplayPageOffered(int32_t page, uint32_t optionMask, int32_t tactEnable);
// On when all of the row's bit is set in its group's mask.
inline bool DisplayPageOn(const DisplayPageRow& row, const int32_t masks[3]) {
  return (row.bit & static_cast<uint32_t>(masks[row.group - 1])) == row.bit;
}
