// A record archive file of a day of 1-second time history (ten megabytes, its samples read in
// bulk) between two other records opens with every sample as it was made and saves again to
// the same bytes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/file.h"
#include "records/record/record_list.h"
#include "record_archive_fixture.h"

namespace {

constexpr int kSeconds = 24 * 3600;
constexpr int64_t kStart = 1236124800 + 23 * 3600;  // 2009-03-03 23:00:00 UTC: the day turns twice

// The writer and the check both call this, so exact float comparison holds. The pattern repeats
// every 4000 seconds: i = 4001, k = 2 gives 40 + 0.01 + 2 = 42.01.
float Level(int i, size_t k) { return 40.0f + float(i % 4000) * 0.01f + float(k); }
// Whole numbers from -49 to 35 over the 36 bands, exact in a float; i = 51, k = 3 gives 2.
float Third(int i, size_t k) { return float(k) - float(i % 50); }

// A record made in memory, as one loaded from an archive holds it (the room-acoustics block's
// header copies are refreshed by a load).
CNorvRecord* NewRecord() {
  auto* r = new CNorvRecord;
  record_fixture::SettlePartition(*r);
  return r;
}

// The caller owns the returned record until AddRecord takes it over.
CNorvRecord* SmallRecord(const char16_t* identifier) {
  auto* r = NewRecord();
  r->headerTexts[CNorvRecord::kTextModel] = u"Q47";
  r->headerTexts[CNorvRecord::kTextIdentifier] = identifier;
  CTimeHistoryRec& s = r->timeHistory.samples.AddNew(1, 0, 0);
  r->timeHistory.levelCount = 1;
  s.time = kStart;
  s.channels[0] = 12.5f;
  return r;
}

CNorvRecord* DayRecord() {
  auto* r = NewRecord();
  r->headerTexts[CNorvRecord::kTextModel] = u"Q47";
  r->headerTexts[CNorvRecord::kTextIdentifier] = u"DAY";
  CTimeHistoryManager& th = r->timeHistory;
  // Three bits set, matching the three channels that each ordinary sample gets below.
  th.mask1 = 0x7;
  th.mask2 = 0x10000000u;
  th.CountSelectedMeasures();
  for (int i = 0; i < kSeconds; ++i) {
    // One sample an hour, at the half hour, carries no levels: i = 5400 is such a one and stores
    // hour 1 in value1. These 24 break up the runs of equally shaped samples.
    const bool log = i % 3600 == 1800;
    CTimeHistoryRec& s = log ? th.samples.AddNew(0, 0, 0) : th.samples.AddNew(3, 0, 1);
    s.time = kStart + i;
    s.value1 = log ? i / 3600 : i;
    s.value4 = log ? -1 : 0;
    // The bounds come from the sample itself, so a log sample, which has no channels or thirds,
    // skips both loops.
    for (size_t k = 0; k < s.channels.size(); ++k) s.channels[k] = Level(i, k);
    for (size_t k = 0; k < s.thirds.size(); ++k) s.thirds[k] = Third(i, k);
  }
  return r;
}

TEST(DayArchive, OpensSampleForSampleAndSavesAgainToTheSameBytes) {
  const auto dir = std::filesystem::temp_directory_path() / ("corvane-day-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto first = dir / "day.norvdl", second = dir / "again.norvdl";
  {
    CRecordList list;
    list.AddRecord(SmallRecord(u"BEFORE"));
    list.AddRecord(DayRecord());
    list.AddRecord(SmallRecord(u"AFTER"));
    // Family 0 is outside 1..3, so the save takes the family from the first record's model text,
    // Q47; the open below therefore returns 3.
    SaveRecordArchiveFile(first, list, 0);
  }
  CRecordList back;
  EXPECT_EQ(OpenRecordArchiveFile(first, back), 3);
  ASSERT_EQ(back.GetCount(), 3);
  // Reading the long record a byte too far or too short would garble this one.
  EXPECT_EQ(back.GetRecordAt(2)->headerTexts[CNorvRecord::kTextIdentifier], u"AFTER");
  EXPECT_EQ(back.GetRecordAt(2)->timeHistory.samples[0]->channels[0], 12.5f);
  const CTimeHistoryManager& th = back.GetRecordAt(1)->timeHistory;
  ASSERT_EQ(th.samples.GetSize(), kSeconds);
  int wrong = 0;
  for (int i = 0; i < kSeconds && wrong < 5; ++i) {
    const CTimeHistoryRec& s = *th.samples[i];
    const bool log = i % 3600 == 1800;
    // Sizes come first, so the loops below compare values only in samples of the right shape.
    bool ok = s.time == kStart + i && s.value1 == (log ? i / 3600 : i) && s.value4 == (log ? -1 : 0) &&
              s.channels.size() == (log ? 0u : 3u) && s.thirds.size() == (log ? 0u : 36u);
    for (size_t k = 0; ok && k < s.channels.size(); ++k) ok = s.channels[k] == Level(i, k);
    for (size_t k = 0; ok && k < s.thirds.size(); ++k) ok = s.thirds[k] == Third(i, k);
    if (!ok) ADD_FAILURE() << "sample " << i << " (" << ++wrong << ")";
  }
  SaveRecordArchiveFile(second, back, 0);
  const auto a = platform::ReadWholeFile(first), b = platform::ReadWholeFile(second);
  // Finds the first differing offset for the failure message; for identical files it ends at their
  // size.
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  EXPECT_TRUE(a == b) << "sizes " << a.size() << " and " << b.size() << ", first difference at " << at;
  EXPECT_GT(std::filesystem::file_size(first), 10u << 20);
  std::filesystem::remove_all(dir);
}

}  // namespace
