/*
 * Checks the reverberation-time measure from three sides: the values, texts and grades it gives by
 * row and band, its decay curves, and its archive form. Level cells hold raw powers and time cells
 * hold seconds; the frequency, BT and BK rows are derived on the first read and then kept until
 * derivedRowsReady is cleared or ComputeDerivedRows runs again. The storage tests build forms of
 * layout versions 1 to 3 by hand, load them, and check that the measure consumed exactly its own
 * bytes, either by the count left over or by a marker word stored behind it.
 */
#include "records/measures/measure_rt60.h"

#include <gtest/gtest.h>

#include <memory>

#include "records/levels/level_format.h"
#include "records/tests/stored_form.h"

using stored_form::Bytes;

namespace {

// Base form as the reverberation-time measure stores it (version v).
Bytes Rt60Base(int32_t v, int32_t aux = 1) {
  Bytes b;
  b.i32(v).i32(3).i32(4);
  // Version 1 has neither this word nor setting3 below. Writing either one into a version 1 form
  // would push the later fields four bytes along and the loader would misread them.
  if (v > 1) b.i32(aux);
  b.str(u"T2").i32(21).i32(22);
  if (v > 1) b.i32(23);
  b.i32(1).i32(1);  // octave, flag
  return b;
}

// Nothing is derived at construction; the first GetValue fills the rows and sets derivedRowsReady.
// The default octave setting has 12 bands, so band 11 is the last with a frequency and band 12
// gives kMissingLevel.
TEST(MeasureRt60, FreshMeasureComputesFrequencyRowOnFirstUse) {
  CMeasureRt60 m;
  EXPECT_EQ(m.bandCount, 12);
  EXPECT_EQ(m.TableBandCount(), 12);
  EXPECT_TRUE(m.decayCurves.empty());
  EXPECT_EQ(m.name, u"T2 Sample");
  EXPECT_EQ(m.kind, 3);
  EXPECT_EQ(m.dataCode, 4);
  EXPECT_EQ(m.auxCode, 1);
  EXPECT_FALSE(m.derivedRowsReady);
  EXPECT_FLOAT_EQ(m.GetValue(0, 0, true), 8.0f);
  EXPECT_TRUE(m.derivedRowsReady);
  EXPECT_FLOAT_EQ(m.GetValue(0, 11, true), 16000.0f);
  EXPECT_FLOAT_EQ(m.GetValue(0, 12, true), kMissingLevel);  // beyond the octave bands
  m.bandCode = 2;
  // Assigning bandCode, a plain field, does not drop the rows already derived. Clearing the flag
  // makes the next read rebuild the frequency row in third octaves, 6.3 Hz at band 0 to 20 kHz at
  // band 35.
  m.derivedRowsReady = false;
  EXPECT_FLOAT_EQ(m.GetValue(0, 0, true), 6.3f);
  EXPECT_FLOAT_EQ(m.GetValue(0, 35, true), 20000.0f);
}

// Band 3 is the 63 Hz octave, 44.46 Hz wide. BT is the decay time times that width, so 0.5 s gives
// 22.23 and 0.25 s gives 11.115. BK is a level difference, 60 - 30 = 30 dB, and is the same for
// T20 and T30.
TEST(MeasureRt60, DerivedRowsForAHandComputedBand) {
  // The results must not depend on the layout selector, so the same band is worked out under both
  // values.
  for (int selector : {0, 1}) {
    CMeasureRt60 m;
    m.SetLayoutSelector(selector);
    m.SetCell(CMeasureRt60::kRowLeq, 3, 1e6f);    // 60 dB
    m.SetCell(CMeasureRt60::kRowLmax, 3, 1e7f);   // 70 dB
    m.SetCell(CMeasureRt60::kRowLbk, 3, 1e3f);    // 30 dB
    m.SetCell(CMeasureRt60::kRowT20, 3, 0.5f);
    m.SetCell(CMeasureRt60::kRowT30, 3, 0.25f);
    EXPECT_NEAR(m.GetValue(CMeasureRt60::kRowLeq, 3, true), 60.0f, 1e-4) << selector;
    EXPECT_NEAR(m.GetValue(CMeasureRt60::kRowBtT20, 3, true), 0.5f * 44.46f, 1e-4);
    EXPECT_NEAR(m.GetValue(CMeasureRt60::kRowBtT30, 3, true), 0.25f * 44.46f, 1e-4);
    EXPECT_NEAR(m.GetValue(CMeasureRt60::kRowBkT20, 3, true), 30.0f, 1e-4);
    EXPECT_NEAR(m.GetValue(CMeasureRt60::kRowBkT30, 3, true), 30.0f, 1e-4);
    EXPECT_FLOAT_EQ(m.GetValue(CMeasureRt60::kRowFrequency, 3, true), 63.0f);
    // The choice made by the first call stays until the derived rows are recomputed.
    EXPECT_NEAR(m.GetValue(CMeasureRt60::kRowBkT20, 3, false), 30.0f, 1e-4);
    // Passing false takes Lmax instead of Leq, so BK becomes 70 - 30 = 40. The read below passes
    // true and still gets 40, because the rows are ready and its argument no longer matters.
    m.ComputeDerivedRows(false);
    EXPECT_NEAR(m.GetValue(CMeasureRt60::kRowBkT20, 3, true), 40.0f, 1e-4);
  }
}

// Text is scaled by row: 0.512 s prints as 512 (milliseconds), 0.00456 as 4.56 (per mille) and
// 0.0321 as 3.21 (times 100). A zero power or time prints as dashes, and so does -99.95 in the Cu
// row.
TEST(MeasureRt60, FormatsEachRowKind) {
  CMeasureRt60 m;
  m.SetCell(CMeasureRt60::kRowLeq, 0, 1e6f);
  m.SetCell(CMeasureRt60::kRowT20, 0, 0.512f);
  m.SetCell(CMeasureRt60::kRowT20, 1, 0.0f);
  m.SetCell(CMeasureRt60::kRowNlT20, 0, 0.00456f);
  m.SetCell(CMeasureRt60::kRowSdT20, 0, 0.0321f);
  m.SetCell(CMeasureRt60::kRowCu, 0, -99.95f);
  struct Case { int row, band; const char16_t* text; } cases[] = {
      {0, 0, u"8.0 Hz"}, {0, 1, u"16.0 Hz"}, {0, 11, u"16000 Hz"}, {1, 0, u"60.0"}, {1, 1, u"---"},
      {4, 0, u"512"},    {4, 1, u"---"},     {5, 0, u"2.87"},      {7, 0, u"4.56"},  {8, 0, u"3.21"},
      {14, 0, u"---"},   {16, 0, u""},       {-1, 0, u""},         {4, 12, u""},
  };
  for (const auto& c : cases) {
    // Starting from a filled string shows that row 16, row -1 and band 12, all outside the table,
    // clear the output and do not leave the old text standing.
    CString out = u"stale";
    m.FormatValue(out, c.row, c.band, true);
    EXPECT_EQ(out, c.text) << c.row << "/" << c.band;
  }
  EXPECT_FLOAT_EQ(m.GetValue(4, 0, true), 0.512f);  // seconds, not milliseconds
  m.bandCode = 2;
  CString out;
  m.FormatValue(out, 0, 0, true);
  EXPECT_EQ(out, u"6.3 Hz");
  EXPECT_EQ(Rt60RowTable[7].unit, std::u16string_view(u"\u2030"));
}

// Grades run from 1 (limit met) through 0 to -1. The cases sit on the edges: BT of exactly 16
// fails and 16.01 passes, while row 7 still passes at exactly 0.005 and drops to 0 at 0.0051.
TEST(MeasureRt60, QualityGrades) {
  struct Case { int row; float v; int quality; } cases[] = {
      {5, 16.0f, -1},   {5, 16.01f, 1},  {10, 17.0f, 1},  {7, 0.005f, 1},  {7, 0.0051f, 0},
      {7, 0.011f, -1},  {12, -0.001f, -1}, {8, 0.05f, 1}, {8, 0.06f, 0},   {13, 0.11f, -1},
      {13, -0.01f, -1}, {14, -0.049f, 0}, {14, -0.05f, -1}, {14, 0.07f, 0}, {14, 0.2f, -1},
      {14, 0.01f, 1},   {4, -5.0f, 1},    {15, 0.0f, 1},
  };
  for (const auto& c : cases) {
    CMeasureRt60 m;
    // Must come before SetCell. Rows such as BT are derived, so a first computation started by
    // GetValueQuality would overwrite the value under test; with the rows already marked ready,
    // the cell stays as set.
    m.ComputeDerivedRows(true);
    m.SetCell(c.row, 2, c.v);
    EXPECT_EQ(m.GetValueQuality(c.row, 2, true), c.quality) << c.row << " " << c.v;
  }
  // BK: from levels; 70 - 30 = 40 passes T20's 35 but not T30's 45.
  CMeasureRt60 m;
  m.SetCell(1, 0, 1e7f);
  m.SetCell(3, 0, 1e3f);
  EXPECT_EQ(m.GetValueQuality(6, 0, true), 1);
  EXPECT_EQ(m.GetValueQuality(11, 0, true), -1);
  // Row 99 and band 40 lie outside the table and grade 1, so the grade alone does not tell a
  // caller that the cell exists.
  EXPECT_EQ(m.GetValueQuality(99, 0, true), 1);
  EXPECT_EQ(m.GetValueQuality(6, 40, true), 1);
}

TEST(MeasureRt60, SamplePeriodsPointsPositionsAndCurves) {
  CString text;
  CMeasureRt60::GetSamplePeriodText(text, 0, true);
  EXPECT_EQ(text, u"2.5ms");
  CMeasureRt60::GetSamplePeriodText(text, 3, false);
  EXPECT_EQ(text, u"20");
  CMeasureRt60::GetSamplePeriodText(text, 4, false);
  EXPECT_EQ(text, u"");
  EXPECT_FLOAT_EQ(CMeasureRt60::GetSamplePeriod(2), 0.01f);
  EXPECT_FLOAT_EQ(CMeasureRt60::GetSamplePeriod(9), 0.0f);

  CMeasureRt60 m;
  EXPECT_FLOAT_EQ(m.GetDecayLevel(0, 0), kMissingLevel);
  // Curves are sized by the counts: one per band, each with pointCount points. With no points the
  // call returns false and leaves nothing to read.
  EXPECT_FALSE(m.AllocDecayCurves());  // no points yet
  m.pointCount = 4;
  ASSERT_TRUE(m.AllocDecayCurves());
  ASSERT_EQ(m.decayCurves.size(), 12u);
  m.decayCurves[11].points[3] = 100.0f;
  EXPECT_FLOAT_EQ(m.GetDecayLevel(3, 11), 20.0f);
  EXPECT_FLOAT_EQ(m.GetDecayLevel(4, 11), kMissingLevel);
  EXPECT_FLOAT_EQ(m.GetDecayLevel(3, 12), kMissingLevel);
  EXPECT_FLOAT_EQ(m.GetDecayLevel(-1, 0), kMissingLevel);
  // Period code 1 means 5 ms, so point 3 lies at 3 x 0.005 = 0.015 s. Valid points are 0 to 3
  // here; the indexes on either side give 0.
  EXPECT_FLOAT_EQ(m.GetPointTime(3, 1), 0.015f);
  EXPECT_FLOAT_EQ(m.GetPointTime(4, 1), 0.0f);
  EXPECT_FLOAT_EQ(m.GetPointTime(-1, 1), 0.0f);
  m.SetPositionDecayCount(99, 5);
  EXPECT_EQ(m.GetPositionDecayCount(99), 5);
  EXPECT_EQ(m.GetPositionDecayCount(100), 0);
}

TEST(MeasureRt60, StoresTheCurrentLayoutByteForByte) {
  CMeasureRt60 m;
  m.name = u"T2";
  m.setting1 = 21;
  m.setting2 = 22;
  m.setting3 = 23;
  m.pointCount = 2;
  m.bandCount = 1;
  m.value16 = 0xBEEF;
  m.SetLayoutSelector(1);
  m.SetCell(4, 0, 1.25f);
  m.SetPositionDecayCount(0, 9);
  ASSERT_TRUE(m.AllocDecayCurves());
  m.decayCurves[0].points = {1.0f, 0.5f};
  m.decayCurves[0].words = {1, 2, 3, 4};
  // Has to run before the expected bytes are built, since it changes both the derived-rows byte
  // and the block copied into them.
  m.ComputeDerivedRows(true);

  Bytes expected = Rt60Base(3);
  // After the base come the derived-rows byte, bandCount, the row count, pointCount, value16, the
  // selector, the block length and the block, then for each curve its points followed by its four
  // words.
  expected.u8(1).i32(1).i32(16).i32(2).i16(static_cast<int16_t>(0xBEEF)).i32(1).u32(2888)
      .raw(m.dataBlock.data(), 2888).f32(1.0f).f32(0.5f).i32(1).i32(2).i32(3).i32(4);
  const auto stored = stored_form::StoreObject(m);
  EXPECT_EQ(stored, expected.bytes());

  CMeasureRt60 back;
  EXPECT_EQ(stored_form::LoadObject(back, stored), 0u);
  // The stored byte was 1, yet a loaded measure starts as not ready and derives its rows again on
  // the first read.
  EXPECT_FALSE(back.derivedRowsReady);
  EXPECT_EQ(back.value16, 0xBEEF);
  EXPECT_EQ(back.GetPositionDecayCount(0), 9);
  EXPECT_FLOAT_EQ(back.GetValue(4, 0, true), 1.25f);
  ASSERT_EQ(back.decayCurves.size(), 1u);
  EXPECT_EQ(back.decayCurves[0].points, m.decayCurves[0].points);
  EXPECT_EQ(back.decayCurves[0].words, m.decayCurves[0].words);
  EXPECT_EQ(back.name, u"T2");
  // Only the sizes are compared: loading refreshes the copies of the settings kept inside the
  // block, so its bytes need not match the first form.
  EXPECT_EQ(stored_form::StoreObject(back).size(), stored.size());
}

TEST(MeasureRt60, HeaderCopiesAreRefreshedAfterLoading) {
  CMeasureRt60 m;
  m.setting1 = 21;
  m.setting2 = 22;
  m.setting3 = 23;
  m.bandCount = 12;
  CMeasureRt60 back;
  stored_form::LoadObject(back, stored_form::StoreObject(m));
  int32_t words[4];
  // The copies start at byte 4 of the block in the order setting1, setting2, bandCount, setting3;
  // the band count sits between the settings, unlike in the base form.
  std::memcpy(words, back.dataBlock.data() + 4, 16);
  EXPECT_EQ(words[0], 21);
  EXPECT_EQ(words[1], 22);
  EXPECT_EQ(words[2], 12);
  EXPECT_EQ(words[3], 23);
}

TEST(MeasureRt60, CountsWithoutCurvesStillRoundTrip) {
  // A measure whose curves were never allocated but whose counts say there are some: loading
  // reads curves by the counts, so storing must write them (as zeros) or the rest misreads.
  CMeasureRt60 m;
  // Two bands of three points mean two curves of 3 floats and 4 words, 28 bytes each, so 56 bytes
  // must stand between the block and the marker.
  m.pointCount = 3;
  m.bandCount = 2;
  auto stored = stored_form::Store([&](CArchive& ar) {
    m.Serialize(ar);
    ar.WriteI32(0x600DF00D);
  });
  CMeasureRt60 back;
  stored_form::Load(stored, [&](CArchive& ar) {
    back.Serialize(ar);
    EXPECT_EQ(ar.ReadI32(), 0x600DF00D);
  });
  ASSERT_EQ(back.decayCurves.size(), 2u);
  EXPECT_EQ(back.decayCurves[1].points, std::vector<float>(3, 0.0f));
}

TEST(MeasureRt60, LoadsVersionTwoWithBothPositionForms) {
  // A word of 100 announces 100 position bytes. Any other value, here 7, is itself the count of
  // position 0, and 99 bytes follow for positions 1 to 99.
  for (int32_t positionWord : {100, 7}) {
    Bytes b = Rt60Base(2);
    b.u8(1).i32(2).i32(17);  // flag, bandCount 2, 17 rows (one more than the table holds)
    b.i32(1).i16(0x1234).i32(0);  // pointCount, value16, selector 0
    // Rows are stored one after another, each holding its bands: row 15, band 1 is 15 x 10 + 1 =
    // 151. Row 16 has to be read and dropped to reach the position word.
    for (int r = 0; r < 17; ++r) b.f32(r * 10.0f).f32(r * 10.0f + 1.0f);
    b.i32(positionWord);
    for (int p = 0; p < (positionWord == 100 ? 100 : 99); ++p) b.u8(static_cast<uint8_t>(p + 1));
    b.f32(4.0f).f32(0).i32(0).i32(0).i32(0).f32(8.0f).i32(0).i32(0).i32(0).i32(0);  // two curves
    CMeasureRt60 m;
    ASSERT_EQ(stored_form::LoadObject(m, b.bytes()), 0u) << positionWord;
    EXPECT_EQ(m.version, 3);  // stored again in the current layout
    EXPECT_EQ(m.value16, 0x1234);
    EXPECT_EQ(m.auxCode, 1);
    EXPECT_EQ(m.LayoutSelector(), 0);
    EXPECT_FLOAT_EQ(m.Cell(15, 1), 151.0f);
    EXPECT_FLOAT_EQ(m.Cell(4, 0), 40.0f);
    if (positionWord == 100) {
      EXPECT_EQ(m.GetPositionDecayCount(0), 1);
      EXPECT_EQ(m.GetPositionDecayCount(99), 100);
    } else {
      EXPECT_EQ(m.GetPositionDecayCount(0), 7);
      EXPECT_EQ(m.GetPositionDecayCount(1), 1);
      EXPECT_EQ(m.GetPositionDecayCount(99), 99);
    }
    ASSERT_EQ(m.decayCurves.size(), 2u);
    EXPECT_FLOAT_EQ(m.decayCurves[1].points[0], 8.0f);
  }
}

TEST(MeasureRt60, LoadsVersionOneWithSelectorFromTheBase) {
  Bytes b = Rt60Base(1);
  b.u8(0).i32(1).i32(16);
  for (int r = 0; r < 16; ++r) b.f32(static_cast<float>(r));
  b.i32(0);  // pointCount
  CMeasureRt60 m;
  // Version 1 carries no position counts, so this earlier one must be gone after loading and not
  // survive from the previous contents.
  m.SetPositionDecayCount(3, 4);
  ASSERT_EQ(stored_form::LoadObject(m, b.bytes()), 0u);
  EXPECT_EQ(m.LayoutSelector(), 1);  // the RT-60 default of the base's last field
  EXPECT_EQ(m.setting3, 0);
  EXPECT_EQ(m.value16, 0);
  EXPECT_EQ(m.GetPositionDecayCount(3), 0);
  EXPECT_FLOAT_EQ(m.Cell(9, 0), 9.0f);
  EXPECT_TRUE(m.decayCurves.empty());
}

TEST(MeasureRt60, LongerStoredBlockIsCutAndTheExcessSkipped) {
  Bytes b = Rt60Base(3);
  // The position counts lie at offset 2328. Of the 3000 bytes, 2888 are kept and 112 skipped: 2328
  // + 100 + 572 = 3000, so the last byte kept is one of the 0xAB.
  b.u8(0).i32(12).i32(16).i32(0).i16(0).i32(0).u32(3000).fill(2328, 0).fill(100, 3).fill(572, 0xAB);
  b.i32(0x0BADCAFE);
  CMeasureRt60 m;
  stored_form::Load(b.bytes(), [&](CArchive& ar) {
    m.Serialize(ar);
    EXPECT_EQ(ar.ReadI32(), 0x0BADCAFE);
  });
  EXPECT_EQ(m.GetPositionDecayCount(50), 3);
  EXPECT_EQ(m.dataBlock[2887], 0xAB);
}

TEST(MeasureRt60, DamagedFormsEndInArchiveError) {
  // Each form has one impossible count, of bands, points or rows. Loading must end in the
  // archive's own exception, not in a huge allocation or a write past the table.
  const auto badBandCount = Rt60Base(3).u8(0).i32(5000).i32(16).i32(1).i16(0).i32(0).u32(2888).fill(2888, 0);
  const auto hugePoints = Rt60Base(3).u8(0).i32(36).i32(16).i32(0x7FFFFFFF).i16(0).i32(0).u32(2888).fill(2888, 0);
  const auto hugeRows = Rt60Base(2).u8(0).i32(36).i32(0x7FFFFFFF).i32(0).i16(0).i32(0).fill(64, 0);
  for (const auto* form : {&badBandCount, &hugePoints, &hugeRows}) {
    CMeasureRt60 m;
    EXPECT_THROW(stored_form::LoadObject(m, form->bytes()), CArchiveException);
  }
  // Two curves of two points put data behind the block, so the cuts fall inside the curves too.
  CMeasureRt60 m;
  m.pointCount = 2;
  m.bandCount = 2;
  m.AllocDecayCurves();
  stored_form::ExpectEveryTruncationFails(stored_form::StoreObject(m),
                                          [] { return std::make_unique<CMeasureRt60>(); }, 2000, 7);
}

}  // namespace

// Reading a loaded measure (every value, text and grade of every row and band, as the report
// and the exports do) leaves its stored form as it was loaded, whether the derived rows were
// stored (flag 1, as a measure read before saving was kept) or not; an explicit computation
// still stores them. The values read are the instrument's: 63 Hz, 0.5 s x 44.46 Hz, 60 - 30 dB.
TEST(MeasureRt60, ReadingAMeasureLeavesItsStoredFormAlone) {
  for (bool storedWithRows : {false, true}) {
    CMeasureRt60 m;
    m.SetCell(CMeasureRt60::kRowLeq, 3, 1e6f);
    m.SetCell(CMeasureRt60::kRowLbk, 3, 1e3f);
    m.SetCell(CMeasureRt60::kRowT20, 3, 0.5f);
    if (storedWithRows) m.ComputeDerivedRows(true);
    const auto stored = stored_form::StoreObject(m);
    CMeasureRt60 back;
    ASSERT_EQ(stored_form::LoadObject(back, stored), 0u);
    // The baseline is the form after loading, not the first one, because loading itself may change
    // the header copies in the block.
    const auto loaded = stored_form::StoreObject(back);
    // Counted back from the end: no curves follow the 2888-byte block, and before it lie 23 bytes,
    // namely flag 1, bandCount 4, rows 4, pointCount 4, value16 2, selector 4 and length 4.
    EXPECT_EQ(loaded[stored.size() - 2888 - 23], storedWithRows ? 1 : 0);  // the derived-rows byte
    CString text;
    for (int row = 0; row < CMeasureRt60::kRows; ++row)
      for (int band = 0; band < back.TableBandCount(); ++band) {
        back.GetValue(row, band, true);
        back.GetValueQuality(row, band, true);
        back.FormatValue(text, row, band, true);
      }
    EXPECT_FLOAT_EQ(back.GetValue(CMeasureRt60::kRowFrequency, 3, true), 63.0f);
    EXPECT_NEAR(back.GetValue(CMeasureRt60::kRowBtT20, 3, true), 0.5f * 44.46f, 1e-4);
    EXPECT_NEAR(back.GetValue(CMeasureRt60::kRowBkT20, 3, true), 30.0f, 1e-4);
    EXPECT_TRUE(stored_form::StoreObject(back) == loaded) << "stored with rows: " << storedWithRows;
  }
  CMeasureRt60 read;
  const auto before = stored_form::StoreObject(read);
  read.GetValue(CMeasureRt60::kRowBtT20, 0, true);
  EXPECT_TRUE(stored_form::StoreObject(read) == before);
  read.ComputeDerivedRows(true);
  EXPECT_FALSE(stored_form::StoreObject(read) == before);
}
