// The instrument's screen as it travels: 240 rows of 160 grey pixels, top row first, either
// raw or as a run-length stream (a signed count c: c > 0 repeats the next byte c times, c < 0
// copies the next -c bytes, 0 ends). No widgets.
#pragma once
#include <cstddef>
#include <cstdint>

namespace screen {

constexpr int kWidth = 160, kHeight = 240;
constexpr size_t kPixels = 38400;
constexpr size_t kReceived = 38404;  // what a reply carries (the array holds 38408)

// Decodes into out (kPixels bytes); the number of bytes produced. Every run stops at the end of
// the input as well as at kPixels output bytes, so a damaged stream never reads or writes past
// either buffer.
size_t DecodeRunLength(const uint8_t* in, size_t n, uint8_t* out);

}  // namespace screen
