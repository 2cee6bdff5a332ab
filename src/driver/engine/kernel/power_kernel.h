#ifndef ADMIXSWEEP_POWER_KERNEL_H
#define ADMIXSWEEP_POWER_KERNEL_H

// The power kernel (kernel_plane.h's plane_power, power_tally.h's sums):
// every point of the tile for every plane of the batch and every N of the
// run, from exactly the statistics the counting kernels form (the same
// model and chisq_c), then the null companion of each plane at each N.
//
// Lanes run over the points of one plane; the lanes past the tile's points
// and the padding planes add nothing. The probabilities come from
// rejection_lanes, the one implementation every variant shares; each is
// rounded once to an integer number of units, so the sums are exact.
//
// Included by the plane kernel's entry sources only (kernel_entries.h, compiled
// once per instruction set): everything here has internal linkage in the
// variant's namespace (vector_ops.h).

#include <cmath>
#include <cstdint>

#include "driver/engine/kernel/kernel_plane.h"
#include "driver/engine/kernel/plane_model.h"
#include "driver/engine/kernel/power_tally.h"
#include "driver/engine/kernel/rejection_lanes.h"
#include "driver/engine/kernel/vector_ops.h"

namespace admixsweep {
namespace ADMIXSWEEP_KERNEL_NS {
namespace {

// The probabilities of a vector of statistics. A build for measuring the
// cost of everything around them (bench/power_bench.cpp) may define
// ADMIXSWEEP_POWER_STAND_IN to take x / (x + c) instead: a number in [0, 1]
// for x >= 0 at the cost of one division. Never in a build that is used.
inline vd power_lanes(vd x, vd sx, const RejectionCritical& k) {
#ifdef ADMIXSWEEP_POWER_STAND_IN
    (void)sx;
    return x / (x + k.c);
#else
    return rejection_lanes(x, sx, k);
#endif
}

// The probabilities of two statistics at two critical values, as
// rejection_lanes_4 gives them (the stand-in's otherwise).
inline __attribute__((always_inline)) void power_lanes_4(const vd (&x)[4], const vd (&sx)[4],
                                                         const RejectionCritical* const (&k)[4],
                                                         vd* p) {
#ifdef ADMIXSWEEP_POWER_STAND_IN
    (void)sx;
    for (int r = 0; r < 4; ++r) p[r] = x[r] / (x[r] + k[r]->c);
#else
    vd q[4];
    rejection_lanes_4(x, sx, k, q);
    for (int r = 0; r < 4; ++r) p[r] = q[r];
#endif
}

// The units of p (a probability, 0 <= p <= 1 + 2^-40) in two parts: the
// integer number of 2^-62 units nearest to p 2^62 (ties to even) is
// high 2^32 + low, with 0 <= high <= 2^30 + 1 and |low| <= 2^31, formed
// without a per-lane library call or a variable shift. The scaled value
// v = p * 2^62 (exact) is k * 2^32 + r with k = p * 2^30 rounded to an
// integer and r = v - k * 2^32 (exact: |r| <= 2^31, and both terms are
// multiples of the ulp of v); since k * 2^32 is even, v rounds as r does.
// Adding 1.5 * 2^52 rounds a double of magnitude below 2^51 to an integer, to
// nearest even (the default rounding mode; nothing is fused or
// reassociated), and leaves that integer, signed, as the difference of the
// sum's bits from the constant's. Sums are kept in the two parts, which
// add up in int64 lanes without overflow far longer than whole units do.
struct UnitParts {
    vl high, low;
};

inline __attribute__((always_inline)) UnitParts power_unit_parts(vd p) {
    constexpr double kRound = 0x1.8p52;
    const vd high = p * 0x1p30 + kRound;
    const vd r = p * 0x1p62 - (high - kRound) * 0x1p32;
    const vd low = r + kRound;
    const vl magic = (vl)splat(kRound);
    return {(vl)high - magic, (vl)low - magic};
}

// The units of p, high 2^32 + low (power_unit_parts).
inline __attribute__((always_inline)) vl units_of(const UnitParts& u) {
    // Shifted as unsigned: no lane shifts a negative number, whatever p.
    return (vl)((vu)u.high << kPowerSplitBits) + u.low;
}

inline __attribute__((always_inline)) vl power_units(vd p) {
    return units_of(power_unit_parts(p));
}

// Keeps the largest and the least d, the first of equal values in sweep
// order.
inline void note_extreme(PowerExtremes& e, double d, SweepKey key, std::int32_t i, std::int32_t k,
                         std::int32_t n) {
    if (!e.any || d > e.max || (d == e.max && key < e.max_key)) {
        e.max = d;
        e.max_key = key;
        e.max_plane = i, e.max_point = k, e.max_size = n;
    }
    if (!e.any || d < e.min || (d == e.min && key < e.min_key)) {
        e.min = d;
        e.min_key = key;
        e.min_plane = i, e.min_point = k, e.min_size = n;
    }
    e.any = true;
}

inline __attribute__((always_inline)) void store(std::int64_t* p, vl v) {
    __builtin_memcpy(p, &v, sizeof v);
}

// A sum of units in two int64 lanes, the parts of power_unit_parts added
// apart (power_tally.h's bounds).
struct SplitLanes {
    vl high, low;
    inline __attribute__((always_inline)) void add(const UnitParts& u) {
        high += u.high;
        low += u.low;
    }
    inline __attribute__((always_inline)) void add(const SplitLanes& s) {
        high += s.high;
        low += s.low;
    }
    PowerUnits total() const {
        return (static_cast<PowerUnits>(lane_sum(high)) << kPowerSplitBits) + lane_sum(low);
    }
};

// Adds s to the two vectors at w (unaligned words: high, then low).
inline __attribute__((always_inline)) void add_split(std::int64_t* w, const SplitLanes& s) {
    add_to(w, s.high);
    add_to(w + kLanes, s.low);
}

inline __attribute__((always_inline)) SplitLanes load_split(const std::int64_t* w) {
    SplitLanes s;
    __builtin_memcpy(&s.high, w, sizeof s.high);
    __builtin_memcpy(&s.low, w + kLanes, sizeof s.low);
    return s;
}

// What a row's vectors read of the PowerTally, copied once per row: the
// kernel's stores go through memcpy, so that the compiler would otherwise
// load them again after each store.
struct RowPlace {
    std::int64_t* point_high;
    std::int64_t* point_low;
    std::int64_t* point_defined;  // null: no per-point sums (totals_only)
    std::int64_t* row_units;      // null: no rows
    std::int64_t* row_defined;
    std::size_t padded;
};

// The extremes' bounds at a critical value, as of the last vector that
// could move them.
struct ExtremeBounds {
    double max, min;
    bool any;
};

// The points k .. k + kLanes - 1 of plane i at N[n] (the lanes past the
// tile's points masked by `valid`), statistics X1 and X2: adds the units to
// the points' split sums (unless totals_only) and to `acc` (per critical
// value and sum), and to the row of the plane at N[n] when it is wanted.
template <int Count>
inline __attribute__((always_inline)) void power_vector(const RowPlace& at, PowerTally& out,
                                                        std::int32_t count, std::int32_t i,
                                                        std::int32_t k, std::int32_t n, vl valid,
                                                        vd X1, vd X2, SplitLanes (*acc)[kPowerSums],
                                                        vl& defined_count, ExtremeBounds* bounds) {
    const vl defined = valid & (X1 >= 0.0) & (X2 >= 0.0);
    if (at.row_units) store(at.row_defined + k, -defined);
    if (all_lanes(~defined)) {
        if (at.row_units)
            for (std::int32_t j = 0; j < count; ++j)
                for (int s = 0; s < kPowerSums; ++s)
                    store(
                        at.row_units + static_cast<std::size_t>(j * kPowerSums + s) * at.padded + k,
                        defined);
        return;
    }
    defined_count -= defined;
    if (at.point_defined) add_to(at.point_defined + k, -defined);
    X1 = (vd)((vl)X1 & defined);  // any number: the lane adds nothing
    X2 = (vd)((vl)X2 & defined);
    // The roots once for every critical value.
    const vd S1 = lane_sqrt(X1), S2 = lane_sqrt(X2);
    vd P[2 * kMaxCriticalValues];
    // The critical values two by two, grouped (rejection_lanes_4), an odd
    // last one alone; the two of a plain run written out.
    std::int32_t j = 0;
    if constexpr (Count == 2) {
        const RejectionCritical *a = &out.rejection[0], *b = &out.rejection[1];
        power_lanes_4({X1, X2, X1, X2}, {S1, S2, S1, S2}, {a, a, b, b}, P);
    } else {
        for (; j + 1 < count; j += 2) {
            const RejectionCritical *a = &out.rejection[j], *b = &out.rejection[j + 1];
            power_lanes_4({X1, X2, X1, X2}, {S1, S2, S1, S2}, {a, a, b, b}, P + 2 * j);
        }
        for (; j < count; ++j) {
            P[2 * j] = power_lanes(X1, S1, out.rejection[j]);
            P[2 * j + 1] = power_lanes(X2, S2, out.rejection[j]);
        }
    }
    for (j = 0; j < count; ++j) {
        // An undefined lane's probabilities are 0, and so are its units.
        const vd P1 = (vd)((vl)P[2 * j] & defined), P2 = (vd)((vl)P[2 * j + 1] & defined);
        const vd D = P1 - P2;
        ExtremeBounds& b = bounds[j];
        // Most vectors hold neither extreme (nor a tie with one): one test
        // for the vector, before the lanes' keys are formed.
        if (!b.any || !all_lanes(((D < b.max) & (D > b.min)) | ~defined)) {
            PowerExtremes& e = out.extremes[j];
            const SweepKey base = out.plane_key[i] + out.size_key[n];
            for (int l = 0; l < kLanes; ++l)
                if (defined[l]) note_extreme(e, D[l], base + out.point_key[k + l], i, k + l, n);
            b = {e.max, e.min, e.any};
        }
        const UnitParts u[kPowerSums] = {power_unit_parts(P1), power_unit_parts(P2),
                                         power_unit_parts(P1 * (1.0 - P2) + P2 * (1.0 - P1))};
        for (int s = 0; s < kPowerSums; ++s) {
            const std::size_t w = static_cast<std::size_t>(j * kPowerSums + s) * at.padded + k;
            acc[j][s].add(u[s]);
            if (at.point_defined) {
                add_to(at.point_high + w, u[s].high);
                add_to(at.point_low + w, u[s].low);
            }
            if (at.row_units) store(at.row_units + w, units_of(u[s]));
        }
    }
}

// Plane i at N[n]: every point of the tile, from the frequencies at `f`
// (pA, pU, qA, qU of each point, padded apart); the row's sums go to
// `plane` (plane i's, unless totals_only) and to out.size_lanes at N[n].
// Not inlined: each of its two forms then keeps its own registers (inlined
// together into power_batch they made the plain run's form some 5% slower).
template <int Count>
__attribute__((noinline)) void power_row(const CriticalList& critical, PowerTally& out,
                                         const PlaneTile& tile, const GroupSizes& sizes,
                                         std::int32_t i, std::int32_t n, const double* f,
                                         SplitLanes (*plane)[kPowerSums]) {
    const std::int32_t count = Count ? Count : critical.count;
    const RowPlace at = {
        out.point_high, out.point_low,   out.totals_only ? nullptr : out.point_defined,
        out.row_units,  out.row_defined, static_cast<std::size_t>(tile.padded)};
    ExtremeBounds bounds[kMaxCriticalValues];
    for (std::int32_t j = 0; j < count; ++j)
        bounds[j] = {out.extremes[j].max, out.extremes[j].min, out.extremes[j].any};
    SplitLanes acc[kMaxCriticalValues][kPowerSums];
    const vl zero = lanes_below(0);
    for (std::int32_t j = 0; j < count; ++j)
        for (int s = 0; s < kPowerSums; ++s) acc[j][s] = {zero, zero};
    vl defined = zero;
    const std::size_t P = tile.padded;
    const vd N = splat(sizes.N[n]), NN = splat(sizes.NN[n]);
    for (std::int32_t k = 0; k < tile.points; k += kLanes) {
        const vd pA = load(f + k), pU = load(f + P + k), qA = load(f + 2 * P + k),
                 qU = load(f + 3 * P + k);
        power_vector<Count>(at, out, count, i, k, n, lanes_below(tile.points - k),
                            chisq_c(pA, pU, 1.0 - pA, 1.0 - pU, N, NN),
                            chisq_c(qA, qU, 1.0 - qA, 1.0 - qU, N, NN), acc, defined, bounds);
    }
    const std::int64_t nd = lane_sum(defined);
    if (!out.totals_only) out.plane_defined[i] += nd;
    out.size_defined[n] += nd;
    std::int64_t* size =
        out.size_lanes + static_cast<std::size_t>(n) * count * kPowerSums * 2 * kLanes;
    for (std::int32_t j = 0; j < count; ++j)
        for (int s = 0; s < kPowerSums; ++s) {
            if (!out.totals_only) plane[j][s].add(acc[j][s]);
            add_split(size + (j * kPowerSums + s) * 2 * kLanes, acc[j][s]);
        }
    if (out.row_units) out.row_done(out.row_context, i, n);
}

// P(X1_0, c) of the null companion of every plane of the batch at every N.
inline void power_companions(const PlaneBatch& batch, const GroupSizes& sizes,
                             const CriticalList& critical, PowerTally& out) {
    for (std::int32_t i = 0; i < batch.planes; i += kLanes) {
        Terms s;
        for (int t = 0; t < kPlaneTermCount; ++t) s.v[t] = load(&batch.term[t][i]);
        const Frequencies f = model(s, load(out.companion_h1 + i), load(out.companion_h2 + i));
        const vd cpA = 1.0 - f.pA, cpU = 1.0 - f.pU;
        for (std::int32_t n = 0; n < sizes.count; ++n) {
            vd X = chisq_c(f.pA, f.pU, cpA, cpU, splat(sizes.N[n]), splat(sizes.NN[n]));
            bool defined[kLanes];
            for (int l = 0; l < kLanes; ++l) {
                defined[l] = i + l < batch.planes && X[l] >= 0;
                if (!defined[l]) X[l] = 0;
                if (i + l < batch.planes)
                    out.companion_defined[n * kPlaneBatch + i + l] = defined[l] ? 1 : 0;
            }
            const vd S = lane_sqrt(X);
            for (std::int32_t j = 0; j < critical.count; ++j) {
                const vd P = power_lanes(X, S, out.rejection[j]);
                std::int64_t* u = out.companion + (j * sizes.count + n) * kPlaneBatch + i;
                const vl units = power_units(P);
                for (int l = 0; l < kLanes && i + l < batch.planes; ++l)
                    u[l] = defined[l] ? units[l] : 0;
            }
        }
    }
}

inline void power_batch(const PlaneBatch& batch, const PlaneTile& tile, const GroupSizes& sizes,
                        const CriticalList& critical, PowerTally& out) {
    const std::size_t P = tile.padded;
    const std::int32_t J = critical.count;
    // Per N its sums over the batch's planes, lane by lane, added up at the
    // end of the call; per plane its sums over the N likewise.
    const std::size_t words = static_cast<std::size_t>(J) * kPowerSums * 2 * kLanes;
    for (std::size_t w = 0; w < words * sizes.count; ++w) out.size_lanes[w] = 0;
    const vl zero = lanes_below(0);
    for (std::int32_t i = 0; i < batch.planes; ++i) {
        Terms s;
        for (int t = 0; t < kPlaneTermCount; ++t) s.v[t] = splat(batch.term[t][i]);
        for (std::int32_t k = 0; k < tile.points; k += kLanes) {
            const Frequencies f = model(s, load(tile.h1 + k), load(tile.h2 + k));
            __builtin_memcpy(out.frequencies + k, &f.pA, sizeof f.pA);
            __builtin_memcpy(out.frequencies + P + k, &f.pU, sizeof f.pU);
            __builtin_memcpy(out.frequencies + 2 * P + k, &f.qA, sizeof f.qA);
            __builtin_memcpy(out.frequencies + 3 * P + k, &f.qU, sizeof f.qU);
        }
        SplitLanes plane[kMaxCriticalValues][kPowerSums];
        for (std::int32_t j = 0; j < J; ++j)
            for (int q = 0; q < kPowerSums; ++q) plane[j][q] = {zero, zero};
        // The two critical values of every run unrolled, others as many as
        // the list holds.
        for (std::int32_t n = 0; n < sizes.count; ++n)
            if (J == 2)
                power_row<2>(critical, out, tile, sizes, i, n, out.frequencies, plane);
            else
                power_row<0>(critical, out, tile, sizes, i, n, out.frequencies, plane);
        if (!out.totals_only)
            for (std::int32_t j = 0; j < J; ++j)
                for (int q = 0; q < kPowerSums; ++q)
                    out.plane[(j * kPowerSums + q) * kPlaneBatch + i] += plane[j][q].total();
    }
    for (std::int32_t n = 0; n < sizes.count; ++n)
        for (std::int32_t j = 0; j < J; ++j)
            for (int q = 0; q < kPowerSums; ++q)
                out.size[(j * kPowerSums + q) * sizes.count + n] +=
                    load_split(out.size_lanes + n * words + (j * kPowerSums + q) * 2 * kLanes)
                        .total();
    power_companions(batch, sizes, critical, out);
}

}  // namespace
}  // namespace ADMIXSWEEP_KERNEL_NS
}  // namespace admixsweep

#endif
