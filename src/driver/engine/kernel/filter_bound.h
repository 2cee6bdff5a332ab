#ifndef ADMIXSWEEP_FILTER_BOUND_H
#define ADMIXSWEEP_FILTER_BOUND_H

// The arithmetic of the verdict filter, on vectors of points: the bracket
// A_lo / W, A_hi / W of X / N for a pair of frequencies, the reciprocals of
// a plane's denominators, and the sorted critical values with the stand-ins
// of decided statistics. Why they bracket the literal statistic, and what
// the constants are: filter_proof.h.
//
// Included by the plane kernel's entry sources only (kernel_entries.h, compiled
// once per instruction set): everything here has internal linkage in the
// variant's namespace (vector_ops.h).

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "driver/engine/kernel/filter_proof.h"
#include "driver/engine/kernel/kernel_plane.h"
#include "driver/engine/kernel/plane_model.h"
#include "driver/engine/kernel/vector_ops.h"

namespace admixsweep {
namespace ADMIXSWEEP_KERNEL_NS {
namespace {

// a where `m`, else b, lane by lane.
inline __attribute__((always_inline)) vd select(vl m, vd a, vd b) {
    return (vd)(((vl)a & m) | ((vl)b & ~m));
}

inline __attribute__((always_inline)) vd magnitude(vd x) {
    return (vd)((vl)x & (vl{} + 0x7fffffffffffffffLL));
}

// fl(1 / d) where it is normal, NaN elsewhere (a zero, huge or non-finite
// divisor), so that the frequencies it scales fail the filter's conditions.
inline __attribute__((always_inline)) vd guarded_reciprocal(vd d) {
    const vd r = 1.0 / d;
    return select(magnitude(r) >= kFilterReciprocalFloor, r, splat(__builtin_nan("")));
}

// The guarded reciprocals of a plane's four denominators (model()'s K,
// 1 - K, Km, 1 - Km), formed once per plane or vector of planes.
struct Reciprocals {
    vd K, oneK, Km, oneKm;
};

inline __attribute__((always_inline)) Reciprocals reciprocals(const Terms& s) {
    return {guarded_reciprocal(s.v[kTermK]), guarded_reciprocal(s.v[kTermOneK]),
            guarded_reciprocal(s.v[kTermKm]), guarded_reciprocal(s.v[kTermOneKm])};
}

// The bracket A_lo / W <= X / N <= A_hi / W of the statistic of frequencies
// x and y at every N (filter_proof.h); W is NaN (undecided everywhere) in the
// lanes that fail its conditions C1 and C2.
struct Bracket {
    vd lo, hi, w;
};

inline __attribute__((always_inline)) Bracket filter_bracket(vd x, vd y) {
    const vd cx = 1.0 - x;
    const vd cy = 1.0 - y;
    const vd f1 = x + y;
    const vd f2 = cx + cy;
    const vl domain = (lesser(lesser(x, y), lesser(cx, cy)) >= kFilterFloor) &
                      (lesser(f1, f2) >= kFilterSumFloor);
    const vd t = magnitude(x * cy - y * cx);
    const vd lo = greater(t - kFilterSigma, vd{});
    const vd hi = t + kFilterSigma;
    Bracket b;
    b.lo = (lo * lo) * kFilterDown;
    b.hi = (hi * hi) * kFilterUp;
    b.w = (vd)((vl)(f1 * f2) | ~domain);
    return b;
}

// The critical values of a call in ascending order, with the stand-in of a
// statistic decided above value j and below the next: nextafter(c_j, +inf).
// `usable` is false when a value lies outside the filter's range (C4). With
// Counted, the block counts the points it decides (for tests and
// benchmarks).
template <int M, bool Counted = false>
struct FilterLevels {
    static constexpr bool kOn = true;
    static constexpr bool kCounted = Counted;
    static constexpr int kCount = M;
    vd c[M];
    vd up[M];
    bool usable = true;

    FilterLevels(const double* values) {
        double v[M];
        for (int j = 0; j < M; ++j) {
            double x = values[j];
            usable = usable && x >= kFilterCriticalFrom && x <= kFilterCriticalTo;
            int k = j;
            for (; k > 0 && v[k - 1] > x; --k) v[k] = v[k - 1];
            v[k] = x;
        }
        for (int j = 0; j < M; ++j) {
            c[j] = splat(v[j]);
            up[j] = splat(std::nextafter(v[j], __builtin_inf()));
        }
    }

    // The sides of every critical value of one statistic from its bracket
    // N * A_lo (`low`), N * A_hi (`high`) and W: `decided` keeps the lanes
    // decided at every value, and the stand-in is returned.
    inline __attribute__((always_inline)) vd place(vd low, vd high, vd w, vl& decided) const {
        vd s = vd{};
        for (int j = 0; j < M; ++j) {
            const vd cw = c[j] * w;
            const vl above = low > cw;
            decided &= above | (high < cw);
            s = select(above, up[j], s);
        }
        return s;
    }
};

// The least integer not below x, lane by lane.
inline __attribute__((always_inline)) vd ceiling(vd x) {
#if defined(__AVX__) && !defined(ADMIXSWEEP_KERNEL_LANES)
    return __builtin_ia32_roundpd256(x, 0x0a);  // toward +inf, no inexact exception
#else
    for (int l = 0; l < kLanes; ++l) x[l] = std::ceil(x[l]);
    return x;
#endif
}

// A vector of integers 0 <= x < 2^52 held in doubles, as integers.
inline __attribute__((always_inline)) vl as_count(vd x) {
    return (vl)(x + 0x1p52) - (vl)splat(0x1p52);
}

// The N of a call as a progression: when they lie within a small deviation
// of origin + i * step (sorted, i = 0 .. count - 1), the number of N below
// a statistic's crossing comes from one quotient instead of a pass over the
// N, and two comparisons against bounds of the N on either side of it prove
// it (filter_proof.h, Step 9). `usable` is false where the N are not such a
// progression (fewer than two, equal, or spaced unevenly).
struct SizeProgression {
    bool usable = false;
    vd origin = {}, step = {}, inverse_step = {}, margin = {}, count = {};

    SizeProgression() = default;
    explicit SizeProgression(const GroupSizes& sizes) {
        constexpr std::int32_t kMost = 256;
        const std::int32_t n = sizes.count;
        if (n < 2 || n > kMost) return;
        double sorted[kMost];
        std::copy(sizes.N, sizes.N + n, sorted);
        std::sort(sorted, sorted + n);
        const double first = sorted[0], last = sorted[n - 1];
        const double d = (last - first) / (n - 1);
        if (!(d > 0) || !(first >= kFilterNFrom && last <= kFilterNTo)) return;
        double deviation = 0;
        for (std::int32_t i = 0; i < n; ++i) {
            // The same operations as the lower and upper bounds in sides().
            const double e = static_cast<double>(i) * d + first;
            deviation = std::max(deviation, std::fabs(sorted[i] - e));
        }
        if (!(deviation <= d * 0x1p-20)) return;
        usable = true;
        origin = splat(first);
        step = splat(d);
        inverse_step = splat(1.0 / d);
        margin = splat(2.0 * deviation + last * 0x1p-50);
        count = splat(static_cast<double>(n));
    }

    // For bracket b and the M critical values c (ascending), the number of
    // N of the call at which the statistic is decided below each value, in
    // below[j] (as doubles); the other N are decided above. `decided` keeps
    // the lanes where that is proven at every value: the least N above and
    // the greatest N below are bounded by origin + k * step -+ margin.
    template <int M>
    inline __attribute__((always_inline)) void sides(const Bracket& b, const vd* c, vd* below,
                                                     vl& decided) const {
        const vd ratio = b.w / b.hi;
        for (int j = 0; j < M; ++j) {
            const vd cw = c[j] * b.w;
            const vd k =
                lesser(greater(ceiling((c[j] * ratio - origin) * inverse_step), vd{}), count);
            const vd least_above = (k * step + origin) - margin;
            const vd most_below = ((k - 1.0) * step + origin) + margin;
            decided &= ((k == count) | (least_above * b.lo > cw)) &
                       ((k == 0.0) | (most_below * b.hi < cw));
            below[j] = k;
        }
    }
};

}  // namespace
}  // namespace ADMIXSWEEP_KERNEL_NS
}  // namespace admixsweep

#endif
