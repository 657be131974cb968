/*
 * Checks the table that ties time-history channels to bits of three 32-bit mask words, and the
 * functions that read it. The table's own shape comes first, since the later tests name channels
 * by their table index and rely on it. The walks then turn a manager's set bits into channel
 * numbers, id lists and column numbers. The last two tests turn channels and label settings into
 * text, once from two threads at a time.
 */
#include "records/histories/channel_table.h"

#include <gtest/gtest.h>

#include <bit>
#include <set>
#include <thread>

#include "records/histories/time_history_manager.h"

namespace {

// Sets the three words directly, so a test can choose its logged channels without loading a time
// history.
struct Masks : CTimeHistoryManager {
  Masks(uint32_t m1, uint32_t m2, uint32_t m3) {
    mask1 = m1;
    mask2 = m2;
    mask3 = m3;
  }
};

// The counts must agree: 46 + 4 + 4 + 27 gives 81 entries, and 96 mask bits less the 15 unused
// ones is also 81.
TEST(ChannelTable, EntriesCoverEveryMaskBitButTheUnusedOnes) {
  std::set<std::pair<uint32_t, uint32_t>> places;
  int kinds[5] = {};
  for (size_t i = 0; i < kTimeHistoryChannelCount; ++i) {
    const auto& e = TimeHistoryChannelTable[i];
    EXPECT_EQ(e.id, i);
    EXPECT_EQ(std::popcount(e.bit), 1) << i;
    EXPECT_TRUE(places.insert({e.maskWord, e.bit}).second) << "bit used twice at " << i;
    // An assertion that stops the test, because kind is used as an index into the five counters on
    // the next line.
    ASSERT_TRUE(e.kind >= 1 && e.kind <= 4) << i;
    ++kinds[e.kind];
  }
  EXPECT_EQ(kinds[1], 46);
  EXPECT_EQ(kinds[2], 4);
  EXPECT_EQ(kinds[3], 4);
  EXPECT_EQ(kinds[4], 27);
  const std::set<std::pair<uint32_t, int>> unused = {{1, 8},  {1, 9},  {2, 21}, {2, 22}, {2, 23}, {3, 22}, {3, 23},
                                                     {3, 24}, {3, 25}, {3, 26}, {3, 27}, {3, 28}, {3, 29}, {3, 30},
                                                     {3, 31}};
  // The two sides must differ, so a bit that is both listed and unused fails, and so does one that
  // is neither.
  for (uint32_t w = 1; w <= 3; ++w)
    for (int b = 0; b < 32; ++b)
      EXPECT_NE(places.count({w, 1u << b}) != 0, unused.count({w, b}) != 0) << w << ":" << b;

  // The band entries are exactly the bits the time history counts as spectra.
  for (size_t i = 0; i < kTimeHistoryChannelCount; ++i) {
    const auto& e = TimeHistoryChannelTable[i];
    // Only the entry's own bit is set, so the counts can come to 1 for a band entry and must stay
    // 0 for the rest.
    Masks m(e.maskWord == 1 ? e.bit : 0, e.maskWord == 2 ? e.bit : 0, e.maskWord == 3 ? e.bit : 0);
    m.CountSelectedMeasures();
    EXPECT_EQ(m.octaveCount, e.kind == 2 ? 1 : 0) << i;
    EXPECT_EQ(m.thirdOctaveCount, e.kind == 3 ? 1 : 0) << i;
  }
}

// Index 81 is one past the last entry and must give a "none" result: kind 0, or -1 from the two
// searches. Ln numbers start at entry 75, so 80 gives 80 - 75 = 5.
TEST(ChannelTable, LookUps) {
  EXPECT_EQ(GetTimeHistoryChannelKind(0), 1);
  EXPECT_EQ(GetTimeHistoryChannelKind(45), 3);
  EXPECT_EQ(GetTimeHistoryChannelKind(80), 4);
  EXPECT_EQ(GetTimeHistoryChannelKind(81), 0);
  EXPECT_EQ(FindTimeHistoryChannel(52), 52);
  EXPECT_EQ(FindTimeHistoryChannel(81), -1);
  EXPECT_EQ(GetLnChannelNumber(74), -1);
  EXPECT_EQ(GetLnChannelNumber(75), 0);
  EXPECT_EQ(GetLnChannelNumber(80), 5);
  EXPECT_EQ(GetLnChannelNumber(81), -1);
  EXPECT_EQ(GetLnChannelNumber(-1), -1);
}

// The position counts set bits from 1, lowest bit first, word 1 before word 3. A set bit without
// an entry still takes a position: bit 8 is the third and gives -1, which puts channel 48 at 4 and
// channel 52 at 6.
TEST(ChannelTable, WalkingTheMasks) {
  // Word 1 bits 0 (L$*eq, 0), 1 (L^peak, 2), 8 (no entry); word 2 bits 24 (1/1 L@#, 48) and
  // 28 (1/3 L@#, 49); word 3 bit 0 (Gust Spd., 52).
  Masks m(0x103, 0x11000000u, 0x1);
  EXPECT_EQ(GetNthTimeHistoryChannel(&m, 1), 0);
  EXPECT_EQ(GetNthTimeHistoryChannel(&m, 2), 2);
  EXPECT_EQ(GetNthTimeHistoryChannel(&m, 3), -1);
  EXPECT_EQ(GetNthTimeHistoryChannel(&m, 4), 48);
  EXPECT_EQ(GetNthTimeHistoryChannel(&m, 6), 52);
  EXPECT_EQ(GetNthTimeHistoryChannel(&m, 7), -1);
  EXPECT_EQ(GetNthTimeHistoryChannel(&m, 0), -1);
  EXPECT_EQ(GetNthTimeHistoryChannel(nullptr, 1), -1);

  // The leftover 99 shows that the list is replaced, not appended to. FALSE leaves out the band
  // channels 48 and 49, and bit 8 is left out either way, so six set bits give 3 or 5 ids.
  std::vector<DWORD> ids{99};
  EXPECT_EQ(GetTimeHistoryChannelIds(&m, ids, FALSE), 3);
  EXPECT_EQ(ids, (std::vector<DWORD>{0, 2, 52}));
  EXPECT_EQ(GetTimeHistoryChannelIds(&m, ids, TRUE), 5);
  EXPECT_EQ(ids, (std::vector<DWORD>{0, 2, 48, 49, 52}));
  EXPECT_EQ(GetTimeHistoryChannelIds(nullptr, ids, TRUE), 0);
  EXPECT_TRUE(ids.empty());

  Masks bandsOnly(0, 0x11000000u, 0);
  EXPECT_EQ(GetTimeHistoryChannelIds(&bandsOnly, ids, FALSE), 0);
  EXPECT_EQ(GetTimeHistoryChannelIds(&bandsOnly, ids, TRUE), 2);
  EXPECT_EQ(ids, (std::vector<DWORD>{48, 49}));

  Masks unlisted(0x100, 0, 0);
  EXPECT_EQ(GetNthTimeHistoryChannel(&unlisted, 1), -1);
}

// A column is the channel's rank among the logged channels that are not bands. Channel 52 is the
// sixth set bit, but bit 8 and the bands 48 and 49 do not count, so it lands in column 2.
TEST(ChannelTable, ColumnsCountOnlyBroadbandAndAuxiliaryChannels) {
  Masks m(0x103, 0x11000000u, 0x1);
  struct Case {
    unsigned id;
    int column, tableIndex;
  };
  const Case cases[] = {
      {0, 0, 0}, {2, 1, 2}, {52, 2, 52},
      {48, -1, -1},  // a band channel takes no column
      {3, -1, -1},   // not logged: no column at all, never the last logged channel's
  };
  for (const auto& c : cases) {
    // A value no lookup returns, so that a failed lookup is seen to write -1 instead of leaving
    // the index alone.
    int index = 1234;
    EXPECT_EQ(GetTimeHistoryColumn(&m, c.id, &index), c.column) << c.id;
    EXPECT_EQ(index, c.tableIndex) << c.id;
  }
  EXPECT_EQ(GetTimeHistoryColumn(&m, 52, nullptr), 2);
  CTimeHistoryManager none;
  EXPECT_EQ(GetTimeHistoryColumn(&none, 0, nullptr), -1);
  EXPECT_EQ(GetTimeHistoryColumn(nullptr, 0, nullptr), -1);
}

// The * mark gives the detector letter only while detectorInLeq is set, so L$*eq becomes LASeq or
// LAeq. Entry 1 keeps its S without the flag. Codes outside the known ones, and null settings,
// drop the letter and leave the rest of the label.
TEST(ChannelTable, LabelsFromTemplates) {
  ChannelLabelSettings aSlow{2, 1, 2, 2, 1};  // S, A, band Z, peak C, detector in Leq
  ChannelLabelSettings aSlowNoFlag = aSlow;
  aSlowNoFlag.detectorInLeq = 0;
  ChannelLabelSettings zFast{1, 3, 2, 5, 1};
  ChannelLabelSettings unknown{9, 9, 9, 9, 1};
  struct Case {
    const ChannelLabelSettings* settings;
    unsigned index;
    const char16_t* label;
  };
  const Case cases[] = {
      {&aSlow, 0, u"LASeq"},          {&aSlowNoFlag, 0, u"LAeq"},      {&aSlow, 1, u"LASmax"},
      {&aSlowNoFlag, 1, u"LASmax"},   {&aSlow, 2, u"LCpeak"},          {&zFast, 2, u"LZpeak"},
      {&aSlow, 5, u"LCSeq-LASeq"},    {&aSlowNoFlag, 5, u"LCeq-LAeq"}, {&zFast, 46, u"1/3 LZFmax"},
      {&aSlow, 42, u"1/1 LZSeq"},     {&aSlow, 74, u"LAIeq-LAeq"},     {&zFast, 71, u"LZS"},
      {&aSlow, 8, u"LASmax"},         {&aSlow, 61, u"Ext. Power"},     {&unknown, 0, u"Leq"},
      {nullptr, 0, u"Leq"},           {nullptr, 47, u"1/3 Lmin"},      {&aSlow, 81, u""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GetTimeHistoryChannelLabel(c.settings, c.index), c.label) << c.index;
  EXPECT_EQ(FormatChannelLabel(&zFast, u"x#*$@^"), u"xFFZZZ");
}

TEST(ChannelTable, LabelsFromTwoThreadsDoNotMix) {
  ChannelLabelSettings a{2, 1, 0, 4, 1}, z{1, 3, 2, 5, 1};
  bool mixed = false;
  // The flag is written only by this thread and read after the join, so it needs no lock. Text
  // built in storage shared between calls could show up here as the other thread's label.
  std::thread other([&] {
    for (int i = 0; i < 2000; ++i)
      if (GetTimeHistoryChannelLabel(&z, 0) != u"LZFeq") mixed = true;
  });
  for (int i = 0; i < 2000; ++i) EXPECT_EQ(GetTimeHistoryChannelLabel(&a, 0), u"LASeq");
  other.join();
  EXPECT_FALSE(mixed);
}

}  // namespace
