// The WAV header builder: the two layouts and the largest sizes their 32-bit fields can state.
#include <gtest/gtest.h>

#include <string>

#include "comm/wave_header.h"
#include "fixtures.h"

namespace {

using fixtures::PeekU32;

TEST(WaveHeader, StereoLayout) {
  const std::vector<uint8_t> h = wave::PcmHeader(44100, 2, 1000);
  ASSERT_EQ(h.size(), wave::kHeaderBytes);
  EXPECT_EQ(std::string(h.begin(), h.begin() + 4), "RIFF");
  // The RIFF size leaves out its own tag and length field, 8 bytes: 44 - 8 + 1000 = 1036.
  EXPECT_EQ(PeekU32(h, 4), 1036u);
  EXPECT_EQ(std::string(h.begin() + 8, h.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(PeekU32(h, 16), 16u);
  EXPECT_EQ(h[20] | h[21] << 8, 1);  // PCM
  EXPECT_EQ(h[22] | h[23] << 8, 2);
  EXPECT_EQ(PeekU32(h, 24), 44100u);
  // 44100 frames of 2 channels at 2 bytes each make 176400 bytes per second; one frame is the 4
  // checked next.
  EXPECT_EQ(PeekU32(h, 28), 176400u);
  EXPECT_EQ(h[32] | h[33] << 8, 4);
  EXPECT_EQ(h[34] | h[35] << 8, 16);
  EXPECT_EQ(std::string(h.begin() + 36, h.begin() + 40), "data");
  EXPECT_EQ(PeekU32(h, 40), 1000u);
}

TEST(WaveHeader, SizesBeyondTheirFieldsAreRefused) {
  struct Case { uint32_t rate; uint16_t channels; uint64_t dataBytes; bool extended; size_t size; uint32_t riff; };
  // The plain header adds 36 to the data size and the extended one 38, so the first row of each
  // pair fills the RIFF field exactly and one byte more would wrap it to 0. In the last row
  // 0x80000000 * 2 bytes is 2^32, refused even without data.
  const Case cases[] = {
      {8000, 1, 0xFFFFFFFFull - 36, false, 44, 0xFFFFFFFFu},
      {8000, 1, 0xFFFFFFFFull - 35, false, 0, 0},
      {8000, 1, 0xFFFFFFFFull - 38, true, 46, 0xFFFFFFFFu},
      {8000, 1, 0xFFFFFFFFull - 37, true, 0, 0},
      {0x80000000u, 1, 0, false, 0, 0},  // bytes per second past 32 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dataBytes);
    const std::vector<uint8_t> h = wave::PcmHeader(c.rate, c.channels, c.dataBytes, c.extended);
    ASSERT_EQ(h.size(), c.size);
    // A refused header is an empty vector, with no RIFF size to read.
    if (c.size) {
      EXPECT_EQ(PeekU32(h, 4), c.riff);
    }
  }
}

}  // namespace
