#ifndef ADMIXSWEEP_REJECTION_TABLE_H
#define ADMIXSWEEP_REJECTION_TABLE_H

// The rejection probability P(x, c) of rejection_probability.h for one
// critical value c, from a table built once for c: as a function of
// s = sqrt(x),
//
//     P(s) = Q(sqrt c - s) + Q(sqrt c + s),
//
// smooth, even in s, rising from P(0, c) to 1. The nodes s_i = i h,
// h = 2^-kRejectionTableBits, each carry a polynomial of degree
// kRejectionTableDegree in the offset u = s / h - i, |u| <= 1/2,
//
//     P = hi_i + (lo_i + u S_i(u)),
//
// with hi_i + lo_i the polynomial's value at the node in two doubles, so
// that the last addition rounds once and adds half an ulp to the
// interpolant's own error, and so that neighbouring nodes' results agree at
// their seam to far less than an ulp (P does not step down there). The
// index and the offset are exact: s / h is a scaling by a power of two, the
// nearest integer i is found by adding and taking away 2^52, u = s / h - i
// needs no rounding.
//
// The polynomials interpolate P at the Chebyshev extreme points of each
// node's interval (its ends among them, so that neighbouring polynomials
// agree at the seam to within the rounding of their coefficients). P there,
// the interpolation and the change to powers of u are carried out in a
// 64-bit binary floating point type in software (Boost.Multiprecision's
// cpp_bin_float_double_extended, Boost.Math's erfc on it, the cosines of
// pi / 6 from sqrt 3), then rounded to double: the coefficients' bits are
// the same on every platform and compiler, whatever its long double. From
// x >= rejection_critical(c).one up P is exactly 1, as in the formula.
//
// Accuracy, against 50-digit values of the same function of the same
// doubles (tests/driver/model/rejection_reference.tsv, its 3352 rows with
// a tabled c) and against long double at 10^6 random roots per c (1e-3,
// 0.1, 1, 2.7055, 3.8414, 5.0239, 6.6345, 10.828, 15, 20) and at every
// node's centre and ends: absolute error at most 1.44e-16 on the
// reference, 2.3e-16 densely (c = 15, at a node's end), relative at most
// 6.7e-15 (at c = 20, where P(0, c) = 7.7e-6; below 7e-16 up to c = 15).
// At most 6.4e-17 of it (0.6 ulp) is the table's own (the interpolant, the
// rounding of its coefficients and of the result), against P of the
// rounded root; the rest is the rounding of sqrt(x) itself, which the table
// takes as given (unlike the formula, which forms sqrt x - sqrt c as
// (x - c) / (sqrt x + sqrt c)): half an ulp of s moves P by up to
// P'(s) s 2^-53 with P'(s) <= 1/sqrt(2 pi).
//
// Every c up to kRejectionTableLargest is tabled (a table of 270 to 420
// nodes of 64 bytes, built in 10 to 15 ms); larger c, whose small P(0, c)
// needs a relative accuracy that grows costly in nodes, keep the formula
// (rejection_probability.h).

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "rejection_formula.h"

namespace admixsweep {

constexpr int kRejectionTableBits = 5;    // h = 1/32
constexpr int kRejectionTableDegree = 6;  // in u, |u| <= 1/2
// The largest tabled critical value.
constexpr double kRejectionTableLargest = 20.0;

// Four coefficients of a node, aligned so that a vector load never
// straddles a cache line.
struct alignas(32) RejectionTableBlock {
    double v[4];
};

// The coefficients of a node's polynomial, a_n .. a_0 (n =
// kRejectionTableDegree, a_m the coefficient of u^m), then zeros up to a
// whole number of blocks.
constexpr int kRejectionTableBlocks = (kRejectionTableDegree + 2 + 3) / 4;

// The table of one critical value: node i's coefficients are
// blocks[i * kRejectionTableBlocks + b].v[k], entry 4 b + k of the order
// above, so that the lanes of a vector load whole blocks of their nodes and
// transpose them.
struct RejectionTable {
    double c = std::numeric_limits<double>::quiet_NaN();
    double one = std::numeric_limits<double>::quiet_NaN();  // rejection_critical(c).one
    double last = 0;  // the last node's index as a double: s / h is clamped to it
    int nodes = 0;
    std::vector<RejectionTableBlock> blocks;
};

// Whether c is tabled: 0 < c <= kRejectionTableLargest.
bool rejection_tabled(double c);

// The table of c (rejection_tabled(c)); for any other c a table with
// nodes = 0 and NaN c (not to be evaluated). Costs 7 software-float
// evaluations of two erfc per node and the bisection of rejection_critical.
RejectionTable rejection_table(double c);

// P(x, t.c) from the table t (nodes > 0): x NaN or below 0 gives NaN,
// x >= t.one (+inf among them) gives 1.
double rejection_table_probability(const RejectionTable& t, double x);

// The table of c (rejection_tabled(c); null for any other c), built once
// per process (shared by every caller) and kept while the last holder
// holds it. Thread-safe.
std::shared_ptr<const RejectionTable> rejection_table_shared(double c);

// rejection_table_probability(rejection_table(c), x) for c tabled (NaN for
// any other c), building only the node x needs (kept for later calls): the
// scalar function's table, for callers that evaluate a few statistics at
// many critical values. Thread-safe.
double rejection_table_probability(double x, double c);

// A table of c (rejection_tabled(c)) with its nodes all zero, one =
// rejection_critical(c).one given; rejection_table_fill(t, first, end) then
// builds nodes first <= i < end, each a function of c and i alone (the same
// bits as the whole table's). For tables built node by node as statistics
// need them.
RejectionTable rejection_table_frame(double c, double one);
void rejection_table_fill(RejectionTable& t, int first, int end);

// The node rejection_table_probability(t, x) reads (the last for x NaN or
// beyond the table; any node for x below 0, where P is NaN).
int rejection_table_node(const RejectionTable& t, double x);

namespace {
namespace rejection_table_detail {

// The formula's lane helpers (v is never -0 here, so broadcast is exact).
using rejection_formula_detail::bit_cast;
using rejection_formula_detail::broadcast;

// The number of lanes of D.
template <class D>
constexpr int lanes_of = static_cast<int>(sizeof(D) / sizeof(double));

// Entries 4 b .. 4 b + 3 of each lane's node (node[l], lane by lane) as four
// vectors: e[k][l] = entry 4 b + k of lane l's node. Vectors of two and four
// lanes load each lane's block whole and transpose them; other types load
// entry by entry. The values are the same either way.
template <class D>
inline __attribute__((always_inline)) void block_entries(
    const RejectionTableBlock* const (&node)[lanes_of<D>], int b, D (&e)[4]) {
    if constexpr (sizeof(D) == sizeof(double)) {
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) e[j] = node[0][b].v[j];
    } else if constexpr (sizeof(D) == 2 * sizeof(double)) {
        // Two halves of each block, a 2 x 2 transposition per half.
        typedef long long M __attribute__((vector_size(2 * sizeof(long long))));
#pragma GCC unroll 2
        for (int half = 0; half < 2; ++half) {
            D r[2];
#pragma GCC unroll 2
            for (int l = 0; l < 2; ++l) __builtin_memcpy(&r[l], &node[l][b].v[2 * half], sizeof(D));
            e[2 * half] = __builtin_shuffle(r[0], r[1], M{0, 2});
            e[2 * half + 1] = __builtin_shuffle(r[0], r[1], M{1, 3});
        }
    } else if constexpr (sizeof(D) == 4 * sizeof(double)) {
        typedef long long M __attribute__((vector_size(4 * sizeof(long long))));
        D r[4];
#pragma GCC unroll 4
        for (int l = 0; l < 4; ++l) __builtin_memcpy(&r[l], node[l][b].v, sizeof(D));
        const D t0 = __builtin_shuffle(r[0], r[1], M{0, 4, 2, 6});
        const D t1 = __builtin_shuffle(r[0], r[1], M{1, 5, 3, 7});
        const D t2 = __builtin_shuffle(r[2], r[3], M{0, 4, 2, 6});
        const D t3 = __builtin_shuffle(r[2], r[3], M{1, 5, 3, 7});
        e[0] = __builtin_shuffle(t0, t2, M{0, 1, 4, 5});
        e[1] = __builtin_shuffle(t1, t3, M{0, 1, 4, 5});
        e[2] = __builtin_shuffle(t0, t2, M{2, 3, 6, 7});
        e[3] = __builtin_shuffle(t1, t3, M{2, 3, 6, 7});
    } else {
#pragma GCC unroll 16
        for (int l = 0; l < lanes_of<D>; ++l)
#pragma GCC unroll 4
            for (int j = 0; j < 4; ++j) e[j][l] = node[l][b].v[j];
    }
}

// The node i of each lane's root sx (clamped to the last node, NaN and +inf
// among them) and the offset u = sx / h - i, exact, |u| <= 1/2.
template <class D, class U>
inline __attribute__((always_inline)) void node_offset(D sx, double last_node, U& i, D& u) {
    constexpr double kScale = double(1 << kRejectionTableBits);
    constexpr double kToInteger = 0x1p52;  // rounds a double in [0, 2^51] to an integer
    const D last = broadcast<D>(last_node);
    D v = sx * kScale;                 // exact
    v = v < last ? v : last;           // NaN and +inf to the last node
    const D rounded = v + kToInteger;  // the nearest integer, in the low bits
    i = bit_cast<U>(rounded) - bit_cast<std::uint64_t>(kToInteger);
    u = v - (rounded - kToInteger);  // exact, |u| <= 1/2
}

}  // namespace rejection_table_detail

// p[r] = P(x[r], t[r]->c) for each lane of r < N from sx[r] = sqrt(x[r])
// (correctly rounded; NaN below 0), the same operations in the same order
// for every lane type: D is double or a GCC generic vector of doubles, U the
// unsigned 64-bit integer type of the same layout. Lanes with x NaN or below
// 0 give NaN, x >= t.one give 1. The N evaluations are interleaved step by
// step, so that their chains of dependent operations overlap (each one's
// own operations and order are those of N = 1). Internal linkage, as
// rejection_formula.h: each source compiled for an instruction set keeps its
// own copy. How the coefficients are loaded depends on the lane count
// (block_entries); their values and the arithmetic do not.
template <class D, class U, int N>
inline __attribute__((always_inline)) void rejection_table_lanes(
    const RejectionTable* const (&t)[N], const D (&x)[N], const D (&sx)[N], D (&p)[N]) {
    using namespace rejection_table_detail;
    constexpr int kDegree = kRejectionTableDegree;
    U i[N];
    D u[N], q[N];
#pragma GCC unroll 16
    for (int r = 0; r < N; ++r) node_offset<D, U>(sx[r], t[r]->last, i[r], u[r]);
    // Each lane's node.
    constexpr int kLaneCount = lanes_of<D>;
    const RejectionTableBlock* node[N][kLaneCount];
#pragma GCC unroll 8
    for (int r = 0; r < N; ++r) {
        const RejectionTableBlock* blocks = t[r]->blocks.data();
        if constexpr (kLaneCount == 1) {
            node[r][0] = blocks + i[r] * kRejectionTableBlocks;
        } else {
            const U offset = i[r] * kRejectionTableBlocks;
#pragma GCC unroll 16
            for (int l = 0; l < kLaneCount; ++l) node[r][l] = blocks + offset[l];
        }
    }
    // The entries a_6 .. a_1, lo, hi (two blocks), then
    // P = hi + (lo + u S), S = (a1 + a2 u) + u^2 (a3 + a4 u) + u^4 (a5 + a6 u):
    // Estrin's scheme, whose chain of dependent operations is half as long
    // as Horner's, with the node's value hi + lo added last so that P
    // rounds once beside it.
    static_assert(kDegree == 6 && kRejectionTableBlocks == 2, "the scheme below is of degree 6");
    D e[N][8];
#pragma GCC unroll 8
    for (int r = 0; r < N; ++r) {
        block_entries<D>(node[r], 0, *reinterpret_cast<D(*)[4]>(&e[r][0]));  // a6 a5 a4 a3
        block_entries<D>(node[r], 1, *reinterpret_cast<D(*)[4]>(&e[r][4]));  // a2 a1 lo hi
    }
#pragma GCC unroll 8
    for (int r = 0; r < N; ++r) {
        const D* a = e[r];
        const D v = u[r];
        const D v2 = v * v;
        const D v4 = v2 * v2;
        const D s12 = a[5] + a[4] * v;
        const D s34 = a[3] + a[2] * v;
        const D s56 = a[1] + a[0] * v;
        const D s = (s12 + v2 * s34) + v4 * s56;
        q[r] = a[7] + (a[6] + v * s);
    }
    for (int r = 0; r < N; ++r) {
        const D certain = x[r] >= broadcast<D>(t[r]->one) ? broadcast<D>(1.0) : q[r];
        const D nan = broadcast<D>(std::numeric_limits<double>::quiet_NaN());
        p[r] = x[r] >= broadcast<D>(0.0) ? certain : nan;
    }
}

// P(x, t.c) for each lane, as above for one vector.
template <class D, class U>
inline __attribute__((always_inline)) D rejection_table_lanes(const RejectionTable& t, D x, D sx) {
    const RejectionTable* const tables[1] = {&t};
    const D xs[1] = {x}, roots[1] = {sx};
    D p[1];
    rejection_table_lanes<D, U, 1>(tables, xs, roots, p);
    return p[0];
}

}  // namespace
}  // namespace admixsweep

#endif
