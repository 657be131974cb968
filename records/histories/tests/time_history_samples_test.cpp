#include "records/histories/time_history_samples.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Samples appended one at a time keep their values by index however often the store moves;
// a sample's array that was given a size of its own (no longer in the store) moves with it.
TEST(TimeHistorySamples, IndexKeepsValuesAcrossGrowth) {
  CTimeHistorySamples store;
  for (int i = 0; i < 1000; ++i) {
    const bool log = i % 7 == 3;
    CTimeHistoryRec& s = log ? store.AddNew(0, 0, 0) : store.AddNew(2, 1, 0);
    s.value1 = i;
    s.value4 = log ? -1 : 0;
    s.time = 1700000000 + i;
    if (!log) {
      EXPECT_EQ(s.channels, (std::vector<float>{0.0f, 0.0f}));
      s.channels[0] = float(i);
      s.octaves[11] = float(-i);
    }
    if (i == 10) s.thirds.assign(36, 5.0f);  // its own allocation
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
  EXPECT_EQ(store.GetAt(10)->thirds, std::vector<float>(36, 5.0f));
  EXPECT_EQ(store.GetAt(1000), nullptr);
  EXPECT_EQ(store.GetAt(-1), nullptr);
}

// A sample handed over to Add is copied in whole (arrays of any length) and freed.
TEST(TimeHistorySamples, AddTakesOverASample) {
  CTimeHistorySamples store;
  auto* given = new CTimeHistoryRec(3, 0, 1);
  given->channels = {1.0f, 2.0f, 3.0f};
  given->thirds[35] = 9.0f;
  given->value3 = 4;
  given->value4 = 2;
  EXPECT_EQ(store.Add(given), 0);
  auto* odd = new CTimeHistoryRec;
  odd->octaves = {7.0f};  // not a whole spectrum: kept as it is
  EXPECT_EQ(store.Add(odd), 1);
  const CTimeHistoryRec& s = *store[0];
  EXPECT_EQ(s.channels, (std::vector<float>{1.0f, 2.0f, 3.0f}));
  EXPECT_TRUE(s.octaves.empty());
  EXPECT_EQ(s.thirds.size(), 36u);
  EXPECT_EQ(s.thirds[35], 9.0f);
  EXPECT_EQ(s.value3, 4);
  EXPECT_EQ(s.value4, 2);
  EXPECT_EQ(store[1]->octaves, std::vector<float>{7.0f});
}

// Truncating keeps the samples before the cut, and appending after it reuses the room.
TEST(TimeHistorySamples, TruncateThenAppend) {
  CTimeHistorySamples store;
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

}  // namespace
