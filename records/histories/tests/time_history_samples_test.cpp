/*
 * Checks the store behind a time history: samples of mixed value counts are appended, filled
 * through the reference AddNew returns, and read back by index. The cases cover growth without a
 * reservation, a cut followed by new appends, and the largest counts with refusal beyond them.
 * Each case builds its own store.
 */
#include "records/histories/time_history_samples.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <vector>

namespace {

// Samples appended one at a time keep their values by index however often the store moves.
TEST(TimeHistorySamples, IndexKeepsValuesAcrossGrowth) {
  CTimeHistorySamples store;
  for (int i = 0; i < 1000; ++i) {
    const bool log = i % 7 == 3;
    // Sample 11 has values (11 % 7 is 4) and alone gets a third-octave spectrum: 2 + 12 + 36 = 50
    // floats amid samples of 14 or none, so no fixed stride leads from an index to its values.
    CTimeHistoryRec& s = log ? store.AddNew(0, 0, 0) : store.AddNew(2, 1, i == 11 ? 1 : 0);
    s.value1 = i;
    s.value4 = log ? -1 : 0;
    s.time = 1700000000 + i;
    if (!log) {
      EXPECT_EQ(s.channels, (std::vector<float>{0.0f, 0.0f}));
      s.channels[0] = float(i);
      s.octaves[11] = float(-i);
      if (i == 11) s.thirds.assign(36, 5.0f);
    }
  }
  ASSERT_EQ(store.GetSize(), 1000);
  for (int i = 0; i < 1000; ++i) {
    const CTimeHistoryRec* s = store.GetAt(i);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->value1, i);
    EXPECT_EQ(s->time, 1700000000 + i);
    if (i % 7 == 3) {
      EXPECT_TRUE(s->channels.empty());
      EXPECT_TRUE(s->octaves.empty());
    } else {
      ASSERT_EQ(s->channels.size(), 2u);
      EXPECT_EQ(s->channels[0], float(i));
      EXPECT_EQ(s->octaves[11], float(-i));
    }
  }
  EXPECT_EQ(store.GetAt(11)->thirds, std::vector<float>(36, 5.0f));
  EXPECT_TRUE(store.GetAt(12)->thirds.empty());
  EXPECT_EQ(store.GetAt(1000), nullptr);
  EXPECT_EQ(store.GetAt(-1), nullptr);
}

// Truncating keeps the samples before the cut, and appending after it reuses the room.
TEST(TimeHistorySamples, TruncateThenAppend) {
  CTimeHistorySamples store;
  // Room for exactly four samples of two values: 4 * 2 = 8 floats.
  store.Reserve(4, 8);
  for (int i = 0; i < 4; ++i) store.AddNew(2, 0, 0).channels[1] = float(i);
  store.Truncate(2);
  ASSERT_EQ(store.GetSize(), 2);
  store.AddNew(2, 0, 0).channels[1] = 42.0f;
  EXPECT_EQ(store[0]->channels[1], 0.0f);
  EXPECT_EQ(store[1]->channels[1], 1.0f);
  EXPECT_EQ(store[2]->channels[1], 42.0f);
  store.RemoveAll();
  EXPECT_TRUE(store.IsEmpty());
  EXPECT_EQ(store.AddNew(1, 0, 0).channels.size(), 1u);
}

// The most a sample can carry fits; more is refused and leaves the store as it was.
TEST(TimeHistorySamples, CountsUpToTheMostASampleCarries) {
  CTimeHistorySamples store;
  CTimeHistoryRec& full = store.AddNew(kMaxSampleChannels, kMaxSampleOctaves, kMaxSampleThirds);
  EXPECT_EQ(full.channels.size(), 256u);
  EXPECT_EQ(full.octaves.size(), 48u);
  EXPECT_EQ(full.thirds.size(), 144u);
  full.thirds[143] = 3.0f;
  // The arrays must lie end to end, 256 + 48 + 144 = 448 floats, because a load fills all three
  // with one read.
  EXPECT_EQ(full.channels.data() + 256, full.octaves.data());
  EXPECT_EQ(full.octaves.data() + 48, full.thirds.data());
  // Each case is one past a limit: 257 channels against 256, or 5 spectra against 4.
  for (auto counts : {std::array<int, 3>{257, 0, 0}, {0, 5, 0}, {0, 0, 5}})
    EXPECT_THROW(store.AddNew(counts[0], counts[1], counts[2]), std::length_error);
  ASSERT_EQ(store.GetSize(), 1);
  EXPECT_EQ(store[0]->thirds[143], 3.0f);
}

}  // namespace
