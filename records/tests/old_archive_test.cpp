// Records of archives older than schema 2000, written byte by byte in their old layout.
#include <gtest/gtest.h>

#include <cstring>

#include "records/level_format.h"
#include "records/record_io.h"
#include "records/record_list.h"
#include "record_archive_fixture.h"

namespace {

using record_fixture::Bytes;
using record_fixture::Pattern;
using record_fixture::Text;

// Goes to LoadObject as the archive schema; a value below 2000 selects the old layouts, as in
// CTimeHistoryManager::Serialize. The version from 1 to 25 that the tests vary is a separate
// number, held in the record's own bytes.
constexpr UINT kOldSchema = 1;

struct OldOptions {
  // For versions below 14 OldRecord leaves this value out, and settings word 8 is derived from the
  // two spectral blocks instead.
  int32_t settings8 = 3;       // stored from old version 14
  int32_t secondWordA = 0;     // second word of the first spectral block
  int32_t secondWordB = 0;     // second word of the second spectral block
  int32_t bandBlocks = 2;      // from old version 11
  // Takes effect from version 5 on, since the layouts before it have no log.
  bool withLogEntry = false;
};

// A 28-byte dose entry of old versions below 22.
Bytes OldDoseEntry(const char16_t* name, uint8_t threshold, uint8_t exchange, uint8_t hours, uint8_t level,
                   int32_t word) {
  // 16 bytes of name, eight single bytes and a 32-bit word make up the 28. A longer name is cut at
  // eight characters, a shorter one padded with zeros. The 0xAA and 0xBB bytes are filler: a
  // threshold read one byte early would come out as 170 instead of 80.
  Bytes b;
  size_t n = std::char_traits<char16_t>::length(name);
  for (size_t i = 0; i < 8; ++i) b.i16(static_cast<int16_t>(i < n ? name[i] : 0));
  b.u8(0xAA).u8(0xAA).u8(threshold).u8(exchange).u8(hours).u8(level).u8(0xBB).u8(0xBB).i32(word);
  return b;
}

// A 40-byte dose entry from old version 22.
Bytes NewDoseEntry(const char16_t* name, float threshold, uint8_t exchange, float hours, float level, int32_t word) {
  // The name field is ten characters here, 20 bytes. The three zero bytes after the exchange code
  // bring the hours to offset 28, a multiple of four.
  Bytes b;
  size_t n = std::char_traits<char16_t>::length(name);
  for (size_t i = 0; i < 10; ++i) b.i16(static_cast<int16_t>(i < n ? name[i] : 0));
  b.f32(threshold).u8(exchange).u8(0).u8(0).u8(0).f32(hours).f32(level).i32(word);
  return b;
}

// Appends the fields strictly in stored order, so a step can't be moved without changing the
// layout. Many values name their target: 100 + n is settings word n, 1000 + n is result word n,
// and 300 + n is header word n - 1. A field read from the wrong place therefore shows up as a
// wrong number.
Bytes OldRecord(int v, const OldOptions& o = {}) {
  Bytes b;
  for (int i = 1; i <= 6; ++i) b.str(Text("h", i));
  // The version comes after six texts that all versions share. It is the reader's only clue to
  // which of the optional groups below are present.
  b.i32(v);
  if (v > 8) b.i32(115);
  if (v >= 4) b.str(u"h8");
  // 2468 is settings word 2. Versions 6 to 13 have no stored text for headerTexts[6], which then
  // becomes this number in decimal.
  b.i32(101).str(u"h9").i32(104).i32(2468).str(u"h10").i32(105).i32(106);
  // The bytes 1, 2 and 4 go to fourBytes[0], [1] and [3]; the third is stored further on, from
  // version 12. The negative 16-bit word checks that settings word 7 is sign-extended.
  b.u8(1).u8(2).u8(4).i16(-107).i32(110).i32(111).i32(112);
  if (v >= 6) {
    b.i32(113).i32(114).i32(1016);
    if (v >= 7) b.i32(1035);
    b.append(Pattern(16, 3));
    if (v >= 8) b.append(Pattern(236, 2)).i32(1023).i32(1024);
    if (v >= 14) b.append(Pattern(440, 1)).i16(static_cast<int16_t>(o.settings8)).str(u"h7");
    // 25200 and 5.0 differ from the defaults 4200 and 7.0 that a record below version 6 takes, so
    // a skipped group would be noticed.
    b.i32(25200).i32(68400).i32(79200).f32(5.0f).f32(10.0f).i32(1032).i32(1034).i32(1040);
    if (v >= 11) {
      // The last two words are the flag and the block count. DamageIsAnArchiveError finds the
      // count by searching for 1, 2, 500, so these values and the first block word must stay in
      // step with it.
      b.i32(1039).i32(1033).i32(1043).i32(1044).i32(1045).i32(1046).i32(1).i32(o.bandBlocks);
      for (int i = 0; i < o.bandBlocks; ++i) {
        // A block is 2000 words, and its first word is 500 plus its index. Reading 501 at the
        // start of block 1 proves that block 0 was consumed at its full length.
        for (int k = 0; k < 2000; ++k) b.i32(k == 0 ? 500 + i : 0);
      }
      b.i32(1).append(Pattern(32, 9));
    }
  }
  if (v >= 12) b.i32(1042).str(u"h11").u8(3);
  // Two old entries are written at all versions, even from 22 on, where the 40-byte entries near
  // the end of the record replace their values.
  b.append(OldDoseEntry(u"OSHA", 80, 5, 8, 90, 7).bytes());
  b.append(OldDoseEntry(u"ABCDEFGH", 85, 3, 4, 85, 8).bytes());  // a name without a zero
  b.time(record_fixture::kStartText).time("20090304060607");
  if (v >= 3)
    b.f32(3600.0f).f32(60.0f);
  else
    b.i32(1800);
  // Each block is 444 bytes: its index, the word set through the options, and 436 zero bytes.
  Bytes spectralA, spectralB;
  spectralA.i32(0).i32(o.secondWordA).fill(436, 0);
  spectralB.i32(1).i32(o.secondWordB).fill(436, 0);
  b.append(spectralA.bytes()).append(spectralB.bytes());
  // One filled bin makes the percentile predictable: with base 20 and 0.1 dB per bin, bin 600 lies
  // at 20 + 600 x 0.1 = 80 dB.
  for (int i = 0; i < 2002; ++i) b.i32(i == 600 ? 100 : 0);
  b.i32(20).i32(21).i32(100);
  if (v > 2) {
    for (int i = 0; i < 6; ++i) b.f32(10.0f + i);
  } else {
    // The same percentages and the same size as the floats above, but as integers: taken as float
    // bits they would be almost zero instead of 10 to 15.
    for (int i = 0; i < 6; ++i) b.i32(10 + i);
  }
  for (int w : {1, 2, 3, 11, 12, 13, 6, 7, 8}) b.i32(1000 + w);
  b.f32(78.5f);  // Leq
  for (int w : {20, 21, 22}) b.i32(1000 + w);
  b.f32(90.5f);  // SEA
  // Written as an integer although result 26 is a float, so the test compares it with
  // BitsFloat(1026).
  if (v >= 6) b.i32(1026);
  b.f32(88.0f).f32(89.0f);
  if (v > 1) b.time("20090304070000").time("19700101000000").time("19700101000000");
  b.i32(103);
  if (v >= 5) {
    for (int w : {4, 5, 14, 15, 9, 10}) b.i32(1000 + w);
    b.u8(0).u8(0);  // log: no voice annotations
    if (o.withLogEntry) {
      const char name[] = "RUNRECORD";
      // A 16-bit count of 1, then the archive's new-class tag 0xFFFF, schema 1, the name length 9
      // and the name without its terminating zero.
      b.u8(1).u8(0).u8(0xFF).u8(0xFF).u8(1).u8(0).u8(9).u8(0).raw(name, 9);
      b.i32(3).i32(132).i32(0).i32(-1).i32(9400).time("20090304040000").i32(0).i32(0);
    } else {
      b.u8(0).u8(0);
    }
    if (v > 9) b.u8(0).u8(0);                // sound recordings
    // The first word is below 123456, so CTimeHistoryManager takes it as the level count 3 and
    // expects no mask3 after the samples. The other six are two counts, the extra value, two masks
    // and a sample count of 0.
    b.i32(3).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0);  // time history, oldest form
    b.u8(0).u8(0).u8(0).u8(0);                // intervals, events
  }
  b.i32(1).i32(900000000).i32(1).i32(2).i32(3).i32(4).i32(5);  // one info entry, its old form
  b.i32(0).i32(0).i32(0);
  if (v >= 15) {
    b.i32(1047).i32(1048).i32(1029);
    b.append(Pattern(12, 6)).append(Pattern(12, 7)).append(Pattern(12, 8));
    // The 48- and 144-byte blocks alternate in the archive, while the seeds run on within each
    // array: 9 and 10 for blocks48a, 11 and 12 for blocks144a.
    if (v >= 24) b.append(Pattern(48, 9)).append(Pattern(144, 11)).append(Pattern(48, 10)).append(Pattern(144, 12));
  }
  if (v >= 16)
    for (int i = 1; i <= 10; ++i) b.str(Text("f", i));
  if (v >= 17) b.i32(1041);
  if (v >= 18) b.i32(1027).i32(1028);
  if (v >= 19) {
    for (int i = 0; i < 4; ++i) b.append(Pattern(48, static_cast<uint8_t>(13 + i)));
    for (int i = 0; i < 4; ++i) b.append(Pattern(144, static_cast<uint8_t>(17 + i)));
    for (int i = 1; i <= 8; ++i) b.str(Text("s", i));
  }
  if (v >= 20) {
    // The byte blocks in this group are preceded by their size, which must equal the length of the
    // pattern that follows.
    b.i32(140).append(Pattern(140, 23));
    b.i32(304).str(u"t1");
    for (int w : {2, 5, 6, 7, 3, 8, 9}) b.i32(300 + w);
    b.str(u"t2").str(u"t3").i32(310).i32(311).str(u"t4").str(u"t5");
    b.i32(8800).append(Pattern(8800, 21));
    b.i32(1804).append(Pattern(1804, 22));
    if (v >= 21) b.i32(301);
  }
  if (v >= 22) {
    b.append(NewDoseEntry(u"NIOSH", 80.5f, 4, 8.5f, 85.5f, 9).bytes());
    b.append(NewDoseEntry(u"IEC", 75.0f, 6, 12.0f, 87.0f, 10).bytes());
  }
  if (v >= 23) {
    // Version 23 already stores this word, yet settings word 9 keeps -1 until version 24, so at 23
    // the reader has to consume it without keeping it.
    b.i32(-5);
    if (v >= 25) {
      // 24 is the byte size of six words; the two groups fill overallWords 0 to 11 with 200 to
      // 211.
      b.i32(24);
      for (int i = 0; i < 6; ++i) b.i32(200 + i);
      b.i32(24);
      for (int i = 6; i < 12; ++i) b.i32(200 + i);
    }
  }
  return b;
}

std::unique_ptr<CNorvRecord> LoadOld(const Bytes& b) {
  auto r = std::make_unique<CNorvRecord>();
  // Zero bytes left over means that writer and reader agree on the total length. EXPECT is used
  // because ASSERT can't return from a function that has a result.
  EXPECT_EQ(stored_form::LoadObject(*r, b.bytes(), kOldSchema), 0u);
  return r;
}

// Every old version, written in its own layout, loads to its last byte; the fields that
// appear at a version are read from it on and keep their defaults before it.
TEST(OldArchive, EveryOldVersionReadsItsOwnLayout) {
  for (int v = 1; v <= 25; ++v) {
    SCOPED_TRACE(v);
    auto r = LoadOld(OldRecord(v));
    EXPECT_EQ(r->SettingsWord(15), v > 8 ? 115 : 0);
    EXPECT_EQ(r->headerTexts[7], v >= 4 ? u"h8" : u"");
    EXPECT_EQ(r->SettingsWord(13), v >= 6 ? 113 : 0);
    EXPECT_EQ(r->ResultI(35), v >= 7 ? 1035 : 0);
    EXPECT_EQ(r->ResultI(23), v >= 8 ? 1023 : 0);
    EXPECT_EQ(r->headerTexts[6], v >= 14 ? u"h7" : v >= 6 ? u"2468" : u"");
    EXPECT_EQ(r->ResultI(36), v >= 6 ? 25200 : 4200);
    EXPECT_EQ(r->bandBlockCount, v >= 11 ? 2 : 0);
    EXPECT_EQ(r->positionBlock != nullptr, v >= 11);
    EXPECT_EQ(r->ResultI(43), v >= 11 ? 1043 : v >= 6 ? 1000 : 400);
    EXPECT_EQ(r->fourBytes[2], v >= 12 ? 3 : 2);
    EXPECT_FLOAT_EQ(r->GetDuration(), v >= 3 ? 3600.0f : 1800.0f);
    EXPECT_EQ(r->times[2], v > 1 ? 1236150000 : 0);
    EXPECT_FLOAT_EQ(r->ResultF(26), v >= 6 ? record_io::BitsFloat(1026) : kMissingLevel);
    EXPECT_EQ(r->ResultI(4), v >= 5 ? 1004 : 0);
    EXPECT_EQ(r->ResultI(47), v >= 15 ? 1047 : -1);
    EXPECT_EQ(r->blocks48a[1][0], v >= 24 ? Pattern(1, 10)[0] : 0);
    EXPECT_EQ(r->freeTexts[0], v >= 16 ? u"f1" : u"");
    EXPECT_EQ(r->ResultI(41), v >= 17 ? 1041 : 0);
    EXPECT_EQ(r->ResultI(27), v >= 18 ? 1027 : 0);
    EXPECT_EQ(r->settingsTexts[7], v >= 19 ? u"s8" : u"");
    EXPECT_EQ(r->headerWords[3], v >= 20 ? 304 : 0);
    EXPECT_EQ(r->headerWords[0], v >= 21 ? 301 : 1);
    EXPECT_EQ(r->doseSets[0].name, v >= 22 ? u"NIOSH" : u"OSHA");
    EXPECT_EQ(r->SettingsWord(9), v >= 24 ? -5 : -1);
    EXPECT_EQ(r->overallWords[0], v >= 25 ? 200 : 0);
    EXPECT_EQ(r->infoEntries.GetSize(), 1);
    EXPECT_EQ(r->Rt60().name, u"T2 Average");
  }
}

// The single word 1800 gives the duration only, so result 18, stored as 60.0 from version 3, stays
// 0.
TEST(OldArchive, Version2ConvertsIntegerPercentagesAndRunTime) {
  auto r = LoadOld(OldRecord(2));
  EXPECT_EQ(r->statPercentages, (std::array<float, 6>{10, 11, 12, 13, 14, 15}));
  EXPECT_FLOAT_EQ(r->GetDuration(), 1800.0f);
  EXPECT_FLOAT_EQ(r->ResultF(18), 0.0f);
  EXPECT_EQ(r->times[2], 1236150000);  // times 3 to 5 are there from version 2
  EXPECT_EQ(r->headerTexts[7], u"");
  EXPECT_EQ(r->freeTexts[0], u"");
  EXPECT_EQ(r->SettingsWord(8), 0);  // derived: no spectral block holds data
}

TEST(OldArchive, Version4HasNoLogAndTakesDefaultPeriods) {
  auto r = LoadOld(OldRecord(4));
  EXPECT_EQ(r->headerTexts[7], u"h8");
  EXPECT_EQ(r->measLog.entries.GetSize(), 0);
  EXPECT_EQ(r->timeHistory.levelCount, 0);
  // The period group starts at version 6, so from here on the expected values are defaults.
  EXPECT_EQ(r->ResultI(36), 4200);
  EXPECT_EQ(r->ResultI(37), 68400);
  EXPECT_EQ(r->ResultI(38), 79200);
  EXPECT_FLOAT_EQ(r->ResultF(30), 7.0f);
  EXPECT_FLOAT_EQ(r->ResultF(31), 10.0f);
  EXPECT_EQ(r->ResultI(34), 10);
  EXPECT_EQ(r->ResultI(40), 3);
  EXPECT_EQ(r->ResultF(26), kMissingLevel);
  EXPECT_FLOAT_EQ(r->statPercentages[0], 10.0f);
  EXPECT_FLOAT_EQ(r->ResultF(18), 60.0f);
}

TEST(OldArchive, Version13DerivesBandModeAndSerialText) {
  struct Case {
    // The first word sets bit 1 when it is not zero, even at -1; the second sets bit 2 only when
    // positive, so 5 and 6 give 3, while 0 and -6 give 0.
    int32_t a, b, word8;
  } cases[] = {{5, 6, 3}, {5, 0, 1}, {0, 6, 2}, {0, -6, 0}, {-1, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word8);
    OldOptions o;
    o.secondWordA = c.a;
    o.secondWordB = c.b;
    auto r = LoadOld(OldRecord(13, o));
    EXPECT_EQ(r->SettingsWord(8), c.word8);
    EXPECT_EQ(r->headerTexts[6], u"2468");  // settings word 2 in decimal
    EXPECT_EQ(r->SettingsWord(7), -107);
    EXPECT_EQ(r->SettingsWord(15), 115);
    EXPECT_EQ(r->bandBlockCount, 2);
    EXPECT_EQ((*r->bandBlocks[1])[0], 501);
    ASSERT_NE(r->positionBlock, nullptr);
    EXPECT_EQ(r->ResultI(42), 1042);
    EXPECT_EQ(r->headerTexts[10], u"h11");
    EXPECT_EQ(r->fourBytes, (std::array<uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(r->SettingsWord(9), -1);          // constructed
    EXPECT_FLOAT_EQ(r->ResultF(29), -999.9f);   // before version 15
  }
}

// Version 21 is the last whose dose values come from the 28-byte entries, with whole-number bytes
// turned into floats.
TEST(OldArchive, OldDoseEntriesConvertFieldByField) {
  auto r = LoadOld(OldRecord(21));
  EXPECT_EQ(r->doseSets[0].name, u"OSHA");
  EXPECT_FLOAT_EQ(r->doseSets[0].threshold, 80.0f);
  EXPECT_EQ(r->doseSets[0].exchangeCode, 5);
  EXPECT_FLOAT_EQ(r->doseSets[0].criterionHours, 8.0f);
  EXPECT_FLOAT_EQ(r->doseSets[0].criterionLevel, 90.0f);
  EXPECT_EQ(r->doseSets[0].word, 7);
  EXPECT_EQ(r->doseSets[1].name, u"ABCDEFGH");
  EXPECT_FLOAT_EQ(r->doseLevels[1], 89.0f);
  EXPECT_EQ(r->headerWords[0], 301);
  EXPECT_EQ(r->headerTexts2[4], u"t5");
  EXPECT_EQ(r->calHistory[0], Pattern(1, 21)[0]);
}

TEST(OldArchive, Version25ReadsEverythingAndStoresInTheCurrentForm) {
  OldOptions o;
  o.withLogEntry = true;
  auto r = LoadOld(OldRecord(25, o));
  // Read from the record, not derived: both spectral words are 0 here, which would give 0.
  EXPECT_EQ(r->SettingsWord(8), 3);
  EXPECT_EQ(r->headerTexts[6], u"h7");
  EXPECT_EQ(r->doseSets[0].name, u"NIOSH");
  EXPECT_FLOAT_EQ(r->doseSets[0].threshold, 80.5f);
  EXPECT_EQ(r->doseSets[1].exchangeCode, 6);
  EXPECT_FLOAT_EQ(r->doseSets[1].criterionHours, 12.0f);
  EXPECT_EQ(r->SettingsWord(9), -5);
  EXPECT_EQ(r->overallWords[11], 211);
  EXPECT_EQ(r->freeTexts[9], u"f10");
  EXPECT_EQ(r->settingsTexts[7], u"s8");
  EXPECT_EQ(std::vector<uint8_t>(r->blocks48a[1].begin(), r->blocks48a[1].end()), Pattern(48, 10));
  EXPECT_EQ(std::vector<uint8_t>(r->blocks144a[0].begin(), r->blocks144a[0].end()), Pattern(144, 11));
  EXPECT_EQ(r->ResultI(27), 1027);
  EXPECT_EQ(r->ResultI(41), 1041);
  EXPECT_FLOAT_EQ(r->ResultF(19), 78.5f);
  EXPECT_FLOAT_EQ(r->GetSea(), 90.5f);
  EXPECT_EQ(r->recordType, CNorvRecord::kSoundLevel);
  EXPECT_EQ(r->Rt60().name, u"T2 Average");
  ASSERT_EQ(r->infoEntries.GetSize(), 1);
  ASSERT_EQ(r->measLog.entries.GetSize(), 1);
  EXPECT_EQ(r->measLog.GetEntry(0)->value1, 9400);
  EXPECT_NEAR(r->GetLn(0), 80.0f, 1e-4);  // 100 samples in bin 600, base 20

  // The calibration of the converted log is found before the start.
  int64_t t = 0;
  RecordCalibrationInfo info;
  r->GetPreCalibration(t, info);
  // The log entry is stamped 04:00:00 and the start is 05:06:07, which is 3967 seconds later. Its
  // value 9400 is in hundredths, hence 94.0 below.
  EXPECT_EQ(t, record_fixture::kStart - 3967);
  EXPECT_FLOAT_EQ(info.level, 94.0f);

  // Stored again, it is a current record.
  auto bytes = stored_form::StoreObject(*r);
  CNorvRecord back;
  EXPECT_EQ(stored_form::LoadObject(back, bytes), 0u);
  EXPECT_EQ(back.doseSets[0].name, u"NIOSH");
  // The old record brought two blocks; the current form holds 36, and the next check shows that
  // the old contents survive.
  EXPECT_EQ(back.bandBlockCount, 36);  // band flag set, band mode 3
  EXPECT_EQ((*back.bandBlocks[1])[0], 501);
  EXPECT_EQ(back.measLog.entries.GetSize(), 1);
}

TEST(OldArchive, OldRecordArchiveThroughTheList) {
  Bytes file;
  // Load passes schema 0, so the 1500 that the list reports can only come from this first word.
  file.i32(1500).i32(1).i32(1).append(OldRecord(25).bytes());
  CRecordList list;
  EXPECT_EQ(stored_form::Load(file.bytes(), [&](CArchive& ar) { LoadRecordArchive(ar, list); }, 0), 0u);
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.archiveSchema, 1500);
  EXPECT_EQ(list.GetRecordAt(0)->doseSets[1].name, u"IEC");
}

TEST(OldArchive, DamageIsAnArchiveError) {
  // The band-block count follows the flag word 1, just before the first block (word 500).
  const auto good = OldRecord(13).bytes();
  size_t at = 0;
  // Goes byte by byte because the texts before the blocks leave the words at unaligned offsets,
  // which is also why memcpy is used. A match sets at to 4 or more, so 0 can stand for not found.
  for (size_t i = 0; i + 12 <= good.size() && at == 0; ++i) {
    int32_t w[3];
    std::memcpy(w, &good[i], 12);
    if (w[0] == 1 && w[1] == 2 && w[2] == 500) at = i + 4;
  }
  ASSERT_NE(at, 0u);
  // One above the 36 blocks of a current record, a negative count, and one whose size in bytes
  // overflows 32 bits.
  for (int32_t n : {37, -1, 0x7FFFFFFF}) {
    SCOPED_TRACE(n);
    auto bytes = good;
    std::memcpy(&bytes[at], &n, 4);
    CNorvRecord r;
    EXPECT_THROW(stored_form::LoadObject(r, bytes, kOldSchema), CArchiveException);
  }
  // Every cut of an old record fails cleanly.
  auto bytes = OldRecord(25).bytes();
  // Starts with empty input and stops short of the full length, which would load. The odd step
  // moves the cuts through different alignments and fields without trying each length.
  for (size_t n = 0; n < bytes.size(); n += 97) {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    CNorvRecord r;
    EXPECT_THROW(stored_form::LoadObject(r, cut, kOldSchema), CArchiveException) << n;
  }
}

}  // namespace
