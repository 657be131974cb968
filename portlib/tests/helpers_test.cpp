// The port-free helpers every module offers (check values, time, strings) and the few the
// library answers itself.
#include <cstring>

#include "pty_peer.h"

namespace {

// Calls the exported helpers through the linked library and compares them with known results:
// checksums, buffer and string edits, number parsing, date conversion, versions and ZMODEM
// detection. Within a test the steps often build on each other, as a string edit works on the text
// the one before it left.
TEST(QuenlinkHelpers, CheckValuesOfTheStandardTestString) {
  // Sets the configuration folder before the first library call here, because the router reads its
  // INI only once after a module has loaded.
  PortlibConfig::Get();
  const char* text = "123456789";
  EXPECT_EQ(RS_GetCRC16(text, 9, 0), 0xBB3D);                // CRC-16/ARC
  EXPECT_EQ(RS_GetCRC_CCITT(text, 9, 0), 0x31C3);            // CRC-16/XMODEM
  EXPECT_EQ(RS_GetCRC_CCITT(text, 9, 0xFFFF), 0x29B1);       // CRC-16/CCITT-FALSE
  // The function returns the raw register; CRC-32 needs the final inversion done here.
  EXPECT_EQ(~RS_GetCRC_CCITT32(text, 9, 0xFFFFFFFFu), 0xCBF43926u);  // CRC-32
  EXPECT_EQ(RS_GetChkSum(text, 9), 477u);
  EXPECT_EQ(RS_GetBCC(text, 9), '1' ^ '2' ^ '3' ^ '4' ^ '5' ^ '6' ^ '7' ^ '8' ^ '9');
  uint16_t crc = 0;
  for (int i = 0; i < 9; ++i) crc = Do_CRC(crc, static_cast<uint8_t>(text[i]));
  EXPECT_EQ(crc, 0x31C3);
  // A null buffer gives back the start value, here 7.
  EXPECT_EQ(RS_GetCRC16(nullptr, 9, 7), 7);
}

TEST(QuenlinkHelpers, BufferFunctionsAnsweredByTheLibrary) {
  uint8_t buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(QL_SetBufferByte(buf, 3, 0x141), 3u);
  EXPECT_EQ(buf[3], 0x41);
  EXPECT_EQ(QL_GetBufferByte(buf, 3), 0x41);
  EXPECT_EQ(QL_GetAddressOf(buf), buf);
  // An overlapping copy forward repeats the pattern, byte by byte.
  EXPECT_EQ(QL_MoveMemory(buf + 1, buf, 4), buf + 1);
  EXPECT_EQ(buf[1], 1);
  // A memmove would leave 0x41 here, the old buf[3].
  EXPECT_EQ(buf[4], 1);
  EXPECT_EQ(QL_MoveMemory(buf, buf + 4, 0), buf);
}

TEST(QuenlinkHelpers, StringFunctions) {
  char text[32] = "Hello, World";
  EXPECT_EQ(QL_StrStri(text, "WORLD"), text + 7);
  EXPECT_EQ(QL_StrStri(text, "xyz"), nullptr);
  EXPECT_EQ(QL_StrReplc(text, 'l', 'L'), 3);
  EXPECT_STREQ(text, "HeLLo, WorLd");
  // The delete functions return the new length, 12 - 3 = 9, while the replace above returns the
  // number of changes.
  EXPECT_EQ(QL_StrDelc(text, 'L'), 9);
  EXPECT_STREQ(text, "Heo, Word");
  // Removes the whole substring, not its single characters: the o in Word stays.
  EXPECT_EQ(QL_StrDels(text, "o, "), 6);
  EXPECT_STREQ(text, "HeWord");
  EXPECT_STREQ(QL_StrSub(text, 2, 3), "Wor");
  EXPECT_STREQ(QL_StrSub(text, 9, 3), "");  // beyond the end: empty, never outside the text
  EXPECT_EQ(QL_IsDigit('7'), 1);
  EXPECT_EQ(QL_IsDigit('a'), 0);

  struct Case {
    const char* text;
    // A max of 0 means no limit; used counts the characters consumed, sign included. Too large a
    // number is consumed whole but clamped to INT32_MAX.
    int base, max, used, value;
  } cases[] = {
      {"1234x", 10, 0, 4, 1234}, {"ff", 16, 0, 2, 255}, {"-42", 10, 0, 3, -42}, {"123456", 10, 3, 3, 123},
      {"101", 2, 0, 3, 5},       {"x1", 10, 0, 0, 0},    {"99999999999", 10, 0, 11, INT32_MAX},
  };
  for (const auto& c : cases) {
    int32_t v = 0;
    EXPECT_EQ(QL_GetVal(c.text, &v, c.base, c.max), c.used) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  EXPECT_EQ(QL_GetVal("12", nullptr, 1, 0), 0);
}

TEST(QuenlinkHelpers, FileDatesConvertInTheModulesTimeZone) {
  int old = RS_GetTimeZone();
  RS_SetTimeZone(0);
  EXPECT_EQ(RS_FileDateToUnix(2024, 2, 29, 12, 30, 15), 1709209815);
  EXPECT_EQ(RS_FileDateToUnix(1970, 1, 1, 0, 0, 0), 0);
  EXPECT_EQ(RS_FileDateToUnix(2024, 13, 1, 0, 0, 0), -1);
  EXPECT_EQ(RS_FileDateToUnix(2024, 0, 1, 0, 0, 0), -1);
  uint16_t y, mo, d, h, mi, s;
  EXPECT_EQ(RS_FileDateToDos(1709209815, &y, &mo, &d, &h, &mi, &s), 1);
  EXPECT_EQ(y, 2024);
  EXPECT_EQ(mo, 2);
  EXPECT_EQ(d, 29);
  EXPECT_EQ(h, 12);
  EXPECT_EQ(mi, 30);
  EXPECT_EQ(s, 15);
  // The zone is in seconds ahead of UTC, so 13:30:15 local is the same instant as 12:30:15 above.
  RS_SetTimeZone(3600);
  EXPECT_EQ(RS_FileDateToUnix(2024, 2, 29, 13, 30, 15), 1709209815);
  // The zone outlives this test inside the module, so the old one is put back.
  RS_SetTimeZone(old);
}

TEST(QuenlinkHelpers, TimeAndVersion) {
  EXPECT_EQ(ComGetVersion(), 0x0703);
  EXPECT_EQ(ComGetVersionEx(0), 0x0703);
  // Type 2 is served by the serial module but has no version of its own.
  EXPECT_EQ(ComGetVersionEx(2), 0);
  EXPECT_EQ(ComGetVersionEx(22), 0x0703);
  EXPECT_EQ(ComGetVersionEx(10), 0);  // no ISDN module on this system
  uint32_t t0 = ComGetSysTime();
  EXPECT_EQ(RS_Delay(20), 1);
  EXPECT_GE(ComGetElapsedTime(t0), 19u);
  char zmodem[16];
  EXPECT_EQ(TriggerGetZMODEM(zmodem, sizeof zmodem, 0), 6);
  // The literal is split because B is a hex digit and would otherwise be read as part of the \x18
  // escape.
  EXPECT_EQ(TriggerIsZMODEM("rz\r**\x18" "B00000000000000", 19), 1);
  EXPECT_EQ(TriggerIsZMODEM("hello", 5), 0);
}

}  // namespace
