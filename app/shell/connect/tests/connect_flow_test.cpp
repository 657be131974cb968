// What the connect command derives from the instrument's answers.
#include <gtest/gtest.h>

#include "records/instrument/instrument_text.h"
#include "shell/connect/connect_flow.h"

namespace {

TEST(ConnectFlow, TitleFromProductModeAndSerial) {
  // Letters are skipped and leading zeros lost: "AB01234" gives 1234, which the title pads back to
  // 0001234. A text without digits gives 0.
  EXPECT_EQ(SerialNumberOf(u"AB01234"), 1234);
  EXPECT_EQ(SerialNumberOf(u"12345"), 12345);
  EXPECT_EQ(SerialNumberOf(u"XYZ"), 0);
  EXPECT_EQ(shell::ManagerTitle(shell::ProductName(3), u"NORV", SerialNumberOf(u"AB01234")),
            u"Model Q47 Instrument Manager - NORV (0001234)");
  EXPECT_EQ(shell::ProductName(1), u"Tidewell Vyx\u00AE");
  EXPECT_EQ(shell::ProductName(2), u"Pellacord\u2122 Vyx");
  EXPECT_EQ(shell::ProductName(7), u"");
}

TEST(ConnectFlow, FirmwareFloorAndMode) {
  // The floor itself passes: 1.116 is refused and 1.117 accepted. The model text matters too,
  // since a Q47 at 1.0 is not held to it.
  EXPECT_TRUE(shell::IsRefusedFirmware(u"Vyx", 1.116f));
  EXPECT_FALSE(shell::IsRefusedFirmware(u"Vyx", 1.117f));
  EXPECT_FALSE(shell::IsRefusedFirmware(u"Q47", 1.0f));
  // Only word 3 carries the mode; the initializer leaves words 4 to 15 at zero.
  const uint32_t fft[16] = {0, 0, 0, 2};
  const uint32_t rt60[16] = {0, 0, 0, 1};
  EXPECT_EQ(shell::ModeOf(3, 2.0f, fft).name, u"FFT");
  EXPECT_EQ(shell::ModeOf(3, 2.1f, rt60).mode, 1);
  EXPECT_EQ(shell::ModeOf(3, 1.9f, fft).mode, 0);  // older Q47 firmware has no modes
  EXPECT_EQ(shell::ModeOf(1, 2.0f, fft).name, u"NORV");
}

}  // namespace
