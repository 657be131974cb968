// Energy to level: 10*log10(power) in dB, -99.94 (kMissingLevel) when the power is not above
// 0 or is 9.9e36 or more (the instrument's overload mark), and for a NaN.
//
// One function serves the translator, the record model and the program, so that a level
// shown, exported or delivered through the library is the same float everywhere. It is our
// own and not the C library's: it uses only IEEE additions, multiplications and conversions
// and a fixed table, in one code path of baseline x86-64 instructions (the file is built without
// floating-point contraction), so the result is the same on every x86-64 machine and in the
// scalar and the array form. It is within 1 ulp of the correctly rounded 10*log10(power).
#pragma once
#include <cstddef>

// -99.94 dB stands for "no level" everywhere in the record model; a level is present when it
// is strictly greater than this.
constexpr float kMissingLevel = -99.94f;

// 10*log10(power) when 0 < power < 9.9e36; -99.94 otherwise.
float PowerToLevel(float power);

// out[i] = PowerToLevel(in[i]) for i < n, several values at a time (in and out may be the same
// array, but must not overlap otherwise).
void PowersToLevels(const float* in, float* out, size_t n);
