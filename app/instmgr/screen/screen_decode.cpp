/*
 * Expands the stream in one forward pass, with separate positions for input used and output
 * produced.
 */
#include "instmgr/screen/screen_decode.h"

#include <algorithm>
#include <cstring>

namespace screen {

size_t DecodeRunLength(const uint8_t* in, size_t n, uint8_t* out) {
  size_t i = 0, o = 0;
  while (i < n && o < kPixels) {
    const int c = static_cast<int8_t>(in[i++]);
    if (c == 0) break;
    if (c > 0) {
      if (i >= n) break;
      const size_t run = std::min<size_t>(static_cast<size_t>(c), kPixels - o);
      std::memset(out + o, in[i++], run);
      o += run;
    } else {
      // The count is negated as an int, so -128 gives 128; the copy is then cut to the shorter of
      // the two buffers' remainders.
      const size_t run = std::min({static_cast<size_t>(-c), kPixels - o, n - i});
      std::memcpy(out + o, in + i, run);
      o += run;
      i += static_cast<size_t>(-c) <= n - i ? static_cast<size_t>(-c) : n - i;
    }
  }
  return o;
}

}  // namespace screen
