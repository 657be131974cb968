/*
 * Reads, checks and builds firmware image files: a little-endian header followed by the program.
 * ParseImage accepts a file only if its size, check value, family and version all hold, and
 * MakeImage writes the same layout. Both take the check value with its own field as zero, so a
 * layout change must be made in both.
 */
#include "upload/core/firmware_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace upload {
namespace {

uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

// Inverting at entry and exit lets a returned value be passed back in to continue over the next
// piece.
uint32_t Crc32(std::span<const uint8_t> data, uint32_t crc) {
  crc = ~crc;
  for (uint8_t b : data) {
    crc ^= b;
    // The subtraction gives all ones when the low bit is set and zero otherwise, which applies the
    // polynomial without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Build takes two digits: 1, 2 and 5 give "1.205", matching Version().
std::string FirmwareImage::VersionText() const {
  char text[48];
  std::snprintf(text, sizeof text, "%d.%d%02d", major, minor, build);
  return text;
}

float FirmwareImage::Version() const {
  return static_cast<float>(major) + static_cast<float>(minor) / 10.f + static_cast<float>(build) / 1000.f;
}

std::string FamilyOfModel(const std::string& model) {
  if (model.rfind("Vyx", 0) == 0) return "Vyx";
  if (model.rfind("Q47", 0) == 0) return "Q47";
  return std::string();
}

bool FirmwareImage::FitsModel(const std::string& model) const {
  const std::string f = FamilyOfModel(model);
  // An unknown model has an empty family, which would otherwise equal that of an unfilled image.
  return !f.empty() && f == family;
}

ImageError ParseImage(std::span<const uint8_t> bytes, FirmwareImage* image) {
  if (bytes.empty()) return ImageError::kEmpty;
  if (bytes.size() < 8 || std::memcmp(bytes.data(), "NVFW", 4) != 0) return ImageError::kNotAnImage;
  if (bytes.size() < kImageHeaderSize) return ImageError::kTruncated;
  const uint8_t* h = bytes.data();
  if (U16(h + 4) != kImageFormat || U16(h + 6) != kImageHeaderSize) return ImageError::kNotAnImage;
  const uint32_t length = U32(h + 28);
  if (length == 0) return ImageError::kNotAnImage;
  // Added in 64 bits, since a length near 2^32 would wrap and pass the size limit.
  const uint64_t total = uint64_t(kImageHeaderSize) + length;
  if (total > kMaxImageSize) return ImageError::kTooLarge;
  if (bytes.size() < total) return ImageError::kTruncated;
  if (bytes.size() > total) return ImageError::kTooLong;
  // The check value covers the file with its own field taken as zero.
  uint32_t crc = Crc32(bytes.first(32));
  static const uint8_t kZero[4] = {};
  crc = Crc32(kZero, crc);
  crc = Crc32(bytes.subspan(36), crc);
  if (crc != U32(h + 32)) return ImageError::kDamaged;
  const int major = static_cast<int>(U32(h + 16)), minor = static_cast<int>(U32(h + 20)),
            build = static_cast<int>(U32(h + 24));
  std::string family(reinterpret_cast<const char*>(h + 8), 8);
  // Without a zero byte, find gives npos and all 8 characters stay.
  family = family.substr(0, family.find('\0'));
  if (family != "Q47" && family != "Vyx") return ImageError::kNotAnImage;
  // Words from 2^31 up turn negative in the cast, hence the lower bounds.
  if (major < 0 || major > 99 || minor < 0 || minor > 9 || build < 0 || build > 99) return ImageError::kNotAnImage;
  // A null image means check only; otherwise it is written only after every check has passed.
  if (image) {
    image->family = family;
    image->major = major, image->minor = minor, image->build = build;
    image->bytes.assign(bytes.begin(), bytes.end());
  }
  return ImageError::kNone;
}

std::string ImageErrorText(ImageError error) {
  switch (error) {
    case ImageError::kNone: return std::string();
    case ImageError::kEmpty: return "The file is empty.";
    case ImageError::kNotAnImage: return "The file is not a firmware image.";
    case ImageError::kTruncated: return "The firmware image is incomplete (the file is shorter than its header says).";
    case ImageError::kTooLong: return "The firmware image has unexpected data after its end.";
    case ImageError::kDamaged: return "The firmware image is damaged (its check value does not match).";
    case ImageError::kTooLarge: return "The file is larger than any instrument's firmware.";
  }
  return std::string();
}

std::vector<uint8_t> MakeImage(const std::string& family, int major, int minor, int build,
                               std::span<const uint8_t> program) {
  std::vector<uint8_t> b(kImageHeaderSize + program.size(), 0);
  std::memcpy(b.data(), "NVFW", 4);
  // Only the low bytes are set; the high bytes stay zero.
  b[4] = kImageFormat, b[6] = kImageHeaderSize;
  std::memcpy(b.data() + 8, family.data(), std::min<size_t>(family.size(), 8));
  Put32(b.data() + 16, static_cast<uint32_t>(major));
  Put32(b.data() + 20, static_cast<uint32_t>(minor));
  Put32(b.data() + 24, static_cast<uint32_t>(build));
  Put32(b.data() + 28, static_cast<uint32_t>(program.size()));
  std::copy(program.begin(), program.end(), b.begin() + kImageHeaderSize);
  // Must come last, while bytes 32 to 35 are still zero.
  Put32(b.data() + 32, Crc32(b));
  return b;
}

}  // namespace upload
