/*
 * Maps the selection bits of a time history to table entries, value columns, ids and display
 * labels. GetNthTimeHistoryChannel turns the n-th set bit of the three masks into a table index,
 * and the column and id functions call it for n from 1 up to the history's selected count. Labels
 * take a separate path: an entry's template is filled in from the record's settings. The functions
 * share just the constant table and keep no state between calls.
 */
#include "records/histories/channel_table.h"

#include "records/histories/time_history_manager.h"

namespace {
// Takes a bit number from 0 to 31 and gives the mask with that bit set, the form in which the
// table stores it.
constexpr uint32_t B(int n) { return 1u << n; }
}  // namespace

// Rows stand in id order, not bit order: L$#max is entry 1 but holds bit 3 of mask 1, while L^peak
// is entry 2 with bit 1. Each pair of mask word and bit may occur once, since the lookup stops at
// the first match. Some mask bits have no row: 8 and 9 in mask 1, 21 to 23 in mask 2, and 22 to 31
// in mask 3.
const TimeHistoryChannel TimeHistoryChannelTable[kTimeHistoryChannelCount] = {
    {0, 1, B(0), 1, u"L$*eq"},
    {1, 1, B(3), 1, u"L$#max"},
    {2, 1, B(1), 1, u"L^peak"},
    {3, 1, B(4), 1, u"L$#min"},
    {4, 1, B(2), 1, u"L$#"},
    {5, 2, B(20), 1, u"LC*eq-LA*eq"},
    {6, 1, B(10), 1, u"LA*eq"},
    {7, 1, B(11), 1, u"LApeak"},
    {8, 1, B(13), 1, u"LASmax"},
    {9, 1, B(16), 1, u"LAFmax"},
    {10, 1, B(19), 1, u"LAImax"},
    {11, 1, B(14), 1, u"LASmin"},
    {12, 1, B(17), 1, u"LAFmin"},
    {13, 1, B(20), 1, u"LAImin"},
    {14, 1, B(12), 1, u"LAS"},
    {15, 1, B(15), 1, u"LAF"},
    {16, 1, B(18), 1, u"LAI"},
    {17, 1, B(21), 1, u"LC*eq"},
    {18, 1, B(22), 1, u"LCpeak"},
    {19, 1, B(24), 1, u"LCSmax"},
    {20, 1, B(27), 1, u"LCFmax"},
    {21, 1, B(30), 1, u"LCImax"},
    {22, 1, B(25), 1, u"LCSmin"},
    {23, 1, B(28), 1, u"LCFmin"},
    {24, 1, B(31), 1, u"LCImin"},
    {25, 1, B(23), 1, u"LCS"},
    {26, 1, B(26), 1, u"LCF"},
    {27, 1, B(29), 1, u"LCI"},
    {28, 2, B(0), 1, u"LZ*eq"},
    {29, 2, B(1), 1, u"LZpeak"},
    {30, 2, B(3), 1, u"LZSmax"},
    {31, 2, B(6), 1, u"LZFmax"},
    {32, 2, B(9), 1, u"LZImax"},
    {33, 2, B(4), 1, u"LZSmin"},
    {34, 2, B(7), 1, u"LZFmin"},
    {35, 2, B(10), 1, u"LZImin"},
    {36, 2, B(2), 1, u"LZS"},
    {37, 2, B(5), 1, u"LZF"},
    {38, 2, B(8), 1, u"LZI"},
    {39, 1, B(5), 1, u"LAFtm5"},
    {40, 1, B(6), 1, u"TWA1"},
    {41, 1, B(7), 1, u"TWA2"},
    {42, 2, B(25), 2, u"1/1 L@*eq"},
    {43, 2, B(26), 2, u"1/1 L@#max"},
    {44, 2, B(27), 2, u"1/1 L@#min"},
    {45, 2, B(29), 3, u"1/3 L@*eq"},
    {46, 2, B(30), 3, u"1/3 L@#max"},
    {47, 2, B(31), 3, u"1/3 L@#min"},
    {48, 2, B(24), 2, u"1/1 L@#"},
    {49, 2, B(28), 3, u"1/3 L@#"},
    {50, 2, B(16), 4, u"Wind Spd."},
    {51, 2, B(17), 4, u"Gust Dir."},
    {52, 3, B(0), 4, u"Gust Spd."},
    {53, 2, B(18), 4, u"ADC1Avg"},
    {54, 3, B(1), 4, u"ADC1Max"},
    {55, 3, B(2), 4, u"ADC1Min"},
    {56, 2, B(19), 4, u"ADC2Avg"},
    {57, 3, B(3), 4, u"ADC2Max"},
    {58, 3, B(4), 4, u"ADC2Min"},
    {59, 2, B(15), 4, u"PreampHum"},
    {60, 2, B(14), 4, u"PreampTemp"},
    {61, 2, B(12), 4, u"Ext. Power"},
    {62, 2, B(11), 4, u"Battery"},
    {63, 2, B(13), 4, u"Int. Temp"},
    {64, 3, B(5), 4, u"Weather1"},
    {65, 3, B(6), 4, u"Weather2"},
    {66, 3, B(7), 4, u"Weather3"},
    {67, 3, B(8), 4, u"Weather4"},
    {68, 3, B(9), 4, u"Weather5"},
    {69, 3, B(10), 4, u"Weather6"},
    {70, 3, B(11), 4, u"Tms"},
    {71, 3, B(12), 1, u"L$S"},
    {72, 3, B(13), 1, u"L$F"},
    {73, 3, B(14), 1, u"L$I"},
    {74, 3, B(15), 1, u"L$Ieq-L$eq"},
    {75, 3, B(16), 4, u"Ln1"},
    {76, 3, B(17), 4, u"Ln2"},
    {77, 3, B(18), 4, u"Ln3"},
    {78, 3, B(19), 4, u"Ln4"},
    {79, 3, B(20), 4, u"Ln5"},
    {80, 3, B(21), 4, u"Ln6"},
};

namespace {

// Table positions of the Ln1 and Ln6 rows, written as literals; they must be changed together with
// the table if those rows move.
constexpr unsigned kLnFirst = 75;
constexpr unsigned kLnLast = 80;

bool IsBand(int kind) { return kind == kChannelOctave || kind == kChannelThirdOctave; }

// Expects bit as a mask, not a bit number, and word counted from 1 as in the table. A selected bit
// without a row gives -1.
int FindByMaskBit(uint32_t word, uint32_t bit) {
  for (size_t i = 0; i < kTimeHistoryChannelCount; ++i)
    if (TimeHistoryChannelTable[i].maskWord == word && TimeHistoryChannelTable[i].bit == bit) return static_cast<int>(i);
  return -1;
}

const char16_t* DetectorText(int code) {
  switch (code) {
    case 1: return u"F";
    case 2: return u"S";
    case 3: return u"I";
  }
  return u"";
}
const char16_t* WeightingText(int code) {
  switch (code) {
    case 1: return u"A";
    case 2: return u"C";
    case 3: return u"Z";
  }
  return u"";
}
// These codes start at 0, so a default-constructed settings object yields "A" here, whereas code 0
// yields an empty text in the other three lookups.
const char16_t* BandWeightingText(int code) {
  switch (code) {
    case 0: return u"A";
    case 1: return u"C";
    case 2: return u"Z";
  }
  return u"";
}
const char16_t* PeakWeightingText(int code) {
  switch (code) {
    case 2: return u"C";
    case 4: return u"A";
    case 5: return u"Z";
  }
  return u"";
}

}  // namespace

// A negative index converted to unsigned becomes huge and so also gives 0, which is no value of
// the kind enum.
int GetTimeHistoryChannelKind(unsigned index) {
  return index < kTimeHistoryChannelCount ? TimeHistoryChannelTable[index].kind : 0;
}

int FindTimeHistoryChannel(unsigned id) {
  for (size_t i = 0; i < kTimeHistoryChannelCount; ++i)
    if (TimeHistoryChannelTable[i].id == id) return static_cast<int>(i);
  return -1;
}

// Index 77, the entry Ln3, gives 77 - 75 = 2.
int GetLnChannelNumber(int index) {
  if (index < static_cast<int>(kLnFirst) || index > static_cast<int>(kLnLast)) return -1;
  return index - static_cast<int>(kLnFirst);
}

// With bits 0, 1 and 3 set in mask 1, n = 2 gives entry 2 (L^peak) and n = 3 gives entry 1
// (L$#max): bit order decides, not table order.
int GetNthTimeHistoryChannel(const CTimeHistoryManager* history, int n) {
  if (!history || n < 1) return -1;
  const uint32_t masks[3] = {history->mask1, history->mask2, history->mask3};
  int seen = 0;
  for (uint32_t word = 0; word < 3; ++word) {
    for (int b = 0; b < 32; ++b) {
      if (!(masks[word] & (1u << b))) continue;
      // A set bit is counted before its row is looked up, so one without a row still uses up a
      // position. The loop counts words from 0 and the table from 1, hence the + 1.
      if (++seen == n) return FindByMaskBit(word + 1, 1u << b);
    }
  }
  return -1;
}

int GetTimeHistoryColumn(const CTimeHistoryManager* history, unsigned id, int* tableIndex) {
  // Set before any exit, so the caller's index is -1 on each path that finds nothing.
  if (tableIndex) *tableIndex = -1;
  if (!history) return -1;
  int selected = history->GetSelectedCount();
  int column = -1;
  for (int n = 1; n <= selected; ++n) {
    int index = GetNthTimeHistoryChannel(history, n);
    // Bands and bits without a row are passed over before the column advances. With entries 0, 48
    // (octave) and 52 selected, entry 0 has column 0 and entry 52 has column 1.
    if (index < 0 || IsBand(TimeHistoryChannelTable[index].kind)) continue;
    ++column;
    if (TimeHistoryChannelTable[index].id == id) {
      if (tableIndex) *tableIndex = index;
      return column;
    }
  }
  // Not logged: answering another channel's column would show its values under this label.
  return -1;
}

// Without bands, an id's position in the list equals the column GetTimeHistoryColumn returns for
// it, because both skip the same entries. With bands included the two no longer match.
int GetTimeHistoryChannelIds(const CTimeHistoryManager* history, std::vector<DWORD>& ids, BOOL withBands) {
  ids.clear();
  if (!history) return 0;
  int selected = history->GetSelectedCount();
  for (int n = 1; n <= selected; ++n) {
    int index = GetNthTimeHistoryChannel(history, n);
    if (index < 0) continue;
    if (!withBands && IsBand(TimeHistoryChannelTable[index].kind)) continue;
    ids.push_back(TimeHistoryChannelTable[index].id);
  }
  return static_cast<int>(ids.size());
}

// Works one character at a time and copies whatever is not a placeholder. With detector 2 and
// frequency weighting 1, "L$#max" becomes "LASmax"; "L$*eq" becomes "LASeq", or "LAeq" when
// detectorInLeq is 0. An unknown code leaves its placeholder empty.
CString FormatChannelLabel(const ChannelLabelSettings* settings, const CString& labelTemplate) {
  const char16_t* detector = settings ? DetectorText(settings->detector) : u"";
  const char16_t* weighting = settings ? WeightingText(settings->frequencyWeighting) : u"";
  const char16_t* band = settings ? BandWeightingText(settings->bandWeighting) : u"";
  const char16_t* peak = settings ? PeakWeightingText(settings->peakWeighting) : u"";
  bool dropStar = settings && settings->detectorInLeq == 0;
  CString out;
  for (char16_t c : labelTemplate) {
    switch (c) {
      case u'*':
        if (!dropStar) out += detector;
        break;
      case u'#': out += detector; break;
      case u'$': out += weighting; break;
      case u'@': out += band; break;
      case u'^': out += peak; break;
      default: out += c;
    }
  }
  return out;
}

CString GetTimeHistoryChannelLabel(const ChannelLabelSettings* settings, unsigned index) {
  if (index >= kTimeHistoryChannelCount) return {};
  return FormatChannelLabel(settings, TimeHistoryChannelTable[index].labelTemplate);
}
