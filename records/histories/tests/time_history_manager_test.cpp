#include "records/histories/time_history_manager.h"

#include <gtest/gtest.h>

#include "hand_bytes.h"

namespace {

using handbytes::Bytes;
using handbytes::Load;
using handbytes::Store;

TEST(TimeHistoryManager, SelectedCountAndMeasureCounts) {
  CTimeHistoryManager m;
  m.mask1 = 0x1;
  m.mask3 = 0x80000000u;
  EXPECT_EQ(m.GetSelectedCount(), 2);

  struct Case {
    uint32_t m1, m2, m3;
    int level, octave, third;
  };
  const Case cases[] = {
      {0, 0xFF000000u, 0, 0, 4, 4},
      {0, 0, 0, 0, 0, 0},
      {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 88, 4, 4},
      {0x3, 0x11000001u, 0x10, 4, 1, 1},
  };
  for (const auto& c : cases) {
    m.mask1 = c.m1;
    m.mask2 = c.m2;
    m.mask3 = c.m3;
    m.CountSelectedMeasures();
    EXPECT_EQ(m.levelCount, c.level);
    EXPECT_EQ(m.octaveCount, c.octave);
    EXPECT_EQ(m.thirdOctaveCount, c.third);
  }
}

// A manager of two values and one octave spectrum per sample, holding a value sample and a
// log-entry sample, and its stored bytes written out field by field.
void Fill(CTimeHistoryManager& m) {
  m.levelCount = 2;
  m.octaveCount = 1;
  m.thirdOctaveCount = 0;
  m.extraValue = 9;
  m.mask1 = 0x5;
  m.mask2 = 0x01000000u;
  m.mask3 = 0x00200000u;
  CTimeHistoryRec& s = m.samples.AddNew(2, 1, 0);
  s.value4 = 0x401;
  s.time = 1700000000;
  s.channels = {50.0f, 51.0f};
  s.octaves.assign(12, 40.0f);
  CTimeHistoryRec& log = m.samples.AddNew(0, 0, 0);
  log.value4 = static_cast<int32_t>(0x80000000u);
  log.value1 = 3;
}

Bytes Stored() {
  Bytes b;
  b.I32(1).I32(2).I32(1).I32(0).I32(9).U32(0x5).U32(0x01000000u).I32(2);
  b.I32(0x401).I32(1).I32(0).I32(0).I32(0).I32(0x401).Text("20231114221320").F32(50.0f).F32(51.0f);
  for (int i = 0; i < 12; ++i) b.F32(40.0f);
  b.I32(INT32_MIN).I32(1).I32(3).I32(0).I32(0).I32(INT32_MIN).Text("19700101000000");
  b.U32(0x00200000u);
  return b;
}

TEST(TimeHistoryManager, StoresTheLayoutByteForByteAndReloadsIt) {
  CTimeHistoryManager m;
  Fill(m);
  EXPECT_EQ(Store([&](CArchive& ar) { m.Serialize(ar); }), Stored().b);

  CTimeHistoryManager loaded;
  loaded.samples.AddNew(1, 0, 0);  // replaced by the load
  EXPECT_EQ(Load(Stored().b, 2000, [&](CArchive& ar) { loaded.Serialize(ar); }), 0u);
  EXPECT_EQ(loaded.mask1, 0x5u);
  EXPECT_EQ(loaded.mask2, 0x01000000u);
  EXPECT_EQ(loaded.mask3, 0x00200000u);
  EXPECT_EQ(loaded.extraValue, 9);
  ASSERT_EQ(loaded.samples.GetSize(), 2);
  EXPECT_EQ(loaded.samples[0]->channels, (std::vector<float>{50.0f, 51.0f}));
  EXPECT_EQ(loaded.samples[0]->time, 1700000000);
  EXPECT_TRUE(loaded.samples[1]->channels.empty());
  EXPECT_TRUE(loaded.samples[1]->octaves.empty());
  EXPECT_EQ(loaded.samples[1]->value1, 3);
  EXPECT_EQ(Store([&](CArchive& ar) { loaded.Serialize(ar); }), Stored().b);
}

TEST(TimeHistoryManager, LoadsOlderRecordArchives) {
  // Oldest form: the first word is levelCount itself, and there is no mask3.
  Bytes oldest;
  oldest.I32(5).I32(0).I32(0).I32(7).U32(0x1F).U32(0).I32(1);
  oldest.I32(0).I32(10).I32(17).I32(12).I32(0);  // kind, value1, value2 17 (no time), value3, value4
  for (int i = 0; i < 5; ++i) oldest.F32(60.0f + i);
  CTimeHistoryManager a;
  a.mask3 = 0xFFFF;
  EXPECT_EQ(Load(oldest.b, 1, [&](CArchive& ar) { a.Serialize(ar); }), 0u);
  EXPECT_EQ(a.levelCount, 5);
  EXPECT_EQ(a.extraValue, 7);
  EXPECT_EQ(a.mask3, 0u);
  ASSERT_EQ(a.samples.GetSize(), 1);
  EXPECT_EQ(a.samples[0]->value2, 17);
  EXPECT_EQ(a.samples[0]->time, -1);
  EXPECT_EQ(a.samples[0]->GetValue(4), 64.0f);

  // With the magic, levelCount follows it and mask3 ends the form.
  Bytes magic;
  magic.I32(123456).I32(1).I32(0).I32(0).I32(0).U32(0x1).U32(0).I32(0).U32(0x42);
  CTimeHistoryManager b;
  EXPECT_EQ(Load(magic.b, 1, [&](CArchive& ar) { b.Serialize(ar); }), 0u);
  EXPECT_EQ(b.levelCount, 1);
  EXPECT_EQ(b.mask3, 0x42u);
}

TEST(TimeHistoryManager, DamagedArchivesEndInTheArchiveError) {
  auto header = [](int level, int oct, int third, int32_t n) {
    Bytes b;
    b.I32(1).I32(level).I32(oct).I32(third).I32(0).U32(0).U32(0).I32(n);
    return b;
  };
  std::vector<std::vector<uint8_t>> cases = {
      header(2, 0, 0, -1).b,                           // negative sample count
      header(2, 0, 0, 0x7FFFFFFF).b,                   // more samples than bytes
      header(1000000, 0, 0, 1).I32(0).I32(1).b,        // values no sample can carry
      header(1, 5, 0, 1).I32(0).I32(1).b,              // more octave spectra than a sample holds
      header(1, 0, -1, 1).I32(0).I32(1).b,             // negative count
      header(1000000, 0, 0, 0).U32(0).b,               // impossible counts even without samples
  };
  auto truncated = Stored().b;
  truncated.resize(truncated.size() - 5);
  cases.push_back(truncated);
  for (size_t i = 0; i < cases.size(); ++i) {
    CTimeHistoryManager m;
    EXPECT_THROW(Load(cases[i], 2000, [&](CArchive& ar) { m.Serialize(ar); }), CArchiveException) << i;
  }
}

}  // namespace
