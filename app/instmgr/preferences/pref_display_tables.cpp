/*
 * Holds the list of display pages for each of two model families and the rules that filter it for
 * the connected instrument. A caller picks a table with DisplayPageTable, gets the tabs from
 * DisplayTabs and asks DisplayPageOffered about the rows of the chosen tab. Tabs and pages are
 * decided separately, so a page can pass its own rule while its tab is absent; the two answers
 * have to be combined. Nothing here keeps state: results depend on the arguments and on the model
 * and firmware in the config context.
 */
#include "instmgr/preferences/pref_display_tables.h"

#include <algorithm>
#include <initializer_list>

#include "config/config_context.h"

namespace {

// Row order is list order, since the Displays page walks the table from top to bottom, and it need
// not follow the page numbers: page 10 comes second under Live. A bit has meaning only together
// with its group: 0x1 is page 1 in group 1 but page 34 in group 2. In this table no pair of group
// and bit occurs twice, so each page switches alone. Labels repeat between tabs ("Profile" stands
// under four), so a page must be found by number or row, not by text.
const DisplayPageRow kQ47Pages[] = {
    {9106, 1, "Profile", 1, 0x1},
    {9106, 10, "Big Digit", 1, 0x2000000},
    {9106, 2, "1/1 Octave", 1, 0x2},
    {9106, 3, "1/3 Octave", 1, 0x4},
    {9106, 4, "Trigger", 1, 0x8},
    {9106, 5, "Weather", 1, 0x10},
    {9106, 6, "Vaisala Weather", 3, 0x400000},
    {9106, 7, "Preamp Interface", 1, 0x800000},
    {9106, 8, "GPS", 1, 0x20},
    {9106, 9, "Power", 1, 0x40},
    {9107, 11, "Profile", 1, 0x80},
    {9107, 28, "Big Digit", 1, 0x4000000},
    {9107, 12, "Leq", 1, 0x100},
    {9107, 13, "1/1 Octave", 1, 0x200},
    {9107, 31, "QC Tonality", 3, 0x2000000},
    {9107, 14, "1/3 Octave", 1, 0x400},
    {9107, 18, "Percentiles", 1, 0x4000},
    {9107, 27, "Spectral Ln's", 1, 0x400000},
    {9107, 19, "Exceedances", 1, 0x8000},
    {9107, 21, "Overloads", 1, 0x20000},
    {9107, 23, "Community Noise", 1, 0x80000},
    {9107, 24, "Miscellaneous", 1, 0x100000},
    {9107, 32, "TA-Larm", 1, 0x1000000},
    {9107, 17, "SEL", 1, 0x2000},
    {9107, 15, "Dose1", 1, 0x800},
    {9107, 16, "Dose2", 1, 0x1000},
    {9107, 20, "SEA", 1, 0x10000},
    {9107, 25, "Weather", 1, 0x200000},
    {9107, 26, "Vaisala Weather", 1, 0x8000000},
    {9107, 22, "Memory", 1, 0x40000},
    {9107, 30, "GPS", 3, 0x100000},
    {9109, 34, "Profile", 2, 0x1},
    {9109, 51, "Big Digit", 3, 0x2000},
    {9109, 35, "Leq", 2, 0x2},
    {9109, 36, "Remaining Leq", 3, 0x10000000},
    {9109, 37, "1/1 Octave", 2, 0x4},
    {9109, 54, "QC Tonality", 3, 0x4000000},
    {9109, 38, "1/3 Octave", 2, 0x8},
    {9109, 43, "Percentiles", 2, 0x80},
    {9109, 48, "Spectral Ln's", 2, 0x2000},
    {9109, 44, "Exceedances", 2, 0x100},
    {9109, 46, "Overloads", 2, 0x400},
    {9109, 47, "Miscellaneous", 2, 0x1000},
    {9109, 41, "SEL", 2, 0x40},
    {9109, 42, "TA-Larm", 2, 0x800},
    {9109, 39, "Dose1", 2, 0x10},
    {9109, 40, "Dose2", 2, 0x20},
    {9109, 45, "SEA", 2, 0x200},
    {9109, 49, "Weather", 2, 0x4000},
    {9109, 50, "Vaisala Weather", 3, 0x800000},
    {9109, 53, "GPS", 3, 0x200000},
    {9110, 56, "Measurement History", 2, 0x8000},
    {9110, 57, "Profile", 2, 0x10000},
    {9110, 74, "Big Digit", 3, 0x4000},
    {9110, 58, "Leq", 2, 0x20000},
    {9110, 59, "Remaining Leq", 3, 0x20000000},
    {9110, 60, "1/1 Octave", 2, 0x40000},
    {9110, 76, "QC Tonality", 3, 0x8000000},
    {9110, 61, "1/3 Octave", 2, 0x80000},
    {9110, 66, "Percentiles", 2, 0x800000},
    {9110, 72, "Spectral Ln's", 2, 0x20000000},
    {9110, 67, "Exceedances", 2, 0x1000000},
    {9110, 68, "Overloads", 2, 0x4000000},
    {9110, 69, "Miscellaneous", 2, 0x8000000},
    {9110, 64, "SEL", 2, 0x400000},
    {9110, 65, "TA-Larm", 2, 0x40000000},
    {9110, 62, "Dose1", 2, 0x100000},
    {9110, 63, "Dose2", 2, 0x200000},
    {9110, 73, "SEA", 2, 0x2000000},
    {9110, 70, "Weather", 2, 0x10000000},
    {9110, 71, "Vaisala Weather", 3, 0x1000000},
    {9110, 55, "GPS", 3, 0x80000},
    {9111, 82, "Event Trig. Status Display", 3, 0x20000},
    {9111, 77, "Leq", 3, 0x2},
    {9111, 78, "1/1 Octave", 3, 0x4},
    {9111, 79, "1/3 Octave", 3, 0x8},
    {9111, 80, "Time History", 3, 0x10},
    {9111, 81, "Spectral Time History", 3, 0x20},
    {9111, 83, "Spectral Time History (t)", 3, 0x40000},
    {9112, 84, "Time History", 3, 0x80},
    {9112, 85, "1/1 Octave By Frequency", 3, 0x100},
    {9112, 86, "1/3 Octave By Frequency", 3, 0x200},
    {9112, 87, "1/1 Octave By Time", 3, 0x8000},
    {9112, 88, "1/3 Octave By Time", 3, 0x10000},
    {9108, 33, "Session Log", 3, 0x400},
};

// A page number can have another group or bit here than in the Q47 table, so masks must be read
// with the table of their own model: page 36 is group 3, bit 0x10000000 there and group 2, bit
// 0x800000 here. Two pairs of rows share a bit in group 2: pages 36 and 66 use 0x800000, pages 42
// and 67 use 0x1000000. Switching one of a pair also switches the other, though they stand under
// different tabs.
const DisplayPageRow kVyxPages[] = {
    {9106, 1, "Profile", 1, 0x1},
    {9106, 10, "Big Digit", 1, 0x2000000},
    {9106, 2, "1/1 Octave", 1, 0x2},
    {9106, 3, "1/3 Octave", 1, 0x4},
    {9106, 4, "Trigger", 1, 0x8},
    {9106, 9, "Power", 1, 0x40},
    {9107, 11, "Profile", 1, 0x80},
    {9107, 28, "Big Digit", 1, 0x4000000},
    {9107, 12, "Leq", 1, 0x100},
    {9107, 13, "1/1 Octave", 1, 0x200},
    {9107, 31, "QC Tonality", 3, 0x2000000},
    {9107, 14, "1/3 Octave", 1, 0x400},
    {9107, 15, "Dose1", 1, 0x800},
    {9107, 16, "Dose2", 1, 0x1000},
    {9107, 17, "SEL", 1, 0x2000},
    {9107, 20, "SEA", 1, 0x10000},
    {9107, 18, "Percentiles", 1, 0x4000},
    {9107, 19, "Exceedances", 1, 0x8000},
    {9107, 21, "Overloads", 1, 0x20000},
    {9107, 23, "Community Noise", 1, 0x80000},
    {9107, 24, "Miscellaneous", 1, 0x100000},
    {9107, 32, "TA-Larm", 3, 0x10000000},
    {9107, 27, "Spectral Ln's", 1, 0x400000},
    {9107, 22, "Memory", 1, 0x40000},
    {9109, 34, "Profile", 2, 0x1},
    {9109, 51, "Big Digit", 3, 0x2000},
    {9109, 35, "Leq", 2, 0x2},
    {9109, 36, "Remaining Leq", 2, 0x800000},
    {9109, 37, "1/1 Octave", 2, 0x4},
    {9109, 54, "QC Tonality", 3, 0x4000000},
    {9109, 38, "1/3 Octave", 2, 0x8},
    {9109, 39, "Dose1", 2, 0x10},
    {9109, 40, "Dose2", 2, 0x20},
    {9109, 41, "SEL", 2, 0x40},
    {9109, 45, "SEA", 2, 0x200},
    {9109, 43, "Percentiles", 2, 0x80},
    {9109, 44, "Exceedances", 2, 0x100},
    {9109, 46, "Overloads", 2, 0x400},
    {9109, 47, "Miscellaneous", 2, 0x1000},
    {9109, 42, "TA-Larm", 2, 0x1000000},
    {9110, 56, "Measurement History", 2, 0x8000},
    {9110, 57, "Profile", 2, 0x10000},
    {9110, 74, "Big Digit", 3, 0x4000},
    {9110, 58, "Leq", 2, 0x20000},
    {9110, 59, "Remaining Leq", 3, 0x800000},
    {9110, 60, "1/1 Octave", 2, 0x40000},
    {9110, 76, "QC Tonality", 3, 0x8000000},
    {9110, 61, "1/3 Octave", 2, 0x80000},
    {9110, 62, "Dose1", 2, 0x100000},
    {9110, 63, "Dose2", 2, 0x200000},
    {9110, 64, "SEL", 2, 0x400000},
    {9110, 73, "SEA", 2, 0x2000000},
    {9110, 66, "Percentiles", 2, 0x800000},
    {9110, 67, "Exceedances", 2, 0x1000000},
    {9110, 68, "Overloads", 2, 0x4000000},
    {9110, 69, "Miscellaneous", 2, 0x8000000},
    {9110, 65, "TA-Larm", 3, 0x1000000},
    {9111, 82, "Event Trig. Status Display", 3, 0x20000},
    {9111, 77, "Leq", 3, 0x2},
    {9111, 78, "1/1 Octave", 3, 0x4},
    {9111, 79, "1/3 Octave", 3, 0x8},
    {9111, 80, "Time History", 3, 0x10},
    {9111, 81, "Spectral Time History", 3, 0x20},
    {9111, 83, "Spectral Time History (t)", 3, 0x40000},
    {9112, 84, "Time History", 3, 0x80},
    {9112, 85, "1/1 Octave", 3, 0x100},
    {9112, 86, "1/3 Octave", 3, 0x200},
    {9112, 87, "1/1 Octave By Time", 3, 0x8000},
    {9112, 88, "1/3 Octave By Time", 3, 0x10000},
    {9108, 33, "Session Log", 3, 0x400},
};

bool In(int32_t page, std::initializer_list<int32_t> ids) { return std::find(ids.begin(), ids.end(), page) != ids.end(); }

}  // namespace

// The span points into a static array, so callers may keep it, or a row index into it, for the
// life of the program. An index is good only for the table it was taken from.
std::span<const DisplayPageRow> DisplayPageTable(bool q47) {
  return q47 ? std::span<const DisplayPageRow>(kQ47Pages) : std::span<const DisplayPageRow>(kVyxPages);
}

// Three tabs need no option, so the result is never empty and a caller can select index 0.
// Example: mask 0x110 gives Live, Overall, Session Log, Current, Measurement and Events.
std::vector<DisplayTab> DisplayTabs(uint32_t m) {
  std::vector<DisplayTab> tabs{{9106, "Live"}, {9107, "Overall"}, {9108, "Session Log"}};
  // The comma keeps both pushes under the one condition; as two statements without braces the
  // second would run for every mask.
  if (m & 0x100) tabs.push_back({9109, "Current"}), tabs.push_back({9110, "Measurement"});
  if (m & 0x10) tabs.push_back({9111, "Events"});
  if (m & 0x20) tabs.push_back({9112, "Time History"});
  return tabs;
}

// Each page number stands in one test only, so the order of the tests does not change the result.
// A number found in none of them ends at false, so a new table row needs its number added here or
// it will not be listed.
bool DisplayPageOffered(int32_t p, uint32_t m, int32_t tactEnable) {
  const ConfigContext& ctx = GetConfigContext();
  const bool octave = m & 0x2, third = m & 0x1;
  // These have no condition of their own, but some still depend on the mask through their tab:
  // page 84 is under Time History, which DisplayTabs adds only for 0x20.
  if (In(p, {1, 4, 7, 9, 11, 12, 18, 19, 21, 22, 33, 34, 35, 36, 43, 44, 46, 47, 56, 57, 58, 59, 66, 67, 68, 69, 77, 84}))
    return true;
  if (In(p, {2, 13, 37, 60, 78, 85, 87})) return octave;
  if (In(p, {3, 14, 38, 61, 79, 86, 88})) return third;
  if (In(p, {5, 6, 25, 26, 49, 50, 70, 71})) return m & 0x200;
  if (In(p, {8, 30, 53, 55})) return m & 0x800;
  // The option mask plays no part here; the firmware limit differs by model, 1.2 for the Q47 and
  // 1.3 for the Vyx.
  if (In(p, {10, 28, 51, 74})) return ctx.IsQ47FirmwareAtLeast(1.2f) || ctx.IsVyxFirmwareAtLeast(1.3f);
  if (In(p, {15, 16, 17, 20, 39, 40, 41, 45, 62, 63, 64, 73})) return m & 0x40;
  if (p == 23) return m & 0x400;
  if (p == 24) return m & 0x100;
  // Needs a spectrum option as well as 0x80: mask 0x82 offers these pages, 0x80 alone does not.
  if (In(p, {27, 48, 72})) return (octave || third) && (m & 0x80);
  if (In(p, {29, 52, 75})) return !(m & 0x100) && ctx.IsVyx();
  // Only the octave bit counts here: 0x40002 offers these pages, 0x40001 does not.
  if (In(p, {31, 54, 76})) return octave && (m & 0x40000);
  if (In(p, {32, 42, 65}))
    return (ctx.IsQ47FirmwareAtLeast(1.51f) || ctx.IsVyxFirmwareAtLeast(1.51f)) && tactEnable != 0;
  // Stricter than the Events tab, which needs only 0x10. With mask 0x10 the tab is there and page
  // 77 is listed, but pages 80 to 83 are not.
  if (In(p, {80, 82})) return (m & 0x20) && (m & 0x10);
  if (In(p, {81, 83})) return (m & 0x20) && (m & 0x10) && (octave || third);
  if (p == 89) return m & 0x80;
  return false;
}
