#ifndef ADMIXSWEEP_INTERVAL_OPS_H
#define ADMIXSWEEP_INTERVAL_OPS_H

// Interval operations on vectors of doubles, each enclosing the rounded
// results of its operation over its operands' intervals (step 2 of
// certify_proof.h).
//
// Included by the certifier's entry file only (tile_certify.cpp, compiled
// once per instruction set): everything here has internal linkage in the
// variant's namespace (vector_ops.h).

#include "driver/engine/kernel/vector_ops.h"

namespace admixsweep {
namespace ADMIXSWEEP_KERNEL_NS {
namespace {

inline __attribute__((always_inline)) vd vmin(vd a, vd b) {
    return a < b ? a : b;
}

inline __attribute__((always_inline)) vd vmax(vd a, vd b) {
    return a > b ? a : b;
}

// |x| <= bound, false for a NaN.
inline __attribute__((always_inline)) vl within(vd x, double bound) {
    const vd magnitude = (vd)((vl)x & 0x7fffffffffffffffll);
    return magnitude <= bound;
}

// An interval of doubles, lo <= hi, lane by lane.
struct Iv {
    vd lo, hi;
};

inline __attribute__((always_inline)) Iv times(vd s, Iv x) {
    const vd p = s * x.lo, q = s * x.hi;
    return {vmin(p, q), vmax(p, q)};
}

inline __attribute__((always_inline)) Iv over(Iv x, vd s) {
    const vd p = x.lo / s, q = x.hi / s;
    return {vmin(p, q), vmax(p, q)};
}

inline __attribute__((always_inline)) Iv plus(Iv x, vd s) {
    return {x.lo + s, x.hi + s};
}

inline __attribute__((always_inline)) Iv plus(Iv x, Iv y) {
    return {x.lo + y.lo, x.hi + y.hi};
}

inline __attribute__((always_inline)) Iv minus_from(vd s, Iv x) {
    return {s - x.hi, s - x.lo};
}

// x * y for x, y >= 0.
inline __attribute__((always_inline)) Iv times_nonneg(Iv x, Iv y) {
    return {x.lo * y.lo, x.hi * y.hi};
}

// (NN * d) * d for NN > 0 (step 2, the same d twice). With one N (Single),
// NN.lo == NN.hi and the products at NN.hi are those at NN.lo.
template <bool Single>
inline __attribute__((always_inline)) Iv squared_times(Iv NN, Iv d) {
    const vd low_lo = NN.lo * d.lo * d.lo, low_hi = NN.lo * d.hi * d.hi;
    const vd high_lo = Single ? low_lo : NN.hi * d.lo * d.lo;
    const vd high_hi = Single ? low_hi : NN.hi * d.hi * d.hi;
    const vl one_sign = (d.lo > 0.0) | (d.hi < 0.0);
    return {one_sign ? vmin(low_lo, low_hi) : vd{}, vmax(high_lo, high_hi)};
}

}  // namespace
}  // namespace ADMIXSWEEP_KERNEL_NS
}  // namespace admixsweep

#endif
