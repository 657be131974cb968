// The 81 quantities an instrument can log in a time history: each one's place in the three
// channel-selection masks of a record's time history, its kind, and a label template whose
// placeholders are filled from the record's weighting and detector settings.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/text.h"
#include "platform/types.h"

class CTimeHistoryManager;

enum TimeHistoryChannelKind : int32_t {
  kChannelBroadband = 1,
  kChannelOctave = 2,
  kChannelThirdOctave = 3,
  kChannelAuxiliary = 4,
};

struct TimeHistoryChannel {
  uint32_t id;        // equals the entry's index
  uint32_t maskWord;  // 1, 2 or 3: which selection mask holds the channel
  uint32_t bit;       // the channel's bit in that mask (exactly one bit set)
  int32_t kind;       // TimeHistoryChannelKind
  // Placeholders: "#" and "*" the detector ("*" only when the detector is part of Leq
  // names), "$" the frequency weighting, "@" the band weighting, "^" the peak weighting.
  const char16_t* labelTemplate;
};

constexpr size_t kTimeHistoryChannelCount = 81;
extern const TimeHistoryChannel TimeHistoryChannelTable[kTimeHistoryChannelCount];

// The record settings that channel labels are made from.
struct ChannelLabelSettings {
  int detector = 0;            // 1 F, 2 S, 3 I
  int frequencyWeighting = 0;  // 1 A, 2 C, 3 Z
  int bandWeighting = 0;       // 0 A, 1 C, 2 Z
  int peakWeighting = 0;       // 2 C, 4 A, 5 Z
  int detectorInLeq = 0;       // 0: Leq names carry no detector letter ("*" is dropped)
};

// Kind of the entry at index; 0 for an index above 80.
int GetTimeHistoryChannelKind(unsigned index);
// Index of the first entry with that id; -1 when none.
int FindTimeHistoryChannel(unsigned id);
// 0..5 for the entries "Ln1".."Ln6"; -1 for any other index.
int GetLnChannelNumber(int index);

// The time-history functions below take the record's time history (its masks); a null one
// stands for a missing record.

// Table index of the n-th (1-based) selected channel, walking channel numbers 0 to 95; -1 when
// fewer than n are selected or that channel's bit has no table entry.
int GetNthTimeHistoryChannel(const CTimeHistoryManager* history, int n);
// 0-based value column of the channel with that id among the selected broadband and auxiliary
// channels (band channels take no column), and its table index in tableIndex (when not null).
// -1 (and tableIndex -1) when the channel is not among the selected ones.
int GetTimeHistoryColumn(const CTimeHistoryManager* history, unsigned id, int* tableIndex);
// Ids of the selected channels in mask order, band channels only when withBands is set;
// returns their number.
int GetTimeHistoryChannelIds(const CTimeHistoryManager* history, std::vector<DWORD>& ids, BOOL withBands);

// The template with its placeholders filled from the settings; a null settings pointer
// empties every placeholder.
CString FormatChannelLabel(const ChannelLabelSettings* settings, const CString& labelTemplate);
// The label of the entry at index; empty for an index above 80.
CString GetTimeHistoryChannelLabel(const ChannelLabelSettings* settings, unsigned index);
