#include "records/support/folders_cal.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "fixtures.h"
#include "platform/dynload.h"
#include "platform/uihook.h"
#include "tools/fixtures/bounded_run.h"

#include "test_file_size_limit.h"

namespace fs = std::filesystem;
using platform::FromUtf8;
using platform::ToUtf8;

namespace {

// Collects the message boxes instead of showing them.
struct RecordingHook : platform::UiHook {
  std::vector<std::string> messages;
  int MessageBox(std::u16string_view text, std::u16string_view, unsigned) override {
    messages.push_back(ToUtf8(text));
    return platform::IDOK;
  }
  std::unique_ptr<platform::ProgressUi> CreateProgress(std::u16string_view) override { return nullptr; }
};

class CalHistoryFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("corvane-cal-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    setenv("XDG_DATA_HOME", dir_.c_str(), 1);
    platform::SetUiHook(&hook_);
  }
  void TearDown() override {
    platform::SetUiHook(nullptr);
    unsetenv("XDG_DATA_HOME");
    fs::remove_all(dir_);
  }
  void WriteLog(bool q47, const std::string& bytes) {
    std::ofstream(ToUtf8(GetCalHistoryLogPath(q47)), std::ios::binary) << bytes;
  }
  fs::path dir_;
  RecordingHook hook_;
};

}  // namespace

TEST(FoldersCal, CompactTimestamps) {
  EXPECT_EQ(ParseCompactTimestamp(u"20240229123000"), 1709209800);
  EXPECT_EQ(ParseCompactTimestamp(u"20241301000000"), 0);  // month 13
  EXPECT_EQ(ParseCompactTimestamp(u"19690101000000"), 0);
  EXPECT_EQ(ParseCompactTimestamp(u"2024"), 0);
  EXPECT_EQ(ParseCompactTimestamp(nullptr), 0);
}

// The computer's clock value of a date and time (its fields counted as if UTC) turned into the
// UTC time it stands for: each date by its own offset, written here by hand. A time skipped
// when summer time begins counts on from the offset before the change; a time shown twice when
// it ends is its first showing (summer time).
TEST(FoldersCal, LocalClockToUtcTakesEachDatesOwnOffset) {
  struct Row {
    const char* zone;
    int month, day, hour, minute;  // of 2027
    int64_t offset;                // local minus UTC, seconds
  } rows[] = {
      {"Europe/Berlin", 1, 10, 0, 0, 3600},
      {"Europe/Berlin", 7, 20, 0, 0, 7200},
      {"Europe/Berlin", 3, 28, 0, 0, 3600},   // the spring change day
      {"Europe/Berlin", 3, 28, 1, 59, 3600},
      {"Europe/Berlin", 3, 28, 2, 30, 3600},  // skipped: 01:30 UTC, which the clock shows as 03:30
      {"Europe/Berlin", 3, 28, 3, 0, 7200},
      {"Europe/Berlin", 10, 31, 0, 0, 7200},  // the autumn change day
      {"Europe/Berlin", 10, 31, 2, 30, 7200}, // shown twice: the first time
      {"Europe/Berlin", 10, 31, 3, 0, 3600},
      {"America/New_York", 1, 10, 0, 0, -18000},
      {"America/New_York", 7, 20, 0, 0, -14400},
      {"America/New_York", 3, 14, 0, 0, -18000},
      {"America/New_York", 3, 14, 2, 30, -18000},  // skipped: 07:30 UTC, shown as 03:30
      {"America/New_York", 3, 14, 3, 0, -14400},
      {"America/New_York", 11, 7, 0, 0, -14400},
      {"America/New_York", 11, 7, 1, 30, -14400},  // shown twice: the first time
      {"America/New_York", 11, 7, 2, 0, -18000},
      {"Australia/Sydney", 10, 3, 0, 0, 36000},  // summer time begins at 02:00 that day
      {"Australia/Sydney", 4, 4, 0, 0, 39600},   // and ends at 03:00 that day
      {"Australia/Sydney", 4, 4, 2, 30, 39600},  // shown twice: the first time
  };
  const char* saved = std::getenv("TZ");
  const std::string savedZone = saved ? saved : "";
  for (const Row& r : rows) {
    setenv("TZ", r.zone, 1);
    tzset();
    const int64_t clock = platform::FromUtc(2027, r.month, r.day, r.hour, r.minute, 0);
    EXPECT_EQ(LocalClockToUtc(clock), clock - r.offset)
        << r.zone << " 2027-" << r.month << "-" << r.day << " " << r.hour << ":" << r.minute;
  }
  if (saved) setenv("TZ", savedZone.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

TEST_F(CalHistoryFiles, DateTexts) {
  EXPECT_EQ(ParseDateText(u"Mon 05 Feb 2024 10:11:12"), platform::FromLocal(2024, 2, 5, 10, 11, 12));
  EXPECT_EQ(ParseDateText(u"Mon 05 feb 2024 10:11:12"), platform::FromLocal(2024, 2, 5, 10, 11, 12));
  EXPECT_EQ(ParseDateText(u"2/5/24 10:11"), platform::FromLocal(2024, 2, 5, 10, 11, 0));
  EXPECT_EQ(ParseDateText(u"12/31/99 23:59"), platform::FromLocal(1999, 12, 31, 23, 59, 0));
  EXPECT_TRUE(hook_.messages.empty());

  const int64_t start = platform::FromLocal(1971, 1, 1, 0, 0, 0);
  EXPECT_EQ(ParseDateText(u""), start);
  EXPECT_EQ(ParseDateText(u"2/30/24 10:11"), start);
  ASSERT_EQ(hook_.messages.size(), 1u);
  EXPECT_EQ(hook_.messages[0], "Bad Calibration date 2/30/24 10:11.");
  // An unknown month abbreviation is reported and taken as December.
  EXPECT_EQ(ParseDateText(u"Lun 05 Fev 2024 10:11:12"), platform::FromLocal(2024, 12, 5, 10, 11, 12));
  ASSERT_EQ(hook_.messages.size(), 2u);
  EXPECT_NE(hook_.messages[1].find("different language"), std::string::npos);
}

TEST_F(CalHistoryFiles, LogPathAndEntryTexts) {
  EXPECT_EQ(ToUtf8(GetCalHistoryLogPath(false)), (dir_ / "Trevik" / "Corvane" / "VyxCalHistory.log").string());
  EXPECT_EQ(ToUtf8(GetCalHistoryLogPath(true)), (dir_ / "Trevik" / "Corvane" / "Q47CalHistory.log").string());

  CalHistoryEntry e{3, 1709209800, 0.05f};
  EXPECT_TRUE(IsCalEntryValid(&e));
  EXPECT_FALSE(IsCalEntryValid(nullptr));
  EXPECT_EQ(ToUtf8(FormatCalEntryDate(&e)), "29 Feb 2024 12:30:00");
  EXPECT_EQ(ToUtf8(FormatCalSensitivity(&e)), "26.0");
  CalHistoryEntry noSensitivity{3, 1709209800, 0.0f};
  EXPECT_EQ(ToUtf8(FormatCalSensitivity(&noSensitivity)), "---");
  // Check levels and their difference from the reference with one decimal, a tie away from zero
  // as every view shows a level.
  const struct {
    float level, reference;
    const char *text, *difference;
  } checks[] = {{94.2f, 94.0f, "94.2", "0.2"}, {94.25f, 94.0f, "94.3", "0.3"}, {93.75f, 94.0f, "93.8", "-0.3"}};
  CString diff;
  for (const auto& c : checks) {
    CalHistoryEntry level{0, 1, c.level};
    EXPECT_EQ(ToUtf8(FormatCalCheckLevel(&level, c.reference, diff)), c.text);
    EXPECT_EQ(ToUtf8(diff), c.difference) << c.level;
  }
  CalHistoryEntry wild{0, 1, 5000.0f};
  EXPECT_EQ(ToUtf8(FormatCalCheckLevel(&wild, 94.0f, diff)), "---");
  EXPECT_TRUE(diff.empty());

  uint8_t bytes[kCalHistoryEntrySize] = {7, 0, 0, 0, 0x10, 0, 0, 0};
  float v = 0.5f;
  std::memcpy(bytes + 8, &v, 4);
  CalHistoryEntry fromBytes = CalEntryFromBytes(bytes);
  EXPECT_EQ(fromBytes.preampCode, 7);
  EXPECT_EQ(fromBytes.time, 16u);
  EXPECT_EQ(fromBytes.value, 0.5f);
}

TEST_F(CalHistoryFiles, ReadsMatchingLinesAndSkipsDamagedOnes) {
  WriteLog(false,
           "12345,Direct,94.00 dB,114.00 dB,Mon 05 Feb 2024 10:11:12\r\n"
           "12345,short\r\n"                                                 // under 30 characters
           "54321,Direct,90.00 dB,110.00 dB,Tue 06 Feb 2024 10:11:12\r\n"    // other serial
           "12345,Other chain,93.00 dB,113.00 dB,Wed 07 Feb 2024 10:11:12\n"  // other chain
           "12345;Direct;93,50 dB;113,50 dB;Thu 08 Feb 2024 10:11:12\n"       // written under a comma locale
           "12345,Direct,garbage,,Fri 09 Feb 2024 10:11:12\n"
           "12345,Direct,1 dB,2 dB,Fri \xC3\xA9x\n");  // 29 characters in 30 bytes: skipped
  CalLogLine latest;
  latest.filterText = u"Direct";
  int64_t from = 0, to = 0;
  EXPECT_EQ(ReadCalHistory(1, 12345, latest, nullptr, from, to), 0);
  EXPECT_EQ(latest.level1, 0.0f);  // the last matching line's levels are unreadable
  EXPECT_EQ(ToUtf8(latest.dateText), "Fri 09 Feb 2024 10:11:12");

  // With a range: previous = last before from, latest = first at or after to, count inside.
  CalLogLine previous;
  from = platform::FromLocal(2024, 2, 6, 0, 0, 0);
  to = platform::FromLocal(2024, 2, 9, 0, 0, 0);
  latest.filterText = u"Direct";
  EXPECT_EQ(ReadCalHistory(1, 12345, latest, &previous, from, to), 1);
  EXPECT_EQ(previous.level1, 94.0f);
  EXPECT_EQ(ToUtf8(previous.dateText), "Mon 05 Feb 2024 10:11:12");
  EXPECT_EQ(ToUtf8(latest.dateText), "Fri 09 Feb 2024 10:11:12");

  CalLogLine none;
  EXPECT_EQ(ReadCalHistory(3, 12345, none, nullptr, from, to), 0);  // no Q47 log
}

TEST_F(CalHistoryFiles, FormattedLineReadsBack) {
  int64_t when = platform::FromLocal(2024, 3, 4, 5, 6, 7);
  CString line = FormatCalHistoryLine(42, u"Direct", 94.0f, 113.98f, when);
  WriteLog(true, ToUtf8(line) + "\n");
  CalLogLine latest;
  int64_t from = 0, to = 0;
  ReadCalHistory(3, 42, latest, nullptr, from, to);
  EXPECT_FLOAT_EQ(latest.level1, 94.0f);
  EXPECT_FLOAT_EQ(latest.level2, 113.98f);
  EXPECT_EQ(ParseDateText(latest.dateText), when);
  // Levels at a tie of their second decimal: a half away from zero.
  EXPECT_EQ(ToUtf8(FormatCalHistoryLine(42, u"Direct", 93.125f, 113.625f, when)).substr(0, 31),
            "00042,Direct,93.13 dB,113.63 dB");
}

TEST_F(CalHistoryFiles, LineWrittenUnderACommaLocaleReadsBack) {
  const char* now = std::setlocale(LC_ALL, nullptr);
  const std::string saved = now ? now : "C";
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 locale not generated";
  // May: the German abbreviation differs from the program's month table.
  const int64_t when = platform::FromLocal(2024, 5, 6, 7, 8, 9);
  const std::string line = ToUtf8(FormatCalHistoryLine(7, u"KLPQ47", 93.5f, 113.75f, when));
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(line, "00007;KLPQ47;93,50 dB;113,75 dB;Mon 06 May 2024 07:08:09");

  WriteLog(true, line + "\n");
  CalLogLine latest;
  latest.filterText = u"KLPQ47";
  int64_t from = 0, to = 0;
  ReadCalHistory(3, 7, latest, nullptr, from, to);
  EXPECT_FLOAT_EQ(latest.level1, 93.5f);
  EXPECT_FLOAT_EQ(latest.level2, 113.75f);
  EXPECT_EQ(ParseDateText(latest.dateText), when);
  EXPECT_TRUE(hook_.messages.empty());
}

TEST_F(CalHistoryFiles, MergeIsIdempotentAndReplacesShorterFiles) {
  fs::path src = dir_ / "old.log", dst = dir_ / "new.log";
  EXPECT_TRUE(MergeLogFile(FromUtf8(src.string()), FromUtf8(dst.string())));  // no source: nothing to do
  std::ofstream(src, std::ios::binary) << "line a\nline b\n";
  EXPECT_TRUE(MergeLogFile(FromUtf8(src.string()), FromUtf8(dst.string())));  // copied
  std::ofstream(dst, std::ios::binary) << "line b\r\nline c\r\n";
  EXPECT_TRUE(MergeLogFile(FromUtf8(src.string()), FromUtf8(dst.string())));
  auto read = [&] {
    std::ifstream in(dst, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  // The log's CR LF line ends are kept, and no stale tail of the longer text stays.
  EXPECT_EQ(read(), "line b\r\nline c\r\nline a\r\n");
  EXPECT_TRUE(MergeLogFile(FromUtf8(src.string()), FromUtf8(dst.string())));
  EXPECT_EQ(read(), "line b\r\nline c\r\nline a\r\n");

  EXPECT_TRUE(MoveFileReplace(FromUtf8(src.string()), FromUtf8(dst.string())));
  EXPECT_FALSE(fs::exists(src));
  EXPECT_EQ(read(), "line a\nline b\n");
  EXPECT_TRUE(MoveFileReplace(FromUtf8(src.string()), FromUtf8(dst.string())));  // source gone: true
}

// A merge that runs out of room half-way (here a file-size limit, which binds root as well)
// leaves the log as it was: no partial copy where there was none, no shorter old log.
TEST_F(CalHistoryFiles, MergeThatCannotFinishLeavesTheLogAsItWas) {
  const fs::path src = dir_ / "old.log";
  std::string old;
  for (int i = 0; i < 40; ++i) old += "00007;KLPQ47;93,50 dB;113,75 dB;line " + std::to_string(i) + "\r\n";
  std::ofstream(src, std::ios::binary) << old;
  const std::string kept = "line kept\r\n";
  for (const bool dstThere : {false, true}) {
    SCOPED_TRACE(dstThere ? "existing log" : "no log yet");
    const fs::path dst = dir_ / (dstThere ? "there.log" : "new.log");
    if (dstThere) std::ofstream(dst, std::ios::binary) << kept;
    {
      TestFileSizeLimit limit(old.size() / 2);
      EXPECT_FALSE(MergeLogFile(FromUtf8(src.string()), FromUtf8(dst.string())));
    }
    if (dstThere) {
      std::ifstream in(dst, std::ios::binary);
      EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), kept);
    } else {
      EXPECT_FALSE(fs::exists(dst));
    }
    for (const auto& e : fs::directory_iterator(dir_)) {
      const std::string name = e.path().filename().string();
      EXPECT_TRUE(name.rfind(dst.filename().string(), 0) != 0 || (dstThere && e.path() == dst))
          << "left behind: " << name;
    }
  }
}

// The migration's move of a log from the program's folder, which lies on another file system
// than the user's data as often as not: a copy that cannot finish leaves the log it replaces
// whole (and the source, for the next start's try), never a log cut short.
TEST_F(CalHistoryFiles, MoveAcrossFileSystemsThatCannotFinishLeavesTheLogAsItWas) {
  struct stat here {}, there {};
  const fs::path other = "/dev/shm";
  if (::stat(dir_.c_str(), &here) != 0 || ::stat(other.c_str(), &there) != 0 || here.st_dev == there.st_dev)
    GTEST_SKIP() << "no second file system at " << other;
  const fs::path src = other / ("corvane-move-" + std::to_string(::getpid()) + ".log");
  std::string moved;
  for (int i = 0; i < 40; ++i) moved += "00007,KLPQ47,93.50 dB,113.75 dB,line " + std::to_string(i) + "\r\n";
  const std::string kept = "line kept\r\n";
  const fs::path dst = dir_ / "VyxCalHistory.log";
  auto read = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  std::ofstream(src, std::ios::binary) << moved;
  std::ofstream(dst, std::ios::binary) << kept;
  {
    TestFileSizeLimit limit(moved.size() / 2);
    EXPECT_FALSE(MoveFileReplace(FromUtf8(src.string()), FromUtf8(dst.string())));
  }
  EXPECT_EQ(read(dst), kept);
  EXPECT_EQ(read(src), moved);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);  // nothing left beside it
  EXPECT_TRUE(MoveFileReplace(FromUtf8(src.string()), FromUtf8(dst.string())));
  EXPECT_EQ(read(dst), moved);
  EXPECT_FALSE(fs::exists(src));
}

// The manuals folder of an installed tree: share/doc/corvane beside lib/corvane, the program's
// folder. It is looked up, never made: an installed tree belongs to root.
TEST(FoldersCal, DocumentationFolderIsTheInstalledTreesAndNeverCreated) {
  const fs::path program = platform::ProgramFolder();
  const fs::path expected = (program / ".." / ".." / "share" / "doc" / "corvane").lexically_normal();
  const bool existed = fs::exists(expected);
  EXPECT_EQ(ToUtf8(GetDocumentationFolder(false)), expected.string());
  EXPECT_EQ(ToUtf8(GetDocumentationFolder(true)), expected.string() + "/");
  EXPECT_EQ(fs::exists(expected), existed);
  EXPECT_FALSE(fs::exists(program / "Documentation"));
}

TEST(FoldersCal, SplitPathAndVersions) {
  CString drive, dir, name, ext;
  SplitPath(u"/home/u/data/file.norvdl", drive, dir, name, ext);
  EXPECT_TRUE(drive.empty());
  EXPECT_EQ(ToUtf8(dir), "/home/u/data/");
  EXPECT_EQ(ToUtf8(name), "file");
  EXPECT_EQ(ToUtf8(ext), ".norvdl");
  VersionHolder holder;
  EXPECT_EQ(ToUtf8(GetProductVersion(holder, u"/nonexistent/file")), "N/A");
  EXPECT_EQ(ToUtf8(GetProductVersion(holder, u"/bin/sh")), "N/A");
  // The test program links the record model, which carries the version block.
  // The searcher's own marker constant may come before the block: the version is still found.
  const CString own = GetProductVersion(holder, FromUtf8("/proc/self/exe"));
  ASSERT_FALSE(own.empty());
  EXPECT_TRUE(own[0] >= u'0' && own[0] <= u'9') << ToUtf8(own);
  EXPECT_EQ(holder.block, nullptr);
}

// Logs of tens of thousands of lines merge within the bounded run (the start-up merge
// once took half a minute before the window answered).
TEST_F(CalHistoryFiles, LongLogsMerge) {
  const fs::path src = dir_ / "old.log", dst = dir_ / "new.log";
  std::string a, b;
  for (int i = 0; i < 40000; ++i) {
    a += "01234;P;94.00 dB;93.9" + std::to_string(i % 10) + " dB;line " + std::to_string(i) + "\r\n";
    b += "01234;P;94.00 dB;93.9" + std::to_string(i % 10) + " dB;line " + std::to_string(i + 20000) + "\r\n";
  }
  std::ofstream(dst, std::ios::binary) << a;
  std::ofstream(src, std::ios::binary) << b;
  const fixtures::BoundedRun run = fixtures::RunBounded(
      [&] { return MergeLogFile(FromUtf8(src.string()), FromUtf8(dst.string())) ? 1 : 0; }, std::chrono::seconds(30));
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.result, 1);
  // Lines 20,000 to 39,999 were there; 40,000 to 59,999 (the second half) are new.
  std::ifstream in(dst, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), a + b.substr(b.size() / 2));
}

// Whatever lies in place of a log, the readers and the merge end at once, within bounded
// memory: nothing is found, and nothing that cannot be read is replaced.
TEST_F(CalHistoryFiles, WhateverLiesInPlaceOfALogNothingHangs) {
  const fs::path log = ToUtf8(GetCalHistoryLogPath(true));
  const fs::path src = dir_ / "old.log";
  std::ofstream(src, std::ios::binary) << "01234;P;94.00 dB;93.98 dB;Mon 02 Jan 2023 10:00:00\r\n";
  fixtures::ForEachSpecialFile(
      {log},
      [&] {
        CalLogLine latest;
        const int found = ReadCalHistoryRange(3, 1234, latest, nullptr, CString(), CString());
        const bool merged = MergeLogFile(FromUtf8(src.string()), GetCalHistoryLogPath(true));
        return found * 100 + (merged ? 1 : 0) + (latest.dateText.empty() ? 0 : 10);
      },
      [](const fixtures::SpecialFile& k, const fixtures::BoundedRun& run) {
        SCOPED_TRACE(k.what);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.result, k.kind == fixtures::SpecialKind::kEmpty ? 1 : 0);  // 8 MiB is no log line
        EXPECT_LT(run.peakBytes, uint64_t(96) << 20);
      });
}
