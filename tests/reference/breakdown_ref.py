#!/usr/bin/env python3
"""Independent reference for the --breakdown table, for small grids.

Visits the grid point by point in the literal nesting order (the helpers of
sweep_ref.py give the model and the statistics), remembers the index and the
value of every level at each point, and counts per parameter, index and
critical value the points, the discordant ones and which way they disagree.
Prints the tidy table as the program writes it: tab-separated, header first,
parameters in file order, then indices, then critical values (3.8414, 6.6345,
then those of the command line); the value column "%.10g" for an index that
takes one value and "min..max" for one whose value moves from pass to pass
("%.17g" for both ends when "%.10g" cannot tell them apart), with ";nan"
appended when some values are NaN and "nan" alone when none is a number;
value_min and value_max the least and the greatest number ("%.17g", -0 below
+0; "nan" when none is a number); the critical value in the shortest of
"%.15g", "%.16g", "%.17g" that reads back; the alpha column the ALPHA given
with a critical value as VALUE=ALPHA, empty for one given alone.

With --map X:Y (repeatable, X and Y the symbols or their forms without
parentheses), prints the --maps table of those maps instead: per map, x
index, y index and critical value the points with both indices and the
counts; each value as "%.17g" of its least number, "..%.17g" of the greatest
when that prints otherwise, ";nan" appended when some value is NaN and "nan"
alone when none is a number.

Usage: breakdown_ref.py PARAMETER_FILE [--map X:Y]... [CRITICAL_VALUE[=ALPHA]...] > expected.tsv
"""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sweep_ref import dmin, off_sides, read_ranges, real_pow, statistics, value  # noqa: E402

SYMBOLS = ["t", "g", "theta", "N", "p1", "q1", "p2", "q2", "f0(1)", "f1(1)", "f2(1)",
           "f0(2)", "f1(2)", "f2(2)", "h(1)", "h(2)"]


def direction(X1, X2, c):
    """(discordant, spurious, masked, undefined) of one point at c, each 0 or 1."""
    d1, d2 = X1 - c, X2 - c
    prod = d1 * d2
    if not off_sides(X1, X2, c):
        return (0, 0, 0, 0)
    if prod != prod:
        return (1, 0, 0, 1)
    return (1, int(d1 > 0 and d2 < 0), int(d1 < 0 and d2 > 0), 0)


def breakdown(P, critical, pairs=()):
    n = [P[k][2] for k in range(16)]
    # counts[j][k][i]: the four counts at critical[j] of index i + 1 of k + 1.
    counts = [[[[0, 0, 0, 0] for _ in range(n[k])] for k in range(16)] for _ in critical]
    # maps[m][j][(ix, iy)]: the four counts at critical[j] of the cell of
    # 1-based indices (ix, iy) of pairs[m] = (x, y), 0-based parameters.
    maps = [[{(ix, iy): [0, 0, 0, 0] for ix in range(1, n[x] + 1) for iy in range(1, n[y] + 1)}
             for _ in critical] for x, y in pairs]
    seen = [[set() for _ in range(n[k])] for k in range(16)]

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
        for j, c in enumerate(critical):
            d = direction(X1, X2, c)
            if d[0]:
                for k in range(16):
                    row = counts[j][k][idx[k] - 1]
                    for m in range(4):
                        row[m] += d[m]
                for m, (x, y) in enumerate(pairs):
                    cell = maps[m][j][(idx[x], idx[y])]
                    for c in range(4):
                        cell[c] += d[c]
        for k in range(16):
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
    return counts, values, maps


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


def round_trip(c):
    for digits in (15, 16):
        text = "%.*g" % (digits, c)
        if float(text) == c:
            return text
    return "%.17g" % c


def map_value_text(values):
    numbers, nan = value_range(values)
    if not numbers:
        return "nan"
    text = "%.17g" % numbers[0]
    if "%.17g" % numbers[-1] != text:
        text += "..%.17g" % numbers[-1]
    return text + (";nan" if nan else "")


def parameter_of(name):
    for k, s in enumerate(SYMBOLS):
        if name in (s, s.replace("(", "").replace(")", "")):
            return k
    raise SystemExit("unknown parameter " + name)


def main():
    args = sys.argv[1:]
    P = read_ranges(args.pop(0))
    pairs = []
    while args and args[0] == "--map":
        x, y = args[1].split(":")
        pairs.append((parameter_of(x), parameter_of(y)))
        del args[:2]
    critical = [3.8414, 6.6345]
    alpha = ["", ""]
    for text in args:
        value, _, level = text.partition("=")
        c = float(value)
        if c not in critical:
            critical.append(c)
            alpha.append(level)
    points = 1
    for r in P:
        points *= r[2]
    counts, seen, maps = breakdown(P, critical, pairs)
    if pairs:
        out = ["x_symbol\tx_index\tx_value\ty_symbol\ty_index\ty_value\tcritical\tpoints\t"
               "discordant\tspurious\tmasked\tundefined\tproportion\talpha"]
        for m, (x, y) in enumerate(pairs):
            pts = points // (P[x][2] * P[y][2])
            for ix in range(1, P[x][2] + 1):
                for iy in range(1, P[y][2] + 1):
                    for j, crit in enumerate(critical):
                        d = maps[m][j][(ix, iy)]
                        out.append("%s\t%d\t%s\t%s\t%d\t%s\t%s\t%d\t%d\t%d\t%d\t%d\t%.6f\t%s" % (
                            SYMBOLS[x], ix, map_value_text(seen[x][ix - 1]), SYMBOLS[y], iy,
                            map_value_text(seen[y][iy - 1]), round_trip(crit), pts, d[0], d[1],
                            d[2], d[3], d[0] / pts, alpha[j]))
        sys.stdout.write("\n".join(out) + "\n")
        return
    out = ["parameter\tsymbol\tindex\tvalue\tvalue_min\tvalue_max\tcritical\tpoints\t"
           "discordant\tspurious\tmasked\tundefined\tproportion\talpha"]
    for k in range(16):
        c = len(seen[k])
        for i in range(c):
            pts = points // c
            low, high = value_bounds(seen[k][i])
            for j, crit in enumerate(critical):
                d = counts[j][k][i]
                out.append("%d\t%s\t%d\t%s\t%s\t%s\t%s\t%d\t%d\t%d\t%d\t%d\t%.6f\t%s" % (
                    k + 1, SYMBOLS[k], i + 1, value_text(seen[k][i]), low, high,
                    round_trip(crit), pts, d[0], d[1], d[2], d[3], d[0] / pts, alpha[j]))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
