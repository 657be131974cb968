// Hostile files through the library's C interface: each row is a file written here and the
// bounds its translation must keep (result, time, peak memory as a multiple of the file plus
// a constant), measured in a child process that is killed when it outlives its time.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>

#include "fixtures.h"
#include "norv_translator_api.h"
#include "notify_recorder.h"
#include "records/record/norv_record.h"
#include "records/record/record_list.h"
#include "records/instrument/settings_block.h"
#include "tools/fixtures/bounded_run.h"
#include "translator/core/data_file_layout.h"
#include "translator/core/layout_upgrade.h"
#include "translator/core/translator_app.h"

namespace {

namespace fs = std::filesystem;
using fixtures::Bytes;
using fixtures::Join;

constexpr auto kLimit = std::chrono::seconds(30);

class HostileInput : public TranslatorInterfaceTest {
 protected:
  // A record archive of `count` records of all-zero words (the shortest a record can be).
  fs::path ZeroArchive(uint32_t claimed, size_t bytes) {
    Bytes b(bytes, 0);
    fixtures::PokeU32(b, 0, 2000);
    fixtures::PokeU32(b, 4, 3);
    fixtures::PokeU32(b, 8, claimed);
    return Write("zeros.norvdl", b);
  }
};

// A stored file that cannot be found leaves the record the interface promises (an empty one,
// header of zeros) but nothing of it is handed out as if it had been translated.
TEST_F(HostileInput, AStoredFileThatIsNotThereAnswersNothing) {
  const Bytes file = Join({fixtures::InfoHeaderBytes({}), fixtures::Block(6, 1, Bytes(4, 0))});
  Bytes pastEnd = fixtures::Container({file});
  fixtures::PokeU32(pastEnd, 16, uint32_t(file.size() + 100));  // the table runs past the data
  const struct {
    const char* what;
    fs::path path;
    int fileNumber;
  } rows[] = {
      {"a number beyond the count", Write("three.hvbin", fixtures::Container({file, file, file})), 4},
      {"a stored file running past the end", Write("past.hvbin", pastEnd), 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(api.StartNorvTranslation(r.path.c_str(), r.fileNumber), 0);
    NorvHeaderEx h;
    std::memset(&h, 0x5A, sizeof h);
    api.GetNorvHeaderEx(&h);
    const auto* raw = reinterpret_cast<const uint8_t*>(&h);
    EXPECT_TRUE(std::all_of(raw, raw + sizeof h, [](uint8_t c) { return c == 0; }));
    ExpectNothingAnswered();
    api.EndNorvTranslation();
  }
  // The same container translates its real stored files.
  EXPECT_NE(api.StartNorvTranslation(rows[0].path.c_str(), 3), 0);
  SectionBuffer b;
  EXPECT_EQ(api.GetNextNorvRecordEx(b.data(), kNext), 1);
  b.Release();
}

// A named pipe given as a data file (or inside a USB folder) is refused, never waited on.
TEST_F(HostileInput, ANamedPipeIsNotWaitedOn) {
  const fs::path fifo = dir / "pipe.hvbin";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path folder = dir / "m";
  fixtures::WriteFile(folder / "SLog", fixtures::UsbFile(Bytes(8, 1)));
  ASSERT_EQ(::mkfifo((folder / "OverAll").c_str(), 0600), 0);
  const fs::path out = dir / "out.hvbin";
  const char* folders[] = {folder.c_str()};
  const struct {
    const char* what;
    std::function<int()> call;
    int expected;
  } rows[] = {
      {"start", [&] { return api.StartNorvTranslation(fifo.c_str(), 1); }, 0},
      {"type test", [&] { unsigned v = 0; return api.GetHVFileType(fifo.c_str(), &v); }, 0},
      {"record count", [&] { return api.GetTotalRecords(fifo.c_str()); }, 0},
      {"conversion of a folder holding a pipe", [&] { return api.ConvertUsbFileToBinFile(folders, 1, out.c_str()); }, 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const fixtures::BoundedRun run = fixtures::RunBounded(r.call, std::chrono::seconds(10));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.result, r.expected);
  }
}

// A chunked USB file whose chunk area holds no usable chunk: the search for one reads the file
// in large pieces (not a few bytes per system call), keeps asking the window, and stops when
// the window says so.
TEST_F(HostileInput, ALongSearchForAChunkIsQuickAndCanBeCancelled) {
  const fs::path folder = dir / "m";
  const uint64_t area = 256ull << 20;
  fixtures::WriteFile(folder / "OverAll", fixtures::UsbFile({}, true, int32_t(area)));
  fs::resize_file(folder / "OverAll", 32 + area);  // sparse: no disk is spent on it
  fixtures::WriteFile(folder / "SLog", fixtures::UsbFile(Bytes(8, 1)));
  const fs::path out = dir / "out.hvbin";
  const char* folders[] = {folder.c_str()};
  for (bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "searched to the end");
    fs::remove(out);
    const fixtures::BoundedRun run = fixtures::RunBounded(
        [&] {
          NotifyRecorder asker;
          asker.answer = [&](uintptr_t code, intptr_t) { return cancel && code == 4 ? 0 : 1; };
          api.SetNotifyWnd(&asker, 0x83FF);
          const int r = api.ConvertUsbFileToBinFile(folders, 1, out.c_str());
          // The window heard the search go on (256 MiB in 64 KiB pieces) before the end.
          const size_t asked = asker.ValuesOf(4).size();
          return r * 10000 + int(std::min<size_t>(asked, 9999));
        },
        kLimit);
    ASSERT_TRUE(run.finished);
    EXPECT_LE(run.peakBytes, 32u << 20);
    if (cancel) {
      EXPECT_EQ(run.result, 1);  // 0 (cancelled) after the first question
      EXPECT_FALSE(fs::exists(out));
    } else {
      EXPECT_EQ(run.result / 10000, 1);
      EXPECT_GE(run.result % 10000, 4000);
      EXPECT_EQ(fixtures::ReadFile(out).size(), 16u + 4u + 8u);  // only SLog's bytes were copied
    }
  }
}

// Record counts are bounded by the bytes a record needs, records of nothing but zeros are
// refused, and reaching a far record of a long archive reports progress on the way, where the
// window's Cancel ends the call.
TEST_F(HostileInput, ArchiveRecordCountsAreBoundedAndTheWayIsReported) {
  const fs::path lying = ZeroArchive(30000000, 8 << 20);
  const fs::path zeros = ZeroArchive(2700, 12 + 2700 * 727);
  for (const fs::path& p : {lying, zeros}) {
    const fixtures::BoundedRun run = fixtures::RunBounded(
        [&] { return api.StartNorvTranslation(p.c_str(), 2700) * 10 + int(api.GetInstrumentMode() != 0xFFFFFFFFu); },
        kLimit);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.result, 0) << p;
    api.EndNorvTranslation();
  }

  // 3,000 small records (some 2.5 MB): the last one loads, with progress every megabyte.
  CRecordList list;
  for (int k = 0; k < 3000; ++k) {
    auto* r = new CNorvRecord();
    r->headerTexts[CNorvRecord::kTextModel] = u"Vyx";
    r->headerTexts[CNorvRecord::kTextIdentifier] = u"R" + platform::FromUtf8(std::to_string(k + 1));
    list.AddRecord(r);
  }
  const fs::path honest = dir / "honest.norvdl";
  SaveRecordArchiveFile(honest, list, 1);
  EXPECT_EQ(api.GetTotalRecords(honest.c_str()), 3000);
  EXPECT_EQ(api.StartNorvTranslation(honest.c_str(), 3000), 1);
  const auto progress = window.ValuesOf(2);
  EXPECT_GE(progress.size(), 1u);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(window.Codes().back(), 5u);
  api.EndNorvTranslation();

  // Cancel on the way: nothing loaded, the call fails.
  window.calls.clear();
  window.answer = [](uintptr_t code, intptr_t) { return code == 2 ? 0 : 1; };
  EXPECT_EQ(api.StartNorvTranslation(honest.c_str(), 3000), 0);
  EXPECT_EQ(window.ValuesOf(2).size(), 1u);
  EXPECT_EQ(api.GetInstrumentMode(), 0xFFFFFFFFu);
  ExpectNothingAnswered();
}

// A stored file that is found but cannot be parsed: the start fails and the header of what was
// read still names the file, but no section, value or instrument mode is handed out.
TEST_F(HostileInput, AStoredFileThatFailsToParseGivesOnlyItsHeader) {
  fixtures::InfoHeader h;
  h.headerText = "Broken";
  const Bytes broken = Join({fixtures::InfoHeaderBytes(h), fixtures::Block(6, 1, Bytes(4, 0)), Bytes(7, 0xEE)});
  const fs::path c = Write("broken.hvbin", fixtures::Container({broken}));
  ASSERT_EQ(api.StartNorvTranslation(c.c_str(), 1), 0);
  NorvHeaderEx header;
  std::memset(&header, 0x5A, sizeof header);
  api.GetNorvHeaderEx(&header);
  EXPECT_STREQ(header.identifier, "Broken");
  EXPECT_EQ(api.GetInstrumentMode(), 0xFFFFFFFFu);
  ExpectNothingAnswered();
  api.EndNorvTranslation();
}

// The dose sets keep the block's exchange code plus 3 in a byte; a code near the top of the
// int range wraps there like any other.
TEST(HostileStoredFile, DoseCodeNearTheTopWraps) {
  Bytes s(norv::kSettingsSize, 0);
  fixtures::PokeU32(s, norv::settings_block::DoseExchangeRate.offset, uint32_t(INT32_MAX));
  const Bytes file = Join({fixtures::InfoHeaderBytes({}), fixtures::Block(2, 4, Join({s, Bytes(16, 0)}))});
  fixtures::TempDir dir;
  fixtures::WriteFile(dir / "c.hvbin", fixtures::Container({file}));
  norv::CNorvTranslatorApp app;
  ASSERT_TRUE(app.dataFile.Open(dir / "c.hvbin"));
  norv::ContainerIndex index;
  ASSERT_TRUE(index.Read(app.dataFile, 1));
  norv::TranslateStoredFile(app, index, 1);
  ASSERT_TRUE(app.record);
  EXPECT_EQ(app.record->doseSets[0].exchangeCode, uint8_t(0x80000002u));
}

}  // namespace
