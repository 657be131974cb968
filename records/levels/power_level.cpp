#include "records/levels/power_level.h"

#include <bit>
#include <cstdint>

namespace {

// 10*log10(2) and 20/ln(10), to double precision.
constexpr double kDbPerOctave = 3.0102999566398119521;
constexpr double kTwiceDbPerNeper = 8.6858896380650365530;

// The overload mark: powers from here on carry no level.
constexpr float kOverloadPower = 9.9e36f;

// The level of one power, written so that a loop over it vectorises: integer and IEEE double
// arithmetic only, no branches (both sides of each choice are computed and one is taken).
//
// power = 2^e * m with m in [sqrt(1/2), sqrt(2)); ln m = 2 atanh(s) with s = (m-1)/(m+1),
// |s| <= 0.1716, whose series to s^17 leaves a relative error below 1e-15, far under half a
// float's ulp. m - 1 and m + 1 are exact in double, so levels near 0 dB keep their precision.
[[gnu::always_inline]] inline float Level(float power) {
  const uint32_t bits = std::bit_cast<uint32_t>(power);
  // A subnormal power is taken as the integer of its bits times 2^-149; that integer is a
  // normal float. Integer conversion sees no denormals-are-zero mode.
  const uint32_t subBits = std::bit_cast<uint32_t>(static_cast<float>(static_cast<int32_t>(bits & 0x007FFFFFu)));
  const uint32_t subnormal = 0u - static_cast<uint32_t>(bits < 0x00800000u);  // all ones or zero
  const uint32_t b = (subBits & subnormal) | (bits & ~subnormal);
  const uint32_t mantissa = b & 0x007FFFFFu;
  // Above sqrt(2) the mantissa is halved and the exponent raised.
  const uint32_t high = static_cast<uint32_t>(mantissa > 0x003504F3u);
  const int32_t e = static_cast<int32_t>((b >> 23) + high) - 127 - static_cast<int32_t>(149u & subnormal);
  const float m = std::bit_cast<float>(mantissa | (0x3F800000u - (high << 23)));
  const double md = static_cast<double>(m);
  const double s = (md - 1.0) / (md + 1.0);
  const double z = s * s;
  double p = 1.0 / 17.0;
  p = p * z + 1.0 / 15.0;
  p = p * z + 1.0 / 13.0;
  p = p * z + 1.0 / 11.0;
  p = p * z + 1.0 / 9.0;
  p = p * z + 1.0 / 7.0;
  p = p * z + 1.0 / 5.0;
  p = p * z + 1.0 / 3.0;
  p = p * z + 1.0;
  const double level = static_cast<double>(e) * kDbPerOctave + kTwiceDbPerNeper * (s * p);
  // 0 < power < 9.9e36 as an integer test of the bits: false for zero, negatives (sign bit),
  // the overload mark and above, infinities and NaNs.
  const uint32_t valid = 0u - static_cast<uint32_t>(bits - 1u < std::bit_cast<uint32_t>(kOverloadPower) - 1u);
  const uint32_t out = (std::bit_cast<uint32_t>(static_cast<float>(level)) & valid) |
                       (std::bit_cast<uint32_t>(kMissingLevel) & ~valid);
  return std::bit_cast<float>(out);
}

}  // namespace

float PowerToLevel(float power) { return Level(power); }

void PowersToLevels(const float* in, float* out, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = Level(in[i]);
}
