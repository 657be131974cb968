#!/usr/bin/env python3
"""Reference values for the tonality tests, computed in double precision straight from the
objective method of ISO 1996-2 Annex C, without any code of the program.

Run once; its output is checked in as tonality_reference.txt, which tonality_test.cpp reads:

    python3 records/tonality/tests/tonality_reference.py > records/tonality/tests/tonality_reference.txt

Every case is a 6401-line spectrum of a 20 kHz span with 6400-line resolution (3.125 Hz per
line). The noise is  base + slope*line + 0.3*sin(1.7*line)  dB per line; tones replace single
lines. The candidate ranges (the lines that stand out of the noise by at least the seek delta
of 1 dB) are written down by hand for each case: a tone's lines plus nothing else, because the
ripple never changes the noise by 1 dB from one line to the next.

Tolerance: tonality_test.cpp compares lines, line ranges and the three flags exactly,
frequencies and bandwidths within 0.001 Hz, and every level (peak, Lpt, Lpn, delta Lta, Kt)
within 0.01 dB: the engine sums in single precision, this script in double precision.

Output: one line per case ("case <name> ranges <first-last,...> tones <count>"), then one
line per tone with its values in the order given by FIELDS.
"""
import math

DF = 20000.0 / 6400.0  # Hz per line
SPAN = 20000.0
CODE_LINES = 6400
LINES = 6401
R = 0.75  # regression half width as a fraction of the critical bandwidth
WINDOW = {0: 1.5, 1: 3.8, 2: 1.0}  # noise-bandwidth factor of Hanning, Flat Top, Rectangular
MISSING = -99.94

FIELDS = ("peak", "freq", "peakLevel", "toneBw", "critBw", "cbFirst", "cbLast", "regFirst", "regLast",
          "Lpt", "Lpn", "dLta", "Kt", "bwOk", "anaOk", "noiseBoth")


def noise(base, slope):
    return [base + slope * k + 0.3 * math.sin(1.7 * k) for k in range(LINES)]


def db_sum(levels):
    return 10.0 * math.log10(sum(10.0 ** (x / 10.0) for x in levels))


def in_ranges(ranges, k):
    return any(a <= k <= b for a, b in ranges)


def assess(L, ranges, rng, window):
    first, last = rng
    w = WINDOW.get(window, 0.0)
    peak = max(range(first, last + 1), key=lambda k: (L[k], -k))
    P = L[peak]
    if not P > max(L[first - 1], L[last + 1]) + 6.0:
        return None
    # Contiguous lines around the peak within 3 dB (bandwidth) and within 6 dB (tone level).
    def run(limit):
        lo = peak
        while lo - 1 >= first and P - L[lo - 1] <= limit:
            lo -= 1
        hi = peak
        while hi + 1 <= last and P - L[hi + 1] <= limit:
            hi += 1
        return lo, hi
    lo3, hi3 = run(3.0)
    lo6, hi6 = run(6.0)
    f = peak * DF
    bc = 100.0 if f <= 500.0 else 0.2 * f
    tone_bw = DF * (hi3 - lo3 + 1)
    cb_first = int(max(0.0, f - bc / 2) / DF + 0.5)
    cb_last = int(min(f + bc / 2, SPAN) / DF + 0.5)
    h = int(R * bc / DF + 0.5)
    reg_first = max(0, peak - h)
    reg_last = min(peak + h, CODE_LINES, LINES - 1)
    # Least-squares line through the noise lines of the regression span.
    xs = [k for k in range(reg_first, reg_last + 1) if not in_ranges(ranges, k)]
    n = len(xs)
    mx = sum(xs) / n
    my = sum(L[k] for k in xs) / n
    sxx = sum((x - mx) ** 2 for x in xs)
    sxy = sum((x - mx) * (L[x] - my) for x in xs)
    b = sxy / sxx
    a = my - b * mx
    bw_ok = 0.1 * bc > tone_bw
    ana_ok = w > 0 and 100.0 * w * DF / bc < 5.0
    if w > 0:
        lpt = db_sum(L[lo6:hi6 + 1]) - 10.0 * math.log10(w)
    else:
        lpt = MISSING
    if bw_ok and ana_ok:
        lpn = db_sum([a + b * k for k in range(cb_first, cb_last + 1)]) - 10.0 * math.log10(w)
        dlta = lpt - lpn + 2.0 + math.log10(1.0 + (f / 502.0) ** 2.5)
        kt = 6.0 if dlta > 10.0 else (dlta - 4.0 if dlta >= 4.0 else 0.0)
    else:
        lpn = dlta = kt = MISSING
    below = sum(1 for k in range(reg_first, peak) if not in_ranges(ranges, k))
    above = sum(1 for k in range(peak, reg_last) if not in_ranges(ranges, k))
    noise_both = below >= 1 and above >= 1
    return (peak, f, P, tone_bw, bc, cb_first, cb_last, reg_first, reg_last, lpt, lpn, dlta, kt,
            int(bw_ok), int(ana_ok), int(noise_both))


def case(name, base, slope, tones, ranges, window=0, all_missing=False):
    L = noise(base, slope)
    for line, level in tones.items():
        L[line] = level
    if all_missing:
        L = [MISSING] * LINES
    results = [t for t in (assess(L, ranges, r, window) for r in ranges) if t is not None]
    print("case %s window %d base %g slope %g tones %s ranges %s found %d" % (
        name, window, base, slope,
        ",".join("%d:%g" % kv for kv in sorted(tones.items())) or "-",
        ",".join("%d-%d" % r for r in ranges) or "-", len(results)))
    for t in results:
        print("tone " + " ".join(("%.6f" % v) if isinstance(v, float) else str(v) for v in t))


PURE = {319: 65.0, 320: 70.0, 321: 65.0}
print("# " + " ".join(FIELDS))
case("pure", 40.0, 0.0, PURE, [(319, 321)])
case("two_in_band", 55.0, -0.005, {639: 66.5, 640: 72.0, 641: 67.0, 659: 70.0, 660: 75.0, 661: 69.5},
     [(639, 641), (659, 661)])
case("edges", 45.0, 0.0, {2: 62.2, 3: 68.0, 4: 62.5, 6389: 60.5, 6390: 66.0, 6391: 61.0},
     [(2, 4), (6389, 6391)])
case("broad", 40.0, 0.0, {31: 68.0, 32: 70.0, 33: 69.0, 34: 68.0}, [(31, 34)])
case("weak_bump", 40.0, 0.0, {999: 42.0, 1000: 44.0, 1001: 42.0}, [(999, 1001)])
case("no_tone", 40.0, -0.002, {}, [])
case("all_missing", 0.0, 0.0, {}, [], all_missing=True)
case("flat_top", 40.0, 0.0, PURE, [(319, 321)], window=1)
case("unknown_window", 40.0, 0.0, PURE, [(319, 321)], window=3)
