/*
 * Checks that stored results, preferences and settings blocks of older layouts are moved to their
 * current offsets, with zeros or defaults where the old layout has nothing. Most tests fill a
 * source block with an offset-dependent pattern, run one upgrade, and compare inclusive byte
 * ranges of the output with the source offsets they came from. The last test instead plants
 * recognisable values in a layout 1 settings block and follows them through the whole chain, read
 * from a stream.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "fixtures.h"
#include "translator/core/layout_upgrade.h"

using fixtures::Bytes;

namespace {

// Every byte of a source layout names its own offset (low byte), so a moved range shows
// where it came from.
Bytes Numbered(size_t n) {
  Bytes b(n);
  // The factor 7 is odd, so 256 consecutive offsets give 256 different bytes; a range displaced by
  // a multiple of 256 would look the same.
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 7 + 3);
  return b;
}
// Must stay the same formula as in Numbered, since ExpectMoved compares against it instead of the
// source buffer.
uint8_t At(size_t i) { return uint8_t(i * 7 + 3); }

// new[first..last] == old[from..]
void ExpectMoved(const uint8_t* out, size_t first, size_t last, size_t from, const char* what) {
  // Both ends are inclusive. A failed ASSERT leaves only this helper, so the calling test goes on
  // to its next range.
  for (size_t i = first; i <= last; ++i)
    ASSERT_EQ(out[i], At(from + i - first)) << what << " at new offset " << i;
}
void ExpectZero(const uint8_t* out, size_t first, size_t last, const char* what) {
  for (size_t i = first; i <= last; ++i) ASSERT_EQ(out[i], 0) << what << " at " << i;
}
float F32(const uint8_t* p) {
  float f;
  std::memcpy(&f, p, 4);
  return f;
}

}  // namespace

TEST(LayoutUpgradeTest, ResultsStartWordIsRoundedFloatPlusWord) {
  Bytes old(norv::kResultsV1Size, 0);
  fixtures::PokeU32(old, 0, 0xDEADBEEF);
  // 9.6 rounds to 10, and with the word 1000 at old offset 12 this gives the 1010 expected at new
  // offset 20.
  fixtures::PokeF32(old, 4, 9.6f);
  fixtures::PokeU32(old, 8, 77);
  fixtures::PokeU32(old, 12, 1000);
  fixtures::PokeU32(old, 16, 0x01020304);
  fixtures::PokeU32(old, 4212, 0xCAFEF00D);
  Bytes out(norv::kResultsSize, 0xEE);
  std::fill(out.begin(), out.end(), 0);
  norv::UpgradeResults1To2(old.data(), out.data());
  EXPECT_EQ(fixtures::PeekU32(out, 0), 0xDEADBEEFu);
  EXPECT_FLOAT_EQ(F32(&out[4]), 9.6f);
  EXPECT_EQ(fixtures::PeekU32(out, 8), 0u);
  EXPECT_EQ(fixtures::PeekU32(out, 12), 77u);
  EXPECT_EQ(fixtures::PeekU32(out, 16), 1000u);
  EXPECT_EQ(fixtures::PeekU32(out, 20), 1010u);
  EXPECT_EQ(fixtures::PeekU32(out, 24), 0x01020304u);
  // Two words are new, at 8 and 20, so everything after them sits 8 bytes later: 4212 becomes
  // 4220.
  EXPECT_EQ(fixtures::PeekU32(out, 4220), 0xCAFEF00Du);
  // A float no int can hold does not overflow.
  fixtures::PokeF32(old, 4, 1e30f);
  norv::UpgradeResults1To2(old.data(), out.data());
  // The output still held 1010 from the first call, so 1000 shows the word was rewritten with the
  // float adding nothing.
  EXPECT_EQ(fixtures::PeekU32(out, 20), 1000u);
}

TEST(LayoutUpgradeTest, PreferencesChains) {
  const Bytes v1 = Numbered(norv::kPreferencesV1Size);
  norv::PreferencesBlock cur;
  norv::UpgradePreferences(v1.data(), 1, &cur);
  ExpectMoved(cur.data(), 0, 1095, 0, "v1 head");
  ExpectZero(cur.data(), 1096, 6651, "v1 lacks the rest");

  const Bytes v2 = Numbered(norv::kPreferencesV2Size);
  // Versions 2 and 3 are read with the same source layout and must give the same result.
  for (int version : {2, 3}) {
    norv::UpgradePreferences(v2.data(), version, &cur);
    ExpectMoved(cur.data(), 0, 2907, 0, "v2 head");
    // The source has pattern bytes in these 276 positions, so zeros here mean the range was
    // dropped, while the tail behind it keeps its offset.
    ExpectZero(cur.data(), 2908, 3183, "v2 gap not carried");
    ExpectMoved(cur.data(), 3184, 3219, 3184, "v2 tail");
    ExpectZero(cur.data(), 3220, 6651, "v2 lacks the rest");
  }
  const Bytes v4 = Numbered(norv::kPreferencesSize);
  norv::UpgradePreferences(v4.data(), 4, &cur);
  ExpectMoved(cur.data(), 0, 6651, 0, "current");
}

TEST(LayoutUpgradeTest, SettingsStepsMoveTheirRanges) {
  const Bytes v1 = Numbered(norv::kSettingsV1Size);
  Bytes v2(norv::kSettingsV2Size, 0);
  norv::UpgradeSettings1To2(v1.data(), v2.data());
  ExpectMoved(v2.data(), 0, 11, 0, "1->2 head");
  // The 264 text bytes and the 48 bytes of words trade places: old 60..323 goes to 12..275 and old
  // 12..59 to 276..323.
  ExpectMoved(v2.data(), 12, 275, 60, "1->2 text");
  ExpectMoved(v2.data(), 276, 323, 12, "1->2 words");
  ExpectMoved(v2.data(), 3600, 3899, 324, "1->2 block");
  ExpectMoved(v2.data(), 4004, 4015, 680, "1->2 three words");
  ExpectMoved(v2.data(), 4016, 4279, 716, "1->2 dose name 1");
  ExpectMoved(v2.data(), 4280, 4543, 980, "1->2 dose name 2");
  ExpectMoved(v2.data(), 4784, 4819, 1436, "1->2 third nine words");
  ExpectZero(v2.data(), 324, 3599, "1->2 new fields");

  const Bytes src2 = Numbered(norv::kSettingsV2Size);
  Bytes v3(norv::kSettingsV3Size, 0);
  norv::UpgradeSettings2To3(src2.data(), v3.data());
  ExpectMoved(v3.data(), 0, 539, 0, "2->3 head");
  EXPECT_EQ(fixtures::PeekU32(v3, 540), 0u);
  EXPECT_EQ(fixtures::PeekU32(v3, 600), 2u);
  EXPECT_EQ(fixtures::PeekU32(v3, 612), 0u);
  // From here on, each moved range lies 24 bytes further than in layout 2, for example 600 to 624
  // and 4016 to 4040.
  ExpectMoved(v3.data(), 624, 3347, 600, "2->3 body");
  ExpectMoved(v3.data(), 3468, 3495, 3444, "2->3 groups");
  ExpectMoved(v3.data(), 3920, 3923, 3896, "2->3 word");
  EXPECT_EQ(fixtures::PeekU32(v3, 3924), 0u);
  ExpectMoved(v3.data(), 4040, 4303, 4016, "2->3 dose name 1");
  ExpectMoved(v3.data(), 4304, 4567, 4280, "2->3 dose name 2");
  ExpectMoved(v3.data(), 4568, 4687, 4544, "2->3 dose criteria");
  ExpectMoved(v3.data(), 4688, 4891, 4664, "2->3 tail");

  const Bytes src3 = Numbered(norv::kSettingsV3Size);
  norv::SettingsBlock cur;
  norv::UpgradeSettings(src3.data(), 3, &cur);
  ExpectMoved(cur.data(), 0, 3347, 0, "3->cur head");
  ExpectZero(cur.data(), 3348, 3467, "3->cur gap");
  ExpectMoved(cur.data(), 3468, 4891, 3468, "3->cur body");
  // These floats have no source in layout 3, whose copied range ends at 4891; the upgrade supplies
  // them as defaults.
  EXPECT_FLOAT_EQ(F32(&cur[5180]), 20.0f);
  EXPECT_FLOAT_EQ(F32(&cur[5192]), 60.0f);
  EXPECT_FLOAT_EQ(F32(&cur[5204]), 3.0f);
  EXPECT_FLOAT_EQ(F32(&cur[5228]), 1.0f);
  EXPECT_FLOAT_EQ(F32(&cur[5780]), 1.0f);
  ExpectZero(cur.data(), 4892, 5179, "3->cur new");
}

TEST(LayoutUpgradeTest, SettingsChainFromVersionOneThroughTheFile) {
  // The dose-set name of layout 1 ends up at its current place after three steps.
  Bytes v1(norv::kSettingsV1Size, 0);
  // The name travels from 716 to 4016 in layout 2, then to 4040, where the last step leaves it.
  std::memcpy(&v1[716], "OSHA 1", 6);
  std::memcpy(&v1[60], "Header", 6);
  fixtures::PokeU32(v1, 1364, 0x11223344);
  // Layout 1 keeps each dose set's criteria together (enable, exchange, level, hours); the
  // current layout has one array per criterion, two sets 12 bytes apart.
  const struct {
    size_t v1, current;
    uint32_t value;
  } dose[] = {{1268, 4592, 1}, {1280, 4616, 2}, {1292, 4640, 0x42B40000}, {1304, 4664, 0x41000000},
              {1316, 4604, 11}, {1328, 4628, 12}, {1340, 4652, 0x42AA0000}, {1352, 4676, 0x40800000}};
  for (const auto& d : dose) fixtures::PokeU32(v1, d.v1, d.value);
  platform::SpanFile s(v1.data(), v1.size());
  norv::SettingsBlock cur;
  EXPECT_EQ(norv::UpgradeSettingsBlock(s, &cur, 1), norv::kSettingsV1Size);
  // Seven bytes are compared so that the terminating zero is checked too.
  EXPECT_EQ(std::memcmp(&cur[4040], "OSHA 1", 7), 0);
  EXPECT_EQ(std::memcmp(&cur[12], "Header", 7), 0);
  const Bytes got(cur.begin(), cur.end());
  EXPECT_EQ(fixtures::PeekU32(got, 4688), 0x11223344u);
  for (const auto& d : dose) EXPECT_EQ(fixtures::PeekU32(got, d.current), d.value) << d.v1;
  ExpectZero(cur.data(), 4568, 4591, "no thresholds in layout 1");
  EXPECT_FLOAT_EQ(F32(&cur[5180]), 20.0f);
  // A stream too short for the layout leaves the missing bytes zero.
  platform::SpanFile shortStream(v1.data(), 100);
  // The return value is the number of bytes read, here 100, which ends before the name at old
  // offset 716.
  EXPECT_EQ(norv::UpgradeSettingsBlock(shortStream, &cur, 1), 100u);
  // The previous call left an 'O' here, so a zero also shows that old contents of the block do not
  // survive.
  EXPECT_EQ(cur[4040], 0);
}
