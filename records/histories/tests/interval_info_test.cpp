/*
 * Checks the stored form of a measurement interval, in its current layout and in those of archives
 * older than schema 2000. The helpers build the bytes by hand: a head of times and values, then
 * blocks grouped behind length words, with a different fill byte for each block so that a
 * misplaced one shows. The tests compare these bytes with what the class stores, or load them and
 * look at the fields. Lengths that are too long, too short or impossible are covered too, and so
 * is the conversion from the older class.
 */
#include "records/histories/interval_info.h"

#include <gtest/gtest.h>

#include <memory>

#include "records/levels/level_format.h"
#include "records/tests/stored_form.h"

using stored_form::Bytes;

namespace {

// The interval's current form up to and including the value words, for an interval with no
// value block and no band arrays.
Bytes CurrentHead(int32_t version) {
  Bytes b;
  // After the five times come the value count, the spectrum length and the index. With the first
  // two at 0, no raw values and no band values follow them.
  b.i32(version).i64(100).i64(200).i64(300).i64(400).i64(500).i32(0).i32(0).i32(5);
  // value2 is stored before value1, hence 2 and then 1. sel has no place here, as it is computed
  // on load.
  b.f32(10.0f).f32(50.0f).f32(2).f32(1).f32(3).f32(4).f32(5).f32(6).f32(7).u32(8).f32(9).i32(10).i32(11);
  return b;
}

// The length-prefixed groups with every byte of block k set to k.
Bytes Groups(int32_t scale = 0) {
  Bytes b;
  // In stored order: blockA1 and blockA2, blockB, blockC, blockD1 and blockD2, blockE, blockF,
  // octaveSet and thirdSet, blockG. That makes eleven blocks, filled with 1 to 11.
  const struct { int32_t length; int blocks; } groups[] = {{24, 2}, {8, 1}, {480, 1}, {8, 2}, {140, 1}, {16, 1}, {444, 2}, {40, 1}};
  uint8_t k = 1;
  for (const auto& g : groups) {
    const int32_t stored = g.length + scale;
    // The length is written once per group but counts the bytes of one block: the first group is
    // the word 24 followed by 2 x 24 bytes. A scale of 16 turns that into 40 and 2 x 40.
    b.i32(stored);
    for (int i = 0; i < g.blocks; ++i, ++k) b.fill(static_cast<size_t>(stored), k);
  }
  return b;
}

TEST(IntervalInfo, CurrentFormByteForByte) {
  CIntervalInfo iv;
  iv.startTime = 100;
  iv.time2 = 200;
  iv.time3 = 300;
  iv.time4 = 400;
  iv.time5 = 500;
  iv.valueBlock.assign(CIntervalInfo::kValueCount, 0);
  // Only the first and last values differ from zero, so a block that is shifted or cut at either
  // end is noticed.
  iv.valueBlock[0] = 0xAABBCCDD;
  iv.valueBlock[1999] = 7;
  iv.spectrumLength = 2;
  for (int i = 0; i < 6; ++i) iv.bandArrays[i] = {static_cast<float>(i), static_cast<float>(i) + 0.5f};
  iv.index = 5;
  iv.duration = 10.0f;
  iv.leq = 50.0f;
  iv.value1 = 1;
  iv.value2 = 2;
  iv.value3 = 3;
  iv.value4 = 4;
  iv.value5 = 5;
  iv.value6 = 6;
  iv.value7 = 7;
  iv.value8 = 8;
  iv.value9 = 9;
  iv.value10 = 10;
  iv.value11 = 11;
  // The same byte four times over, so that the integer blocks match the byte fills of Groups().
  iv.blockA1.fill(0x01010101);
  iv.blockA2.fill(0x02020202);
  iv.blockB.fill(0x03030303);
  iv.blockC.fill(4);
  iv.blockD1.fill(5);
  iv.blockD2.fill(6);
  iv.blockE.fill(7);
  iv.blockF.fill(0x08080808);
  iv.octaveSet.fill(9);
  iv.thirdSet.fill(10);
  iv.blockG.fill(11);
  iv.analyserWord = 12;

  Bytes expected;
  expected.i32(8).i64(100).i64(200).i64(300).i64(400).i64(500);
  // The count is in values, not bytes: 2000 values of 4 bytes make 8000.
  expected.i32(2000).raw(iv.valueBlock.data(), 8000);
  expected.i32(2);
  // The band arrays follow one another whole, 0 and 0.5, then 1 and 1.5, up to 5 and 5.5. Their
  // common length is the single word before them.
  for (int i = 0; i < 6; ++i) expected.f32(static_cast<float>(i)).f32(static_cast<float>(i) + 0.5f);
  expected.i32(5).f32(10.0f).f32(50.0f).f32(2).f32(1).f32(3).f32(4).f32(5).f32(6).f32(7).u32(8).f32(9).i32(10).i32(11);
  expected.append(Groups().bytes());
  // The analyser block's bytes come from its own store, so only its place after analyserWord is
  // fixed here.
  expected.i32(12).append(stored_form::StoreObject(iv.rta));
  const auto stored = stored_form::StoreObject(iv);
  ASSERT_EQ(stored, expected.bytes());

  CIntervalInfo back;
  EXPECT_EQ(stored_form::LoadObject(back, stored), 0u);
  EXPECT_EQ(back.valueBlock, iv.valueBlock);
  EXPECT_EQ(back.bandArrays[5], iv.bandArrays[5]);
  EXPECT_EQ(back.blockG, iv.blockG);
  EXPECT_EQ(back.thirdSet, iv.thirdSet);
  EXPECT_EQ(back.blockB, iv.blockB);
  EXPECT_EQ(back.value9, 9.0f);
  EXPECT_EQ(back.analyserWord, 12);
  EXPECT_EQ(back.time2, 200);
  EXPECT_FLOAT_EQ(back.sel, 60.0f);  // 10 log10(10 s) + 50 dB
  EXPECT_EQ(stored_form::StoreObject(back), stored);

  stored_form::ExpectEveryTruncationFails(stored, [] { return std::make_unique<CIntervalInfo>(); }, 2000, 97);
}

// The last case has a real result: 10 log10(100 s) is 20, plus 40 dB gives 60. The others lack a
// level or have a duration of zero or less, for which the logarithm has no usable value.
TEST(IntervalInfo, SelIsMissingWithoutLevelOrDuration) {
  const struct { float duration, leq, sel; } cases[] = {
      {0.0f, 50.0f, kMissingLevel}, {10.0f, kMissingLevel, kMissingLevel}, {-1.0f, 50.0f, kMissingLevel}, {100.0f, 40.0f, 60.0f}};
  for (const auto& c : cases) {
    CIntervalInfo iv;
    iv.duration = c.duration;
    iv.leq = c.leq;
    CIntervalInfo back;
    // Storing and loading is what computes sel; the source interval never has it set.
    stored_form::LoadObject(back, stored_form::StoreObject(iv));
    EXPECT_FLOAT_EQ(back.sel, c.sel) << c.duration << " " << c.leq;
  }
}

TEST(IntervalInfo, NoBandArraysAndNoValueBlockStoreZeroCounts) {
  CIntervalInfo iv;
  const auto stored = stored_form::StoreObject(iv);
  Bytes head;
  head.i32(8).i64(0).i64(0).i64(0).i64(0).i64(0).i32(0).i32(0).i32(-1);
  ASSERT_GT(stored.size(), head.size());
  EXPECT_TRUE(std::equal(head.bytes().begin(), head.bytes().end(), stored.begin()));
  CIntervalInfo back;
  // Filled beforehand to show that zero counts in the stored form clear what the object held.
  back.valueBlock.assign(2000, 1);
  back.bandArrays[0] = {1.0f};
  EXPECT_EQ(stored_form::LoadObject(back, stored), 0u);
  EXPECT_FALSE(back.HasValueBlock());
  EXPECT_TRUE(back.bandArrays[0].empty());
  EXPECT_FLOAT_EQ(back.value9, -1.0f);
}

TEST(IntervalInfo, OversizedStoredBlocksNeverOverrun) {
  // A value count above 2000 and every group 16 bytes longer than its blocks; version 7 has
  // no analyser measure, so the next word after the groups belongs to the caller.
  Bytes b;
  b.i32(7).i64(1).i64(2).i64(3).i64(4).i64(5).i32(2100);
  for (uint32_t i = 0; i < 2100; ++i) b.u32(i);
  // Spectrum length 0 and index 5, then nine zero floats from duration to value7, then value8 to
  // value11.
  b.i32(0).i32(5).fill(9 * 4, 0).u32(0).f32(0).i32(0).i32(0);
  b.append(Groups(16).bytes()).i32(0x5EED);
  CIntervalInfo iv;
  stored_form::Load(b.bytes(), [&](CArchive& ar) {
    iv.Serialize(ar);
    // Reading the marker word here proves that the loader consumed the full stored lengths,
    // including the 100 surplus values and the 16 surplus bytes of each block.
    EXPECT_EQ(ar.ReadI32(), 0x5EED);
  });
  ASSERT_EQ(iv.valueBlock.size(), 2000u);
  EXPECT_EQ(iv.valueBlock[1999], 1999u);
  // blockA1 is stored with 40 bytes and keeps 24. Were the other 16 not skipped, blockA2 would
  // start with their 1s.
  EXPECT_EQ(iv.blockA2[5], 0x02020202);
  EXPECT_EQ(iv.thirdSet[443], 10);
  EXPECT_EQ(iv.blockG[39], 11);
  EXPECT_EQ(iv.rta.name, u"L2");  // not in a version-7 form

  // Shorter groups leave the rest of each block zero.
  Bytes shorter = CurrentHead(7);
  // blockC is stored with 480 - 4 = 476 bytes, so index 475 is the last one loaded. The 0xEE set
  // beforehand must not survive in the remaining four.
  shorter.append(Groups(-4).bytes());
  CIntervalInfo s;
  s.blockC.fill(0xEE);
  EXPECT_EQ(stored_form::LoadObject(s, shorter.bytes()), 0u);
  EXPECT_EQ(s.blockC[475], 4);
  EXPECT_EQ(s.blockC[476], 0);
}

TEST(IntervalInfo, DamagedFormsEndInArchiveError) {
  Bytes negativeGroup = CurrentHead(8);
  // A negative length must be refused before it is used as a size.
  negativeGroup.i32(-24).fill(64, 0);
  Bytes hugeValues;
  // The count promises far more values than the 64 bytes that follow.
  hugeValues.i32(8).i64(0).i64(0).i64(0).i64(0).i64(0).i32(0x7FFFFFFF).fill(64, 0);
  Bytes negativeSpectrum;
  negativeSpectrum.i32(8).i64(0).i64(0).i64(0).i64(0).i64(0).i32(0).i32(-3).fill(64, 0);
  for (const auto* form : {&negativeGroup, &hugeValues, &negativeSpectrum}) {
    CIntervalInfo iv;
    EXPECT_THROW(stored_form::LoadObject(iv, form->bytes()), CArchiveException);
  }
}

// An interval form of an archive older than schema 2000, version v (v 0: 32-bit start time).
Bytes OldInterval(int32_t v, size_t blockCSize, bool olderClass) {
  // The order differs from the current form: blockG comes right after the start time, and the
  // value block and band arrays come near the end. Version 0 has no version word at all and starts
  // with the start time itself.
  Bytes b;
  if (v == 0)
    b.i32(900000000);
  else
    b.i32(v).i64(1234567890123);
  b.fill(40, 0x47);                                                              // blockG
  b.f32(10.0f).f32(50.0f).f32(2).f32(1).f32(3).f32(4).f32(5).f32(6).f32(7);     // duration .. value7
  // Three times and value8. The last time is time5; time2 has no place in this form and stays 0
  // after loading.
  b.i64(3).i64(4).i64(5).u32(8);
  if (v > 2) b.i32(42);                                                          // index
  // Up to version 6 blockE has 104 bytes and no length word; version 0 has 236 other bytes in
  // front of it. From version 7 a length word precedes its 120 bytes.
  if (v == 0) b.fill(236, 0xDD).fill(104, 0x45);
  else if (v < 7) b.fill(104, 0x45);
  else b.i32(120).fill(120, 0x45);
  b.fill(16, 0x46).fill(blockCSize, 0x43).fill(444, 0x4F).fill(444, 0x54).fill(24, 0x31).fill(24, 0x32).fill(8, 0x42);
  b.i32(2).u32(77).u32(78);                                                      // value block
  // Spectrum length 1, so each of the six band arrays holds a single value.
  if (v >= 4) b.i32(1).f32(1).f32(2).f32(3).f32(4).f32(5).f32(6);
  if (v > 4) b.fill(8, 0xD1).fill(8, 0xD2).f32(9.0f);
  if (v >= 6) b.i32(10).i32(11);
  // Only the older class has this length-prefixed block, from version 8 on. Its 30 bytes exceed
  // kTrailingMax by two.
  if (olderClass && v >= 8) b.i32(30).fill(30, 0x77);
  return b;
}

TEST(IntervalInfo, OlderFormsUnderItsOwnName) {
  // Above 2000 the first word is a 32-bit start time.
  Bytes small = OldInterval(0, 480, false);
  const int32_t start = 150000;
  std::vector<uint8_t> bytes = small.bytes();
  // Puts 150000 over the first word. It is small for a time but still above the limit, so it must
  // not be taken for a version.
  std::memcpy(bytes.data(), &start, 4);
  CIntervalInfo s;
  ASSERT_EQ(stored_form::LoadObject(s, bytes, 1999), 0u);
  EXPECT_EQ(s.startTime, 150000);

  for (int32_t v : {0, 3, 5, 7}) {
    // The versions fall on both sides of the form's changes: 3 adds the index, 5 the band arrays,
    // blockD1, blockD2 and value9, and 7 the length word of blockE as well as value10 and value11.
    CIntervalInfo iv;
    ASSERT_EQ(stored_form::LoadObject(iv, OldInterval(v, 480, false).bytes(), 1999), 0u) << v;
    EXPECT_EQ(iv.startTime, v == 0 ? 900000000 : 1234567890123) << v;
    EXPECT_EQ(iv.index, v > 2 ? 42 : -1);
    EXPECT_EQ(iv.blockE[103], 0x45);
    // Versions below 7 supply only bytes 0 to 103, and the rest of the block must be zero.
    EXPECT_EQ(iv.blockE[119], v >= 7 ? 0x45 : 0);
    EXPECT_EQ(iv.blockC[479], 0x43);
    EXPECT_EQ(iv.blockB[1], 0x42424242);
    // Only two values are stored, yet the block gets its full size, because a block that is not
    // empty has kValueCount values.
    EXPECT_EQ(iv.valueBlock.size(), 2000u);
    EXPECT_EQ(iv.valueBlock[1], 78u);
    EXPECT_EQ(iv.spectrumLength, v >= 4 ? 1 : 0);
    EXPECT_FLOAT_EQ(iv.value9, v > 4 ? 9.0f : -1.0f);
    EXPECT_EQ(iv.value11, v >= 6 ? 11 : 0);
    EXPECT_EQ(iv.time5, 5);
    EXPECT_EQ(iv.time2, 0);
    EXPECT_FLOAT_EQ(iv.sel, 60.0f);
  }
}

TEST(IntervalInfo, OlderClassIsReadAndConverted) {
  // Through the framework's object read, as an old-schema interval array holds it.
  for (int32_t v : {8, 0}) {
    Bytes b;
    // The header of a class seen for the first time: tag 0xFFFF, class schema 1, name length 12
    // and the name.
    b.u8(0xFF).u8(0xFF).i16(1).i16(12).raw("IntervalInfo", 12);
    // In the older class blockC takes 960 bytes, twice the size of the current one. Reading only
    // 480 would throw off the position of the fields after it.
    b.append(OldInterval(v, 960, true).bytes());
    std::unique_ptr<IntervalInfo> old;
    EXPECT_EQ(stored_form::Load(b.bytes(),
                                [&](CArchive& ar) {
                                  old.reset(static_cast<IntervalInfo*>(ar.ReadObject(RUNTIME_CLASS(IntervalInfo))));
                                },
                                1999),
              0u) << v;
    ASSERT_TRUE(old);
    CIntervalInfo iv(*old);
    EXPECT_EQ(iv.blockC[479], 0x43);
    EXPECT_EQ(iv.valueBlock[0], 77u);
    // The older form carries no analyser data, so the converted interval has the defaults here.
    EXPECT_EQ(iv.analyserWord, 0);
    EXPECT_EQ(iv.rta.name, u"L2");
    if (v == 8) {
      EXPECT_EQ(old->trailing.size(), 28u);  // at most 28 bytes kept, the rest skipped
      EXPECT_EQ(iv.startTime, 1234567890123);
      EXPECT_EQ(iv.bandArrays[5], std::vector<float>{6.0f});
    } else {
      EXPECT_EQ(iv.startTime, 900000000);
      EXPECT_TRUE(old->trailing.empty());
    }
  }
}

}  // namespace
