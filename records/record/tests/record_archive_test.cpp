// The record's archive form: bytes written by hand, every record version of schema 2000 and
// above, a round trip of a record with every part filled, and damaged archives.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "records/histories/event_info.h"
#include "records/histories/interval_info.h"
#include "records/record/note.h"
#include "records/record/record_info.h"
#include "record_archive_fixture.h"

namespace {

using record_fixture::Bytes;
using record_fixture::Layout;
using record_fixture::SmallRecordLayout;

// The record is taken by non-const reference because storing may update it: bandBlockCount, for
// one, is worked out anew while the record is written.
std::vector<uint8_t> StoreRecord(CNorvRecord& r) { return stored_form::StoreObject(r); }

// left receives the number of bytes the load did not consume. A value of 0 shows that reader and
// layout agree on the total length, which field checks alone would not reveal.
std::unique_ptr<CNorvRecord> LoadRecord(const std::vector<uint8_t>& bytes, uint64_t* left = nullptr) {
  auto r = std::make_unique<CNorvRecord>();
  uint64_t rest = stored_form::LoadObject(*r, bytes);
  if (left) *left = rest;
  return r;
}

// Where two forms first differ (for the failure message); the size when one is a prefix.
size_t FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return i;
  return n;
}

// A macro keeps the failure at the line of the calling test. Both arguments are evaluated once
// into locals, so a StoreRecord call passed in does not run again for the message, and EXPECT_TRUE
// avoids printing thousands of bytes when the forms differ.
#define EXPECT_SAME_FORM(a, b) \
  do { \
    auto a_ = (a); \
    auto b_ = (b); \
    EXPECT_TRUE(a_ == b_) << "forms differ at byte " << FirstDifference(a_, b_) << " of " << a_.size() << "/" << b_.size(); \
  } while (0)

// Overwrites four bytes in place without changing the length, so the offsets recorded in a Layout
// stay valid. memcpy is needed because items that follow strings may start at unaligned offsets.
// The caller must keep at + 4 within the buffer.
void PutI32(std::vector<uint8_t>& bytes, size_t at, int32_t v) { std::memcpy(bytes.data() + at, &v, 4); }

// Checks the writer without the record's own loader reading the result: the expected bytes come
// from the fixture's layout. The partition is settled on both sides, since its first pass through
// the archive changes bytes.
TEST(RecordArchive, SmallRecordStoresTheHandWrittenBytes) {
  CNorvRecord r;
  record_fixture::FillSmallRecord(r);
  EXPECT_SAME_FORM(StoreRecord(r), SmallRecordLayout(32).bytes.bytes());
}

TEST(RecordArchive, HandWrittenBytesLoadIntoTheRecord) {
  const auto bytes = SmallRecordLayout(32).bytes.bytes();
  // Starts at a wrong value so that the 0 below must come from the load.
  uint64_t left = 1;
  auto r = LoadRecord(bytes, &left);
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(r->recordType, 2);
  EXPECT_EQ(r->PreampName(), u"h10");
  EXPECT_EQ(r->freeTexts[9], u"f10");
  EXPECT_EQ(r->StartTime(), record_fixture::kStart);
  EXPECT_EQ(r->StopTime(), record_fixture::kStart + 3600);
  // SettingsWord and ResultI count from 1, the arrays from 0: SettingsWord(15) is settings[14],
  // stored as 100 + 15, and ResultI(48) is resultWords[47], stored as 1000 + 48.
  EXPECT_EQ(r->SettingsWord(15), 115);
  EXPECT_EQ(r->ResultI(48), 1048);
  EXPECT_FLOAT_EQ(r->statPercentages[5], 16.0f);
  EXPECT_EQ(r->histogram[2001], 2001 % 5);
  EXPECT_EQ(r->histogramTotal, 32);
  EXPECT_EQ(r->doseSets[1].name, u"ACGIH");
  EXPECT_EQ(r->doseSets[0].exchangeCode, 5);
  EXPECT_FLOAT_EQ(r->doseLevels[1], 86.5f);
  EXPECT_EQ(r->overallWords[11], 211);
  EXPECT_EQ(r->rt60Words[20], 421);
  EXPECT_EQ(r->tailWords[7], 608);
  EXPECT_EQ(r->Rt60().name, u"T2 Average");
  // A stored count or size of 0 leaves the pointer null instead of creating an empty block.
  EXPECT_EQ(r->bandBlocks[0], nullptr);
  EXPECT_EQ(r->positionBlock, nullptr);
  // Loading and storing again reproduces the file.
  EXPECT_SAME_FORM(StoreRecord(*r), bytes);
}

// A version decides both which words are present and where they stand. Version 26 has four FFT
// words before the partition; from 27 on they follow it, together with the first tail words.
// Versions 30 and 31 add FFT words in the middle, while 29 and 32 add tail words at the very end.
// Words a version lacks must stay 0.
TEST(RecordArchive, OlderVersionsReadWhatTheyHoldAndKeepDefaultsForTheRest) {
  struct Case {
    int version;
    std::array<int32_t, 7> fft;
    std::array<int32_t, 8> tail;
    int32_t lastRt60;
  } cases[] = {
      {1, {0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, 0},  // no last four RT-60 words
      {2, {0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, 421},
      {25, {0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, 421},
      {26, {501, 502, 503, 504, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, 421},
      {27, {501, 502, 503, 504, 0, 0, 0}, {601, 602, 603, 0, 0, 0, 0, 0}, 421},
      {28, {501, 502, 503, 504, 0, 0, 0}, {601, 602, 603, 604, 0, 0, 0, 0}, 421},
      {29, {501, 502, 503, 504, 0, 0, 0}, {601, 602, 603, 604, 605, 606, 607, 0}, 421},
      {30, {501, 502, 503, 504, 505, 0, 0}, {601, 602, 603, 604, 605, 606, 607, 0}, 421},
      {31, {501, 502, 503, 504, 505, 506, 507}, {601, 602, 603, 604, 605, 606, 607, 0}, 421},
      {32, {501, 502, 503, 504, 505, 506, 507}, {601, 602, 603, 604, 605, 606, 607, 608}, 421},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    uint64_t left = 1;
    auto r = LoadRecord(SmallRecordLayout(c.version).bytes.bytes(), &left);
    // Reading one word too many or too few would shift what follows, so a full read together with
    // the partition's name checked below confirms the order for this version.
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(r->fftWords, c.fft);
    EXPECT_EQ(r->tailWords, c.tail);
    // Word 16 is the last of the 17 words that version 1 already holds, and word 20 the last of
    // the 21 held from version 2 on.
    EXPECT_EQ(r->rt60Words[16], 417);
    EXPECT_EQ(r->rt60Words[20], c.lastRt60);
    EXPECT_EQ(r->Rt60().name, u"T2 Average");
  }
}

TEST(RecordArchive, ExtraFreeTextsAreReadAndDropped) {
  uint64_t left = 1;
  // Twelve texts are stored but ten are kept. f11 and f12 still have to be read, or the items
  // behind them would be taken from the wrong offset.
  auto r = LoadRecord(SmallRecordLayout(32, 12).bytes.bytes(), &left);
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(r->freeTexts[0], u"f1");
  EXPECT_EQ(r->freeTexts[9], u"f10");
  EXPECT_EQ(r->settingsTexts[0], u"s1");  // what follows is still in step

  // With three texts stored, the reader must stop after f3 and leave the remaining slots empty.
  auto fewer = LoadRecord(SmallRecordLayout(32, 3).bytes.bytes(), &left);
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(fewer->freeTexts[2], u"f3");
  EXPECT_EQ(fewer->freeTexts[3], u"");
}

TEST(RecordArchive, TimeTextsReadBackAsTheSameInstant) {
  Layout l = SmallRecordLayout(32);
  auto bytes = l.bytes.bytes();
  // The start time's 14 characters follow the 4-byte string header.
  size_t at = l.at["start"] + 4;
  // Characters take two bytes with the low byte first, so changing the even offsets is enough; the
  // high bytes are already 0. The text becomes fourteen zeros, which is no calendar date and loads
  // as time 0, while the stop time behind it is unaffected.
  for (int i = 0; i < 14; ++i) bytes[at + 2 * static_cast<size_t>(i)] = '0';
  auto r = LoadRecord(bytes);
  EXPECT_EQ(r->StartTime(), 0);
  EXPECT_EQ(r->StopTime(), record_fixture::kStart + 3600);
}

TEST(RecordArchive, OverallLevelsNoResultsBlockFilledAreMissing) {
  // What no overall-results block filled: the four broadband levels missing, their times 0.
  CNorvRecord fresh;
  for (int n = 19; n <= 22; ++n) EXPECT_EQ(fresh.ResultF(n), kMissingLevel) << n;
  for (size_t i = 2; i < 5; ++i) EXPECT_EQ(fresh.times[i], 0) << i;

  // Records saved before that held zeros there: exactly zero levels with no times load as
  // missing; a real zero beside a time or another level stays what it was.
  struct Case { float leq, max; int64_t maxTime; bool missing; } cases[] = {
      {0.0f, 0.0f, 0, true},
      {0.0f, 0.0f, 1700000000, false},
      {55.5f, 0.0f, 0, false},
  };
  for (const Case& c : cases) {
    CNorvRecord r;
    // A new record starts with these levels missing, so zeros are written over them to imitate an
    // older record before the case's own values go in.
    for (int n = 19; n <= 22; ++n) r.SetResultF(n, 0.0f);
    r.SetResultF(19, c.leq);
    r.SetResultF(20, c.max);
    r.times[2] = c.maxTime;
    auto back = LoadRecord(StoreRecord(r));
    EXPECT_EQ(back->Leq(), c.missing ? kMissingLevel : c.leq) << c.leq << " " << c.maxTime;
    // Result 21 is 0 in all three cases, so it shows that the four levels are judged as a group:
    // it turns missing with the others, and stays 0 when a single level or time is set.
    EXPECT_EQ(back->ResultF(21), c.missing ? kMissingLevel : 0.0f);
    EXPECT_EQ(back->times[2], c.maxTime);
  }
}

// With the flag set, band mode 1 stores 12 blocks and modes 2 and 3 store 36. Nothing is stored
// when the flag is 0 or when the record has no blocks at all.
TEST(RecordArchive, BandBlockCountFollowsTheFlagAndBandMode) {
  struct Case {
    int32_t flag, word8, present, storedCount;
  } cases[] = {{1, 1, 12, 12}, {1, 2, 36, 36}, {1, 3, 12, 36}, {0, 1, 12, 0}, {1, 1, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word8 * 100 + c.present);
    CNorvRecord r;
    r.bandBlockFlag = c.flag;
    r.SettingsWord(8) = c.word8;
    // A stale count that storing must replace; were it used as it stands, it would exceed the 36
    // blocks a record can store.
    r.bandBlockCount = 99;
    for (int i = 0; i < c.present; ++i) {
      r.bandBlocks[static_cast<size_t>(i)] = std::make_unique<CNorvRecord::BandBlock>();
      // Filling block i with i + 1 tells the slots apart and keeps real blocks distinct from the
      // zeros written for empty slots.
      r.bandBlocks[static_cast<size_t>(i)]->fill(i + 1);
    }
    // Without this the partition's header copies would change on loading, and the byte comparison
    // at the end of the loop would fail for a reason unrelated to bands.
    record_fixture::SettlePartition(r);
    auto bytes = StoreRecord(r);
    // After a store that wrote blocks, the member equals the number written. When none were
    // written it still holds the expected count, so it cannot be read as the number of blocks in
    // the archive.
    EXPECT_EQ(r.bandBlockCount, c.storedCount == 0 ? r.ExpectedBandBlockCount() : c.storedCount);
    auto back = LoadRecord(bytes);
    int loaded = 0;
    for (const auto& b : back->bandBlocks) loaded += b ? 1 : 0;
    EXPECT_EQ(loaded, c.storedCount);
    if (c.storedCount > 0) {
      EXPECT_EQ((*back->bandBlocks[0])[1999], 1);
      // A slot that had no block comes back as zeros, keeping the others in their places.
      if (c.storedCount > c.present) {
        EXPECT_EQ((*back->bandBlocks[static_cast<size_t>(c.present)])[0], 0);
      }
    }
    EXPECT_SAME_FORM(StoreRecord(*back), bytes);
  }
}

TEST(RecordArchive, PositionBlockIsStoredWithItsSize) {
  CNorvRecord r;
  r.positionBlock = std::make_unique<CNorvRecord::PositionBlock>();
  for (size_t i = 0; i < 32; ++i) (*r.positionBlock)[i] = static_cast<uint8_t>(i + 1);
  auto bytes = StoreRecord(r);
  CNorvRecord plain;
  auto plainBytes = StoreRecord(plain);
  // The size field is written in both forms, as 0 when there is no block, so the difference is
  // just the 32 bytes of content.
  EXPECT_EQ(bytes.size(), plainBytes.size() + 32);
  auto back = LoadRecord(bytes);
  ASSERT_NE(back->positionBlock, nullptr);
  EXPECT_EQ(*back->positionBlock, *r.positionBlock);
}

// Every part present, stored, loaded, and compared field by field and as bytes.
TEST(RecordArchive, FilledRecordRoundTrip) {
  CNorvRecord r;
  record_fixture::FillSmallRecord(r);
  r.bandBlockFlag = 1;
  // Band mode 1 calls for the 12 blocks made below. It replaces the fixture's 108 in this word.
  r.SettingsWord(8) = 1;
  for (int i = 0; i < 12; ++i) {
    r.bandBlocks[static_cast<size_t>(i)] = std::make_unique<CNorvRecord::BandBlock>();
    (*r.bandBlocks[static_cast<size_t>(i)])[static_cast<size_t>(i)] = 1000 + i;
  }
  r.positionBlock = std::make_unique<CNorvRecord::PositionBlock>();
  r.positionBlock->fill(0x5A);

  // levelCount agrees with the 3 passed to AddNew, so the samples have room for the channel
  // written in the loop.
  r.timeHistory.mask1 = 0x7;
  r.timeHistory.levelCount = 3;
  r.timeHistory.extraValue = 9;
  for (int i = 0; i < 2; ++i) {
    CTimeHistoryRec& s = r.timeHistory.samples.AddNew(3, 0, 0);
    s.time = record_fixture::kStart + i;
    s.value1 = i;
    s.channels[1] = 55.5f + static_cast<float>(i);
  }

  // Six 16-bit samples make the 12 bytes passed to both calls and compared after loading. The
  // sound goes to the record's audioSide, which is why it is an argument here.
  std::vector<int16_t> audio = {1, -2, 3, -4, 5, -6};
  r.measLog.AddRecording(r.audioSide, 6, 12000, 12, audio.data(), 1, 1.0f, 0, 16, 1);
  r.measLog.AddTypedRecording(r.audioSide, 6, 3, 8000, 12, audio.data(), 16, 1);
  r.measLog.AddLogEntry(0x20, record_fixture::kStart, 1, 2);
  r.measLog.AddLogEntry(0x10, record_fixture::kStart + 5, 3, 4);
  // A calibration entry one minute before the start, so that the comparison of GetPreCalibration
  // at the end has a log entry to find.
  r.measLog.AddLogEntry(132, record_fixture::kStart - 60, 9400, 0);

  // The objects made with new from here on are handed to the record's lists by Add, and the test
  // does not delete them.
  auto* interval = new CIntervalInfo;
  interval->duration = 30.0f;
  interval->leq = 65.0f;
  r.intervals.Add(interval);
  auto* event = new CEventInfo;
  event->eventWord9 = 81.5f;
  // An optional block without any values set: its mere presence has to survive the round trip.
  event->octaveBlockA = CEventInfo::OctaveBlock{};
  r.events.Add(event);

  auto* info = new CARInfo;
  info->time = record_fixture::kStart;
  info->info3 = 33;
  r.infoEntries.Add(info);
  // Text and place differ from list to list, so notes that came back in the wrong list would be
  // noticed. The places 0.25, 0.5 and 0.75 are exact in binary.
  for (int list = 0; list < 3; ++list) {
    auto* note = new CNoteData;
    note->text = record_fixture::Text("note", list);
    note->fontSize = 12;
    note->place2 = 0.25 * (list + 1);
    r.notes[static_cast<size_t>(list)].Add(note);
  }

  r.partition.partitionValue2 = 5;
  r.partition.receivingRoom.rt60.setting3 = 4;
  r.partition.receivingRoom.rt60.SetPositionDecayCount(2, 7);
  r.partition.sourceRoom.name = u"Source";
  // FillSmallRecord settled the partition before the changes above, so it has to be settled again
  // to bring its header copies in line with them.
  record_fixture::SettlePartition(r);

  r.fft.Header().overallCount = 3;
  r.fft.AllocSpectra(8);
  r.fft.Header().lineCount = 8;
  for (int i = 0; i < 8; ++i) {
    r.fft.AverageSpectrum()[i] = static_cast<float>(i);
    r.fft.MaxSpectrum()[i] = static_cast<float>(2 * i);
  }
  auto* measure = new CMeasureFft;
  measure->Header().overloads = 6;
  r.fftMeasures.Add(measure);

  const auto bytes = StoreRecord(r);
  uint64_t left = 1;
  auto back = LoadRecord(bytes, &left);
  EXPECT_EQ(left, 0u);
  // Measures inside events refresh header copies in their data block when loaded; from
  // then on the form is stable.
  const auto again = StoreRecord(*back);
  // Just the size is compared with the first form, because the refreshed header copies may differ
  // in content but not in length. The next line then demands identical bytes from one load and
  // store to the next.
  EXPECT_EQ(again.size(), bytes.size());
  EXPECT_SAME_FORM(StoreRecord(*LoadRecord(again)), again);

  EXPECT_EQ(back->headerTexts, r.headerTexts);
  EXPECT_EQ(back->freeTexts, r.freeTexts);
  EXPECT_EQ(back->settings, r.settings);
  EXPECT_EQ(back->resultWords, r.resultWords);
  EXPECT_EQ(back->times, r.times);
  EXPECT_EQ(back->calHistory, r.calHistory);
  EXPECT_EQ(back->histogram, r.histogram);
  EXPECT_EQ(back->rt60Words, r.rt60Words);
  EXPECT_EQ(back->bandBlockCount, 12);
  // Block i carries 1000 + i at index i, so 1011 at [11][11] confirms both the block's slot and
  // the position inside it.
  EXPECT_EQ((*back->bandBlocks[11])[11], 1011);
  EXPECT_EQ(back->bandBlocks[12], nullptr);
  EXPECT_EQ(*back->positionBlock, *r.positionBlock);

  // List sizes are checked with ASSERT, which ends the test, because the lines after them index
  // into the list.
  ASSERT_EQ(back->timeHistory.samples.GetSize(), 2);
  EXPECT_EQ(back->timeHistory.extraValue, 9);
  EXPECT_FLOAT_EQ(back->timeHistory.samples[1]->channels[1], 56.5f);

  ASSERT_EQ(back->measLog.entries.GetSize(), 3);
  EXPECT_EQ(back->measLog.GetEntry(1)->voiceIndex, 0);
  ASSERT_EQ(back->measLog.soundRecordings.GetSize(), 1);
  ASSERT_EQ(back->measLog.voiceAnnotations.GetSize(), 1);
  CSpeechData* sound = back->measLog.soundRecordings[0];
  // The samples are fetched on request from the loaded record's own audioSide, so they must be
  // loaded before the comparison and can be freed after it.
  ASSERT_EQ(sound->LoadSamples(back->audioSide), 1);
  EXPECT_EQ(std::memcmp(sound->samples->data(), audio.data(), 12), 0);
  sound->FreeSamples();
  // Two records must not share one audio store, or a change to one could affect the sound of the
  // other.
  EXPECT_NE(back->audioSide.Path(), r.audioSide.Path());

  ASSERT_EQ(back->intervals.GetSize(), 1);
  EXPECT_FLOAT_EQ(static_cast<CIntervalInfo*>(back->intervals[0])->leq, 65.0f);
  ASSERT_EQ(back->events.GetSize(), 1);
  // The cast is unchecked. It is valid because the test put a CEventInfo in this list and loading
  // has to recreate the same class.
  EXPECT_FLOAT_EQ(static_cast<CEventInfo*>(back->events[0])->eventWord9, 81.5f);
  EXPECT_TRUE(static_cast<CEventInfo*>(back->events[0])->octaveBlockA.has_value());

  ASSERT_EQ(back->infoEntries.GetSize(), 1);
  EXPECT_EQ(static_cast<CARInfo*>(back->infoEntries[0])->info3, 33);
  for (int list = 0; list < 3; ++list) {
    ASSERT_EQ(back->notes[static_cast<size_t>(list)].GetSize(), 1);
    auto* note = static_cast<CNoteData*>(back->notes[static_cast<size_t>(list)][0]);
    EXPECT_EQ(note->text, record_fixture::Text("note", list));
    EXPECT_DOUBLE_EQ(note->place2, 0.25 * (list + 1));
  }
  EXPECT_EQ(back->partition.partitionValue2, 5);
  EXPECT_EQ(back->partition.sourceRoom.name, u"Source");
  // The position count was set through partition.receivingRoom.rt60, so the record's RT-60
  // accessors must read from that measure.
  EXPECT_EQ(back->GetRt60PositionCount(), 4);
  EXPECT_EQ(back->GetRt60PositionDecayCount(2), 7);
  EXPECT_EQ(back->GetFftSpectrumSize(), 8);
  EXPECT_FLOAT_EQ(back->GetFftValue(1, 7, false), 14.0f);
  ASSERT_EQ(back->fftMeasures.GetSize(), 1);
  EXPECT_EQ(static_cast<CMeasureFft*>(back->fftMeasures[0])->GetHeader().overloads, 6);

  // The level arithmetic sees the same record.
  EXPECT_EQ(back->GetLn(2), r.GetLn(2));
  int64_t t1 = 0, t2 = 0;
  RecordCalibrationInfo i1, i2;
  r.GetPreCalibration(t1, i1);
  back->GetPreCalibration(t2, i2);
  EXPECT_EQ(t1, t2);
  EXPECT_EQ(i1.level, i2.level);
}

TEST(RecordArchive, TruncationAtEveryItemBoundaryIsAnArchiveError) {
  Layout l = SmallRecordLayout(32);
  const auto& bytes = l.bytes.bytes();
  std::vector<size_t> cuts;
  // Three cuts around a boundary cover different failures: one byte short ends inside the item
  // before, the boundary itself leaves the next item out, and one byte more splits its first
  // field. The guards prevent unsigned wrap-around below 0 and leave out the full length, which
  // would load without error.
  for (size_t b : l.boundaries) {
    if (b > 0) cuts.push_back(b - 1);
    if (b < bytes.size()) cuts.push_back(b);
    if (b + 1 < bytes.size()) cuts.push_back(b + 1);
  }
  for (size_t n : cuts) {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    // A new record for every cut, since a load that throws may leave the record partly filled.
    CNorvRecord r;
    EXPECT_THROW(stored_form::LoadObject(r, cut), CArchiveException) << "cut at " << n;
  }
}

TEST(RecordArchive, AbsurdCountsAreArchiveErrorsNotOverruns) {
  const Layout l = SmallRecordLayout(32);
  // Offsets follow the fixture's layout. In "intervals" the version, kind and count of the
  // intervals stand at 0, 4 and 8, and those of the events at 12, 16 and 20. In "log" the log's
  // own version comes first, which puts the entry count at 12.
  struct Case {
    const char* name;
    const char* item;
    size_t offset;  // from the item's start
    int32_t value;
  } cases[] = {
      {"negative free-text count", "freeCount", 0, -1},
      {"huge free-text count", "freeCount", 0, 0x7FFFFFFF},
      {"negative percentage size", "percent", 0, -24},
      {"huge percentage size", "percent", 0, 0x7FFFFFF0},
      {"too many band blocks", "band", 0, 37},
      {"negative band-block count", "band", 0, -3},
      {"huge position block", "position", 0, 0x7FFFFFFF},
      {"huge spectral size", "spectral", 0, 0x7FFFFFFF},
      {"negative histogram size", "histogram", 0, -8008},
      {"log entry count", "log", 12, 0x10000000},
      {"interval count", "intervals", 8, 0x7FFFFFFF},
      {"unknown event kind", "intervals", 16, 9},
      {"note count", "lists", 8, 1 << 30},
      {"three dose sets", "doses", 0, 3},
      {"negative dose-set count", "doses", 0, -1},
      {"calibration history size", "calHistory", 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = l.bytes.bytes();
    PutI32(bytes, l.at.at(c.item) + c.offset, c.value);
    // The layout stores no events, so an unknown kind might go unnoticed. Setting the event count
    // to 1 makes the loader need that kind.
    if (std::string(c.name) == "unknown event kind") PutI32(bytes, l.at.at(c.item) + 20, 1);
    CNorvRecord r;
    // The exception type matters: a huge count has to be refused as an archive error, and a failed
    // allocation would not satisfy this check.
    EXPECT_THROW(stored_form::LoadObject(r, bytes), CArchiveException);
  }

  // A band size above 8000 bytes keeps 8000 of each block and skips the rest.
  Bytes b;
  const auto& full = l.bytes.bytes();
  size_t at = l.at.at("band");
  // Splices one block into the valid record: the bytes before the band item, then count 1 and
  // block size 8004, the size being present because the count is not 0.
  b.raw(full.data(), at).i32(1).i32(8004);
  // 2001 values of 4 bytes make up the 8004. As each value equals its index, 1999 is the last one
  // kept and 2000 the one skipped.
  for (int i = 0; i < 2001; ++i) b.i32(i);
  // Resumes 4 bytes after the band item's start, leaving out the old count of 0 that the spliced
  // item replaces.
  b.raw(full.data() + at + 4, full.size() - at - 4);
  uint64_t left = 1;
  auto r = LoadRecord(b.bytes(), &left);
  // Had the 4 surplus bytes not been consumed, the items behind the block would be read out of
  // step.
  EXPECT_EQ(left, 0u);
  ASSERT_NE(r->bandBlocks[0], nullptr);
  EXPECT_EQ((*r->bandBlocks[0])[1999], 1999);
}

}  // namespace
