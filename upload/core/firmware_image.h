// The firmware image: a 64-byte header naming the instrument family and the firmware version,
// then the instrument's program. A CRC-32 over the whole file (its own four bytes taken as
// zero) guards it. The wizard checks an image before anything touches the instrument, and the
// instrument's boot loader checks the same value over what it was sent before it runs it.
//
//   offset  size  field
//   0       4     "NVFW"
//   4       2     header format, 1 (uint16, little-endian)
//   6       2     header size, 64
//   8       8     family: "Q47" or "Vyx", NUL-padded
//   16      4     firmware major (int32)
//   20      4     firmware minor (int32, 0..9)
//   24      4     firmware build (int32, 0..99)
//   28      4     program length in bytes (uint32, at least 1)
//   32      4     check value: CRC-32 (reflected 0xEDB88320) over the file, these 4 bytes zero
//   36      28    zero
//   64      ...   the program (exactly the length above; the file ends there)
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace upload {

constexpr size_t kImageHeaderSize = 64;
constexpr uint32_t kImageFormat = 1;
// The largest image: its 1,024-byte blocks, numbered from 0, stay clear of block 8191 (the
// instrument's identity block).
constexpr size_t kMaxImageSize = 8191u * 1024u;

enum class ImageError {
  kNone,
  kEmpty,       // no bytes at all
  kNotAnImage,  // no header of ours
  kTruncated,   // shorter than the header says
  kTooLong,     // bytes after the program
  kDamaged,     // the check value does not match
  kTooLarge,    // larger than an instrument's program memory
};

struct FirmwareImage {
  std::string family;  // "Q47", "Vyx"
  int major = 0, minor = 0, build = 0;
  std::vector<uint8_t> bytes;  // the whole file, header included
  // The version as the instrument writes it: "2.299" for 2, 2, 99.
  std::string VersionText() const;
  // The version as the server reads it: major + minor / 10 + build / 1000.
  float Version() const;
  // True when an instrument whose model text is `model` takes this image.
  bool FitsModel(const std::string& model) const;
};

uint32_t Crc32(std::span<const uint8_t> data, uint32_t crc = 0);

// Reads an image from its bytes; kNone and the image, or the reason it is refused.
ImageError ParseImage(std::span<const uint8_t> bytes, FirmwareImage* image);
// A readable sentence for a refusal.
std::string ImageErrorText(ImageError error);

// Builds an image (tests, the simulator's tools): header, program, check value.
std::vector<uint8_t> MakeImage(const std::string& family, int major, int minor, int build,
                               std::span<const uint8_t> program);

// The family an instrument's model text belongs to ("Vyx..." is a Vyx; "Q47..." a Q47).
std::string FamilyOfModel(const std::string& model);

}  // namespace upload
