"""Straight-line transcription of the eigen-solver and Cholesky inverse
(1-based lists, IEEE double via Python floats, math.sqrt correctly rounded).
Prints C++ hex-float tables of the results for fixed inputs."""
import math

def dsign(a, b):
    return -abs(a) if b < 0 else abs(a)

def tridiag(a, n, d, e):
    for i in range(n, 1, -1):
        l = i - 1
        h = 0.0; scale = 0.0
        if l > 1:
            for k in range(1, l + 1):
                scale = scale + abs(a[i][k])
            if scale == 0.0:
                e[i] = a[i][l]
            else:
                for k in range(1, l + 1):
                    a[i][k] = a[i][k] / scale
                    h = h + a[i][k] * a[i][k]
                f = a[i][l]
                g = -math.sqrt(h) if f >= 0 else math.sqrt(h)
                e[i] = scale * g
                h = h - f * g
                a[i][l] = f - g
                f = 0.0
                for j in range(1, l + 1):
                    a[j][i] = a[i][j] / h
                    g = 0.0
                    for k in range(1, j + 1):
                        g = g + a[j][k] * a[i][k]
                    for k in range(j + 1, l + 1):
                        g = g + a[k][j] * a[i][k]
                    e[j] = g / h
                    f = f + e[j] * a[i][j]
                hh = f / (h + h)
                for j in range(1, l + 1):
                    f = a[i][j]
                    g = e[j] - hh * f
                    e[j] = g
                    for k in range(1, j + 1):
                        a[j][k] = a[j][k] - (f * e[k] + g * a[i][k])
        else:
            e[i] = a[i][l]
        d[i] = h
    d[1] = 0.0
    e[1] = 0.0
    for i in range(1, n + 1):
        l = i - 1
        if d[i] != 0.0:
            for j in range(1, l + 1):
                g = 0.0
                for k in range(1, l + 1):
                    g = g + a[i][k] * a[k][j]
                for k in range(1, l + 1):
                    a[k][j] = a[k][j] - g * a[k][i]
        d[i] = a[i][i]
        a[i][i] = 1.0
        for j in range(1, l + 1):
            a[j][i] = 0.0
            a[i][j] = 0.0

def tqli(a, d, n):
    e = [None] * (n + 1)
    tridiag(a, n, d, e)
    for i in range(2, n + 1):
        e[i - 1] = e[i]
    e[n] = 0.0
    total = 0
    for l in range(1, n + 1):
        it = 0
        while True:
            m = n
            for mm in range(l, n):
                dd = abs(d[mm]) + abs(d[mm + 1])
                if abs(e[mm]) + dd == dd:
                    m = mm
                    break
            if m == l:
                break
            if it == 30:
                raise RuntimeError("Too many iterations in tqli")
            it += 1
            total += 1
            g = (d[l + 1] - d[l]) / (2.0 * e[l])
            r = math.sqrt(g * g + 1.0)
            g = (d[m] - d[l]) + e[l] / (g + dsign(r, g))
            s = 1.0; c = 1.0; p = 0.0
            early = False
            for i in range(m - 1, l - 1, -1):
                f = s * e[i]
                b = c * e[i]
                r = math.sqrt(f * f + g * g)
                e[i + 1] = r
                if r == 0.0:
                    d[i + 1] = d[i + 1] - p
                    e[m] = 0.0
                    early = True
                    break
                s = f / r
                c = g / r
                g = d[i + 1] - p
                r = (d[i] - g) * s + 2.0 * c * b
                p = s * r
                d[i + 1] = g + p
                g = c * r - b
                for k in range(1, n + 1):
                    f = a[k][i + 1]
                    a[k][i + 1] = s * a[k][i] + c * f
                    a[k][i] = c * a[k][i] - s * f
            if early:
                continue
            d[l] = d[l] - p
            e[l] = g
            e[m] = 0.0
    return total

def cholinv(a, b, n):
    p = [None] * (n + 1)
    det = 1.0
    for i in range(1, n + 1):
        for j in range(i, n + 1):
            s = a[i][j]
            for k in range(i - 1, 0, -1):
                s = s - a[i][k] * a[j][k]
            if j == i:
                det = det * s
                p[i] = math.sqrt(s)
            else:
                a[j][i] = s / p[i]
    for i in range(1, n + 1):
        a[i][i] = 1.0 / p[i]
        for j in range(i + 1, n + 1):
            s = 0.0
            for k in range(i, j):
                s = s - a[j][k] * a[k][i]
            a[j][i] = s / p[j]
    for i in range(1, n + 1):
        for j in range(i + 1, n + 1):
            a[i][j] = 0.0
    for i in range(1, n + 1):
        for j in range(1, n + 1):
            b[i][j] = 0.0
            for k in range(1, n + 1):
                b[i][j] = a[k][i] * a[k][j] + b[i][j]
    return det

def onebased(rows):
    n = len(rows)
    return [None] + [[None] + [float(x) for x in r] for r in rows]

def hx(x):
    return x.hex()

# Symmetric input, given by its lower triangle (row i has i entries).
EIG5 = [[4.1], [-1.3, 2.7], [0.7, 0.9, -3.2], [2.2, -0.4, 1.6, 0.3], [-0.6, 1.9, 0.05, -2.5, 1.4]]
# Last row uncoupled left of the diagonal: the first reduction step is skipped.
# Entries near 1e-160: squares underflow, so a plane rotation comes out as r = 0
# and the sweep is cut short.
EIG3U = [[0.0], [-7.862445308368804e-161, 8.387138784213759e-161], [7.875175953915796e-161, 8.209633487854681e-161, -3.678626444782342e-161]]
# random_symmetric(2, 9) of the C++ tests scaled by 1e-162: subnormal squares,
# 30 QL passes for the first eigenvalue (the most allowed).
EIG2S = [[float.fromhex("-0x1.23e151b5e31bcp-539")],
         [float.fromhex("0x1.f387418c0a14fp-540"), float.fromhex("0x1.c5ea2e8467e5p-539")]]
EIG6 = [[1.5], [0.2, -0.8], [-1.1, 0.6, 2.9], [0.35, -2.4, 0.45, 0.1], [0.9, 0.3, -0.7, 1.2, -1.6],
        [0.0, 0.0, 0.0, 0.0, 0.0, 0.25]]
SPD4 = [[6.3, 1.2, -0.7, 0.45], [0, 5.1, 0.9, -1.3], [0, 0, 4.4, 0.6], [0, 0, 0, 3.7]]
# 7x7 M M^T / 7 + I with M[i][j] = ((3i + 5j) mod 11 - 5) / 4, rounded to six
# decimals: positive definite, with full rows so that the running sums are long.
def spd7():
    n = 7
    m = [[((3 * i + 5 * j) % 11 - 5) / 4 for j in range(n)] for i in range(n)]
    return [[round(sum(m[i][k] * m[j][k] for k in range(n)) / n + (1.0 if i == j else 0.0), 6)
             if j >= i else 0.0 for j in range(n)] for i in range(n)]
SPD7 = spd7()

def full_from_lower(low):
    n = len(low)
    return [[low[max(i, j)][min(i, j)] for j in range(n)] for i in range(n)]

for name, low in (("kEig5", EIG5), ("kEig6", EIG6), ("kEig3U", EIG3U), ("kEig2S", EIG2S)):
    n = len(low)
    a = onebased(full_from_lower(low))
    d = [None] * (n + 1)
    passes = tqli(a, d, n)
    print(f"// {name}: {passes} QL passes")
    print("d = {" + ", ".join(hx(d[i]) for i in range(1, n + 1)) + "}")
    for i in range(1, n + 1):
        print("  {" + ", ".join(hx(a[i][j]) for j in range(1, n + 1)) + "},")

import sys
SPD = SPD7 if len(sys.argv) > 1 else SPD4
n = len(SPD)
print("input:", SPD)
a = onebased([[SPD[min(i, j)][max(i, j)] for j in range(n)] for i in range(n)])
b = onebased([[0] * n for _ in range(n)])
det = cholinv(a, b, n)
print("det =", hx(det), det)
print("a:")
for i in range(1, n + 1):
    print("  {" + ", ".join(hx(a[i][j]) for j in range(1, n + 1)) + "},")
print("b:")
for i in range(1, n + 1):
    print("  {" + ", ".join(hx(b[i][j]) for j in range(1, n + 1)) + "},")
