#ifndef ADMIXSWEEP_INTERVAL_MODEL_H
#define ADMIXSWEEP_INTERVAL_MODEL_H

// The model over a rectangle of a plane: the plane terms, the h ranges, the
// frequencies and the statistics as intervals, with the conditions 3(a) to
// 3(d) of certify_proof.h each checked where it is named.
//
// Included by the certifier's entry file only (tile_certify.cpp, compiled
// once per instruction set): everything here has internal linkage in the
// variant's namespace (vector_ops.h).

#include <cstdint>

#include "driver/engine/kernel/certify_experiments.h"
#include "driver/engine/kernel/interval_ops.h"
#include "driver/engine/kernel/kernel_plane.h"
#include "driver/engine/kernel/tile_certify.h"
#include "driver/engine/kernel/vector_ops.h"

namespace admixsweep {
namespace ADMIXSWEEP_KERNEL_NS {
namespace {

// Bounds of conditions 3(a) and 3(c).
constexpr double kTermBound = 0x1p200;
constexpr double kSizeBound = 0x1p100;
constexpr double kLargest = 0x1.fffffffffffffp1023;

// The terms of kLanes planes (or of one plane in every lane) and the lanes
// that meet condition 3(a) for the terms.
struct Plane {
    vd v[kPlaneTermCount];
    vl ok;
};

inline __attribute__((always_inline)) void terms_ok(Plane& s) {
    vl ok = ~vl{};
    for (int j = 0; j < kPlaneTermCount; ++j) ok &= within(s.v[j], kTermBound);
    ok &= (s.v[kTermK] != 0.0) & (s.v[kTermOneK] != 0.0);
    ok &= (s.v[kTermKm] != 0.0) & (s.v[kTermOneKm] != 0.0);
    s.ok = ok;
}

// Planes i .. i + kLanes - 1 of the batch, one per lane.
inline __attribute__((always_inline)) Plane planes_at(const PlaneBatch& batch, std::int32_t i) {
    Plane s;
    for (int j = 0; j < kPlaneTermCount; ++j) s.v[j] = load(&batch.term[j][i]);
    terms_ok(s);
    return s;
}

// Plane i of the batch in every lane.
inline __attribute__((always_inline)) Plane plane_in_every_lane(const PlaneBatch& batch,
                                                                std::int32_t i) {
    Plane s;
    for (int j = 0; j < kPlaneTermCount; ++j) s.v[j] = splat(batch.term[j][i]);
    terms_ok(s);
    return s;
}

// The h ranges of a rectangle per lane.
struct Ranges {
    Iv h1, h2;
};

// Condition 3(a) for the h ends.
inline __attribute__((always_inline)) vl rect_ok(const Ranges& r) {
    return within(r.h1.lo, kTermBound) & within(r.h1.hi, kTermBound) & within(r.h2.lo, kTermBound) &
           within(r.h2.hi, kTermBound) & (r.h1.lo <= r.h1.hi) & (r.h2.lo <= r.h2.hi);
}

inline __attribute__((always_inline)) Ranges ranges_of(const PlaneRect& r) {
    return {{splat(r.h1_lo), splat(r.h1_hi)}, {splat(r.h2_lo), splat(r.h2_hi)}};
}

// rects[0..n-1] in lanes 0..n-1; the other lanes repeat rects[n - 1].
inline __attribute__((always_inline)) Ranges ranges_of(const PlaneRect* rects, std::int32_t n) {
    Ranges r;
    for (int l = 0; l < kLanes; ++l) {
        const PlaneRect& x = rects[l < n ? l : n - 1];
        r.h1.lo[l] = x.h1_lo;
        r.h1.hi[l] = x.h1_hi;
        r.h2.lo[l] = x.h2_lo;
        r.h2.hi[l] = x.h2_hi;
    }
    return r;
}

// The frequencies pA, pU, qA, qU (f[0..3]), their complements 1 - f, and the
// lanes that meet conditions 3(a) and 3(b).
struct Frequencies {
    Iv f[4], cf[4];
    vl ok;
};

inline __attribute__((always_inline)) Frequencies frequencies(const Plane& s, const Ranges& r) {
    const vd* x = s.v;
    const Iv DA1 = times(x[kTermA1], plus(times(x[kTermRq1], r.h1), x[kTermC1]));
    const Iv Jcase1 = plus(DA1, x[kTermBp1]);
    const Iv Jctrl1 = minus_from(x[kTermOneBp1], DA1);
    const Iv DA2 = times(x[kTermA2], plus(times(x[kTermRq2], r.h2), x[kTermC2]));
    const Iv Jcase2 = plus(DA2, x[kTermBp2]);
    const Iv Jctrl2 = minus_from(x[kTermOneBp2], DA2);
    const Iv hm = plus(times(x[kTermT], r.h1), times(x[kTermU], r.h2));
    const Iv DAm = times(x[kTermAm], plus(times(x[kTermRqm], hm), x[kTermCm]));
    const Iv Jcasem = plus(DAm, x[kTermBpm]);
    const Iv Jctrlm = minus_from(x[kTermOneBpm], DAm);
    Frequencies q;
    q.f[0] = over(plus(times(x[kTermT], Jcase1), times(x[kTermU], Jcase2)), x[kTermK]);
    q.f[1] = over(plus(times(x[kTermT], Jctrl1), times(x[kTermU], Jctrl2)), x[kTermOneK]);
    q.f[2] = over(Jcasem, x[kTermKm]);
    q.f[3] = over(Jctrlm, x[kTermOneKm]);
    const vd one = splat(1.0);
    vl ok = s.ok & rect_ok(r);
    for (int k = 0; k < 4; ++k) {
        ok &= (q.f[k].lo >= 0.0) & (q.f[k].hi <= 1.0);
        q.cf[k] = minus_from(one, q.f[k]);
    }
    q.ok = ok;
    return q;
}

// A group size, or a run of them, as intervals of N and NN; `ok` is
// condition 3(c).
struct Size {
    Iv N, NN;
    bool ok;
};

inline Size size_of(double N_lo, double N_hi, double NN_lo, double NN_hi) {
    Size s;
    s.N = {splat(N_lo), splat(N_hi)};
    s.NN = {splat(NN_lo), splat(NN_hi)};
    s.ok = N_lo > 0 && N_hi <= kSizeBound && NN_lo > 0 && NN_hi <= 2 * kSizeBound && N_lo <= N_hi &&
           NN_lo <= NN_hi;
    return s;
}

// The sizes of a call: word w is N[w] alone (kEachSize) or the whole run.
struct SizeWords {
    const GroupSizes& g;
    bool whole;
    std::int32_t count;  // words per rectangle
    Size run;            // whole: the run's interval

    SizeWords(const GroupSizes& sizes, SizeMode mode)
        : g(sizes), whole(mode == SizeMode::kWholeRun), count(0) {
        if (g.count < 1) return;
        count = whole ? 1 : g.count;
        if (!whole) return;
        // The run's smallest and largest N and NN; a NaN anywhere makes the
        // run fail sizes_ok (the comparisons are false).
        double lo = g.N[0], hi = g.N[0], lo2 = g.NN[0], hi2 = g.NN[0];
        bool nan = false;
        for (std::int32_t n = 0; n < g.count; ++n) {
            const double a = g.N[n], b = g.NN[n];
            nan = nan || a != a || b != b;
            lo = a < lo ? a : lo;
            hi = a > hi ? a : hi;
            lo2 = b < lo2 ? b : lo2;
            hi2 = b > hi2 ? b : hi2;
        }
        run = size_of(lo, hi, lo2, hi2);
        run.ok = run.ok && !nan;
    }

    Size at(std::int32_t w) const {
        return whole ? run : size_of(g.N[w], g.N[w], g.NN[w], g.NN[w]);
    }
};

// X of allele_chisq for case frequency x and control frequency y (with their
// complements), all in [0, 1]; clears the lanes of `ok` that fail 3(d).
// Single: n is one N (N.lo == N.hi, NN.lo == NN.hi).
template <bool Single>
inline __attribute__((always_inline)) Iv statistic(const Iv& x, const Iv& y, const Iv& cx,
                                                   const Iv& cy, const Size& n, vl& ok) {
    const Iv a = times_nonneg(x, n.N);
    const Iv b = times_nonneg(y, n.N);
    const Iv c = times_nonneg(cx, n.N);
    const Iv d = times_nonneg(cy, n.N);
    const Iv ad = times_nonneg(a, d), bc = times_nonneg(b, c);
    const Iv diff = {ad.lo - bc.hi, ad.hi - bc.lo};
    const Iv numerator = squared_times<Single>(n.NN, diff);
    const Iv denominator =
        times_nonneg(times_nonneg(times_nonneg(plus(a, b), plus(c, d)), plus(a, c)), plus(b, d));
    const Iv X = {numerator.lo / denominator.hi, numerator.hi / denominator.lo};
    ok &= (denominator.lo > 0.0) & (X.hi <= kLargest);
    return X;
}

}  // namespace
}  // namespace ADMIXSWEEP_KERNEL_NS
}  // namespace admixsweep

#endif
