// The firmware image as the wizard and the instrument read it: a good image and every way a
// file is refused, each built byte by byte here rather than by the code under test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "upload/core/firmware_image.h"

namespace {

using upload::ImageError;

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// CRC-32 (IEEE, reflected) bit by bit, as written in any textbook.
uint32_t ReferenceCrc(const std::vector<uint8_t>& b) {
  uint32_t c = 0xFFFFFFFF;
  for (uint8_t byte : b) {
    c ^= byte;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320 : c >> 1;
  }
  return ~c;
}

// A header written field by field as the README lays it out, the check value over the file.
std::vector<uint8_t> Image(const char* family, int major, int minor, int build, size_t programBytes) {
  std::vector<uint8_t> b(64 + programBytes, 0);
  std::memcpy(b.data(), "NVFW", 4);
  b[4] = 1, b[6] = 64;
  std::memcpy(b.data() + 8, family, std::strlen(family));
  Put32(b, 16, major), Put32(b, 20, minor), Put32(b, 24, build);
  Put32(b, 28, static_cast<uint32_t>(programBytes));
  for (size_t i = 0; i < programBytes; ++i) b[64 + i] = static_cast<uint8_t>(i * 7 + 3);
  Put32(b, 32, ReferenceCrc(b));
  return b;
}

TEST(FirmwareImage, ReadsTheHeaderAndMatchesTheModel) {
  const std::vector<uint8_t> bytes = Image("Q47", 2, 3, 5, 3000);
  EXPECT_EQ(upload::Crc32(std::vector<uint8_t>{'1', '2', '3', '4', '5', '6', '7', '8', '9'}), 0xCBF43926u);
  EXPECT_EQ(upload::MakeImage("Q47", 2, 3, 5, std::span(bytes).subspan(64)), bytes);
  upload::FirmwareImage image;
  ASSERT_EQ(upload::ParseImage(bytes, &image), ImageError::kNone);
  EXPECT_EQ(image.family, "Q47");
  EXPECT_EQ(image.VersionText(), "2.305");
  EXPECT_FLOAT_EQ(image.Version(), 2.305f);
  EXPECT_TRUE(image.FitsModel("Q47"));
  EXPECT_FALSE(image.FitsModel("Vyx 2"));
  EXPECT_FALSE(image.FitsModel(""));
  ASSERT_EQ(upload::ParseImage(Image("Vyx", 1, 1, 17, 1), &image), ImageError::kNone);
  EXPECT_EQ(image.VersionText(), "1.117");
  EXPECT_TRUE(image.FitsModel("Vyx 2"));
}

TEST(FirmwareImage, RefusesWhatIsNotAWholeImage) {
  const std::vector<uint8_t> good = Image("Q47", 2, 3, 5, 2048);
  auto changed = [&](size_t at, uint8_t v) {
    std::vector<uint8_t> b = good;
    b[at] ^= v;
    return b;
  };
  std::vector<uint8_t> other = Image("X99", 2, 3, 5, 16);
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  std::vector<uint8_t> header = Image("Q47", 2, 3, 5, 0);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    ImageError error;
  } cases[] = {
      {"empty", {}, ImageError::kEmpty},
      {"text", std::vector<uint8_t>(100, 'x'), ImageError::kNotAnImage},
      {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 40), ImageError::kTruncated},
      {"program cut", std::vector<uint8_t>(good.begin(), good.end() - 1), ImageError::kTruncated},
      {"bytes after the end", longer, ImageError::kTooLong},
      {"program bit", changed(64 + 1000, 0x10), ImageError::kDamaged},
      {"version bit", changed(20, 0x01), ImageError::kDamaged},
      {"check value bit", changed(33, 0x80), ImageError::kDamaged},
      {"unknown family", other, ImageError::kNotAnImage},
      {"no program", header, ImageError::kNotAnImage},
  };
  for (const Case& c : cases) EXPECT_EQ(upload::ParseImage(c.bytes, nullptr), c.error) << c.what;

  // An image whose blocks would reach the identity block (8191) is refused by its header alone.
  std::vector<uint8_t> huge = Image("Q47", 2, 3, 5, 16);
  Put32(huge, 28, 8191u * 1024u);
  EXPECT_EQ(upload::ParseImage(huge, nullptr), ImageError::kTooLarge);
}

}  // namespace
