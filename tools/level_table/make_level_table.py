#!/usr/bin/env python3
# Writes records/levels/power_level_table.inc, the reduction table of the level function
# (records/levels/power_level.cpp): python3 tools/level_table/make_level_table.py > records/levels/power_level_table.inc
#
# A power's mantissa m in [sqrt(1/2), sqrt(2)) falls into interval j by its top bits (2^13 float
# steps per interval). Each row holds 1/c_j rounded to a float (c_j the interval's centre; exactly
# 1 for the interval that holds 1, so levels near 0 dB keep their precision) and -10*log10 of that
# float, worked out with 200-bit arithmetic and rounded once to double.
import struct

import mpmath

mpmath.mp.prec = 200
SHIFT = 13
SQRT_HALF_BITS = 0x3F3504F3
ONE_BITS = 0x3F800000


def to_float(x):
    return struct.unpack('<f', struct.pack('<f', float(x)))[0]


half = 1 << (SHIFT - 1)
low = (SQRT_HALF_BITS - ONE_BITS + half) >> SHIFT
high = (SQRT_HALF_BITS + 0x7FFFFF - ONE_BITS + half) >> SHIFT
print("// Made by tools/level_table/make_level_table.py: {1/c, -10 log10(1/c)} per interval, %d rows" % (high - low + 1))
print("// from interval %d on." % low)
for j in range(low, high + 1):
    # Below 1 the float steps are half as wide as above it.
    c = mpmath.mpf(1) + j * mpmath.mpf(2) ** (SHIFT - (24 if j < 0 else 23))
    inv = 1.0 if j == 0 else to_float(1 / c)
    db = float(-10 * mpmath.log10(mpmath.mpf(inv)))
    print("    {%s, %s}," % (float.hex(inv), float.hex(db)))
