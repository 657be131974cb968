#include "records/levels/power_level.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

namespace {

// Distance in representable floats (both finite, same sign).
int64_t UlpDistance(float a, float b) {
  auto key = [](float f) {
    const int32_t i = std::bit_cast<int32_t>(f);
    return i < 0 ? int64_t(INT32_MIN) - i : int64_t(i);
  };
  return std::llabs(key(a) - key(b));
}

// The correctly rounded level, from long double.
float Reference(float power) { return static_cast<float>(10.0L * std::log10(static_cast<long double>(power))); }

TEST(PowerToLevel, MarksAndExactValues) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float missing[] = {0.0f, -0.0f, -1.0f, -inf, inf, nan, 9.9e36f, 1e37f, std::numeric_limits<float>::max()};
  for (float p : missing) EXPECT_EQ(std::bit_cast<uint32_t>(PowerToLevel(p)), std::bit_cast<uint32_t>(kMissingLevel)) << p;
  struct Case {
    float power;
    float level;
  };
  const Case cases[] = {
      {1.0f, 0.0f},
      {10.0f, 10.0f},
      {100.0f, 20.0f},
      {1e-3f, -30.0f},
      {std::nextafter(9.9e36f, 0.0f), Reference(std::nextafter(9.9e36f, 0.0f))},
      {std::numeric_limits<float>::min(), Reference(std::numeric_limits<float>::min())},
      {std::numeric_limits<float>::denorm_min(), Reference(std::numeric_limits<float>::denorm_min())},
      {3e-42f, Reference(3e-42f)},
  };
  for (const Case& c : cases) EXPECT_LE(UlpDistance(PowerToLevel(c.power), c.level), 1) << c.power;
}

// The array form gives the scalar form's bits, also in place and for lengths that leave a
// remainder after the vector steps.
TEST(PowerToLevel, ArrayFormMatchesScalar) {
  std::vector<float> in;
  for (int i = 0; i < 37; ++i) in.push_back(std::pow(10.0f, float(i) * 0.37f - 3.0f));
  in[5] = 0.0f;
  in[11] = -2.0f;
  in[20] = 1e37f;
  in[30] = 1e-40f;
  std::vector<float> out(in.size());
  PowersToLevels(in.data(), out.data(), in.size());
  std::vector<float> inPlace = in;
  PowersToLevels(inPlace.data(), inPlace.data(), inPlace.size());
  for (size_t i = 0; i < in.size(); ++i) {
    EXPECT_EQ(std::bit_cast<uint32_t>(out[i]), std::bit_cast<uint32_t>(PowerToLevel(in[i]))) << i;
    EXPECT_EQ(std::bit_cast<uint32_t>(inPlace[i]), std::bit_cast<uint32_t>(out[i])) << i;
  }
}

// Every float from 2^-7 (-21 dB) to 2^60 (180.6 dB), the energies the instruments store, is
// within 1 ulp of the correctly rounded level. The long-double reference takes log10 of each
// mantissa once and adds the binade's share, e log10(2), whose error in long double is far
// below a float's ulp.
TEST(PowerToLevel, WithinOneUlpOverTheInstrumentRange) {
  constexpr int kLowExponent = -7;
  constexpr int kHighExponent = 59;
  constexpr int kBinades = kHighExponent - kLowExponent + 1;
  constexpr uint32_t kMantissas = 1u << 23;
  const long double log10of2 = std::log10(2.0L);
  std::atomic<uint64_t> beyond{0}, inexact{0};
  auto work = [&](uint32_t from, uint32_t to) {
    float in[kBinades], out[kBinades];
    uint64_t far = 0, off = 0;
    for (uint32_t mantissa = from; mantissa < to; ++mantissa) {
      const float m = std::bit_cast<float>(0x3F800000u | mantissa);
      const long double lm = std::log10(static_cast<long double>(m));
      for (int k = 0; k < kBinades; ++k) in[k] = std::ldexp(m, kLowExponent + k);
      PowersToLevels(in, out, kBinades);
      for (int k = 0; k < kBinades; ++k) {
        const float exact = static_cast<float>(10.0L * (lm + static_cast<long double>(kLowExponent + k) * log10of2));
        const int64_t d = UlpDistance(out[k], exact);
        far += d > 1;
        off += d != 0;
      }
    }
    beyond += far;
    inexact += off;
  };
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t)
    pool.emplace_back(work, uint32_t(uint64_t(kMantissas) * t / threads), uint32_t(uint64_t(kMantissas) * (t + 1) / threads));
  for (std::thread& t : pool) t.join();
  EXPECT_EQ(beyond.load(), 0u);
  // The double evaluation leaves the float rounding wrong only next to a halfway point.
  EXPECT_LT(inexact.load(), uint64_t(kBinades) * kMantissas / 100000);
}

}  // namespace
