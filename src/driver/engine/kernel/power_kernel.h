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
// Included by the plane kernel's entry file only (kernel_plane.cpp, compiled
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
inline vd power_lanes(vd x, double c) {
#ifdef ADMIXSWEEP_POWER_STAND_IN
    const vd cv = splat(c);
    return x / (x + cv);
#else
    return rejection_lanes(x, c);
#endif
}

// p (a probability, 0 <= p <= 2) as an integer number of 2^-62 units,
// rounded to nearest, ties to even. Scaling by 2^62 is exact; a double of at
// least 2^52 is a whole number, and below it adding and taking away 2^52
// rounds to a whole number once, to nearest even (the default rounding mode;
// nothing is fused or reassociated). No library call: this is per point.
inline std::int64_t power_units(double p) {
    const double v = p * 0x1p62;
    return static_cast<std::int64_t>(v >= 0x1p52 ? v : (v + 0x1p52) - 0x1p52);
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

// The points k .. k + valid - 1 of plane i at N[n], statistics X1 and X2.
inline void power_vector(const CriticalList& critical, PowerTally& out, std::int32_t padded,
                         std::int32_t sizes, std::int32_t i, std::int32_t k, std::int32_t n,
                         std::int32_t valid, vd X1, vd X2) {
    bool defined[kLanes];
    vl defined_lanes = {};
    std::int64_t nd = 0;
    for (int l = 0; l < kLanes; ++l) {
        defined[l] = l < valid && X1[l] >= 0 && X2[l] >= 0;
        if (defined[l]) {
            ++nd;
            ++out.point_defined[k + l];
            defined_lanes[l] = -1;
        } else {
            X1[l] = X2[l] = 0;  // any number: the lane adds nothing
        }
    }
    if (nd == 0) return;
    out.plane_defined[i] += nd;
    out.size_defined[n] += nd;
    const SweepKey base = out.plane_key[i] + out.size_key[n];
    for (std::int32_t j = 0; j < critical.count; ++j) {
        const double c = critical.value[j];
        const vd P1 = power_lanes(X1, c);
        const vd P2 = power_lanes(X2, c);
        const vd D = P1 - P2;
        PowerExtremes& e = out.extremes[j];
        // Most vectors hold neither extreme (nor a tie with one): one test
        // for the vector, before the lanes' keys are formed.
        const bool extreme =
            !e.any ||
            !all_lanes(((D < splat(e.max)) & (D > splat(e.min))) | ~defined_lanes);
        PowerUnits sum[kPowerSums] = {};
        PowerUnits* point = out.point + static_cast<std::size_t>(j) * kPowerSums * padded + k;
        for (int l = 0; l < kLanes; ++l) {
            if (!defined[l]) continue;
            const double p1 = P1[l], p2 = P2[l];
            const std::int64_t u[kPowerSums] = {power_units(p1), power_units(p2),
                                                power_units(p1 * (1 - p2) + p2 * (1 - p1))};
            for (int s = 0; s < kPowerSums; ++s) {
                sum[s] += u[s];
                point[static_cast<std::size_t>(s) * padded + l] += u[s];
            }
            if (extreme) note_extreme(e, D[l], base + out.point_key[k + l], i, k + l, n);
        }
        for (int s = 0; s < kPowerSums; ++s) {
            out.plane[(j * kPowerSums + s) * kPlaneBatch + i] += sum[s];
            out.size[(j * kPowerSums + s) * sizes + n] += sum[s];
        }
    }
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
            for (std::int32_t j = 0; j < critical.count; ++j) {
                const vd P = power_lanes(X, critical.value[j]);
                std::int64_t* u = out.companion + (j * sizes.count + n) * kPlaneBatch + i;
                for (int l = 0; l < kLanes && i + l < batch.planes; ++l)
                    u[l] = defined[l] ? power_units(P[l]) : 0;
            }
        }
    }
}

inline void power_batch(const PlaneBatch& batch, const PlaneTile& tile, const GroupSizes& sizes,
                        const CriticalList& critical, PowerTally& out) {
    for (std::int32_t i = 0; i < batch.planes; ++i) {
        Terms s;
        for (int t = 0; t < kPlaneTermCount; ++t) s.v[t] = splat(batch.term[t][i]);
        for (std::int32_t k = 0; k < tile.points; k += kLanes) {
            const Frequencies f = model(s, load(tile.h1 + k), load(tile.h2 + k));
            const vd cpA = 1.0 - f.pA, cpU = 1.0 - f.pU, cqA = 1.0 - f.qA, cqU = 1.0 - f.qU;
            const std::int32_t valid = tile.points - k < kLanes ? tile.points - k : kLanes;
            for (std::int32_t n = 0; n < sizes.count; ++n) {
                const vd N = splat(sizes.N[n]), NN = splat(sizes.NN[n]);
                power_vector(critical, out, tile.padded, sizes.count, i, k, n, valid,
                             chisq_c(f.pA, f.pU, cpA, cpU, N, NN),
                             chisq_c(f.qA, f.qU, cqA, cqU, N, NN));
            }
        }
    }
    power_companions(batch, sizes, critical, out);
}

}  // namespace
}  // namespace ADMIXSWEEP_KERNEL_NS
}  // namespace admixsweep

#endif
