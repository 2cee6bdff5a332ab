#!/usr/bin/env python3
"""Independent reference for the sweep's report line, for small grids.

Written separately from the C++ code, straight from the model's definition,
to produce the expected outputs of the end-to-end fixtures. Python floats are
IEEE doubles and ** on floats is the C library's pow, so every operation below
rounds exactly as the program's do when written in the same order.

Usage: sweep_ref.py PARAMETER_FILE   (simple layout only: header line, then
range lines and one text line each; no blank-line or CRLF quirks)
"""
import math
import sys


def read_ranges(path):
    lines = open(path).read().split("\n")
    ranges = []
    for k in range(16):
        lo, hi, n = lines[1 + 2 * k].split()[:3]
        ranges.append([float(lo), float(hi), int(n)])
    ranges[2][0] /= 100.0
    ranges[2][1] /= 100.0
    return ranges


def dmin(a, b):
    if math.isnan(a) or math.isnan(b):
        return a
    return a if a < b else b


def value(lo, hi, i, n):
    if n == 1:
        return lo
    return ((hi - lo) * float(i - 1)) / float(n - 1) + lo


def real_pow(x, y):
    # The C library's pow, except where Python raises instead of returning
    # NaN (negative base, non-integer exponent).
    try:
        return math.pow(x, y)
    except ValueError:
        if x < 0 and y != math.floor(y):
            return math.nan
        raise


def div(a, b):
    # IEEE division, which Python refuses for a zero divisor.
    if b != 0.0:
        return a / b
    if math.isnan(a) or a == 0.0:
        return math.nan
    return math.copysign(math.inf, a) * math.copysign(1.0, b)


def terms(R, p, q, h, f0, f1, f2):
    D = (1 - R) * p * q + R * q * h
    A = (f2 - f1) * q + (f1 - f0) * (1 - q)
    B = f1 * q + (1 - q) * f0
    K = f2 * q * q + 2 * f1 * q * (1 - q) + (1 - q) * f0 * (1 - q)
    return K, D * A + B * p, (1 - B) * p - D * A


def chisq(x, y, N):
    a, b, c, d = x * N, y * N, (1 - x) * N, (1 - y) * N
    num = (N + N) * (a * d - b * c) * (a * d - b * c)
    return div(num, (a + b) * (c + d) * (a + c) * (b + d))


def statistics(R, t, N, p1, q1, p2, q2, f01, f11, f21, f02, f12, f22, h1, h2):
    """X1 (mixed population) and X2 (averaged population) of one grid point."""
    u = 1 - t
    f0m = t * f01 + u * f02
    f1m = t * f11 + u * f12
    f2m = t * f21 + u * f22
    pm = t * p1 + u * p2
    qm = t * q1 + u * q2
    hm = t * h1 + u * h2
    K1, Jc1, Ju1 = terms(R, p1, q1, h1, f01, f11, f21)
    K2, Jc2, Ju2 = terms(R, p2, q2, h2, f02, f12, f22)
    Km, Jcm, Jum = terms(R, pm, qm, hm, f0m, f1m, f2m)
    K = t * K1 + u * K2
    pA = div(Jc1 * t + Jc2 * u, K)
    pU = div(Ju1 * t + Ju2 * u, 1 - K)
    qA = div(Jcm, Km)
    qU = div(Jum, 1 - Km)
    return chisq(pA, pU, N), chisq(qA, qU, N)


def off_sides(X1, X2, thr):
    prod = (X1 - thr) * (X2 - thr)
    return not (prod >= 0)


def sweep(P):
    c5 = c1 = 0

    def vals(k):
        lo, hi, n = P[k - 1]
        return [value(lo, hi, i, n) for i in range(1, n + 1)]

    def raise_low(k, v):
        P[k - 1][0] = -dmin(-P[k - 1][0], -v)

    for i1 in range(1, P[8][2] + 1):
        f01 = value(P[8][0], P[8][1], i1, P[8][2]); raise_low(10, f01)
        for i2 in range(1, P[11][2] + 1):
            f02 = value(P[11][0], P[11][1], i2, P[11][2]); raise_low(13, f02)
            for i3 in range(1, P[9][2] + 1):
                f11 = value(P[9][0], P[9][1], i3, P[9][2]); raise_low(11, f11)
                for i4 in range(1, P[12][2] + 1):
                    f12 = value(P[12][0], P[12][1], i4, P[12][2]); raise_low(14, f12)
                    for i5 in range(1, P[10][2] + 1):
                        f21 = value(P[10][0], P[10][1], i5, P[10][2])
                        for i6 in range(1, P[13][2] + 1):
                            f22 = value(P[13][0], P[13][1], i6, P[13][2])
                            for t in vals(1):
                                for g in vals(2):
                                    for th in vals(3):
                                        R = real_pow(1 - th, g)
                                        for N in vals(4):
                                            for p1 in vals(5):
                                                lo = -dmin(-P[6][0] * p1, -P[4][0]); hi = dmin(P[6][1] * p1, P[4][1])
                                                for i12 in range(1, P[6][2] + 1):
                                                    p2 = value(lo, hi, i12, P[6][2])
                                                    for q1 in vals(6):
                                                        qlo = -dmin(-P[7][0] * q1, -P[5][0]); qhi = dmin(P[7][1] * q1, P[5][1])
                                                        for i14 in range(1, P[7][2] + 1):
                                                            q2 = value(qlo, qhi, i14, P[7][2])
                                                            for h1 in vals(15):
                                                                for h2 in vals(16):
                                                                    X1, X2 = statistics(R, t, N, p1, q1, p2, q2, f01, f11, f21,
                                                                                        f02, f12, f22, h1, h2)
                                                                    c5 += off_sides(X1, X2, 3.8414)
                                                                    c1 += off_sides(X1, X2, 6.6345)
    return c5, c1


def main():
    P = read_ranges(sys.argv[1])
    total = 1
    for r in P:
        total *= r[2]
    c5, c1 = sweep(P)
    print("%f, %f" % (c5 / total, c1 / total))


if __name__ == "__main__":
    main()
