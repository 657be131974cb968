// Arbitrary bytes as the instrument's run-length screen stream: the decoder may never read
// past the input nor write past the picture, and never produces more than a picture's bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "instmgr/screen/screen_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exact-size buffers, so the sanitizer sees any step past either end.
  std::vector<uint8_t> in(data, data + size);
  std::vector<uint8_t> out(screen::kPixels);
  const size_t produced = screen::DecodeRunLength(in.data(), in.size(), out.data());
  if (produced > screen::kPixels) std::abort();
  return 0;
}
