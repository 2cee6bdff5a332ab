#ifndef ADMIXSWEEP_REJECTION_FORMULA_H
#define ADMIXSWEEP_REJECTION_FORMULA_H

// The arithmetic of the rejection probability (rejection_probability.h),
// written once over the lane type so that the scalar function and every
// vector variant of the kernel evaluate the same operations in the same
// order: each lane gives exactly the scalar function's bits.
//
// D is double or a GCC generic vector of doubles; U is the unsigned 64-bit
// integer type (or vector) of the same layout. Only +, -, *, / of doubles,
// comparisons and selections, and exact bit manipulations (sign clearing,
// truncation of a significand, building a power of two) are used: with
// -ffp-contract=off nothing is fused, so no instruction set can round
// differently. Everything has internal linkage (an unnamed namespace): each
// source compiled for an instruction set keeps its own copy.
//
// The normal upper tail Q(z) = erfc(z / sqrt 2) / 2 is, for z <= 1, 1/2 -
// z G(z^2) with G a degree-11 polynomial, and for 1 < z <= kTailEnd
//
//     Q(z) = exp(-z^2 / 2) * F(t) / (z + K),   t = (z - K) / (z + K),
//
// where F(t) = (z + K) Q(z) exp(z^2 / 2) is smooth on t in [-1, 1] (it goes
// from K / 2 at z = 0 to 1 / sqrt(2 pi) as z grows): on the middle piece
// 1 < z <= 8.5, where nearly every evaluation falls, K = 4.5 and F is a
// degree-15 polynomial on that range of t; beyond it K = 5 and F is of
// degree 24 on [-1, 1]; both Chebyshev interpolants
// (scripts/fit-normal-tail.py). In operations (vector instructions, the
// lane's share of the work), a tail costs about 28 on the central piece, 87
// on the middle one (a division, 33 for F, 49 for the exponential) and 106
// beyond; the arguments and their combination about 24 more.
// exp(-z^2 / 2) is formed without rounding z^2: z = zh + zl with zh the top
// 26 bits of z, so z^2 / 2 = hi + lo with hi = zh * zh / 2 exact and lo =
// zl * (z + zh) / 2 (below 2^-25 hi); hi is reduced by n ln 2 exactly (ln 2
// in two parts, the first with 32 bits), exp(-r) on |r| <= 0.35 is a
// degree-11 polynomial, and 2^-n is put in as two exact powers of two so
// that only the last product can round into the subnormal range.

#include <cstdint>
#include <limits>

namespace admixsweep {
namespace {
namespace rejection_formula_detail {

// Beyond this argument Q(z) is below the least subnormal (Q(38.5) < 2^-1075):
// larger arguments, infinities and NaNs are clamped to it.
constexpr double kTailEnd = 39.0;
constexpr double kTailShift = 5.0;  // K above
// The middle piece 1 < z <= kMiddleEnd, where nearly every evaluation falls,
// has its own K and a polynomial of degree 15.
constexpr double kMiddleEnd = 8.5;
constexpr double kMiddleShift = 4.5;
// Q(8.5) < 1e-17 < 2^-54: a tail beyond this is below half an ulp of any
// probability of 1/2 or more.
constexpr double kNegligible = 8.5;

// Highest degree first.
constexpr double kCentre[] = {
    -1.6878231631896875e-13, 5.003033458919368e-12, -1.1285002144059668e-10, 2.2733770173468317e-09,
    -4.122657837266453e-08,  6.659693114915888e-07, -9.444656248413156e-06,  0.00011543468761421087,
    -0.001187328215480253,   0.009973557010035806,  -0.06649038006690544,    0.3989422804014327,
};
constexpr double kTailFactor[] = {
    1.293585043172264e-10,   -1.3257025388451077e-10, -1.5616328191231981e-09,
    1.2682007125726964e-09,  1.1312676436572751e-08,  -6.932887246302887e-09,
    -7.048962494230879e-08,  3.856007040219001e-08,   4.364151268952791e-07,
    -3.3353249867432987e-07, -2.770734796050303e-06,  3.979355531855443e-06,
    1.6681634711293694e-05,  -4.976232562740196e-05,  -5.937580520734689e-05,
    0.0005448989678067301,   -0.0007978693896214666,  -0.0029933767588929696,
    0.02079506679927978,     -0.0691186387070788,     0.16502036617040705,
    -0.3135331566712811,     0.4953056159699761,      -0.665382502890057,
    0.769193049750063,
};
constexpr double kMiddleFactor[] = {
    3.894635335503362e-07,   2.8359699893251615e-06,  3.2724568000751627e-06,
    -1.4406085625677586e-05, -1.6007761254071937e-05, 0.00011205175638010978,
    6.3917431118603605e-06,  -0.0009177459019889633,  0.00174882991913571,
    0.004223613305377634,    -0.03387132615811609,    0.1113825965726255,
    -0.25314179995121683,    0.4464525170556538,      -0.640257760252616,
    0.7632305289702032,
};
constexpr double kExpNeg[] = {
    -2.511118996532136e-08,
    2.763413820537965e-07,
    -2.755723777338061e-06,
    2.4801481392218248e-05,
    -0.0001984126989301463,
    0.0013888888956173813,
    -0.008333333333318475,
    0.041666666666473465,
    -0.16666666666666682,
    0.500000000000002,
    -1.0,
    1.0,
};

constexpr double kLog2e = 1.4426950408889634;
// ln 2 = kLn2High + kLn2Low, kLn2High with 32 significant bits, so that n *
// kLn2High is exact for every n < 2^21.
constexpr double kLn2High = 0x1.62e42fee00000p-1;
constexpr double kLn2Low = 1.9082149292705877e-10;
// 1.5 * 2^52: adding it rounds a double in [0, 2^51) to an integer, which
// the low bits of the sum then hold.
constexpr double kRoundToInteger = 0x1.8p52;

template <class D>
inline __attribute__((always_inline)) D broadcast(double v) {
    D d{};
    return d + v;  // exactly v for every v but -0
}

template <class To, class From>
inline __attribute__((always_inline)) To bit_cast(From v) {
    static_assert(sizeof(To) == sizeof(From), "same layout");
    To t;
    __builtin_memcpy(&t, &v, sizeof t);
    return t;
}

// The coefficients c[Low..Low + Count - 1] in ascending powers (c holds
// the highest degree first) as a polynomial at t, by Estrin's scheme: the
// lower Half terms plus t^Half times the rest, Half the largest power of two
// below Count, power[j] = t^(2^j). Its dependency chain is logarithmic in the
// degree (Horner's is linear), which lets the lanes' operations overlap.
template <std::size_t Low, std::size_t Count, class D, std::size_t N>
inline __attribute__((always_inline)) D estrin(const double (&c)[N], const D* power) {
    if constexpr (Count == 1) {
        return broadcast<D>(c[N - 1 - Low]);
    } else if constexpr (Count == 2) {
        return c[N - 1 - Low] + c[N - 2 - Low] * power[0];
    } else {
        constexpr std::size_t kHalf = Count > 16 ? 16 : Count > 8 ? 8 : Count > 4 ? 4 : 2;
        constexpr std::size_t kLevel = kHalf == 16 ? 4 : kHalf == 8 ? 3 : kHalf == 4 ? 2 : 1;
        return estrin<Low, kHalf>(c, power) +
               estrin<Low + kHalf, Count - kHalf>(c, power) * power[kLevel];
    }
}

// The polynomial with coefficients c (highest degree first, at most 32 of
// them) at t.
template <class D, std::size_t N>
inline __attribute__((always_inline)) D polynomial(const double (&c)[N], D t) {
    static_assert(N >= 1 && N <= 32, "powers up to t^16");
    D power[5];
    power[0] = t;
    for (int j = 1; j < 5; ++j) power[j] = power[j - 1] * power[j - 1];
    return estrin<0, N>(c, power);
}

// Q(z) for 1 <= z <= kTailEnd (no NaN): relative error below 6e-16
// (measured every 0.05 over the range against 40-digit values).
inline __attribute__((always_inline)) bool both(bool a, bool b) {
    return a && b;
}
template <class M>
inline __attribute__((always_inline)) M both(M a, M b) {
    return a & b;
}
inline __attribute__((always_inline)) bool any_lane(bool m) {
    return m;
}
inline __attribute__((always_inline)) bool every_lane(bool m) {
    return m;
}
template <class M>
inline __attribute__((always_inline)) bool any_lane(M m) {
    long long any = 0;
    for (unsigned l = 0; l < sizeof m / sizeof m[0]; ++l) any |= m[l];
    return any != 0;
}
template <class M>
inline __attribute__((always_inline)) bool every_lane(M m) {
    long long every = -1;
    for (unsigned l = 0; l < sizeof m / sizeof m[0]; ++l) every &= m[l];
    return every != 0;
}

// Q(z) exp(z^2 / 2) = F(t) / (z + K) at t = (z - K) / (z + K), for one piece.
template <class D, std::size_t N>
inline __attribute__((always_inline)) D mills_ratio(const double (&f)[N], double shift, D z) {
    const D inverse = 1.0 / (z + shift);
    return polynomial(f, (z - shift) * inverse) * inverse;
}

template <class D, class U>
inline __attribute__((always_inline)) D normal_tail(D z) {
    // Each lane by its own piece, a piece evaluated only when some lane
    // needs it.
    const auto middle = z <= broadcast<D>(kMiddleEnd);
    D ratio = z;
    if (any_lane(middle)) ratio = mills_ratio(kMiddleFactor, kMiddleShift, z);
    if (!every_lane(middle)) {
        const D outer = mills_ratio(kTailFactor, kTailShift, z);
        ratio = middle ? ratio : outer;
    }

    const D zh = bit_cast<D>(bit_cast<U>(z) & 0xfffffffff8000000ull);
    const D zl = z - zh;
    const D hi = (zh * zh) * 0.5;
    const D lo = (zl * (z + zh)) * 0.5;
    const D rounded = hi * kLog2e + kRoundToInteger;
    const D n = rounded - kRoundToInteger;
    const D r = ((hi - n * kLn2High) + lo) - n * kLn2Low;
    const D e = polynomial(kExpNeg, r);  // exp(-r)

    // 2^-n as 2^-n1 * 2^-n2, n1 = floor(n / 2) <= 549: both are normal.
    const U whole = bit_cast<U>(rounded) - bit_cast<std::uint64_t>(kRoundToInteger);
    const U n1 = whole >> 1;
    const U n2 = whole - n1;
    const D scale1 = bit_cast<D>((1023 - n1) << 52);
    const D scale2 = bit_cast<D>((1023 - n2) << 52);
    return ((ratio * e) * scale1) * scale2;
}

// Q(z) for 0 <= z <= 1 as 1/2 - z G(z^2): absolute error below 7e-17 (measured).
template <class D>
inline __attribute__((always_inline)) D central_tail(D z) {
    return 0.5 - z * polynomial(kCentre, z * z);
}

// Q(z) for 0 <= z <= kTailEnd: each lane by the piece its own z falls in, a
// piece evaluated only when some lane needs it.
template <class D, class U>
inline __attribute__((always_inline)) D upper_tail(D z) {
    const auto central = z <= broadcast<D>(1.0);
    D q = z;
    if (any_lane(central)) q = central ? central_tail(z) : q;
    if (!every_lane(central)) q = central ? q : normal_tail<D, U>(z);
    return q;
}

}  // namespace rejection_formula_detail

// The arguments of the two tails of P(x, c) (below) and which of them the
// result can see. M is the comparison type of D (bool for double).
template <class D, class M>
struct RejectionArguments {
    D d;           // sqrt x - sqrt c, as (x - c) / (sqrt x + sqrt c)
    D near;        // |d|, at most kTailEnd
    D far;         // sqrt x + sqrt c, at most kTailEnd
    M certain;     // P = 1 whatever the tails
    M far_unseen;  // Q(far) adds nothing
};

// The first stage of rejection_formula: from sx = sqrt(x) and sc = sqrt(c).
template <class D, class U>
inline __attribute__((always_inline)) auto rejection_arguments(D x, D sx, double c, double sc) {
    using namespace rejection_formula_detail;
    const D end = broadcast<D>(kTailEnd);
    const D zero = broadcast<D>(0.0);
    D far = sx + sc;
    // sqrt(x) - sqrt(c) as (x - c) / (sqrt x + sqrt c): x - c is exact near
    // c, so the difference keeps a few ulps of relative error where sx - sc
    // would lose the absolute error of the roots. x = +inf gives inf / inf,
    // a NaN that the clamp below takes to the end of the tail and the sign
    // test to 1 - Q: P = 1.
    const D d = (x - c) / far;
    D near = bit_cast<D>(bit_cast<U>(d) & 0x7fffffffffffffffull);  // |d|
    near = near < end ? near : end;
    far = far < end ? far : end;
    // Two shortcuts that change no bit, only what is evaluated. Where x > c
    // and near >= kNegligible, Q(near) < 2^-54, so 1 - Q(near) rounds to 1,
    // and adding Q(far) <= Q(near) leaves 1: P = 1. Where x >= c and far >=
    // kNegligible, Phi(sx - sc) >= 1/2 and Q(far) < 2^-54 is below half its
    // ulp: adding it changes nothing.
    const D negligible = broadcast<D>(kNegligible);
    using M = decltype(d > zero);
    const M certain = both(d > zero, near >= negligible);
    const M far_unseen = both(d >= zero, far >= negligible);
    return RejectionArguments<D, M>{d, near, far, certain, far_unseen};
}

// The last stage of rejection_formula: P from the arguments `a` of x and
// the tails q_near = Q(a.near) and q_far = Q(a.far), each of which may be
// any number in the lanes where `a` says it is not seen.
template <class D, class M>
inline __attribute__((always_inline)) D rejection_combine(D x, const RejectionArguments<D, M>& a,
                                                          D q_near, D q_far) {
    using namespace rejection_formula_detail;
    const D zero = broadcast<D>(0.0);
    const D one = broadcast<D>(1.0);
    q_far = a.far_unseen ? zero : q_far;
    // Phi(sx - sc) = Q(sc - sx), which is 1 - Q(sx - sc) when sx > sc.
    D phi = a.d <= zero ? q_near : one - q_near;
    phi = a.certain ? one : phi;
    const D p = phi + q_far;
    const D nan = broadcast<D>(std::numeric_limits<double>::quiet_NaN());
    return x >= zero ? p : nan;
}

// Phi(sx - sc) + Phi(-sx - sc), the rejection probability of a statistic x at
// critical value c, from sx = sqrt(x) (correctly rounded; NaN for x below
// 0) and sc = sqrt(c) (c finite and above 0). Lanes whose x is NaN or below
// 0 give NaN; x = +inf gives 1. With FarTail false the far tail is not
// evaluated at all: the same bits, for lanes where it is unseen anyway
// (x >= RejectionCritical::near_only of rejection_probability.h). A tail is
// evaluated when some lane needs it; every lane's value depends on its own
// x alone, so callers may also evaluate the tails of many lanes together in
// another arrangement (rejection_arguments, upper_tail, rejection_combine).
template <class D, class U, bool FarTail = true>
inline __attribute__((always_inline)) D rejection_formula(D x, D sx, double c, double sc) {
    using namespace rejection_formula_detail;
    const auto a = rejection_arguments<D, U>(x, sx, c, sc);
    D q_near = broadcast<D>(1.0);
    if (!every_lane(a.certain)) q_near = upper_tail<D, U>(a.near);
    D q_far = broadcast<D>(0.0);
    if (FarTail && !every_lane(a.far_unseen)) q_far = upper_tail<D, U>(a.far);
    return rejection_combine(x, a, q_near, q_far);
}

}  // namespace
}  // namespace admixsweep

#endif
