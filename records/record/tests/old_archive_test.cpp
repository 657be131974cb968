// Records of archives older than schema 2000, written byte by byte in their old layout.
#include <gtest/gtest.h>

#include <cstring>

#include "records/levels/level_format.h"
#include "records/record/record_io.h"
#include "records/record/record_list.h"
#include "old_record_form.h"
#include "record_archive_fixture.h"

namespace {

using record_fixture::Bytes;
using record_fixture::Pattern;
using record_fixture::Text;
using old_record_form::OldOptions;
using old_record_form::OldRecord;

// Passed to a direct load, this makes the record loader take the old layout; loads without it read
// the current form.
constexpr UINT kOldSchema = 1;

// EXPECT does not stop the test, so the caller still gets the record after a wrong result here and
// its own checks run too.
std::unique_ptr<CNorvRecord> LoadOld(const Bytes& b) {
  auto r = std::make_unique<CNorvRecord>();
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
    EXPECT_EQ(r->ResultI(23), v >= 8 ? 1023 : static_cast<int32_t>(record_io::FloatBits(kMissingLevel)));
    // Three sources by version: the stored text from 14, settings word 2 written out in decimal
    // from 6 to 13, and nothing before that.
    EXPECT_EQ(r->headerTexts[6], v >= 14 ? u"h7" : v >= 6 ? u"2468" : u"");
    EXPECT_EQ(r->ResultI(36), v >= 6 ? 25200 : 4200);
    // Two blocks stored; the count is the current form's for the band mode (3: both, 36).
    EXPECT_EQ(r->bandBlockCount, v >= 11 ? 36 : 0);
    EXPECT_EQ(r->positionBlock != nullptr, v >= 11);
    EXPECT_EQ(r->ResultI(43), v >= 11 ? 1043 : v >= 6 ? 1000 : 400);
    // The old layout stores bytes 1, 2 and 4 together and the third one later, from version 12.
    // Until then it keeps its default of 2.
    EXPECT_EQ(r->fourBytes[2], v >= 12 ? 3 : 2);
    EXPECT_FLOAT_EQ(r->GetDuration(), v >= 3 ? 3600.0f : 1800.0f);
    EXPECT_EQ(r->times[2], v > 1 ? 1236150000 : 0);
    // 1026 is the raw 32-bit pattern of the result word, not its value, so the expected float is
    // made from the same bits.
    EXPECT_FLOAT_EQ(r->ResultF(26), v >= 6 ? record_io::BitsFloat(1026) : kMissingLevel);
    EXPECT_EQ(r->ResultI(4), v >= 5 ? 1004 : 0);
    EXPECT_EQ(r->ResultI(47), v >= 15 ? 1047 : -1);
    // The old layout alternates 48-byte and 144-byte blocks. The second short block therefore
    // follows a long one, and its own pattern shows that the loader kept to that order.
    EXPECT_EQ(r->blocks48a[1][0], v >= 24 ? Pattern(1, 10)[0] : 0);
    EXPECT_EQ(r->freeTexts[0], v >= 16 ? u"f1" : u"");
    EXPECT_EQ(r->ResultI(41), v >= 17 ? 1041 : 0);
    EXPECT_EQ(r->ResultI(27), v >= 18 ? 1027 : static_cast<int32_t>(record_io::FloatBits(kMissingLevel)));
    EXPECT_EQ(r->settingsTexts[7], v >= 19 ? u"s8" : u"");
    EXPECT_EQ(r->headerWords[3], v >= 20 ? 304 : 0);
    EXPECT_EQ(r->headerWords[0], v >= 21 ? 301 : 1);
    // The old 28-byte entries are written at every version. From 22 the 40-byte entries near the
    // end of the record replace what was read from them.
    EXPECT_EQ(r->doseSets[0].name, v >= 22 ? u"NIOSH" : u"OSHA");
    // Version 23 already has this word in its bytes, but its value counts only from 24. At 23 the
    // loader has to read past the -5 and leave the default -1.
    EXPECT_EQ(r->SettingsWord(9), v >= 24 ? -5 : -1);
    EXPECT_EQ(r->overallWords[0], v >= 25 ? 200 : 0);
    // What the layout has no place for is missing, never a measured 0 (overload durations,
    // exceedance counters 4 and 5).
    EXPECT_EQ(r->overallWords[1], v >= 25 ? 201 : static_cast<int32_t>(record_io::FloatBits(kMissingLevel)));
    EXPECT_EQ(r->ResultI(9), v >= 5 ? 1009 : static_cast<int32_t>(record_io::FloatBits(kMissingLevel)));
    EXPECT_EQ(r->infoEntries.GetSize(), 1);
    EXPECT_EQ(r->Rt60().name, u"T2 Average");
  }
}

// Version 2 stores the percentages and the run time as integers, so both must be converted by
// value; taking the bits of 10 or 1800 as a float would give a number close to zero.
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
  // This word tells a default from a stored period: the form writes 25200 here from version 6,
  // whereas 68400 and 79200 below are the same either way.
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

// Before version 14 the band mode is not stored and is derived from the second words of the two
// spectral blocks. The first block adds 1 when its word is not zero, even for -1; the second adds
// 2 only when its word is positive, so -6 adds nothing. Words 5 and 6 give 1 + 2 = 3.
TEST(OldArchive, Version13DerivesBandModeAndSerialText) {
  struct Case {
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
    // The word is stored in 16 bits, so its sign must be extended on loading.
    EXPECT_EQ(r->SettingsWord(7), -107);
    EXPECT_EQ(r->SettingsWord(15), 115);
    EXPECT_EQ(r->bandBlockCount, c.word8 == 1 ? 12 : 36);  // as storing will write it
    // The second stored block starts with 501. It must survive although the count is changed from
    // the 2 stored to 12 or 36.
    EXPECT_EQ((*r->bandBlocks[1])[0], 501);
    ASSERT_NE(r->positionBlock, nullptr);
    EXPECT_EQ(r->ResultI(42), 1042);
    EXPECT_EQ(r->headerTexts[10], u"h11");
    EXPECT_EQ(r->fourBytes, (std::array<uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(r->SettingsWord(9), -1);          // constructed
    EXPECT_FLOAT_EQ(r->ResultF(29), -999.9f);   // before version 15
  }
}

// Old entries hold threshold, exchange, hours and level as single bytes, which become floats where
// the field is one. Filler bytes around them would show up in the values if an offset were wrong.
// The second name fills all eight characters without a zero, so reading it must stop at the
// field's length.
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
  // The level is the base plus a tenth per bin: 20 + 600 / 10 = 80.
  EXPECT_NEAR(r->GetLn(0), 80.0f, 1e-4);  // 100 samples in bin 600, base 20

  // The calibration of the converted log is found before the start.
  int64_t t = 0;
  RecordCalibrationInfo info;
  // The log entry is from 04:00:00 and the record starts at 05:06:07, which is 3967 seconds later.
  // Its value1 of 9400 is in hundredths, giving 94.0.
  r->GetPreCalibration(t, info);
  EXPECT_EQ(t, record_fixture::kStart - 3967);
  EXPECT_FLOAT_EQ(info.level, 94.0f);

  // Stored again, it is a current record.
  auto bytes = stored_form::StoreObject(*r);
  // Loaded without the old schema, so this passes only if storing wrote the current form and
  // carried over the converted values.
  CNorvRecord back;
  EXPECT_EQ(stored_form::LoadObject(back, bytes), 0u);
  EXPECT_EQ(back.doseSets[0].name, u"NIOSH");
  EXPECT_EQ(back.bandBlockCount, 36);  // band flag set, band mode 3
  EXPECT_EQ((*back.bandBlocks[1])[0], 501);
  EXPECT_EQ(back.measLog.entries.GetSize(), 1);
}

TEST(OldArchive, OldRecordArchiveThroughTheList) {
  Bytes file;
  // The first word, 1500, becomes the list's schema and, being below 2000, leads to the old record
  // layout; the load itself is given 0.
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
  // Texts and single bytes leave the words unaligned, so the search goes byte by byte and copies
  // them out with memcpy. A match sets at to 4 or more, which lets 0 mean not found.
  for (size_t i = 0; i + 12 <= good.size() && at == 0; ++i) {
    int32_t w[3];
    std::memcpy(w, &good[i], 12);
    if (w[0] == 1 && w[1] == 2 && w[2] == 500) at = i + 4;
  }
  ASSERT_NE(at, 0u);
  // 37 is one more than the 36 blocks of the full form; the others are a negative and a huge
  // count. Each is put into a fresh copy, so it is the only damage.
  for (int32_t n : {37, -1, 0x7FFFFFFF}) {
    SCOPED_TRACE(n);
    auto bytes = good;
    std::memcpy(&bytes[at], &n, 4);
    CNorvRecord r;
    EXPECT_THROW(stored_form::LoadObject(r, bytes, kOldSchema), CArchiveException);
  }
  // Every cut of an old record fails cleanly.
  auto bytes = OldRecord(25).bytes();
  // The cuts are sampled to keep the test short. As 97 is one more than a multiple of 4,
  // successive cuts fall at each position within a 4-byte word, and the first one is an empty
  // archive.
  for (size_t n = 0; n < bytes.size(); n += 97) {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    CNorvRecord r;
    EXPECT_THROW(stored_form::LoadObject(r, cut, kOldSchema), CArchiveException) << n;
  }
}

}  // namespace
