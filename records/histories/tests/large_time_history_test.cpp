// A time history large enough for its store to be taken in large pages: samples made one by
// one start with their values at zero, keep what they are given as the store grows, and an
// archive of them loads (in bulk, from the archive's buffer) into the same samples and stores
// the same bytes again; with the kernel's large pages and where the kernel refuses them.
// Samples in forms this program does not write are read item by item amid the usual ones.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "hand_bytes.h"
#include "large_pages_refused.h"
#include "records/histories/time_history_manager.h"

namespace {

using handbytes::Bytes;
using handbytes::Load;
using handbytes::Store;

constexpr int kSamples = 150000;  // 4.8 MB of samples and 9 MB of values: past the large-page size
constexpr int64_t kStart = 1700000000;

bool IsLogEntry(int i) { return i % 97 == 5; }
float Channel(int i, size_t k) { return float(i % 1000) + 0.25f * float(k); }
float Octave(int i, size_t k) { return -float(i % 777) - float(k); }

// 0 when every sample of `m` is sample i as made below, else the number of the failed check.
int CheckSamples(const CTimeHistoryManager& m) {
  if (m.samples.GetSize() != kSamples) return 10;
  for (int i = 0; i < kSamples; ++i) {
    const CTimeHistoryRec& s = *m.samples[i];
    if (s.time != kStart + i || s.value1 != i || s.value2 != -i || s.value3 != 7) return 11;
    if (IsLogEntry(i)) {
      if (s.value4 != -1 || !s.channels.empty() || !s.octaves.empty()) return 12;
      continue;
    }
    if (s.value4 != 0 || s.channels.size() != 3 || s.octaves.size() != 12 || !s.thirds.empty()) return 13;
    for (size_t k = 0; k < 3; ++k)
      if (s.channels[k] != Channel(i, k)) return 14;
    for (size_t k = 0; k < 12; ++k)
      if (s.octaves[k] != Octave(i, k)) return 15;
  }
  return 0;
}

// Builds the time history sample by sample (the store growing as it goes), stores it, loads it
// and stores it again: 0 when all is as it must be.
int BuildLoadAndStoreAgain() {
  CTimeHistoryManager m;
  m.levelCount = 3;
  m.octaveCount = 1;
  m.mask1 = 0x7;
  m.mask2 = 0x01000000u;
  for (int i = 0; i < kSamples; ++i) {
    CTimeHistoryRec& s = IsLogEntry(i) ? m.samples.AddNew(0, 0, 0) : m.samples.AddNew(3, 1, 0);
    for (float v : s.channels)
      if (v != 0.0f) return 1;
    for (float v : s.octaves)
      if (v != 0.0f) return 2;
    s.time = kStart + i;
    s.value1 = i;
    s.value2 = -i;
    s.value3 = 7;
    s.value4 = IsLogEntry(i) ? -1 : 0;
    for (size_t k = 0; k < s.channels.size(); ++k) s.channels[k] = Channel(i, k);
    for (size_t k = 0; k < s.octaves.size(); ++k) s.octaves[k] = Octave(i, k);
  }
  if (const int c = CheckSamples(m)) return c;
  const std::vector<uint8_t> stored = Store([&](CArchive& ar) { m.Serialize(ar); });

  CTimeHistoryManager back;
  back.samples.AddNew(2, 0, 0).channels[1] = 9.0f;  // replaced by the load
  if (Load(stored, 2000, [&](CArchive& ar) { back.Serialize(ar); }) != 0) return 20;
  if (back.levelCount != 3 || back.octaveCount != 1 || back.mask2 != 0x01000000u) return 21;
  if (const int c = CheckSamples(back)) return 20 + c;
  if (Store([&](CArchive& ar) { back.Serialize(ar); }) != stored) return 40;
  return 0;
}

TEST(LargeTimeHistory, BuiltLoadedInBulkAndStoredAgainToTheSameBytes) { EXPECT_EQ(BuildLoadAndStoreAgain(), 0); }

TEST(LargeTimeHistory, TheSameWhereTheKernelRefusesLargePages) {
  const int failed = fixtures::RunWithLargePagesRefused(BuildLoadAndStoreAgain);
  if (failed == fixtures::kRefusalUnavailable) GTEST_SKIP() << "the refusal cannot be set up here";
  EXPECT_EQ(failed, 0);
}

// Older writers stored texts in other forms. Each such sample is read item by item, the usual
// ones around it in bulk, and the end of the archive in the middle of a sample is the
// archive's error with the samples before it kept.
TEST(LargeTimeHistory, SamplesInOtherFormsAmidTheUsualOnes) {
  auto value = [](Bytes& b, int i, const char* time) {
    b.I32(0).I32(1).I32(i).I32(2 * i).I32(3 * i).I32(0).Text(time).F32(float(i)).F32(float(-i));
  };
  Bytes b;
  b.I32(1).I32(2).I32(0).I32(0).I32(0).U32(0x3).U32(0).I32(6);
  value(b, 1, "20231114221320");
  // A narrow time text: the length byte and 14 single-byte characters.
  b.I32(0).I32(1).I32(2).I32(4).I32(6).I32(0).U8(14);
  for (char c : std::string("20231114221321")) b.U8(uint8_t(c));
  b.F32(2.0f).F32(-2.0f);
  value(b, 3, "2023111422132");  // 13 digits: no time
  b.I32(INT32_MIN).I32(1).I32(4).I32(8).I32(12).I32(INT32_MIN).Text("20231114221323");
  value(b, 5, "20231114221324");
  b.I32(0).I32(1).I32(6).I32(12);  // cut short
  CTimeHistoryManager m;
  EXPECT_THROW(Load(b.b, 2000, [&](CArchive& ar) { m.Serialize(ar); }), CArchiveException);
  ASSERT_EQ(m.samples.GetSize(), 5);
  const int64_t kTimes[5] = {1700000000, 1700000001, 0, 1700000003, 1700000004};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const CTimeHistoryRec& s = *m.samples[i];
    EXPECT_EQ(s.value1, i + 1);
    EXPECT_EQ(s.value3, 3 * (i + 1));
    EXPECT_EQ(s.time, kTimes[i]);
    if (i == 3) {
      EXPECT_TRUE(s.channels.empty());
    } else {
      ASSERT_EQ(s.channels.size(), 2u);
      EXPECT_EQ(s.channels[1], -float(i + 1));
    }
  }
}

}  // namespace
