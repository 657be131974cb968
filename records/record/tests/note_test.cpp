/*
 * Pins down the stored bytes of notes and info entries, and checks that their older forms still
 * load into the same fields. The current form is stored, compared with bytes built by hand, and
 * loaded into a second object. Older forms are only loaded, with 1999 passed as the schema to
 * select the older layout.
 */
#include "records/record/note.h"

#include <gtest/gtest.h>

#include <memory>

#include "records/record/record_info.h"
#include "records/tests/stored_form.h"

using stored_form::Bytes;

namespace {

TEST(NoteData, CurrentFormAndSizeCodes) {
  CNoteData n;
  n.text = u"door";
  n.place1 = 1.5;
  n.place4 = -2.0;
  n.colour = 0x00123456;
  const auto stored = stored_form::StoreObject(n);
  Bytes expected;
  expected.i32(1).str(u"door").i32(1).f64(1.5).f64(0).f64(0).f64(-2.0).u32(0x00123456);
  EXPECT_EQ(stored, expected.bytes());

  CNoteData back;
  EXPECT_EQ(stored_form::LoadObject(back, stored), 0u);
  EXPECT_EQ(back.text, u"door");
  EXPECT_EQ(back.fontSize, 11);  // the constructed size code 1
  EXPECT_DOUBLE_EQ(back.place4, -2.0);
  EXPECT_EQ(back.colour, 0x00123456u);

  // Codes 0, 1 and 2 stand for sizes 8, 11 and 16. The values 8 and 24 are kept as sizes, while 5
  // and -3 fall back to 11.
  const struct { int32_t in, out; } sizes[] = {{0, 8}, {2, 16}, {1, 11}, {5, 11}, {-3, 11}, {8, 8}, {24, 24}};
  for (const auto& s : sizes) EXPECT_EQ(CNoteData::FontSizeFromOldCode(s.in), s.out) << s.in;
}

TEST(NoteData, OlderFormWithPaletteColours) {
  // Small values are palette indexes, larger ones the colour itself: 254 still gives 0, but 255
  // and 300 come through unchanged.
  const struct { uint32_t stored, colour; } cases[] = {
      {4, 0x0000FF}, {1, 0xFF0000}, {14, 0x00FFFF}, {15, 0}, {254, 0}, {0, 0}, {255, 255}, {300, 300},
  };
  for (const auto& c : cases) {
    Bytes old;
    // This form has no version word, and the size code comes last instead of ahead of the places;
    // code 2 gives font size 16.
    old.f64(1).f64(2).f64(3).f64(4).str(u"old").u32(c.stored).i32(2);
    CNoteData n;
    EXPECT_EQ(stored_form::LoadObject(n, old.bytes(), 1999), 0u);
    EXPECT_EQ(n.colour, c.colour) << c.stored;
    EXPECT_EQ(n.fontSize, 16);
    EXPECT_EQ(n.text, u"old");
    EXPECT_DOUBLE_EQ(n.place3, 3.0);
  }
}

TEST(ARInfo, CurrentAndOlderForms) {
  CARInfo info;
  info.time = 1700000000;  // 2023-11-14 22:13:20 UTC
  info.info1 = 1;
  info.info5 = -5;
  const auto stored = stored_form::StoreObject(info);
  Bytes expected;
  expected.i32(1).time("20231114221320").i32(1).i32(0).i32(0).i32(0).i32(-5);
  EXPECT_EQ(stored, expected.bytes());
  CARInfo back;
  EXPECT_EQ(stored_form::LoadObject(back, stored), 0u);
  EXPECT_EQ(back.time, 1700000000);
  EXPECT_EQ(back.info5, -5);

  // Older archives: a small version word and the text, or the time itself.
  Bytes withText;
  withText.i32(2).time("20231114221320").i32(9).i32(0).i32(0).i32(0).i32(0);
  CARInfo a;
  EXPECT_EQ(stored_form::LoadObject(a, withText.bytes(), 1999), 0u);
  EXPECT_EQ(a.time, 1700000000);
  EXPECT_EQ(a.info1, 9);
  Bytes rawTime;
  // The first word decides the layout: 900000000 is far too large for a version, so it is the time
  // and info1 starts at the second word.
  rawTime.i32(900000000).i32(1).i32(2).i32(3).i32(4).i32(5);
  CARInfo b;
  EXPECT_EQ(stored_form::LoadObject(b, rawTime.bytes(), 1999), 0u);
  EXPECT_EQ(b.time, 900000000);
  EXPECT_EQ(b.info5, 5);

  stored_form::ExpectEveryTruncationFails(stored, [] { return std::make_unique<CARInfo>(); });
}

}  // namespace
