// The calibration-history log: the line grammar (both separators, "EACHECK", the "BIN"
// spectrum and its bounds), the merge after a connection (same calibration combined, lines it
// cannot read kept in their place, written whole or not at all), the single line of a
// calibration and the information-block writer's one-day edge. Logs in temporary folders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "fixtures.h"
#include "instmgr/calhistory/calibration_entry.h"
#include "instmgr/calhistory/calibration_entries.h"
#include "platform/ui/ui_test_support.h"
#include "records/support/folders_cal.h"
#include "records/instrument/instrument_text.h"
#include "tools/fixtures/bounded_run.h"
#include "instmgr/calhistory/cal_log.h"
#include "instmgr/calhistory/cal_log_writers.h"
#include "platform/ui/scripted_dialogs.h"
#include "test_file_size_limit.h"

namespace {

CString U(const char* s) { return platform::FromUtf8(s); }
std::string S(const CString& s) { return platform::ToUtf8(s); }

std::string ReadLog(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string Values(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "," + std::to_string(i) + ".50";
  return s;
}

TEST(CalibrationEntry, ParseTable) {
  const std::string base = "00123,Q47 Preamp,--- dB,94.00 dB,Mon 05 Feb 2024 10:11:12";
  struct Row {
    std::string line;
    BOOL ok;
    int kind, serial, count;
    const char* preamp;
  } rows[] = {
      {base, TRUE, 1, 123, 0, "Q47 Preamp"},
      {"EACHECK,00123,Q47 Preamp,94.00 dB,93.90 dB,Mon 05 Feb 2024 10:11:12,BIN,2,1.00,2.00", TRUE, 2, 123, 2, "Q47 Preamp"},
      // Written where the separator is ";" and the decimal sign ",": the first field runs
      // past the eighth character, the separator switches.
      {"00123;Q47 Preamp;--- dB;94,00 dB;Mon 05 Feb 2024 10:11:12;BIN;1;3,25", TRUE, 1, 123, 1, "Q47 Preamp"},
      {base + ",BIN,-1", FALSE, 1, 123, 0, "Q47 Preamp"},
      {base + ",BIN,40" + Values(40), TRUE, 1, 123, 36, "Q47 Preamp"},
      {base + ",BIN,3,1.00", FALSE, 1, 123, 3, "Q47 Preamp"},
      {base + ",BIN,0,x,y", FALSE, 1, 123, 0, "Q47 Preamp"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    CCalibrationEntry e(u',');
    ASSERT_EQ(e.ParseLine(U(r.line.c_str())), r.ok);
    if (!r.ok) continue;
    EXPECT_EQ(e.kind, r.kind);
    EXPECT_EQ(e.serialNumber, r.serial);
    EXPECT_EQ(e.spectrumCount, r.count);
    EXPECT_EQ(S(e.preampText), r.preamp);
    EXPECT_EQ(S(e.dateText), "Mon 05 Feb 2024 10:11:12");
  }
  CCalibrationEntry big(u',');
  ASSERT_TRUE(big.ParseLine(U((base + ",BIN,40" + Values(40)).c_str())));
  EXPECT_FLOAT_EQ(big.spectrum[35], 35.5f);
  CCalibrationEntry semi(u',');
  ASSERT_TRUE(semi.ParseLine(U("00123;Q47 Preamp;--- dB;94,00 dB;Mon 05 Feb 2024 10:11:12;BIN;1;3,25")));
  EXPECT_FLOAT_EQ(semi.spectrum[0], 3.25f);
}

TEST(CalibrationEntry, FormatIsCanonicalAndNeverWritesAnEmptyField) {
  CCalibrationEntry e(u',');
  ASSERT_TRUE(e.ParseLine(U("00123,Q47 Preamp,--- dB,94.00 dB,Mon 05 Feb 2024 10:11:12")));
  EXPECT_EQ(S(e.FormatLine()), "00123,Q47 Preamp,--- dB,94.00 dB,Mon 05 Feb 2024 10:11:12,BIN,0");
  e.preampText.clear();
  e.kind = 2;
  e.spectrumCount = 1;
  e.spectrum[0] = 1.5f;
  EXPECT_EQ(S(e.FormatLine()), "EACHECK,00123,Unknown,--- dB,94.00 dB,Mon 05 Feb 2024 10:11:12,BIN,1,1.50");
}

TEST(CalibrationLog, MergeCombinesTheSameCalibrationAndKeepsWhatItCannotRead) {
  const std::vector<CString> lines = {
      U("00123,Q47 Preamp,--- dB,--- dB,Mon 05 Feb 2024 10:11:12"),
      U("hand-edited: calibrator borrowed from the lab"),
      U("00123,Q47 Preamp,--- dB,26.02 dB,Mon 05 Feb 2024 10:11:12,BIN,2,1.00,2.00"),
      U("00123,Q47 Preamp,--- dB,94.00 dB,Tue 06 Feb 2024 10:11:12,BIN,-4"),
      U(("00123,Q47 Preamp,--- dB,26.10 dB,Wed 07 Feb 2024 10:11:12,BIN,40" + Values(40)).c_str()),
  };
  const auto merged = callog::MergeLines(lines, u',');
  ASSERT_EQ(merged.size(), 4u);
  EXPECT_EQ(S(merged[0]), "00123,Q47 Preamp,--- dB,26.02 dB,Mon 05 Feb 2024 10:11:12,BIN,2,1.00,2.00");
  EXPECT_EQ(S(merged[1]), "hand-edited: calibrator borrowed from the lab");
  EXPECT_EQ(S(merged[2]), S(lines[3]));  // unreadable count: kept as written
  EXPECT_EQ(S(merged[3]).substr(0, 69), "00123,Q47 Preamp,--- dB,26.10 dB,Wed 07 Feb 2024 10:11:12,BIN,36,0.50");
}

// The instrument's blocks as the facade hands them over.
struct Blocks {
  std::vector<uint8_t> history = std::vector<uint8_t>(callog::kHistoryBlockSize);
  std::vector<uint8_t> check = std::vector<uint8_t>(callog::kCheckBlockSize);
  static void Put(uint8_t* p, uint32_t code, int32_t time, float value, std::vector<float> spectrum) {
    const int32_t n = static_cast<int32_t>(spectrum.size());
    std::memcpy(p, &code, 4);
    std::memcpy(p + 4, &time, 4);
    std::memcpy(p + 8, &value, 4);
    std::memcpy(p + 12, &n, 4);
    if (!spectrum.empty()) std::memcpy(p + 16, spectrum.data(), 4 * spectrum.size());
  }
};

TEST(CalibrationLog, UpdateAddsTheInstrumentsHistoryAndLosesNoLine) {
  platform::uitest::TempXdg xdg;
  const std::string path = platform::ToUtf8(GetCalHistoryLogPath(true));
  const CString name = GetPreampNameForModel(u"Q47", 0, false);
  const int32_t t = 1707127872;  // Mon 05 Feb 2024 10:11:12
  {
    std::ofstream out(path, std::ios::binary);
    // A line of the single-line writer for the same calibration, and a hand-edited one.
    out << "00123," << S(name) << ",--- dB,--- dB,Mon 05 Feb 2024 10:11:12\r\n"
        << "my note\r\n";
  }
  Blocks b;
  Blocks::Put(b.history.data() + 0 * 160, 0, t, 0.05f, {1.f, 2.f});
  Blocks::Put(b.check.data() + 10 * 160, 0, t + 86400, 93.9f, {});
  const float ref = 94.f;
  std::memcpy(b.check.data() + 11 * 160 + 10 * 4, &ref, 4);
  ASSERT_TRUE(callog::UpdateLog(platform::FromUtf8(path), 123, u"Q47", b.history.data(), b.check.data(), u','));
  const std::string expected = "00123," + S(name) + ",--- dB,26.02 dB,Mon 05 Feb 2024 10:11:12,BIN,2,1.00,2.00\r\n" +
                               "my note\r\n" + "EACHECK,00123," + S(name) +
                               ",94.00 dB,93.90 dB,Tue 06 Feb 2024 10:11:12,BIN,0\r\n";
  EXPECT_EQ(ReadLog(path), expected);
  // Again with the same blocks: nothing changes.
  ASSERT_TRUE(callog::UpdateLog(platform::FromUtf8(path), 123, u"Q47", b.history.data(), b.check.data(), u','));
  EXPECT_EQ(ReadLog(path), expected);
  // A log that cannot be written is reported.
  EXPECT_FALSE(callog::UpdateLog(platform::FromUtf8(xdg.Path("no/such/folder/x.log").toStdString()), 123, u"Q47",
                                 b.history.data(), nullptr, u','));
}

// A calibration line appended where the disk fills half-way, or is full: the user is told the
// results were not recorded, and every earlier line of the log stays whole, byte for byte.
TEST(CalibrationLog, AppendOntoAFullDiskKeepsEveryEarlierLine) {
  platform::uitest::TestApp();
  platform::uitest::TempXdg xdg;
  platform::ScriptedDialogServices dialogs;
  platform::DialogServicesInstall install{&dialogs};
  const std::string path = platform::ToUtf8(GetCalHistoryLogPath(true));
  const std::string earlier = "00123,Unknown,--- dB,93.90 dB,Mon 05 Feb 2024 10:11:12\r\nmy note\r\n";
  // The line the append adds, as the log's format gives it.
  const std::string added = "00123,Unknown,94.00 dB,93.95 dB,Tue 06 Feb 2024 10:11:12\r\n";
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  auto append = [] {
    return callog::AppendCalibrationLog(u"Q47", 123, 94.f, 93.95f, u"Tue 06 Feb 2024 10:11:12", u"", u',');
  };
  for (const size_t room : {size_t{0}, earlier.size(), earlier.size() + added.size() - 1}) {
    SCOPED_TRACE(room);
    { std::ofstream(path, std::ios::binary | std::ios::trunc) << earlier; }
    const auto entries = std::distance(std::filesystem::directory_iterator(folder), {});
    dialogs.Clear();
    bool appended = true;
    {
      TestFileSizeLimit full(room);
      ASSERT_TRUE(full.ok());
      appended = append();
    }
    EXPECT_FALSE(appended);
    EXPECT_EQ(dialogs.MessageTexts(),
              QStringList{"An error occurred opening the calibration log file.  The results were not recorded."});
    EXPECT_EQ(ReadLog(path), earlier);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), entries);
  }
  dialogs.Clear();
  ASSERT_TRUE(append());
  EXPECT_EQ(ReadLog(path), earlier + added);
  EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
}

// Two programs on one home (one per instrument) add calibrations to the same log at the same
// time: every line of each stays, whole, and none twice.
TEST(CalibrationLog, ProgramsAddingAtOnceLoseNoLine) {
  platform::uitest::TempXdg xdg;
  const CString path = GetCalHistoryLogPath(true);
  constexpr int kWriters = 4, kLines = 60;
  auto lineOf = [](int writer, int n) { return "00" + std::to_string(100 + writer) + ",Unknown,--- dB,9" +
                                               std::to_string(n % 10) + ".00 dB,line " + std::to_string(n); };
  std::vector<pid_t> writers;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      bool all = true;
      for (int n = 0; n < kLines; ++n) all = callog::AppendLine(path, U(lineOf(w, n).c_str())) && all;
      ::_exit(all ? 0 : 1);
    }
    writers.push_back(pid);
  }
  for (const pid_t pid : writers) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::multiset<std::string> got;
  std::istringstream log(ReadLog(S(path)));
  for (std::string line; std::getline(log, line);) {
    ASSERT_FALSE(line.empty());
    ASSERT_EQ(line.back(), '\r') << line;
    got.insert(line.substr(0, line.size() - 1));
  }
  std::multiset<std::string> expected;
  for (int w = 0; w < kWriters; ++w)
    for (int n = 0; n < kLines; ++n) expected.insert(lineOf(w, n));
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);
}

TEST(CalibrationLog, InformationBlockSkipsTheOneDayStampAndWhatTheLogHas) {
  platform::uitest::TempXdg xdg;
  std::vector<uint8_t> info(callog::kInfoBlockSize);
  auto put = [&](int g, int i, int32_t t, float v) {
    std::memcpy(info.data() + g * 88 + i * 4, &t, 4);
    std::memcpy(info.data() + g * 88 + 44 + i * 4, &v, 4);
  };
  put(0, 0, 86400, 0.05f);
  put(0, 1, 86401, 0.05f);
  put(1, 0, 1000000, 0.05f);
  // The log already holds a newer calibration of group 1's preamplifier.
  const CString name1 = GetPreampName(3, 1, true);
  ASSERT_TRUE(callog::AppendLine(GetCalHistoryLogPath(true),
                                 callog::SingleLine(123, 0, 26.f, callog::DateText(2000000), name1, u',')));
  const auto entries = callog::NewInfoEntries(123, 3, info.data());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].time, 86401);
  EXPECT_EQ(entries[0].group, 0);
  EXPECT_NEAR(entries[0].level, 26.02f, 0.01f);
}

// The log's dates are the instrument's wall clock, written without a zone: whatever zone the
// computer is in, a calibration the log already names is not added again, and one a second
// later is, across the changes of daylight saving too.
TEST(CalibrationLog, InformationBlockComparesWithTheLogInTheInstrumentsClockUnderAnyZone) {
  const char* savedZone = std::getenv("TZ");
  const std::string keepZone = savedZone ? savedZone : "";
  // Instrument seconds: its wall clock counted as if it were UTC.
  const int32_t times[] = {
      1706710200,  // Wed 31 Jan 2024 14:10:00
      1709164799,  // Wed 28 Feb 2024 23:59:59, a day before the leap day
      1784116800,  // Wed 15 Jul 2026 12:00:00, summer time
      1774751400,  // Sun 29 Mar 2026 02:30:00, the hour Berlin skips
      1792895400,  // Sun 25 Oct 2026 02:30:00, the hour Berlin has twice
      1793496600,  // Sun 01 Nov 2026 01:30:00, the hour New York has twice
      1773541800,  // Sun 15 Mar 2026 02:30:00 (New York skips 02:00 on 08 Mar)
      1772937000,  // Sun 08 Mar 2026 02:30:00, the hour New York skips
  };
  const CString name = GetPreampName(3, 0, true);
  for (const char* zone : {"UTC", "Europe/Berlin", "America/New_York"}) {
    setenv("TZ", zone, 1);
    tzset();
    for (int32_t t : times) {
      SCOPED_TRACE(std::string(zone) + " " + S(callog::DateText(t)));
      platform::uitest::TempXdg xdg;
      std::vector<uint8_t> info(callog::kInfoBlockSize);
      const float value = 0.05f;
      std::memcpy(info.data() + 44, &value, 4);
      ASSERT_TRUE(callog::AppendLine(GetCalHistoryLogPath(true),
                                     callog::SingleLine(123, 0, 26.f, callog::DateText(t), name, u',')));
      std::memcpy(info.data(), &t, 4);
      EXPECT_TRUE(callog::NewInfoEntries(123, 3, info.data()).empty()) << "the logged calibration came back";
      const int32_t later = t + 1;
      std::memcpy(info.data(), &later, 4);
      const auto entries = callog::NewInfoEntries(123, 3, info.data());
      ASSERT_EQ(entries.size(), 1u) << "a newer calibration was lost";
      EXPECT_EQ(entries[0].time, later);
    }
  }
  if (savedZone) setenv("TZ", keepZone.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

TEST(CalibrationLog, SingleLineUsesTheUsersListSeparator) {
  const char* saved = std::setlocale(LC_ALL, nullptr);
  const std::string keep = saved ? saved : "C";
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  const char16_t sep = CCalibrationEntry::LocaleSeparator();
  const CString line = callog::SingleLine(123, 0, 93.5f, U("Mon 05 Feb 2024 10:11:12"), CString(), sep);
  CCalibrationEntry e;
  const BOOL parsed = e.ParseLine(line);
  std::setlocale(LC_ALL, keep.c_str());
  EXPECT_EQ(sep, u';');
  EXPECT_EQ(S(line), "00123;Unknown;--- dB;93,50 dB;Mon 05 Feb 2024 10:11:12");
  EXPECT_TRUE(parsed);
  EXPECT_EQ(S(e.levelText), "93,50 dB");
}

// The instrument's calibration and check values at a tie of their second decimal are written
// to the log a half away from zero, as every view shows them.
TEST(CalibrationLog, InstrumentValuesAtATieAreWrittenAsEveryViewShowsThem) {
  Blocks b;
  const int32_t t = 1707127872;  // Mon 05 Feb 2024 10:11:12
  Blocks::Put(b.history.data(), 0, t, 0.05f, {60.125f, -0.625f});
  Blocks::Put(b.check.data() + 10 * 160, 0, t, 94.125f, {});
  const float reference = 93.875f;
  std::memcpy(b.check.data() + 11 * 160 + 10 * 4, &reference, 4);
  const auto history = callog::HistoryLines(123, u"Q47", b.history.data(), u',');
  ASSERT_EQ(history.size(), 1u);
  EXPECT_NE(S(history[0]).find(",BIN,2,60.13,-0.63"), std::string::npos) << S(history[0]);
  const auto checks = callog::CheckLines(123, b.check.data(), u',');
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_NE(S(checks[0]).find(",93.88 dB,94.13 dB,"), std::string::npos) << S(checks[0]);
  EXPECT_EQ(S(callog::SingleLine(123, 93.875f, 94.125f, U("Mon 05 Feb 2024 10:11:12"), U("P"), u',')),
            "00123,P,93.88 dB,94.13 dB,Mon 05 Feb 2024 10:11:12");
}

// A log holds "," or "." decimals, whichever locale wrote it; each line reads back with its
// decimals in a German session and in a C one alike.
TEST(CalibrationLog, LevelsAndSpectraKeepTheirDecimalsUnderEitherLocale) {
  const char* saved = std::setlocale(LC_ALL, nullptr);
  const std::string keep = saved ? saved : "C";
  const char* lines[] = {
      "00123;Q47 Preamp;--- dB;93,50 dB;Mon 05 Feb 2024 10:11:12;BIN;2;3,25;-0,75",
      "00123,Q47 Preamp,--- dB,93.85 dB,Tue 06 Feb 2024 10:11:12,BIN,2,3.25,-0.75",
      "EACHECK;00123;Q47 Preamp;94,00 dB;93,85 dB;Wed 07 Feb 2024 10:11:12;BIN;0",
      "EACHECK,00123,Q47 Preamp,94.00 dB,93.60 dB,Thu 08 Feb 2024 10:11:12,BIN,0",
  };
  for (const char* locale : {"C", "de_DE.UTF-8"}) {
    SCOPED_TRACE(locale);
    if (!std::setlocale(LC_ALL, locale)) {
      std::setlocale(LC_ALL, keep.c_str());
      GTEST_SKIP() << locale << " is not installed";
    }
    CCalibrationEntryArray a;
    for (const char* l : lines) {
      CCalibrationEntry e(CCalibrationEntry::LocaleSeparator());
      EXPECT_TRUE(e.ParseLine(U(l))) << l;
      a.Add(e);
    }
    a.ComputeDeviations();
    std::setlocale(LC_ALL, keep.c_str());
    ASSERT_EQ(a.GetSize(), 4);
    // Calibrations: the change from the one before; checks: level less reference.
    EXPECT_NEAR(a.GetAt(0)->deviation, 0.0, 1e-4);
    EXPECT_NEAR(a.GetAt(1)->deviation, 93.85 - 93.50, 1e-4);
    EXPECT_NEAR(a.GetAt(2)->deviation, 93.85 - 94.00, 1e-4);
    EXPECT_NEAR(a.GetAt(3)->deviation, 93.60 - 94.00, 1e-4);
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(a.GetAt(i)->spectrumCount, 2);
      EXPECT_FLOAT_EQ(a.GetAt(i)->spectrum[0], 3.25f);
      EXPECT_FLOAT_EQ(a.GetAt(i)->spectrum[1], -0.75f);
    }
  }
}

}  // namespace

// A log of tens of thousands of calibrations merges whole (the merge once took
// most of a minute on the window's thread after every connection); its CR LF ends stay.
TEST(CalibrationLog, LongLogMergesAndKeepsItsLineEnds) {
  platform::uitest::TempXdg xdg;
  const std::string path = platform::ToUtf8(GetCalHistoryLogPath(true));
  std::string text;
  for (int i = 0; i < 40000; ++i)
    text += std::to_string(10000 + i) + ",Preamp,--- dB,93.90 dB,Mon 05 Feb 2024 10:11:12,BIN,0\r\n";
  std::ofstream(path, std::ios::binary) << text;
  Blocks b;
  ASSERT_TRUE(callog::UpdateLog(platform::FromUtf8(path), 123, u"Q47", b.history.data(), b.check.data(), u','));
  EXPECT_EQ(ReadLog(path), text);
}

// Whatever lies in place of the log, the merge after a connection ends at once: it writes a
// readable log and leaves alone what it cannot read.
TEST(CalibrationLog, WhateverLiesInPlaceOfTheLogTheMergeEndsAndLosesNothing) {
  platform::uitest::TempXdg xdg;
  const std::string path = platform::ToUtf8(GetCalHistoryLogPath(true));
  fixtures::ForEachSpecialFile(
      {path},
      [&] {
        Blocks b;
        std::vector<CString> lines;
        const bool read = callog::ReadLines(platform::FromUtf8(path), &lines);
        const bool merged = callog::UpdateLog(platform::FromUtf8(path), 123, u"Q47", b.history.data(), b.check.data(), u',');
        return (read ? 10 : 0) + (merged ? 1 : 0);
      },
      [&](const fixtures::SpecialFile& k, const fixtures::BoundedRun& run) {
        SCOPED_TRACE(k.what);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.result, k.kind == fixtures::SpecialKind::kEmpty ? 11 : 0);  // 8 MiB is no log line
        EXPECT_LT(run.peakBytes, uint64_t(96) << 20);
        if (k.kind == fixtures::SpecialKind::kHuge) { EXPECT_EQ(std::filesystem::file_size(path), uintmax_t(256) << 20); }
      });
}

namespace {

// Appending to the log is bounded and never writes through what lies under its name: a named
// pipe is refused at once, a link is replaced by the log (the file it named stays as it was),
// and a log far larger than any instrument writes is refused rather than read.
TEST(CalibrationLog, AppendingNeverWaitsOnOrWritesThroughWhatLiesAtTheLogsName) {
  platform::uitest::TempXdg xdg;
  const std::string dir = xdg.Path("logs").toStdString();
  std::filesystem::create_directories(dir);
  const CString line = callog::SingleLine(123, 94.f, 93.5f, U("Mon 05 Feb 2024 10:11:12"), U("PRM2101"), u',');

  const std::string fifo = dir + "/fifo.log";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fixtures::BoundedRun run =
      fixtures::RunBounded([&] { return callog::AppendLine(U(fifo.c_str()), line) ? 1 : 0; }, std::chrono::seconds(60));
  EXPECT_TRUE(run.finished) << "the append waited on the named pipe";
  EXPECT_EQ(run.result, 0);

  const std::string elsewhere = dir + "/elsewhere.txt", link = dir + "/link.log";
  std::ofstream(elsewhere) << "not a log\r\n";
  std::filesystem::create_symlink(elsewhere, link);
  ASSERT_TRUE(callog::AppendLine(U(link.c_str()), line));
  EXPECT_EQ(ReadLog(elsewhere), "not a log\r\n");
  EXPECT_FALSE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadLog(link), "not a log\r\n" + S(line) + "\r\n");

  const std::string huge = dir + "/huge.log";
  {
    std::ofstream out(huge, std::ios::binary);
    const std::string filler(4096, 'x');
    for (uint64_t n = 0; n <= callog::kLogMaxBytes; n += filler.size()) out << filler;
  }
  const auto before = std::filesystem::file_size(huge);
  EXPECT_FALSE(callog::AppendLine(U(huge.c_str()), line));
  std::vector<CString> lines;
  EXPECT_FALSE(callog::ReadLines(U(huge.c_str()), &lines));
  EXPECT_FALSE(callog::UpdateLog(U(huge.c_str()), 123, u"Q47", nullptr, nullptr, u','));
  EXPECT_EQ(std::filesystem::file_size(huge), before);
}

// The merge and the history window cost by the line: a log of short lines within the byte cap
// but with more lines than any fleet's histories is refused whole and left as it is; one line
// fewer is still read and merged.
TEST(CalibrationLog, ALogOfMoreLinesThanTheBoundIsLeftAsItIs) {
  platform::uitest::TempXdg xdg;
  const std::string dir = xdg.Path("logs").toStdString();
  std::filesystem::create_directories(dir);
  std::vector<uint8_t> history(callog::kHistoryBlockSize, 0);
  const int32_t time = 1707127872;  // Mon 05 Feb 2024 10:11:12
  const float value = 0.05f;
  std::memcpy(&history[4], &time, 4);
  std::memcpy(&history[8], &value, 4);
  struct Case {
    size_t lines;
    bool lastEnds;  // the last line ends with CR LF
    bool read;
  };
  for (const Case& c : {Case{callog::kLogMaxLines, true, true}, Case{callog::kLogMaxLines, false, true},
                        Case{callog::kLogMaxLines + 1, true, false}, Case{callog::kLogMaxLines + 1, false, false}}) {
    SCOPED_TRACE(std::to_string(c.lines) + (c.lastEnds ? " ending" : " open"));
    const std::string path = dir + "/short.log";
    std::string text;
    for (size_t i = 0; i < c.lines; ++i) text += "x" + std::to_string(i) + (i + 1 < c.lines || c.lastEnds ? "\r\n" : "");
    ASSERT_LT(text.size(), callog::kLogMaxBytes);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    std::vector<CString> lines;
    EXPECT_EQ(callog::ReadLines(U(path.c_str()), &lines), c.read);
    EXPECT_EQ(lines.size(), c.read ? c.lines : 0u);
    EXPECT_EQ(callog::UpdateLog(U(path.c_str()), 123, u"Q47", history.data(), nullptr, u','), c.read);
    const std::string after = ReadLog(path);
    if (c.read) {
      // Every line kept in its place, the instrument's calibration added after them.
      EXPECT_EQ(after.substr(0, text.size()), text.substr(0, text.size()));
      EXPECT_NE(after.find("00123,"), std::string::npos);
    } else {
      EXPECT_EQ(after, text);
    }
  }
}

// A log carried over from an older program holds an 8-bit month name ("M\xE4r", Windows-1252)
// and a line a damaged sector spoiled: the merge after a connection reads the good lines,
// adds the instrument's, and writes both odd lines back byte for byte, not with their bytes
// replaced.
TEST(CalibrationLog, MergeWritesLinesOfOtherBytesBackByteForByte) {
  platform::uitest::TempXdg xdg;
  const std::string path = platform::ToUtf8(GetCalHistoryLogPath(true));
  const CString name = GetPreampNameForModel(u"Q47", 0, false);
  const std::string latin1 = "00123," + S(name) + ",--- dB,-26.00 dB,Mon 04 M\xE4r 2024 10:11:12";
  const std::string spoiled = std::string("00123,\xFF\xFE\x01,--- dB,") + '\xC3' + "26.00 dB";
  const std::string good = "00123," + S(name) + ",--- dB,-25.50 dB,Tue 06 Feb 2024 10:11:12,BIN,0";
  std::ofstream(path, std::ios::binary) << latin1 << "\r\n" << spoiled << "\r\n" << good << "\r\n";
  Blocks b;
  Blocks::Put(b.history.data(), 0, 1707127872, 0.05f, {});  // Mon 05 Feb 2024 10:11:12
  ASSERT_TRUE(callog::UpdateLog(platform::FromUtf8(path), 123, u"Q47", b.history.data(), nullptr, u','));
  EXPECT_EQ(ReadLog(path), latin1 + "\r\n" + spoiled + "\r\n" + good + "\r\n" + "00123," + S(name) +
                               ",--- dB,26.02 dB,Mon 05 Feb 2024 10:11:12,BIN,0\r\n");
}

// An information-block slot with a time but no microphone factor (0, or below) measured no
// sensitivity: its line says "--- dB", never 0.00 dB.
TEST(CalibrationLog, AnInformationSlotWithoutAFactorLogsNoLevel) {
  platform::uitest::TempXdg xdg;
  std::vector<uint8_t> info(callog::kInfoBlockSize);
  const int32_t t = 1707127872;
  for (auto [i, v] : {std::pair{0, 0.f}, {1, -1.f}}) {
    const int32_t when = t - i * 86400;
    std::memcpy(info.data() + i * 4, &when, 4);
    std::memcpy(info.data() + 44 + i * 4, &v, 4);
  }
  const auto entries = callog::NewInfoEntries(123, 3, info.data());
  ASSERT_EQ(entries.size(), 2u);
  for (const auto& e : entries) {
    const std::string line = S(callog::SingleLine(123, 0, e.level, e.date, e.preamp, u','));
    EXPECT_EQ(line, "00123," + S(e.preamp) + ",--- dB,--- dB," + S(callog::DateText(e.time))) << line;
  }
}

// The deviations of a log that holds levels never measured: a calibration without a level has
// none and is no base for the next one; a check without its standard or measured level has
// none. Each known deviation is worked out here from the levels of the lines.
TEST(CalibrationLog, LevelsNeverMeasuredGiveNoDeviation) {
  const char* lines[] = {
      "00042,KLPQ47,--- dB,-26.00 dB,Mon 05 Feb 2024 10:11:12",
      "00042,KLPQ47,--- dB,--- dB,Tue 06 Feb 2024 10:11:12",
      "00042,KLPQ47,--- dB,-25.75 dB,Wed 07 Feb 2024 10:11:12",
      "EACHECK,00042,KLPQ47,--- dB,93.75 dB,Thu 08 Feb 2024 10:11:12",
      "EACHECK,00042,KLPQ47,94.00 dB,--- dB,Fri 09 Feb 2024 10:11:12",
      "EACHECK,00042,KLPQ47,94.00 dB,93.75 dB,Sat 10 Feb 2024 10:11:12",
  };
  CCalibrationEntryArray a;
  for (const char* l : lines) {
    CCalibrationEntry e(u',');
    ASSERT_TRUE(e.ParseLine(U(l)));
    a.Add(e);
  }
  a.ComputeDeviations();
  const char* want[] = {"0.00 dB", "--- dB", "0.25 dB", "--- dB", "--- dB", "-0.25 dB"};
  for (int i = 0; i < a.GetSize(); ++i)
    EXPECT_EQ(S(CCalibrationEntry::DeviationText(a.GetAt(i)->deviation)), want[i]) << lines[i];
}

}  // namespace
