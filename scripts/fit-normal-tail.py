#!/usr/bin/env python3
"""Coefficients of the normal upper tail of src/driver/model/rejection_formula.h.

The tail Q(z) = erfc(z / sqrt 2) / 2, z >= 0, is evaluated as

    Q(z) = exp(-z^2 / 2) * F(t) / (z + K),   t = (z - K) / (z + K),

where F(t) = (z + K) Q(z) exp(z^2 / 2) is smooth on [-1, 1] (it tends to
1 / sqrt(2 pi) as z grows), and exp(-r) on the reduced range |r| <= 0.35.
On 1 < z <= 8.5 the same form with K = 4.5 is fitted on that range of t
only, at degree 15 instead of 24.
For z <= 1 it is Q(z) = 1/2 - z G(z^2), G(w) = erf(sqrt(w / 2)) / (2 sqrt w)
a polynomial in w on [0, 1], which keeps the absolute error near Q = 1/2 at
a fraction of an ulp. All three polynomials are the Chebyshev interpolants of the function at 50 digits,
turned into monomial form (well conditioned here: the sum of the absolute
values of the coefficients stays near 2) and rounded to double.

Usage: scripts/fit-normal-tail.py   (prints the C++ arrays; needs python3-mpmath)
"""
import mpmath as mp

mp.mp.dps = 50
K = mp.mpf(5)
DEGREE_F = 24
# The same form on the middle range 1 < z <= 8.5 alone, where nearly every
# evaluation falls: a shift fitted to that range and a lower degree.
K_MIDDLE = mp.mpf("4.5")
MIDDLE_RANGE = (mp.mpf(1), mp.mpf("8.5"))
DEGREE_MIDDLE = 15
EXP_RANGE = mp.mpf("0.35")
DEGREE_EXP = 11
DEGREE_CENTRE = 11


def chebyshev_monomial(f, a, b, degree):
    """Monomial coefficients (in s = the argument itself) of the degree-`degree`
    interpolant of f at the Chebyshev points of [a, b]."""
    m = degree + 1
    u = [mp.cos(mp.pi * (j + mp.mpf(1) / 2) / m) for j in range(m)]
    vals = [f((a + b) / 2 + (b - a) / 2 * x) for x in u]
    cheb = [2 * mp.fsum(vals[j] * mp.cos(mp.pi * n * (j + mp.mpf(1) / 2) / m) for j in range(m)) / m
            for n in range(m)]
    cheb[0] /= 2
    # T_n as monomials in x, then x = (s - mid) / half.
    T = [[mp.mpf(1)], [mp.mpf(0), mp.mpf(1)]]
    for n in range(2, m):
        a2 = [mp.mpf(0)] + [2 * v for v in T[n - 1]]
        b2 = T[n - 2] + [mp.mpf(0)] * (len(a2) - len(T[n - 2]))
        T.append([a2[i] - b2[i] for i in range(len(a2))])
    in_x = [mp.mpf(0)] * m
    for n in range(m):
        for i, v in enumerate(T[n]):
            in_x[i] += cheb[n] * v
    mid, half = (a + b) / 2, (b - a) / 2
    # Expand sum in_x[i] ((s - mid) / half)^i.
    out = [mp.mpf(0)] * m
    for i, v in enumerate(in_x):
        for j in range(i + 1):
            out[j] += v * mp.binomial(i, j) * (-mid) ** (i - j) / half ** i
    return out


def tail_factor(t, K=K):
    if t == 1:
        return 1 / mp.sqrt(2 * mp.pi)
    z = K * (1 + t) / (1 - t)
    return (z + K) * mp.erfc(z / mp.sqrt(2)) / 2 * mp.exp(z * z / 2)


def middle_factor(t):
    return tail_factor(t, K_MIDDLE)


def show(name, coefficients):
    print("constexpr double %s[] = {" % name)
    for v in reversed(coefficients):  # highest degree first, as Horner reads them
        print("    %s," % repr(float(v)))
    print("};")


def centre_factor(w):
    if w == 0:
        return 1 / mp.sqrt(2 * mp.pi)
    return mp.erf(mp.sqrt(w / 2)) / (2 * mp.sqrt(w))


show("kCentre", chebyshev_monomial(centre_factor, mp.mpf(0), mp.mpf(1), DEGREE_CENTRE))
show("kTailFactor", chebyshev_monomial(tail_factor, mp.mpf(-1), mp.mpf(1), DEGREE_F))
show("kMiddleFactor",
     chebyshev_monomial(middle_factor, *[(z - K_MIDDLE) / (z + K_MIDDLE) for z in MIDDLE_RANGE],
                        DEGREE_MIDDLE))
show("kExpNeg", chebyshev_monomial(lambda r: mp.exp(-r), -EXP_RANGE, EXP_RANGE, DEGREE_EXP))
