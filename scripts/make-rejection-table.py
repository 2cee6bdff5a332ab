#!/usr/bin/env python3
"""Reference values of the rejection probability for tests/driver/model.

P(x, c) = Phi(sqrt x - sqrt c) + Phi(-sqrt x - sqrt c) at 50 digits, of the
exact square roots of the double inputs, on a fixed table of (x, c): x = 0,
subnormal and tiny x, x near c (relative offsets and a few ulps), a
logarithmic sweep, x up to the largest double and +inf, c from 1e-3 to 1e3,
and pseudo-random pairs from a fixed seed.

Usage: scripts/make-rejection-table.py > tests/driver/model/rejection_reference.tsv
Columns: x and c as C hexadecimal floats (exact), P to 25 significant digits.
"""
import math
import random

import mpmath as mp

mp.mp.dps = 50

CRITICAL = [1e-3, 0.01, 0.1, 0.5, 1.0, 2.705543454095404, 3.8414, 3.8415, 5.0, 6.6345,
            10.827566170662733, 15.0, 28.0, 100.0, 300.0, 1000.0]
TINY = [5e-324, 1e-320, 2.2250738585072014e-308, 1e-300, 1e-200, 1e-100, 1e-50, 1e-30,
        1e-20, 1e-16, 1e-12, 1e-8]
HUGE = [1e20, 1e50, 1e100, 1e200, 1e300, 1.7976931348623157e308, math.inf]


def probability(x, c):
    if x == math.inf:
        return mp.mpf(1)
    sx, sc = mp.sqrt(mp.mpf(x)), mp.sqrt(mp.mpf(c))
    r2 = mp.sqrt(2)
    return mp.erfc((sc - sx) / r2) / 2 + mp.erfc((sx + sc) / r2) / 2


def ulps_away(x, k):
    for _ in range(abs(k)):
        x = math.nextafter(x, math.inf if k > 0 else 0.0)
    return x


def inputs():
    for c in CRITICAL:
        xs = [0.0] + TINY + HUGE
        xs += [10.0 ** (e / 4) for e in range(-24, 25)]  # 1e-6 .. 1e6
        xs += [c * f for f in (0.5, 0.9, 0.99, 0.999, 1 - 1e-6, 1 - 1e-10, 1.0, 1 + 1e-10,
                               1 + 1e-6, 1.001, 1.01, 1.1, 2.0, 4.0, 10.0, 100.0)]
        xs += [ulps_away(c, k) for k in (-3, -1, 1, 3)]
        # Statistics whose near argument sqrt(x) - sqrt(c) spans the whole tail.
        xs += [(math.sqrt(c) + z) ** 2 for z in (0.5, 1, 2, 3, 5, 8, 12, 20, 30, 37, 38.5, 40)]
        for x in xs:
            yield x, c
    rng = random.Random(20270103)
    for _ in range(3000):
        x = 10.0 ** rng.uniform(-8, 8)
        c = 10.0 ** rng.uniform(-3, 3)
        yield x, c


print("x\tc\tP")
for x, c in inputs():
    xs = "inf" if x == math.inf else x.hex()
    print("%s\t%s\t%s" % (xs, c.hex(), mp.nstr(probability(x, c), 25, min_fixed=1, max_fixed=0)))
