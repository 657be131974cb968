/*
 * Builds small measurement files in memory, runs the block parser over them and checks which
 * values reach the record sink, what the parser returns and which notify codes it sends. Parse
 * puts the bytes under test between two other stored files, and TestSink keeps what arrives. Data
 * also flows the other way: the parser asks the sink for control words and event offsets, so a
 * test must set these before it calls Parse. The bulk item readers, the version text parser and
 * the preamp name tables are called directly. Many stored values are powers that arrive as levels,
 * 10 * log10(power), so 100 is expected as 20 and 1000 as 30.
 */
#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstring>

#include "fixtures.h"
#include "notify_recorder.h"
#include "records/levels/level_format.h"
#include "translator/core/block_parser.h"

using fixtures::Block;
using fixtures::Bytes;
using fixtures::ByteWriter;
using fixtures::F32s;
using fixtures::Join;

namespace {

// One event as the sink reports it back to the parser. The offset counts from the first type 14
// block, and -1 marks an event without a time history.
struct Event {
  int64_t offset;
  uint32_t samples;
};

// Records what the parser hands over.
struct TestSink : norv::RecordSink {
  // Input, not output: the parser fetches it through Control(), and its masks, flag word and
  // spectrum mode decide how many values, bands and bytes the parser expects per item.
  norv::RecordControl control;
  norv::RecordControl Control() const override { return control; }

  norv::InfoHeaderValues info;
  // Only some callbacks add to this list; log entries, value pairs, intervals, events, histories,
  // stretches, band blocks and FFTs are kept in their own members and leave no trace here.
  std::vector<int> order;  // block kinds in the order they arrived
  std::vector<norv::LogEntryItem> log;
  std::vector<norv::RecordingItem> recordings;
  std::vector<norv::IntervalItem> intervals;
  std::vector<norv::EventItem> eventItems;
  // Set by a test before parsing and served through EventCount and EventHistory; what the parser
  // delivers about events goes to eventItems and histories.
  std::vector<Event> events;
  std::vector<std::pair<size_t, std::vector<float>>> histories;
  std::vector<norv::FftItem> ffts;
  std::vector<norv::TimeHistoryStretch> stretches;
  std::vector<std::pair<norv::FixedBlock, Bytes>> fixed;
  norv::SettingsBlock settings{};
  // The marker tells a settings block that came with a null text apart from one that came with an
  // empty text.
  std::string settingsText = "<none>";
  norv::PreferencesBlock prefs{};
  norv::ResultsBlock results{};
  float extraLevel = 0, dose1 = 0, dose2 = 0;
  uint32_t lnTotal = 0;
  std::vector<int32_t> lnBins;
  // bandCount starts at -1 so that a count of 0 from the parser differs from no call at all.
  int bandCount = -1, bandBlocks = 0, pairCount = 0, repair = 0;
  int32_t pairsFirst[5] = {}, pairsSecond[5] = {};

  void OnInfoHeader(const norv::InfoHeaderValues& v) override { info = v; }
  void OnPreferences(const norv::PreferencesBlock& b, int32_t) override { prefs = b, order.push_back(1); }
  void OnSettings(const norv::SettingsBlock& b, int32_t, const char* text) override {
    settings = b;
    // The text pointer may be null, which is how the parser says that the block carries no text;
    // building a std::string from null would be undefined.
    settingsText = text ? text : "<none>";
    order.push_back(2);
  }
  void OnOverallResults(const norv::ResultsBlock& b, int32_t, float extra) override {
    results = b;
    extraLevel = extra;
    order.push_back(4);
  }
  void OnFixedBlock(norv::FixedBlock k, const uint8_t* p, size_t n, int32_t) override {
    // The bytes are copied because the sink is read after the parse has returned, when the
    // parser's buffer need not exist any more.
    fixed.push_back({k, Bytes(p, p + n)});
    // The 100 keeps these kinds apart from the plain block numbers, such as 1, 2 and 4, that the
    // other callbacks push.
    order.push_back(100 + int(k));
  }
  void OnDoseLevels(float a, float b) override { dose1 = a, dose2 = b, order.push_back(6); }
  void OnLnHistogram(uint32_t total, const std::vector<int32_t>& bins) override {
    lnTotal = total, lnBins = bins, order.push_back(7);
  }
  void OnLogEntry(const norv::LogEntryItem& e) override { log.push_back(e); }
  void OnRecording(const norv::RecordingItem& r) override { recordings.push_back(r), order.push_back(r.kind); }
  void OnValuePairs(const int32_t* a, const int32_t* b, int n) override {
    pairCount = n;
    // Copies five words whatever n is, so the parser must pass arrays of at least five elements
    // even when it reports three pairs.
    std::memcpy(pairsFirst, a, sizeof pairsFirst);
    std::memcpy(pairsSecond, b, sizeof pairsSecond);
  }
  void OnTimeHistory(const norv::TimeHistoryStretch& s) override { stretches.push_back(s); }
  void OnInterval(const norv::IntervalItem& i) override { intervals.push_back(i); }
  void OnEvent(const norv::EventItem& e) override { eventItems.push_back(e); }
  size_t EventCount() const override { return events.size(); }
  bool EventHistory(size_t i, int64_t* offset, uint32_t* samples) const override {
    // An index past the list leaves the outputs untouched and returns false.
    if (i >= events.size()) return false;
    *offset = events[i].offset;
    *samples = events[i].samples;
    return true;
  }
  void OnEventHistory(size_t e, int, uint32_t, const std::vector<float>& levels) override { histories.push_back({e, levels}); }
  void OnBandBlockCount(int n) override { bandCount = n; }
  void OnBandBlock(int, const std::vector<int32_t>&) override { ++bandBlocks; }
  void OnFft(const norv::FftItem& f) override { ffts.push_back(f); }
  void SetRepairFlag(int f) override { repair = f; }
};

// A plain header that the tests vary. Model text and firmware matter beyond their own fields:
// together they decide whether the settings text, the extra level and the full set of value pairs
// are read, so a test about those sets its own firmware.
fixtures::InfoHeader DefaultHeader() {
  fixtures::InfoHeader h;
  h.modelTag = 0x51343752;  // Q47R
  h.serial = "004711X";
  h.startTime = 1000;
  h.stopTime = 2000;
  h.modelText = "Vyx";
  h.firmware = "1.2.0";
  return h;
}

// Result of one run; the state and the recorder travel with it so that a test can check the block
// counter and the notify codes after the file and container are gone.
struct Parsed {
  int result;
  norv::ParserState state;
  NotifyRecorder notes;
};

// Parses `file` as the second stored file of a container, so a read past its end would run
// into the neighbour.
Parsed Parse(const Bytes& file, TestSink& sink, const Bytes& neighbour = Bytes(64, 0x0B)) {
  Bytes c = fixtures::Container({Bytes(8, 0xAA), file, neighbour});
  norv::CBinaryFile f;
  f.Attach(std::make_unique<platform::MemFile>(c));
  Parsed p;
  // With three stored files the data starts at 28 (with two it would be 24), and the first file
  // takes 8 bytes, so the file under test starts at 36. The position checks further down add their
  // offsets to this 36.
  f.Seek(28 + 8);
  // The parser is given the length of this one file, not of the container. The neighbour's bytes
  // are therefore readable but out of bounds, which lets a test notice a parser that goes by the
  // end of the container.
  p.result = norv::ParseBinaryRecord(p.state, f, file.size(), &sink, {&p.notes, 0x83FF});
  return p;
}

}  // namespace

TEST(BlockParserTest, InformationHeaderFields) {
  TestSink sink;
  Bytes file = fixtures::InfoHeaderBytes(DefaultHeader());
  Parsed p = Parse(file, sink);
  EXPECT_EQ(p.result, 1);
  EXPECT_EQ(sink.info.modelVariant, 1);
  EXPECT_EQ(sink.info.serialText, "004711X");
  // Leading zeros and the trailing letter stay in the text but do not take part in the number.
  EXPECT_EQ(sink.info.serialNumber, 4711u);
  EXPECT_EQ(sink.info.startTime, 1000u);
  EXPECT_EQ(sink.info.modelText, "Vyx");
  EXPECT_FLOAT_EQ(sink.info.firmwareVersion, 1.2f);
  // Begin with the stored file's length, done with the block counter.
  EXPECT_EQ(p.notes.Codes(), (std::vector<uintptr_t>{1, 5}));
  EXPECT_EQ(p.notes.calls.front().value, intptr_t(file.size()));
}

TEST(BlockParserTest, UnreadableInformationHeaderFails) {
  for (int32_t length : {-1, 0, 3, 5000}) {
    fixtures::InfoHeader h = DefaultHeader();
    h.length = 108;
    Bytes file = fixtures::InfoHeaderBytes(h);
    // Only the length word is changed; the 108 header bytes stay in place. -1 is negative, 0 and 3
    // are smaller than the length word itself, and 5000 runs past the stored file.
    fixtures::PokeU32(file, 0, uint32_t(length));
    TestSink sink;
    EXPECT_EQ(Parse(file, sink).result, 0) << length;
  }
  TestSink sink;
  norv::CBinaryFile f;
  f.Attach(std::make_unique<platform::MemFile>(Bytes(10)));
  norv::ParserState st;
  NotifyRecorder n;
  EXPECT_EQ(norv::ParseBinaryRecord(st, f, 0, &sink, {&n, 1}), 0);
  EXPECT_EQ(norv::ParseBinaryRecord(st, f, 10, nullptr, {&n, 1}), 0);
  // An empty file and a null sink are both refused without a begin code, yet each still sends the
  // done code 5, so a window waiting for the end gets it.
  EXPECT_EQ(n.Codes(), (std::vector<uintptr_t>{5, 5}));
}

TEST(BlockParserTest, LongerHeaderIsSkipped) {
  fixtures::InfoHeader h = DefaultHeader();
  // The header states 300 bytes instead of the usual 108. The walk has to start at the stated
  // length, or the dose block behind it would not be found in its place.
  h.length = 300;
  Bytes file = Join({fixtures::InfoHeaderBytes(h), Block(6, 1, F32s({100.f}))});
  TestSink sink;
  Parsed p = Parse(file, sink);
  EXPECT_EQ(p.result, 1);
  EXPECT_NEAR(sink.dose1, 20.0f, 1e-4);
}

TEST(BlockParserTest, EveryFixedBlockArrivesZeroFilled) {
  struct Case {
    int type;
    norv::FixedBlock kind;
    int version;
  } cases[] = {{3, norv::FixedBlock::Calibration, 1},      {18, norv::FixedBlock::FurtherWords, 1},
               {20, norv::FixedBlock::Overall, 1},         {21, norv::FixedBlock::Position, 1},
               {23, norv::FixedBlock::MeasurementInfo, 2}, {24, norv::FixedBlock::Block140, 3},
               {26, norv::FixedBlock::CalHistory, 1},      {27, norv::FixedBlock::CalHistoryMore, 1},
               {29, norv::FixedBlock::TwelveWordsFirst, 1}, {30, norv::FixedBlock::TwelveWordsLast, 1},
               {34, norv::FixedBlock::RoomSetup, 1},       {36, norv::FixedBlock::RoomDecays, 1}};
  for (const Case& c : cases) {
    // Short and long payloads are both built from the block's own size, so the table needs no
    // change when a size does.
    const size_t size = norv::FixedBlockSize(c.kind);
    // A short payload is zero-filled; a long one is cut at the block's size.
    for (size_t n : {size_t(5), size + 12}) {
      // The pattern is seeded with the type, so a block delivered from the wrong bytes does not
      // match.
      Bytes payload = fixtures::Pattern(n, uint8_t(c.type));
      TestSink sink;
      Parsed p = Parse(Join({fixtures::InfoHeaderBytes(DefaultHeader()), Block(c.type, c.version, payload)}), sink);
      ASSERT_EQ(p.result, 1) << c.type;
      ASSERT_EQ(sink.fixed.size(), 1u) << c.type;
      EXPECT_EQ(sink.fixed[0].first, c.kind);
      const Bytes& got = sink.fixed[0].second;
      ASSERT_EQ(got.size(), size);
      EXPECT_TRUE(std::equal(got.begin(), got.begin() + std::min(n, size), payload.begin())) << c.type;
      // Looks at the first byte behind a 5-byte payload, where leftovers of a reused buffer would
      // show.
      if (n < size) {
        EXPECT_EQ(got[n], 0);
      }
    }
  }
  // Type 24 before version 3 is skipped.
  TestSink sink;
  Parse(Join({fixtures::InfoHeaderBytes(DefaultHeader()), Block(24, 2, Bytes(140, 1))}), sink);
  EXPECT_TRUE(sink.fixed.empty());
}

TEST(BlockParserTest, WalkOfMixedBlocksCountsAndReports) {
  ByteWriter log;
  // A log entry is 12 bytes. The low byte of the first 16-bit word is the kind and the high byte
  // holds the flags: 0x0110 gives kind 16 with flags 1.
  log.u32(10).u16(0x0110).u16(7).u32(99);     // kind 16
  log.u32(11).u16(0x0020).u16(8).u32(5);      // kind 32
  log.u32(12).u16(0x0081).u16(9).u32(0x12345678);  // kind 129
  log.u32(13).u16(0x0010).u16(0).u32(0);      // kind 16 again
  fixtures::InfoHeader h = DefaultHeader();
  h.firmware = "1.1";
  // The dose payload has two 32-byte parts, each with its power in front: 1000 becomes 30 and 10
  // becomes 10.
  Bytes file = Join({fixtures::InfoHeaderBytes(h),
                     Block(6, 1, Join({F32s({1000.f}), Bytes(28), F32s({10.f}), Bytes(28)})),
                     Block(5, 1, Bytes(8)),  // not counted
                     fixtures::BlockHeader(12, 20, 1, 0, 1),  // no payload: not counted
                     Block(8, 1, log.take()),
                     Block(19, 1, Bytes(4)),  // counted, skipped
                     Block(13, 1, Bytes(120, 1))});
  TestSink sink;
  Parsed p = Parse(file, sink);
  EXPECT_EQ(p.result, 1);
  EXPECT_NEAR(sink.dose1, 30.f, 1e-4);
  EXPECT_NEAR(sink.dose2, 10.f, 1e-4);
  ASSERT_EQ(sink.log.size(), 4u);
  EXPECT_EQ(sink.log[0].kind, 16);
  EXPECT_EQ(sink.log[0].flags, 1);
  EXPECT_EQ(sink.log[0].runningNumber, 1u);
  // Running numbers count per kind: the kind 32 entry starts at 1 again, and the second entry of
  // kind 16 gets 2 although it is fourth in the block.
  EXPECT_EQ(sink.log[1].runningNumber, 1u);
  // For kind 129 only the low 16 bits of the last word are kept, so 0x12345678 arrives as 0x5678.
  EXPECT_EQ(sink.log[2].value32, 0x5678u);
  EXPECT_EQ(sink.log[3].runningNumber, 2u);
  EXPECT_EQ(sink.pairCount, 3);  // a Vyx below firmware 1.115 stores three pairs
  // Types 6, 8, 19 and 13 count. The done code carries the same number, while progress is sent
  // only for the three blocks that were handled.
  EXPECT_EQ(p.state.blockCounter, 4u);
  EXPECT_EQ(p.notes.ValuesOf(5), (std::vector<intptr_t>{4}));
  EXPECT_EQ(p.notes.ValuesOf(2).size(), 3u);  // dose, log, pairs; not the skipped ones
}

TEST(BlockParserTest, HighestTypeAnnouncedByFileInformation) {
  Bytes info(3784, 0);
  // The word at offset 2328 of the file information raises the highest accepted type to 40. It is
  // believed from block version 5 on; with version 4 the limit stays at 38.
  fixtures::PokeU32(info, 2328, 40);
  const Bytes tail = Block(6, 1, F32s({1.f}));
  for (bool announce : {true, false}) {
    Bytes file = Join({fixtures::InfoHeaderBytes(DefaultHeader()), Block(0, announce ? 5 : 4, info),
                       Block(39, 1, Bytes(8, 0)), Block(40, 1, Bytes(8, 0)), tail});
    TestSink sink;
    Parsed p = Parse(file, sink);
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(p.state.highestBlockType, announce ? 40 : 38);
    // Types 39 and 40 are counted when announced; otherwise searched over.
    EXPECT_EQ(p.state.blockCounter, announce ? 4u : 2u);
    EXPECT_EQ(sink.dose1, 0.f);
  }
}

TEST(BlockParserTest, GarbageBetweenBlocksIsCrossed) {
  // Five stray bytes put the next header off any 4-byte step from the end of the last block, so a
  // search that moves by whole words would miss it.
  Bytes file = Join({fixtures::InfoHeaderBytes(DefaultHeader()), Block(18, 1, Bytes(16, 1)), Bytes{1, 2, 3, 0xFF, 7},
                     Block(6, 1, F32s({100.f}))});
  TestSink sink;
  Parsed p = Parse(file, sink);
  EXPECT_EQ(p.result, 1);
  EXPECT_NEAR(sink.dose1, 20.f, 1e-4);
  // Both real blocks are counted and the bytes between them are not.
  EXPECT_EQ(p.state.blockCounter, 2u);
}

TEST(BlockParserTest, RecordingRunCutShortAsksForRepair) {
  const Bytes head = fixtures::InfoHeaderBytes(DefaultHeader());
  const Bytes other = Block(18, 1, Bytes(16, 1));
  const Bytes r = fixtures::SoundRecordingBlock(4, 2, 1, 2, 3.f);
  Bytes broken = fixtures::SoundRecordingBlock(4, 2);
  fixtures::PokeU32(broken, 4, 5000);  // its length runs past the end of the stored file
  {
    // Two good recordings in a row followed by a broken one: the parse still succeeds, keeps both
    // and raises the repair flag, so the caller can mend the lengths.
    TestSink sink;
    Parsed p = Parse(Join({head, other, r, r, broken}), sink);
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(sink.repair, 1);
    ASSERT_EQ(sink.recordings.size(), 2u);
    // The two counts of a recording, 4 and 2, are reported as one sum.
    EXPECT_EQ(sink.recordings[0].sampleCount, 6u);
    EXPECT_EQ(sink.recordings[0].words[2], 1u);
  }
  {
    TestSink sink;
    // One good recording before the damage is not enough to ask for a repair; the parse fails and
    // the flag stays 0.
    Parsed p = Parse(Join({head, other, r, broken}), sink);
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(sink.repair, 0);
  }
  {
    TestSink sink;  // a clean run needs no repair
    Parsed p = Parse(Join({head, other, r, r, r}), sink);
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(sink.repair, 0);
  }
}

TEST(BlockParserTest, RecordingCountsMustFitTheirBlock) {
  const Bytes head = fixtures::InfoHeaderBytes(DefaultHeader());
  const Bytes tail = Block(6, 1, F32s({100.f}));
  // Sample counts that ask for more bytes than the block holds, and the cap on a count.
  Bytes tooMany = fixtures::SoundRecordingBlock(4, 2);
  // The count at offset 20 asks for 1000 samples where the block holds 6.
  fixtures::PokeU32(tooMany, 20, 1000);
  Bytes capped = fixtures::SoundRecordingBlock(0, 0);
  // The second count, at offset 24, is tested alone against the cap.
  fixtures::PokeU32(capped, 24, 0x7FFDF000u);
  Bytes overflow = fixtures::SoundRecordingBlock(0, 0);
  // Each count is one below the refused value, so only their sum can give them away: 0xFFFBDFFE is
  // negative as a signed 32-bit number, and at two bytes per sample it no longer fits 32 bits.
  fixtures::PokeU32(overflow, 20, 0x7FFDEFFFu);
  fixtures::PokeU32(overflow, 24, 0x7FFDEFFFu);
  // A voice block has 6 bytes in front and 2 per sample, so 100 samples need 206 bytes where 10
  // are present.
  Bytes voice = Block(9, 1, Bytes(10, 0), /*count=*/100);
  for (const Bytes& bad : {tooMany, capped, overflow, voice}) {
    TestSink sink;
    Parsed p = Parse(Join({head, bad, tail}), sink);
    EXPECT_TRUE(sink.recordings.empty());
    EXPECT_NEAR(sink.dose1, 20.f, 1e-4);  // the search found the block behind it
    EXPECT_EQ(p.result, 1);
  }
  Bytes goodVoice = Block(9, 1, ByteWriter().u16(0xABCD).zeros(4).u16(1).u16(2).take(), 2, 7);
  TestSink sink;
  Parsed p = Parse(Join({head, goodVoice}), sink);
  ASSERT_EQ(sink.recordings.size(), 1u);
  EXPECT_EQ(sink.recordings[0].audioWord, 0xABCD);
  EXPECT_EQ(sink.recordings[0].sampleCount, 2u);
  EXPECT_EQ(sink.recordings[0].blockIndex, 7u);
  // The position counts from the start of the container, not of the stored file: 36, the
  // information header, the 20-byte block header and the 6 bytes before the samples.
  EXPECT_EQ(sink.recordings[0].samplesPosition, 36u + head.size() + 20 + 6);
}

TEST(BlockParserTest, BlocksNeverReachIntoTheNextStoredFile) {
  // The last block's length reaches into the neighbouring measurement: it is not accepted.
  Bytes last = Block(20, 1, Bytes(20, 1));
  // A block length includes its 20-byte header. The block really has 40 bytes but claims 60, so
  // its end lies 20 bytes inside the neighbour, where bytes do exist to be read.
  fixtures::PokeU32(last, 4, 20 + 40);
  TestSink sink;
  Parsed p = Parse(Join({fixtures::InfoHeaderBytes(DefaultHeader()), Block(6, 1, Bytes(64)), last}), sink);
  EXPECT_EQ(p.result, 0);
  EXPECT_TRUE(sink.fixed.empty());
}

TEST(BlockParserTest, OlderLayoutsAreUpgraded) {
  Bytes settings(norv::kSettingsV1Size, 0);
  std::memcpy(&settings[716], "NIOSH", 5);
  Bytes results(norv::kResultsV1Size, 0);
  fixtures::PokeF32(results, 4, 9.6f);
  fixtures::PokeU32(results, 12, 1000);
  Bytes prefs(norv::kPreferencesV1Size, 0x01);
  fixtures::InfoHeader h = DefaultHeader();
  // Firmware 1.060 is high enough for the settings text but too low for the extra level, so the
  // 1e6 stored behind the results must not be delivered.
  h.firmware = "1.060";
  Bytes file = Join({fixtures::InfoHeaderBytes(h), Block(1, 1, prefs),
                     Block(2, 1, Join({settings, ByteWriter().text("SETTEXT", 16).take()})),
                     Block(4, 1, Join({results, F32s({1e6f})}))});
  TestSink sink;
  ASSERT_EQ(Parse(file, sink).result, 1);
  // The old layout has this text at 716 and the current one at 4040. Comparing 6 bytes includes
  // the terminating zero.
  EXPECT_EQ(std::memcmp(&sink.settings[4040], "NIOSH", 6), 0);
  EXPECT_EQ(sink.settingsText, "SETTEXT");
  // The old preferences fill the bytes up to 1095; what the current layout adds behind them is
  // zero.
  EXPECT_EQ(sink.prefs[1095], 1);
  EXPECT_EQ(sink.prefs[1096], 0);
  uint32_t word20;
  std::memcpy(&word20, &sink.results[20], 4);
  // The new word comes from two old ones: 1000 at offset 12 plus 9.6 at offset 4 is 1009.6, which
  // is rounded to 1010 and not cut to 1009.
  EXPECT_EQ(word20, 1010u);
  EXPECT_FLOAT_EQ(sink.extraLevel, kMissingLevel);  // a Vyx below 1.115 has no extra level
  EXPECT_EQ(sink.order, (std::vector<int>{1, 2, 4}));
}

TEST(BlockParserTest, CurrentSettingsTextAndExtraLevelFollowFirmware) {
  Bytes settings = fixtures::Pattern(norv::kSettingsSize + 8, 3);  // 8 excess bytes are skipped
  // The limits depend on the model. A Vyx at 1.059 is just below the 1.060 that brings the text in
  // the test above, and a Q47 gets its extra level from 0.913 on but no settings text in either
  // case.
  struct Case {
    const char* firmware;
    const char* model;
    bool text;
    bool extra;
  } cases[] = {{"1.059", "Vyx", false, false}, {"1.12", "Vyx", true, true}, {"0.913", "Q47", false, true},
               {"0.912", "Q47", false, false}};
  for (const Case& c : cases) {
    fixtures::InfoHeader h = DefaultHeader();
    h.firmware = c.firmware;
    h.modelText = c.model;
    Bytes file = Join({fixtures::InfoHeaderBytes(h), Block(2, 4, Join({settings, ByteWriter().text("abc", 16).take()})),
                       Block(4, 2, Join({Bytes(norv::kResultsSize, 0), F32s({100.f})}))});
    TestSink sink;
    ASSERT_EQ(Parse(file, sink).result, 1) << c.firmware;
    EXPECT_TRUE(std::equal(sink.settings.begin(), sink.settings.end(), settings.begin())) << c.firmware;
    EXPECT_EQ(sink.settingsText, c.text ? "abc" : "<none>") << c.firmware;
    EXPECT_NEAR(sink.extraLevel, c.extra ? 20.f : kMissingLevel, 1e-4) << c.firmware;
  }
}

TEST(BlockParserTest, LnHistogramAndBandBlocks) {
  ByteWriter ln;
  ln.u32(12345);
  for (int i = 0; i < 1999; ++i) ln.i32(i + 1);
  TestSink sink;
  // The flag turns the band blocks on and the spectrum mode sets how many are expected: 12 in mode
  // 1, 36 in mode 2, at 8000 bytes each.
  sink.control.bandBlockFlag = 1;
  sink.control.spectrumMode = 1;
  Bytes bands(12 * 8000, 0);
  Parse(Join({fixtures::InfoHeaderBytes(DefaultHeader()), Block(7, 1, ln.take()), Block(22, 1, bands)}), sink);
  EXPECT_EQ(sink.lnTotal, 12345u);
  // The block stores 1999 bins but the list has 2002: the first stored one goes to index 1, and
  // index 0 stays 0.
  ASSERT_EQ(sink.lnBins.size(), 2002u);
  EXPECT_EQ(sink.lnBins[0], 0);
  EXPECT_EQ(sink.lnBins[1], 1);
  EXPECT_EQ(sink.lnBins[1999], 1999);
  EXPECT_EQ(sink.bandCount, 12);
  EXPECT_EQ(sink.bandBlocks, 12);
  // A block holding fewer band blocks than the count: reading stops at its end.
  TestSink shortSink;
  shortSink.control.bandBlockFlag = 1;
  shortSink.control.spectrumMode = 2;
  Parse(Join({fixtures::InfoHeaderBytes(DefaultHeader()), Block(22, 1, Bytes(3 * 8000 + 10, 0))}), shortSink);
  EXPECT_EQ(shortSink.bandCount, 36);
  EXPECT_EQ(shortSink.bandBlocks, 3);
}

TEST(BlockParserTest, FftBlocks) {
  // The line count is at offset 36 of a 40-byte head, and two float arrays of that many lines
  // follow. `arrays` is the byte count really written, so it can disagree with `lines`.
  auto fft = [](int type, uint32_t lines, size_t arrays) {
    Bytes head(40, 0);
    fixtures::PokeU32(head, 36, lines);
    return Block(type, 1, Join({head, fixtures::Pattern(arrays, 1)}));
  };
  TestSink sink;
  // Four lines need 2 * 4 * 4 = 32 bytes, which the first block has. The second names far more
  // lines than it holds, and the third has room for just one of its two arrays.
  ASSERT_EQ(Parse(Join({fixtures::InfoHeaderBytes(DefaultHeader()), fft(37, 4, 32), fft(38, 6402, 64), fft(38, 3, 12)}), sink).result, 1);
  ASSERT_EQ(sink.ffts.size(), 3u);
  EXPECT_FALSE(sink.ffts[0].append);
  EXPECT_EQ(sink.ffts[0].first.size(), 4u);
  EXPECT_EQ(sink.ffts[0].second.size(), 4u);
  EXPECT_EQ(sink.ffts[1].lineCount, 6402u);
  EXPECT_TRUE(sink.ffts[1].first.empty());  // header kept, no line arrays
  // Type 38 blocks arrive with append set, type 37 without.
  EXPECT_TRUE(sink.ffts[2].append);
  // Arrays the block does not hold stay zero (bounded reads).
  EXPECT_EQ(sink.ffts[2].second, std::vector<float>(3, 0.f));
}

TEST(BlockParserTest, TimeHistoryStretchStaysInTheFile) {
  TestSink sink;
  sink.control.masks[0] = 0x3;         // two single values
  sink.control.masks[1] = 0x11000000;  // one octave and one third-octave channel
  const uint32_t values = 2 + 12 + 36;
  // The item head is 16 bytes and its last word is already the first value, hence the 4 taken off:
  // 16 + 4 * 50 - 4 = 212 bytes.
  const uint32_t itemSize = 16 + 4 * values - 4;
  Bytes file = Join({fixtures::InfoHeaderBytes(DefaultHeader()), Block(15, 2, Bytes(itemSize * 3 + 5, 0))});
  Parsed p = Parse(file, sink);
  ASSERT_EQ(sink.stretches.size(), 1u);
  // The 5 bytes behind the third item do not make a fourth one.
  EXPECT_EQ(sink.stretches[0].itemCount, 3u);
  EXPECT_EQ(sink.stretches[0].itemSize, itemSize);
  EXPECT_EQ(sink.stretches[0].firstItemPosition, 36u + 108 + 20);
  // A stretch raises the block counter by its number of items, not by one.
  EXPECT_EQ(p.state.blockCounter, 3u);
  // No channel selected: skipped.
  TestSink none;
  Parse(file, none);
  EXPECT_TRUE(none.stretches.empty());
}

TEST(BlockParserTest, ReadBulkItemConvertsEnergyChannels) {
  // Bit 24 of the second mask word is channel 32 + 24 = 56. It brings 12 bands, so with the two
  // single channels an item has 14 values.
  const uint32_t masks[3] = {0x5, 0x01000000, 0};  // channels 0, 2 and octave channel 56
  // A bit set here means that the channel holds powers to convert; a selected channel without its
  // bit is copied unchanged.
  const uint32_t energy[3] = {0x1, 0x01000000, 0};  // channel 2 is auxiliary
  ByteWriter w;
  w.i32(77).i32(3).i32(0).f32(100.f);  // head; its last word is channel 0
  w.f32(42.5f);                        // channel 2, copied as stored
  for (int i = 0; i < 12; ++i) w.f32(1000.f);
  // A row of the measurement log (its flag word's bit 31 set): no values wanted.
  w.i32(78).u32(0x80000000u).i32(4).f32(1.f).zeros(4 * 13);
  // A second of 2038-01-19 03:14:08, the first the instrument's unsigned clock counts past the
  // largest signed number: its values are kept.
  w.u32(0x80000000u).i32(0).i32(0).f32(1e3f).f32(7.f);
  for (int i = 0; i < 12; ++i) w.f32(10.f);
  norv::CBinaryFile f;
  f.Attach(std::make_unique<platform::MemFile>(w.take()));
  norv::TimeHistoryItem item;
  ASSERT_TRUE(norv::ReadBulkItem(f, 2, 16, masks, energy, &item));
  EXPECT_EQ(item.head[0], 77);
  ASSERT_EQ(item.values.size(), 14u);
  EXPECT_NEAR(item.values[0], 20.f, 1e-4);
  EXPECT_FLOAT_EQ(item.values[1], 42.5f);
  EXPECT_NEAR(item.values[13], 30.f, 1e-4);
  ASSERT_TRUE(norv::ReadBulkItem(f, 2, 16, masks, energy, &item));
  EXPECT_EQ(item.head[0], 78);
  EXPECT_EQ(item.head[2], 4);  // the log entry it stands for
  EXPECT_TRUE(item.values.empty());
  ASSERT_TRUE(norv::ReadBulkItem(f, 2, 16, masks, energy, &item));
  EXPECT_EQ(uint32_t(item.head[0]), 0x80000000u);
  ASSERT_EQ(item.values.size(), 14u);
  EXPECT_NEAR(item.values[0], 30.f, 1e-4);
  EXPECT_FLOAT_EQ(item.values[1], 7.f);
  EXPECT_NEAR(item.values[13], 10.f, 1e-4);
  // The log row was consumed in full although it gave no values. Had the reader stopped behind its
  // head, the third item would have been read from the wrong place.
  EXPECT_EQ(f.Position(), f.Length());
  EXPECT_FALSE(norv::ReadBulkItem(f, 2, 16, masks, energy, &item));
}

// Items read in runs give what reading them one by one gives: for values that are all levels
// (one pass over the run) and for levels beside an auxiliary channel (run by run), items
// without values among them, runs that straddle the read window, a head longer than 16 bytes,
// and a file that ends inside the last item (the run stops before it).
TEST(BlockParserTest, ReadBulkItemsMatchItemByItemReads) {
  struct Case {
    const char* what;
    uint32_t masks[3], energy[3];
    uint32_t headSize;
  } cases[] = {
      {"levels only", {0x7, 0x01000000, 0}, {0x7, 0x01000000, 0}, 16},
      {"auxiliary channel among levels", {0x5, 0x01000000, 0x1}, {0x1, 0x01000000, 0}, 24},
  };
  for (const Case& c : cases) {
    const uint32_t values = norv::SelectedValueCount(c.masks);
    const uint64_t itemBytes = norv::BulkItemBytes(2, c.headSize, c.masks);
    constexpr int kItems = 3000;
    ByteWriter w;
    for (int i = 0; i < kItems; ++i) {
      // Some first words and some second words are negative. Only a negative second word, whose
      // bit 31 is then set, marks an item without values; a negative first word is just a late
      // time.
      w.i32(i % 89 == 3 ? -i : i).i32(i % 97 == 5 ? -i : i).i32(-i);
      for (uint32_t h = 16; h < c.headSize; h += 4) w.i32(12345);
      w.f32(float(i));  // the head's last word: the first value
      for (uint32_t v = 1; v < values; ++v) w.f32(float(i % 1000) * 0.5f + float(v));
    }
    w.i32(kItems).i32(0);  // a last item cut short
    const Bytes bytes = w.take();
    // Ties the bytes written here to the size the readers work with; the extra 8 belong to the
    // item cut short.
    ASSERT_EQ(bytes.size(), kItems * itemBytes + 8) << c.what;
    norv::CBinaryFile runs, single;
    runs.Attach(std::make_unique<platform::MemFile>(bytes));
    single.Attach(std::make_unique<platform::MemFile>(bytes));
    norv::TimeHistoryItems run;
    norv::TimeHistoryItem item;
    int read = 0;
    for (;;) {
      // The same run object is passed in each time, so values from an earlier, longer run must not
      // show through.
      const uint32_t got = norv::ReadBulkItems(runs, 2, c.headSize, c.masks, c.energy, 700, &run);
      ASSERT_EQ(got, run.count) << c.what;
      for (uint32_t k = 0; k < got; ++k, ++read) {
        ASSERT_TRUE(norv::ReadBulkItem(single, 2, c.headSize, c.masks, c.energy, &item)) << c.what << read;
        ASSERT_TRUE(std::equal(item.head, item.head + 4, run.Head(k))) << c.what << read;
        ASSERT_EQ(run.HasValues(k), !item.values.empty()) << c.what << read;
        if (run.HasValues(k)) {
          // Compares bits, not nearly equal floats: both ways of reading must give exactly the
          // same result.
          for (uint32_t v = 0; v < values; ++v)
            ASSERT_EQ(std::bit_cast<uint32_t>(run.Values(k)[v]), std::bit_cast<uint32_t>(item.values[v])) << c.what << read;
        }
      }
      // A run smaller than asked for is taken as the end of the data: 3000 items come as four runs
      // of 700 and one of 200. A reader that returned short runs at a window edge would end the
      // loop early and fail the count below.
      if (got < 700) break;
    }
    EXPECT_EQ(read, kItems) << c.what;
    EXPECT_FALSE(norv::ReadBulkItem(single, 2, c.headSize, c.masks, c.energy, &item)) << c.what;
  }
}

// A long run of items read in bulk: items that straddle the read window, a head longer than
// 16 bytes (its excess skipped), a change of masks between reads, and a last item cut short.
TEST(BlockParserTest, ReadBulkItemRunAcrossTheReadWindow) {
  const uint32_t masks[3] = {0x3, 0, 0};  // two single values, both energies
  const uint32_t other[3] = {0x1, 0, 0};  // one value
  const uint32_t none[3] = {0, 0, 0};     // copied as stored
  constexpr int kItems = 5000;            // 24 + 4 bytes each: 140,000 bytes
  ByteWriter w;
  for (int i = 0; i < kItems; ++i) w.i32(i).i32(1).i32(2).i32(3).i32(4).f32(10.f).f32(100.f);
  w.i32(kItems).i32(0).i32(0);  // cut short
  norv::CBinaryFile f;
  f.Attach(std::make_unique<platform::MemFile>(w.take()));
  norv::TimeHistoryItem item;
  for (int i = 0; i < kItems; ++i) {
    ASSERT_TRUE(norv::ReadBulkItem(f, 2, 24, masks, masks, &item)) << i;
    ASSERT_EQ(item.head[0], i);
    ASSERT_EQ(item.head[3], 3);
    ASSERT_EQ(item.values.size(), 2u);
    // The head's fourth word is the first value (here the bits of a subnormal power); the
    // fifth and sixth are skipped.
    ASSERT_EQ(item.values[0], PowerToLevel(std::bit_cast<float>(3)));
    ASSERT_EQ(item.values[1], PowerToLevel(100.f));
  }
  EXPECT_FALSE(norv::ReadBulkItem(f, 2, 24, masks, masks, &item));
  f.Seek(0);
  // After the seek the same bytes are read with one value per item and no conversion, so nothing
  // derived from the earlier masks may be reused.
  ASSERT_TRUE(norv::ReadBulkItem(f, 2, 24, other, none, &item));
  ASSERT_EQ(item.values.size(), 1u);  // one value: an item of 24 bytes
  EXPECT_EQ(std::bit_cast<uint32_t>(item.values[0]), 3u);
  // The position is that of the item just consumed, however far the read window has gone ahead.
  EXPECT_EQ(f.Position(), 24u);
}

TEST(BlockParserTest, EventsAndTheirTimeHistories) {
  TestSink sink;
  sink.control.flagWord = 2;
  sink.control.spectrumMode = 1;  // 12 bands, octave extension of 96 bytes
  // A sample is one level plus 12 bands, 13 floats. The first history block takes 20 + 2 * 13 * 4
  // = 124 bytes, and that is the third event's offset; the second event has none and must be
  // passed over.
  sink.events = {{0, 2}, {-1, 0}, {0 + 20 + 2 * 13 * 4, 1}};
  const Bytes events = Block(17, 3, Bytes(2 * (56 + 96), 0x22));
  const Bytes th1 = Block(14, 1, Join({F32s({100.f}), Bytes(48, 0), F32s({1000.f}), Bytes(48, 0)}));
  const Bytes th2 = Block(14, 1, Join({F32s({10.f}), Bytes(48, 0)}));
  fixtures::InfoHeader h = DefaultHeader();
  h.modelTag = 0;  // not the room-acoustics variant
  Parse(Join({fixtures::InfoHeaderBytes(h), events, th1, th2}), sink);
  ASSERT_EQ(sink.eventItems.size(), 2u);
  EXPECT_EQ(sink.eventItems[0].head.size(), 56u);
  EXPECT_EQ(sink.eventItems[0].octaves.size(), 96u);
  ASSERT_EQ(sink.histories.size(), 2u);
  EXPECT_EQ(sink.histories[0].first, 0u);
  ASSERT_EQ(sink.histories[0].second.size(), 26u);
  EXPECT_NEAR(sink.histories[0].second[0], 20.f, 1e-4);
  EXPECT_NEAR(sink.histories[0].second[13], 30.f, 1e-4);
  // A power of 0 has no logarithm and arrives as the missing level.
  EXPECT_EQ(sink.histories[0].second[1], kMissingLevel);
  EXPECT_EQ(sink.histories[1].first, 2u);
  EXPECT_NEAR(sink.histories[1].second[0], 10.f, 1e-4);
}

TEST(BlockParserTest, EventHistoryCountIsBoundedByItsBlock) {
  TestSink sink;
  sink.events = {{0, 0xFFFFFFFFu}};  // a sample count from a damaged file
  Parse(Join({fixtures::InfoHeaderBytes(DefaultHeader()), Block(14, 1, F32s({1.f, 2.f, 3.f}))}), sink);
  ASSERT_EQ(sink.histories.size(), 1u);
  // The count is cut to the 12 payload bytes, three floats, before anything is sized by it; four
  // bytes for each stated sample would not fit 32 bits.
  EXPECT_EQ(sink.histories[0].second.size(), 3u);
}

TEST(BlockParserTest, IntervalItems) {
  // Type 16, version 2: 4224 + 664 + one word per item.
  const size_t item = 4224 + 664 + 4;
  TestSink sink;
  NotifyRecorder n;
  Parsed p = Parse(Join({fixtures::InfoHeaderBytes(DefaultHeader()), Block(16, 2, Bytes(item * 11, 0), 11)}), sink);
  EXPECT_EQ(sink.intervals.size(), 11u);
  EXPECT_EQ(sink.intervals[0].words.size(), 1u);
  // Like the time history, an interval block counts its items, 11 here, and not itself.
  EXPECT_EQ(p.state.blockCounter, 11u);
  // Progress for items 0 and 10 plus the block.
  EXPECT_EQ(p.notes.ValuesOf(2).size(), 3u);

  // Type 25 in spectrum mode 3 with band blocks: head 92 + 192 + 576, groups, two words,
  // 36 bands x 6 values; flag 0x200 adds 140 bytes from version 5; version 6 adds 24.
  TestSink s25;
  s25.control.spectrumMode = 3;
  s25.control.bandBlockFlag = 1;
  s25.control.flagWord = 0x200;
  // Adds up to 2560 bytes per item. One part too many or too few in the parser's own sum would
  // shift the second item and change the sizes checked on it.
  const size_t item25 = 92 + 192 + 576 + 664 + 8 + 140 + 36 * 24 + 24;
  Parse(Join({fixtures::InfoHeaderBytes(DefaultHeader()), Block(25, 6, Bytes(item25 * 2, 0), 2)}), s25);
  ASSERT_EQ(s25.intervals.size(), 2u);
  EXPECT_EQ(s25.intervals[1].head.size(), 860u);
  EXPECT_EQ(s25.intervals[1].bandValues.size(), 216u);
  EXPECT_EQ(s25.intervals[1].flagBlock.size(), 140u);
  EXPECT_EQ(s25.intervals[1].tail.size(), 24u);
  // A count the payload cannot hold reads only what is there.
  TestSink lying;
  Parse(Join({fixtures::InfoHeaderBytes(DefaultHeader()), Block(16, 1, Bytes(4888 + 100, 0), 1000)}), lying);
  // One whole item of 4888 bytes fits; the remaining 100 bytes are dropped, whatever the stated
  // count of 1000 says.
  EXPECT_EQ(lying.intervals.size(), 1u);
}

TEST(VersionStringTest, Forms) {
  // With one point the text is a plain decimal. With two, the parts are weighted 1, 0.1 and 0.01
  // and may carry over: 1.11.5 is 1 + 1.1 + 0.05 = 2.15. Text without digits gives 0.
  struct Case {
    const char* text;
    float value;
  } cases[] = {{"1.12", 1.12f}, {"1.1.5", 1.15f}, {"2.3.1", 2.31f}, {"1.11.5", 2.15f}, {"", 0.f}, {"x.y.z", 0.f},
               {"0.913", 0.913f}, {"3", 3.f}};
  for (const Case& c : cases) EXPECT_NEAR(norv::ParseVersionString(c.text), c.value, 1e-5) << c.text;
  // The same under a comma locale: the point in a firmware text is never the locale's.
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  // A failed setlocale leaves the locale as it was, so skipping here needs no restore.
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 locale not generated";
  // EXPECT and not ASSERT: a failure must not leave the test before the old locale is set again,
  // or later tests would run with the comma.
  for (const Case& c : cases) EXPECT_NEAR(norv::ParseVersionString(c.text), c.value, 1e-5) << "de_DE " << c.text;
  std::setlocale(LC_NUMERIC, saved.c_str());
}

// The same code names different preamps depending on the model, and the tables differ in length: 5
// is the last named code for the Vyx and 11 for the Q47. Codes past the end, and negative ones,
// give "Other" and must not index the table.
TEST(PreampTypeNameTest, TablesByModel) {
  EXPECT_EQ(norv::PreampTypeName(u"Vyx 2", 0), u"Direct");
  EXPECT_EQ(norv::PreampTypeName(u"Vyx 2", 5), u"KLPVyx2B");
  EXPECT_EQ(norv::PreampTypeName(u"Vyx 2", 6), u"Other");
  EXPECT_EQ(norv::PreampTypeName(u"Q47 F", 1), u"KLPQ47");
  EXPECT_EQ(norv::PreampTypeName(u"Q47 F", 2), u"IEPE");
  EXPECT_EQ(norv::PreampTypeName(u"Q47 F", 11), u"KLP5503");
  EXPECT_EQ(norv::PreampTypeName(u"Q47 F", 12), u"Other");
  EXPECT_EQ(norv::PreampTypeName(u"Q47 F", -1), u"Other");
}
