/*
 * Checks the stored form shared by the measures and the analyser measure that adds a block of 208
 * bytes behind it. Forms are built by hand field by field and compared with what storing writes,
 * or loaded to see which fields change and which keep their defaults. The block carries its own
 * length, so the tests also load lengths above, below and far beyond 208 and look at what is read
 * next.
 */
#include "records/measures/measure.h"

#include <gtest/gtest.h>

#include <memory>

#include "records/levels/level_format.h"
#include "records/tests/stored_form.h"

using stored_form::Bytes;

namespace {

// Only versions above 1 hold auxCode and setting3; bandCode and flag close the form in both cases.
Bytes BaseForm(int32_t version, const char16_t* name) {
  Bytes b;
  b.i32(version).i32(1).i32(2);
  if (version > 1) b.i32(7);  // auxCode
  b.str(name).i32(11).i32(12);
  if (version > 1) b.i32(13);  // setting3
  b.i32(2).i32(0);           // bandCode, flag
  return b;
}

TEST(Measure, ConstructionAndDefaults) {
  CMeasure base;
  EXPECT_EQ(base.kind, 2);
  EXPECT_EQ(base.flag, 1);
  EXPECT_EQ(base.bandCode, 0);
  EXPECT_TRUE(base.name.empty());
  EXPECT_FLOAT_EQ(base.GetLevel(), kMissingLevel);

  CMeasureRta rta;
  EXPECT_EQ(rta.kind, 1);
  EXPECT_EQ(rta.bandCode, 2);
  EXPECT_EQ(rta.dataCode, 2);
  EXPECT_EQ(rta.auxCode, 0);
  EXPECT_EQ(rta.name, u"L2");
  EXPECT_EQ(rta.BandCount(), 36);
  EXPECT_FLOAT_EQ(rta.GetLevel(), kMissingLevel);
}

TEST(Measure, RtaStoresBaseFormThenItsBlockByteForByte) {
  CMeasureRta rta;
  rta.name = u"L1";
  rta.setting1 = 11;
  rta.setting2 = 12;
  rta.setting3 = 13;
  rta.auxCode = 7;
  rta.dataCode = 2;
  rta.flag = 0;
  // Since 7 is odd, i * 7 + 1 repeats only after 256 steps, so all 208 bytes differ and a shifted
  // or swapped byte would show.
  for (size_t i = 0; i < rta.block.size(); ++i) rta.block[i] = static_cast<uint8_t>(i * 7 + 1);

  Bytes expected;
  expected.i32(2).i32(1).i32(2).i32(7).str(u"L1").i32(11).i32(12).i32(13).i32(2).i32(0);
  const size_t baseSize = expected.size();
  expected.u32(208).raw(rta.block.data(), 208);

  const auto stored = stored_form::StoreObject(rta);
  EXPECT_EQ(stored, expected.bytes());
  EXPECT_EQ(stored.size(), baseSize + 4 + 208);

  CMeasureRta back;
  EXPECT_EQ(stored_form::LoadObject(back, stored), 0u);
  EXPECT_EQ(back.block, rta.block);
  EXPECT_EQ(back.name, u"L1");
  EXPECT_EQ(back.setting3, 13);
  EXPECT_EQ(back.auxCode, 7);
  EXPECT_EQ(back.flag, 0);
}

// auxCode and setting3 are absent from this form and stay at the constructor's 0, while the fields
// that are present, such as the name and setting1, are replaced.
TEST(Measure, VersionOneKeepsDefaultsForMissingFields) {
  CMeasureRta rta;
  auto form = BaseForm(1, u"L9").u32(208).fill(208, 0x5A);
  EXPECT_EQ(stored_form::LoadObject(rta, form.bytes()), 0u);
  EXPECT_EQ(rta.kind, 1);
  EXPECT_EQ(rta.dataCode, 2);
  EXPECT_EQ(rta.auxCode, 0);
  EXPECT_EQ(rta.setting3, 0);
  EXPECT_EQ(rta.setting1, 11);
  EXPECT_EQ(rta.setting2, 12);
  EXPECT_EQ(rta.name, u"L9");
  EXPECT_EQ(rta.bandCode, 2);
  EXPECT_EQ(rta.block[207], 0x5A);
}

TEST(Measure, RtaBlockLengthOtherThan208NeverOverruns) {
  // Longer: the first 208 bytes are kept and the excess skipped, so what follows still reads.
  auto longer = BaseForm(2, u"L2").u32(300).fill(208, 0x11).fill(92, 0x22).i32(0x12345678);
  CMeasureRta rta;
  platform::SpanFile in(longer.bytes().data(), longer.size());
  CArchive ar(in, CArchive::load);
  rta.Serialize(ar);
  EXPECT_EQ(rta.block[207], 0x11);
  EXPECT_EQ(ar.ReadI32(), 0x12345678);

  // Shorter: the rest of the block is zero.
  auto shorter = BaseForm(2, u"L2").u32(4).fill(4, 0x33);
  // Filled beforehand so that the zero at index 4 proves that loading cleared the rest of the
  // block.
  rta.block.fill(0xEE);
  EXPECT_EQ(stored_form::LoadObject(rta, shorter.bytes()), 0u);
  EXPECT_EQ(rta.block[3], 0x33);
  EXPECT_EQ(rta.block[4], 0);

  // A length beyond the archive is an archive error.
  auto huge = BaseForm(2, u"L2").u32(0xFFFFFFF0u).fill(208, 0);
  // The claimed length is close to 4 GiB with 208 bytes behind it, so the load must throw and not
  // deliver a partly filled block.
  EXPECT_THROW(stored_form::LoadObject(rta, huge.bytes()), CArchiveException);
}

TEST(Measure, DamagedFormsEndInArchiveError) {
  CMeasureRta rta;
  const auto stored = stored_form::StoreObject(rta);
  stored_form::ExpectEveryTruncationFails(stored, [] { return std::make_unique<CMeasureRta>(); });
}

}  // namespace
