/*
 * Checks the character table between instrument bytes and UTF-16 in both directions. Together the
 * tests require a one-to-one mapping for all 256 bytes, a fixed substitute for characters outside
 * the set, and the same result for text that was already widened as Western text.
 */
#include "records/instrument/runeset.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/text.h"

namespace {

TEST(Runeset, EveryByteSurvivesARoundTripThroughItsOwnCharacter) {
  std::set<char16_t> seen;
  for (int b = 0; b < 256; ++b) {
    char16_t ch = CharFromInstrument(static_cast<uint16_t>(b));
    // insert reports false for a character already seen, so two bytes sharing one character are
    // caught even before the way back is tried.
    EXPECT_TRUE(seen.insert(ch).second) << "byte " << b << " shares its character";
    EXPECT_EQ(CharToInstrument(ch), b) << "byte " << b;
  }
}

TEST(Runeset, KnownCharactersMapBothWays) {
  struct Case {
    uint8_t byte;
    char16_t ch;
  };
  // Bytes below 0x80 and the samples from 0xB0 up equal their code points; those between, such as
  // 0x81 for U+0394, need a real table entry.
  const Case cases[] = {
      {0x00, u'\0'},     {0x0A, u'\n'},     {0x41, u'A'},      {0x7E, u'~'},      {0x7F, u'\u007F'},
      {0x80, u'\u20AC'}, {0x81, u'\u0394'}, {0x8D, u'\u03A9'}, {0x8F, u'\u2264'}, {0x90, u'\u2265'},
      {0x9D, u'\u2248'}, {0x96, u'\u2013'}, {0xB0, u'\u00B0'}, {0xB5, u'\u00B5'}, {0xE9, u'\u00E9'},
      {0xFF, u'\u00FF'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CharFromInstrument(c.byte), c.ch) << int(c.byte);
    EXPECT_EQ(CharToInstrument(c.ch), c.byte) << int(c.byte);
  }
}

TEST(Runeset, CharactersTheSetLacksBecomeAQuestionMarkEach) {
  // C1 controls (their bytes carry symbols here), other scripts, both halves of a pair.
  const char16_t unmapped[] = {u'\u0080', u'\u0081', u'\u009F', u'\u0100', u'\u0416',
                               u'\u4E2D', char16_t(0xD83D), char16_t(0xDE00), u'\uFFFD', u'\uFFFF'};
  for (char16_t ch : unmapped) EXPECT_EQ(CharToInstrument(ch), kInstrumentUnmappedByte) << int(ch);
}

TEST(Runeset, TextWidenedThroughTheWesternPageMapsLikeItsBytes) {
  for (int b = 0; b < 256; ++b) {
    // Byte 0x96 widens to U+2013, and that must give the same character as 0x96 passed in
    // directly.
    char16_t widened = platform::Cp1252ToChar(static_cast<unsigned char>(b));
    EXPECT_EQ(CharFromInstrument(widened), CharFromInstrument(static_cast<uint16_t>(b))) << b;
  }
  // A code unit that is no instrument byte and no Western character passes unchanged.
  EXPECT_EQ(CharFromInstrument(0x4E2D), u'\u4E2D');
}

}  // namespace
