// Record archives that were valid once and had a few words changed: whatever they claim, the
// program's own open (and the translator, which uses the same loader) refuses them within
// memory of a few times the file and in time proportional to it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "records/histories/event_info.h"
#include "records/record/record_list.h"
#include "tools/fixtures/bounded_run.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr float kKey = 12345.5f;  // marks each event's stored time history

// A record archive holding one record with `events` events, each with a time history of two
// rows of twelve bands.
Bytes ArchiveWithEvents(int events) {
  CRecordList list;
  auto* r = new CNorvRecord;
  r->headerTexts[CNorvRecord::kTextModel] = u"Q47";
  for (int i = 0; i < events; ++i) {
    auto* ev = new CEventInfo;
    ev->timeHistory.SetSize(2, 12);
    for (auto& row : ev->timeHistory.m_pRows) row.key = kKey;
    r->events.Add(ev);
  }
  list.AddRecord(r);
  platform::MemFile out;
  CArchive ar(out, CArchive::store);
  StoreRecordArchive(ar, list, 3);
  ar.Close();
  return out.bytes();
}

// Every stored event time history: version 1, rows 2, columns 12, then the first key.
std::vector<size_t> TimeHistoriesIn(const Bytes& b) {
  uint32_t head[4] = {1, 2, 12, 0};
  std::memcpy(&head[3], &kKey, 4);
  std::vector<size_t> at;
  for (size_t i = 0; i + sizeof head <= b.size(); ++i)
    if (std::memcmp(&b[i], head, sizeof head) == 0) at.push_back(i);
  return at;
}

void Poke(Bytes& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

struct Hostile {
  const char* what;
  Bytes bytes;
};

// Changes rows and columns of every stored time history.
Bytes WithCounts(Bytes b, uint32_t rows, uint32_t columns) {
  for (size_t at : TimeHistoriesIn(b)) {
    Poke(b, at + 4, rows);
    Poke(b, at + 8, columns);
  }
  return b;
}

class HostileArchive : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "corvane-hostile-XXXXXX").string();
    dir = mkdtemp(tmpl.data());
  }
  void TearDown() override { fs::remove_all(dir); }
  // Opens the archive in a child: 1 when it is refused as damaged, 0 when it loads.
  static fixtures::BoundedRun OpenBounded(const fs::path& p, std::chrono::seconds limit) {
    return fixtures::RunBounded(
        [&] {
          CRecordList list;
          try {
            OpenRecordArchiveFile(p, list);
          } catch (const CArchiveException&) {
            return 1;
          }
          return 0;
        },
        limit);
  }
  fs::path Write(const Bytes& b) {
    fs::path p = dir / "a.norvdl";
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return p;
  }
  fs::path dir;
};

TEST_F(HostileArchive, TheFixtureFindsEveryStoredTimeHistory) {
  const Bytes one = ArchiveWithEvents(1);
  ASSERT_EQ(TimeHistoriesIn(one).size(), 1u);
  ASSERT_EQ(TimeHistoriesIn(ArchiveWithEvents(500)).size(), 500u);
  CRecordList list;
  EXPECT_EQ(OpenRecordArchiveFile(Write(one), list), 3);
  ASSERT_EQ(list.GetCount(), 1);
}

// Each row: the archive, refused (open throws CArchiveException), peak memory at most eight
// times the file plus 16 MiB, and well within a loaded machine's time.
TEST_F(HostileArchive, ClaimsCostBoundedMemoryAndTime) {
  Bytes zeros(8 << 20, 0);
  {
    // The header words (schema 2000, family 3) and a record count that a file of this size
    // cannot hold: the walk stops at once instead of reading record after record.
    const uint32_t head[3] = {2000, 3, 30000000};
    std::memcpy(zeros.data(), head, sizeof head);
  }
  // 2,700 records of zeros that the file really holds (727 bytes each): each would load as a
  // record of some 28 KB that shows nothing; the first is refused.
  Bytes zeroRecords(12 + 2700 * 727, 0);
  {
    const uint32_t head[3] = {2000, 3, 2700};
    std::memcpy(zeroRecords.data(), head, sizeof head);
  }
  const Hostile rows[] = {
      {"an empty time history claiming 67,108,864 columns", WithCounts(ArchiveWithEvents(1), 0, 67108864)},
      {"500 of them", WithCounts(ArchiveWithEvents(500), 0, 67108864)},
      {"a single row of 67,108,864 columns", WithCounts(ArchiveWithEvents(1), 1, 67108864)},
      {"rows beyond the bytes left", WithCounts(ArchiveWithEvents(1), 0x00FFFFFF, 36)},
      {"an archive of zeros claiming 30 million records", zeros},
      {"2,700 records of zeros", zeroRecords},
  };
  for (const Hostile& h : rows) {
    SCOPED_TRACE(h.what);
    const fixtures::BoundedRun run = OpenBounded(Write(h.bytes), std::chrono::seconds(30));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.result, 1);
    EXPECT_LE(run.peakBytes, 8 * h.bytes.size() + (16u << 20)) << run.peakBytes;
  }
}

}  // namespace

namespace {

// Records that each carry one character (728 bytes on disk) but take a whole record in memory:
// the load ends once they would take more than a few times the file plus a constant.
TEST_F(HostileArchive, RecordsOfAlmostNothingAreBoundedByTheFile) {
  constexpr uint32_t kRecords = 20000;
  Bytes record(728, 0);
  record[8] = 1;  // the first header text: one narrow character
  record[9] = 'x';
  Bytes file(12, 0);
  const uint32_t head[3] = {2000, 3, kRecords};
  std::memcpy(file.data(), head, sizeof head);
  for (uint32_t i = 0; i < kRecords; ++i) file.insert(file.end(), record.begin(), record.end());
  const fixtures::BoundedRun run = OpenBounded(Write(file), std::chrono::seconds(60));
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.result, 1);
  EXPECT_LE(run.peakBytes, 8 * file.size() + (192u << 20)) << run.peakBytes;
}

}  // namespace
