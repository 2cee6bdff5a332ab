#!/usr/bin/env python3
"""Independent reference for the --breakdown table, for small grids.

Visits the grid point by point in the literal nesting order (the helpers of
sweep_ref.py give the model and the statistics), remembers the index and the
value of every level at each point, and counts per parameter and index the
points and the discordant ones. Prints the table as the program writes it:
tab-separated, header first, parameters in file order, the value column
"%.10g" for an index that takes one value and "min..max" for one whose value
moves from pass to pass ("%.17g" for both ends when "%.10g" cannot tell them
apart), with ";nan" appended when some values are NaN and "nan" alone when
none is a number; then value_min and value_max, the least and the greatest
number ("%.17g", -0 below +0; "nan" when none is a number).

Usage: breakdown_ref.py PARAMETER_FILE > expected.tsv
"""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sweep_ref import dmin, off_sides, read_ranges, real_pow, statistics, value  # noqa: E402

SYMBOLS = ["t", "g", "theta", "N", "p1", "q1", "p2", "q2", "f0(1)", "f1(1)", "f2(1)",
           "f0(2)", "f1(2)", "f2(2)", "h(1)", "h(2)"]


def breakdown(P):
    n = [P[k][2] for k in range(16)]
    at5 = [[0] * n[k] for k in range(16)]
    at1 = [[0] * n[k] for k in range(16)]
    seen = [[set() for _ in range(n[k])] for k in range(16)]
    total = [0, 0]

    def raise_low(k, v):
        P[k - 1][0] = -dmin(-P[k - 1][0], -v)

    def levels(k):
        lo, hi, c = P[k - 1]
        return [(i, value(lo, hi, i, c)) for i in range(1, c + 1)]

    # idx[k - 1], val[k - 1]: the current index and value of parameter k.
    idx = [0] * 16
    val = [0.0] * 16

    def point():
        t, g, th, N, p1, q1, p2, q2 = val[0:8]
        f01, f11, f21, f02, f12, f22, h1, h2 = val[8:16]
        X1, X2 = statistics(real_pow(1 - th, g), t, N, p1, q1, p2, q2, f01, f11, f21, f02, f12, f22,
                            h1, h2)
        d5 = off_sides(X1, X2, 3.8414)
        d1 = off_sides(X1, X2, 6.6345)
        total[0] += d5
        total[1] += d1
        for k in range(16):
            at5[k][idx[k] - 1] += d5
            at1[k][idx[k] - 1] += d1
            seen[k][idx[k] - 1].add(struct.pack("<d", val[k]))

    def at(k, i, v):
        idx[k - 1] = i
        val[k - 1] = v

    for i9, f01 in levels(9):
        at(9, i9, f01); raise_low(10, f01)
        for i12, f02 in levels(12):
            at(12, i12, f02); raise_low(13, f02)
            for i10, f11 in levels(10):
                at(10, i10, f11); raise_low(11, f11)
                for i13, f12 in levels(13):
                    at(13, i13, f12); raise_low(14, f12)
                    for i11, f21 in levels(11):
                        at(11, i11, f21)
                        for i14, f22 in levels(14):
                            at(14, i14, f22)
                            for i1, t in levels(1):
                                at(1, i1, t)
                                for i2, g in levels(2):
                                    at(2, i2, g)
                                    for i3, th in levels(3):
                                        at(3, i3, th)
                                        for i4, N in levels(4):
                                            at(4, i4, N)
                                            for i5, p1 in levels(5):
                                                at(5, i5, p1)
                                                lo = -dmin(-P[6][0] * p1, -P[4][0])
                                                hi = dmin(P[6][1] * p1, P[4][1])
                                                for i7 in range(1, n[6] + 1):
                                                    at(7, i7, value(lo, hi, i7, n[6]))
                                                    for i6, q1 in levels(6):
                                                        at(6, i6, q1)
                                                        qlo = -dmin(-P[7][0] * q1, -P[5][0])
                                                        qhi = dmin(P[7][1] * q1, P[5][1])
                                                        for i8 in range(1, n[7] + 1):
                                                            at(8, i8, value(qlo, qhi, i8, n[7]))
                                                            for i15, h1 in levels(15):
                                                                at(15, i15, h1)
                                                                for i16, h2 in levels(16):
                                                                    at(16, i16, h2)
                                                                    point()
    values = [[[struct.unpack("<d", b)[0] for b in s] for s in seen[k]] for k in range(16)]
    return at5, at1, values, total


def value_range(values):
    """The numbers among `values` (ordered by value, -0 below +0) and whether
    some value is NaN."""
    numbers = sorted((v for v in values if not math.isnan(v)), key=lambda v: (v, math.copysign(1, v)))
    return numbers, any(math.isnan(v) for v in values)


def value_text(values):
    numbers, nan = value_range(values)
    if not numbers:
        return "nan"
    lo, hi = numbers[0], numbers[-1]
    if same_bits(lo, hi):
        text = "%.10g" % lo
    else:
        a, b = "%.10g" % lo, "%.10g" % hi
        if a == b:
            a, b = "%.17g" % lo, "%.17g" % hi
        text = a + ".." + b
    return text + (";nan" if nan else "")


def value_bounds(values):
    """The value_min and value_max columns: "%.17g" of the least and the
    greatest number, "nan" for both when no value is a number."""
    numbers, _ = value_range(values)
    if not numbers:
        return "nan", "nan"
    return "%.17g" % numbers[0], "%.17g" % numbers[-1]


def same_bits(a, b):
    return struct.pack("<d", a) == struct.pack("<d", b)


def main():
    P = read_ranges(sys.argv[1])
    points = 1
    for r in P:
        points *= r[2]
    at5, at1, seen, _ = breakdown(P)
    out = ["parameter\tsymbol\tindex\tvalue\tvalue_min\tvalue_max\tpoints\tdiscordant_5\t"
           "discordant_1\tproportion_5\tproportion_1"]
    for k in range(16):
        c = len(at5[k])
        for i in range(c):
            pts = points // c
            low, high = value_bounds(seen[k][i])
            out.append("%d\t%s\t%d\t%s\t%s\t%s\t%d\t%d\t%d\t%.6f\t%.6f" % (
                k + 1, SYMBOLS[k], i + 1, value_text(seen[k][i]), low, high, pts, at5[k][i],
                at1[k][i], at5[k][i] / pts, at1[k][i] / pts))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
