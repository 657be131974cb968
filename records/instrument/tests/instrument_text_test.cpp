/*
 * Pins down how model texts select an instrument family, how family and code select a preamp name,
 * and how text is converted between Unicode and the instrument's bytes. The conversion tests cover
 * three forms: a fixed byte buffer owned by the calling thread, strings of equal length, and BSTRs
 * replaced in place.
 */
#include "records/instrument/instrument_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "records/instrument/runeset.h"

namespace {

TEST(InstrumentText, FamilyOfModelTexts) {
  // Family 2 needs the whole text "Vyx SE": with one more character, "Vyx SE2" falls back to
  // family 1, which like family 3 accepts any ending. Case counts, and the name must stand at the
  // start.
  const std::pair<const char16_t*, int> cases[] = {
      {u"", 0},         {u"Vyx SE", 2},   {u"Vyx SE2", 1}, {u"Vyx", 1},  {u"Vyx 200", 1},
      {u"vyx", 0},      {u"Q47", 3},      {u"Q47 ", 3},    {u"Q4", 0},   {u"Vy", 0},
      {u"q47", 0},      {u"XVyx", 0},
  };
  for (const auto& [model, family] : cases) EXPECT_EQ(GetInstrumentFamily(model), family) << platform::ToUtf8(model);
  EXPECT_TRUE(IsSupportedModelName(u"Q47x"));
  EXPECT_TRUE(IsSupportedModelName(u"Vyx SE"));
  EXPECT_FALSE(IsSupportedModelName(u"Q4"));
}

TEST(InstrumentText, MakerMatchesExactly) {
  EXPECT_TRUE(IsMakerManufacturer(u"Trevik, Inc"));
  EXPECT_TRUE(IsMakerManufacturer(u"Halvard, Inc"));
  EXPECT_FALSE(IsMakerManufacturer(u"Trevik, Inc."));
  EXPECT_FALSE(IsMakerManufacturer(u"trevik, inc"));
  EXPECT_FALSE(IsMakerManufacturer(u""));
}

TEST(InstrumentText, PreampNames) {
  struct Case {
    int family, code;
    bool restrict;
    const char16_t* name;
  };
  // Only the low four bits of a code select the name: 0x11 reads as 1 and 0x13 as 3. The restrict
  // flag turns code 5 of family 3 into "Other" but leaves code 4 as it is.
  const Case cases[] = {
      {1, 0, false, u"Direct"},   {1, 1, false, u"KLPVyx1"},  {2, 5, false, u"KLPVyx2B"}, {1, 6, false, u"Other"},
      {1, 0x11, false, u"KLPVyx1"},
      {3, 0, false, u"Direct"},   {3, 1, false, u"KLPQ47"},   {3, 3, false, u"Other"},    {3, 0x13, false, u"Other"},
      {3, 4, false, u"918C40"},   {3, 5, false, u"KLP5500"},  {3, 5, true, u"Other"},     {3, 4, true, u"918C40"},
      {3, 10, false, u"KLPVyx2B"}, {3, 11, false, u"KLP5503"}, {3, 12, false, u"Other"},  {3, 15, false, u"Other"},
      {0, 0, false, u"Other"},    {4, 1, false, u"Other"},    {-1, 0, false, u"Other"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GetPreampName(c.family, c.code, c.restrict), c.name) << c.family << "/" << c.code << "/" << c.restrict;
  // For this code the test asks only for some name and does not fix its text.
  EXPECT_FALSE(GetPreampName(3, 2, false).empty());
  EXPECT_EQ(GetPreampNameForModel(u"Q47 ", 5, false), u"KLP5500");
  EXPECT_EQ(GetPreampNameForModel(u"Vyx SE", 2, false), u"KLPVyx1L");

  CString model = u"Q47";
  CalHistoryEntry entry;
  // 0x21 has 1 in its low four bits, which is "KLPQ47" in the family of "Q47".
  entry.preampCode = 0x21;
  EXPECT_EQ(GetCalEntryPreampName(&model, &entry, false), u"KLPQ47");
  EXPECT_EQ(GetCalEntryPreampName(nullptr, &entry, false), u"");
  EXPECT_EQ(GetCalEntryPreampName(&model, nullptr, false), u"");
}

TEST(InstrumentText, DeviceBytesHoldAtMost256CharactersAndStayTerminated) {
  // 300 characters exceed the limit on purpose: 'Z' at index 255 is the last one kept and 'Y' at
  // 256 the first one dropped.
  CString text(300, u'\u00B0');
  text[0] = u'\u0394';
  text[255] = u'Z';
  text[256] = u'Y';
  const BYTE* bytes = UnicodeToDeviceBytes(text);
  EXPECT_EQ(bytes[0], 0x81);
  EXPECT_EQ(bytes[1], 0xB0);
  EXPECT_EQ(bytes[255], 'Z');
  EXPECT_EQ(bytes[256], 0);  // the byte past the 256 text bytes: a C-string reader stops there
  EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(bytes)), 256u);

  // A shorter text after a long one leaves zeros behind it, and unmapped characters are '?'.
  bytes = UnicodeToDeviceBytes(u"ab\u4E2D");
  EXPECT_EQ(std::memcmp(bytes, "ab?\0\0", 5), 0);
  // This byte held 'Z' after the first conversion, so a zero here proves that the whole rest was
  // cleared and not just one terminator written.
  EXPECT_EQ(bytes[255], 0);
}

TEST(InstrumentText, EachThreadConvertsIntoItsOwnBuffer) {
  const BYTE* mine = UnicodeToDeviceBytes(u"main thread");
  std::thread other([] {
    for (int i = 0; i < 1000; ++i) UnicodeToDeviceBytes(u"worker thread overwriting");
  });
  // Joining before the check ensures that all 1000 conversions of the worker are done; with a
  // shared buffer, its text would now show through the pointer taken earlier.
  other.join();
  EXPECT_STREQ(reinterpret_cast<const char*>(mine), "main thread");
}

TEST(InstrumentText, StringConversionsKeepTheLength) {
  // The last character takes two UTF-16 units, and each becomes its own '?', which is why the
  // lengths agree.
  CString unicode = u"\u03A9-A \u2264 5\u00B0 \U0001F600";
  CString device = UnicodeToDeviceString(unicode);
  ASSERT_EQ(device.size(), unicode.size());
  EXPECT_EQ(device, CString(u"\u008D-A \u008F 5\u00B0 ??"));
  // The two question marks stay: the way back can't restore a character that the instrument's set
  // lacks.
  EXPECT_EQ(DeviceToUnicodeString(device), CString(u"\u03A9-A \u2264 5\u00B0 ??"));
  // The explicit length 3 keeps the zero in the middle, so a conversion that stopped at the zero
  // would fail here.
  EXPECT_EQ(DeviceToUnicodeString(CString(u"x\0y", 3)), CString(u"x\0y", 3));
}

TEST(InstrumentText, BstrsAreReplacedByConvertedCopies) {
  BSTR value = SysAllocString(u"\u0394L \u00E9");
  // The call may put a different string into the variable, so the pointer has to be read again
  // after each conversion, and the one free at the end belongs to the last copy.
  UnicodeToDeviceBstr(value);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(CString(value, SysStringLen(value)), CString(u"\u0081L \u00E9"));
  DeviceToUnicodeBstr(value);
  EXPECT_EQ(CString(value, SysStringLen(value)), CString(u"\u0394L \u00E9"));
  SysFreeString(value);

  // A null BSTR must stay null and not turn into an allocated empty string.
  BSTR none = nullptr;
  UnicodeToDeviceBstr(none);
  DeviceToUnicodeBstr(none);
  EXPECT_EQ(none, nullptr);
}

}  // namespace
