#include "records/levels/power_level.h"

#include <emmintrin.h>

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

// power = 2^e * m with m in [sqrt(1/2), sqrt(2)); m lies in one of the table's intervals, whose
// row gives a float f = 1/c near 1/m and -10 log10 f in double. Then
//   level = e * 10 log10(2) + (-10 log10 f) + 10 log10(1 + r),  r = m f - 1,
// where m f is exact in double (24 x 24 bits) and so is r, |r| <= 2^-11. The series
// 10 log10(1 + r) = r (K - K/2 r + K/3 r^2), K = 10/ln(10), leaves out less than 2^-35 of the
// level, a few thousandths of a float's ulp, so the double result rounds to the correctly
// rounded float but for levels next to a halfway point. The interval holding 1 has f = 1
// exactly: a power next to 1 gives its small level to full precision.
alignas(16) constexpr double kTable[][2] = {
#include "records/levels/power_level_table.inc"
};
constexpr int kShift = 13;  // float steps per interval: 2^13
constexpr uint32_t kFirstInterval = 600;  // the table's row 0 is interval -600

constexpr double kDbPerOctave = 3.0102999566398119521;  // 10 log10(2)
constexpr double kDbPerNeper = 4.3429448190325182765;   // 10 / ln(10)
constexpr uint32_t kSqrtHalfBits = 0x3F3504F3u;         // the float under sqrt(1/2)
constexpr uint32_t kOneBits = 0x3F800000u;
constexpr uint32_t kSignBit = 0x80000000u;
// The overload mark: powers from here on carry no level.
constexpr uint32_t kOverloadBits = std::bit_cast<uint32_t>(9.9e36f);
constexpr uint32_t kSmallestNormalBits = 0x00800000u;

static_assert(sizeof kTable / sizeof kTable[0] ==
                  ((kSqrtHalfBits + 0x7FFFFFu - kOneBits + (1u << (kShift - 1))) >> kShift) + kFirstInterval + 1,
              "the table covers every interval");

// Unsigned a < b on 32-bit lanes.
inline __m128i LessUnsigned(__m128i a, __m128i b) {
  const __m128i flip = _mm_set1_epi32(int(kSignBit));
  return _mm_cmplt_epi32(_mm_xor_si128(a, flip), _mm_xor_si128(b, flip));
}

// The levels of two lanes: m and e as doubles, rows their table rows.
inline __m128d TwoLevels(__m128d m, __m128d e, const double* row0, const double* row1) {
  const __m128d a = _mm_load_pd(row0), b = _mm_load_pd(row1);
  const __m128d f = _mm_unpacklo_pd(a, b), db = _mm_unpackhi_pd(a, b);
  const __m128d r = _mm_sub_pd(_mm_mul_pd(m, f), _mm_set1_pd(1.0));
  __m128d q = _mm_set1_pd(kDbPerNeper / 3);
  q = _mm_add_pd(_mm_mul_pd(q, r), _mm_set1_pd(-kDbPerNeper / 2));
  q = _mm_add_pd(_mm_mul_pd(q, r), _mm_set1_pd(kDbPerNeper));
  return _mm_add_pd(_mm_mul_pd(e, _mm_set1_pd(kDbPerOctave)), _mm_add_pd(db, _mm_mul_pd(r, q)));
}

// Four levels of positive normal floats (their bits), the exponents shifted by eShift.
[[gnu::always_inline]] inline __m128 NormalLevels(__m128i bits, int32_t eShift) {
  // Counting from sqrt(1/2)'s bits, the exponent field is e and the mantissa field the offset
  // of m from sqrt(1/2) in float steps.
  const __m128i u = _mm_sub_epi32(bits, _mm_set1_epi32(int(kSqrtHalfBits)));
  const __m128i e = _mm_add_epi32(_mm_srai_epi32(u, 23), _mm_set1_epi32(eShift));
  const __m128i offset = _mm_and_si128(u, _mm_set1_epi32(0x007FFFFF));
  const __m128 m = _mm_castsi128_ps(_mm_add_epi32(offset, _mm_set1_epi32(int(kSqrtHalfBits))));
  // Row of m: intervals are centred on 1 + j steps of 2^13, counted from the first one.
  constexpr uint32_t kRowBias = kSqrtHalfBits - kOneBits + (1u << (kShift - 1)) + (kFirstInterval << kShift);
  const __m128i row = _mm_srli_epi32(_mm_add_epi32(offset, _mm_set1_epi32(int(kRowBias))), kShift);
  alignas(16) uint32_t rows[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(rows), row);
  const __m128d low = TwoLevels(_mm_cvtps_pd(m), _mm_cvtepi32_pd(e), kTable[rows[0]], kTable[rows[1]]);
  const __m128d high = TwoLevels(_mm_cvtps_pd(_mm_movehl_ps(m, m)), _mm_cvtepi32_pd(_mm_shuffle_epi32(e, 0xEE)),
                                 kTable[rows[2]], kTable[rows[3]]);
  return _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
}

// Any four powers: subnormals, and the powers that carry no level, are worked out here. A
// subnormal is the integer of its bits times 2^-149; that integer converts to a normal float
// (integer conversion sees no denormals-are-zero mode). Lanes without a level compute the
// level of 1 and are then replaced.
[[gnu::noinline]] __m128 AnyLevels(__m128i bits) {
  const __m128i subnormal = LessUnsigned(bits, _mm_set1_epi32(int(kSmallestNormalBits)));
  const __m128i scaled = _mm_castps_si128(_mm_cvtepi32_ps(_mm_and_si128(bits, _mm_set1_epi32(0x007FFFFF))));
  // 0 < power < 9.9e36: false for zero, negatives (sign bit), the overload mark and above,
  // infinities and NaNs.
  const __m128i valid = LessUnsigned(_mm_sub_epi32(bits, _mm_set1_epi32(1)), _mm_set1_epi32(int(kOverloadBits - 1)));
  __m128i b = _mm_or_si128(_mm_and_si128(subnormal, scaled), _mm_andnot_si128(subnormal, bits));
  b = _mm_or_si128(_mm_and_si128(valid, b), _mm_andnot_si128(valid, _mm_set1_epi32(int(kOneBits))));
  const __m128 sub = _mm_castsi128_ps(subnormal);
  const __m128 level = _mm_or_ps(_mm_and_ps(sub, NormalLevels(b, -149)), _mm_andnot_ps(sub, NormalLevels(b, 0)));
  const __m128 v = _mm_castsi128_ps(valid);
  return _mm_or_ps(_mm_and_ps(v, level), _mm_andnot_ps(v, _mm_set1_ps(kMissingLevel)));
}

[[gnu::always_inline]] inline __m128 Levels(__m128i bits) {
  // All four normal and under the overload mark: the short road.
  const __m128i normal = LessUnsigned(_mm_sub_epi32(bits, _mm_set1_epi32(int(kSmallestNormalBits))),
                                      _mm_set1_epi32(int(kOverloadBits - kSmallestNormalBits)));
  if (__builtin_expect(_mm_movemask_epi8(normal) == 0xFFFF, 1)) return NormalLevels(bits, 0);
  return AnyLevels(bits);
}

}  // namespace

float PowerToLevel(float power) {
  float level;
  PowersToLevels(&power, &level, 1);
  return level;
}

void PowersToLevels(const float* in, float* out, size_t n) {
  size_t i = 0;
  for (; i + 4 <= n; i += 4)
    _mm_storeu_ps(out + i, Levels(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i))));
  if (i < n) {
    // The last one to three powers go through the same four-lane step as all others.
    float last[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::memcpy(last, in + i, 4 * (n - i));
    _mm_storeu_ps(last, Levels(_mm_loadu_si128(reinterpret_cast<const __m128i*>(last))));
    std::memcpy(out + i, last, 4 * (n - i));
  }
}
