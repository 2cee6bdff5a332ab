#ifndef ADMIXSWEEP_POWER_TALLY_H
#define ADMIXSWEEP_POWER_TALLY_H

// What the power kernel (plane_power, kernel_plane.h) adds up: at every
// critical value c, for every grid point of a call whose two statistics are
// both defined (X1 >= 0 and X2 >= 0, neither NaN), the rejection
// probabilities P1 = P(X1, c), P2 = P(X2, c) and the disagreement
// P1 (1 - P2) + P2 (1 - P1), each rounded once to an integer number of
// 2^-kPowerFractionBits units; the grid points of the largest and the least
// P1 - P2; and, per plane and N, the admixed statistic of the plane's null
// companion (h(1) = p1, h(2) = p2).
//
// Plain data only: included by the kernel source compiled once per
// instruction set (see kernel_plane.h).

#include <cstdint>

#include "driver/model/rejection_probability.h"

namespace admixsweep {

// The scale of every probability sum: P in [0, 1] as round(P * 2^62). A
// rounded value is an integer, so sums of them are exact and do not depend
// on the order in which they are added (threads, units, processes, resume).
constexpr int kPowerFractionBits = 62;

// The points' sums are kept in two int64 words each, high and low: each
// rounded value is high 2^kPowerSplitBits + low with 0 <= high <= 2^30 + 1
// and |low| <= 2^31 (power_kernel.h's power_unit_parts), and the parts are
// added apart. A call adds at most kPlaneBatch * N values to a point (a few
// thousand), so neither word can overflow; the whole is
// high * 2^kPowerSplitBits + low.
constexpr int kPowerSplitBits = 32;

// The sums kept per place: P1, P2, the disagreement.
enum PowerSum : int { kPowerMixed, kPowerAveraged, kPowerDisagreement, kPowerSums };

// An exact sum of rounded values (a GCC and Clang extension): a call adds at
// most kPlaneBatch * tile points * N values of at most 2^62 units each.
__extension__ typedef __int128 PowerUnits;

// The position of a grid point in sweep order, as a mixed-radix number of its
// sixteen level indices (outermost first): comparing keys compares places
// in the sweep.
__extension__ typedef unsigned __int128 SweepKey;

// The largest and the least P1 - P2 of a call at one critical value and
// where they lie in the call: plane, point of the tile and N of the run.
// Among equal values, the one of the least sweep key.
struct PowerExtremes {
    bool any = false;  // some point of the call was defined
    double max = 0, min = 0;
    std::int32_t max_plane = 0, max_point = 0, max_size = 0;
    std::int32_t min_plane = 0, min_point = 0, min_size = 0;
    SweepKey max_key = 0, min_key = 0;
};

// The inputs and outputs of one call of plane_power over `criticals` critical
// values (with planes, padded points and N of the call as in kernel_plane.h).
// The kernel ADDS to the sum arrays and the defined counts (the caller clears
// them), and SETS the companion arrays and the extremes:
//   plane[(j * kPowerSums + s) * kPlaneBatch + i]     plane i, over points and N;
//   point_high[(j * kPowerSums + s) * padded + k] and point_low[...]: point k,
//     over planes and N, split (kPowerSplitBits);
//   size[(j * kPowerSums + s) * sizes.count + n]      N[n], over planes and points;
//   plane_defined[i], point_defined[k], size_defined[n]: defined points;
//   companion[(j * sizes.count + n) * kPlaneBatch + i]: units of P(X1_0, c) of
//     plane i at N[n], 0 when X1_0 is undefined;
//   companion_defined[n * kPlaneBatch + i]: 1 when X1_0 is defined, else 0;
//   extremes[j].
// rejection[j] is rejection_critical of critical value j (its thresholds,
// formed once). frequencies is the kernel's room for 4 * padded doubles,
// size_lanes its room for 2 * kPowerSums * criticals * kKernelLanes *
// sizes.count words. With totals_only set, the kernel forms only what the
// totals over the grid need: it leaves plane, point_high, point_low,
// plane_defined and point_defined alone (and row_units must be null). When row_units is
// not null (maps that need the sums of each plane at each N), the kernel
// SETS, after each plane i at each N[n] and before calling
// row_done(row_context, i, n):
//   row_units[(j * kPowerSums + s) * padded + k]: the units of point k (k
//     below the tile's points), 0 when undefined;
//   row_defined[k]: 1 when point k is defined, else 0.
// The sweep key of plane i, point k, N[n] is plane_key[i] + point_key[k] +
// size_key[n]. companion_h1[i], companion_h2[i] are plane i's p1 and p2.
struct PowerTally {
    const double* companion_h1;
    const double* companion_h2;
    const SweepKey* plane_key;
    const SweepKey* point_key;
    const SweepKey* size_key;
    PowerUnits* plane;
    std::int64_t* point_high;
    std::int64_t* point_low;
    PowerUnits* size;
    std::int64_t* plane_defined;
    std::int64_t* point_defined;
    std::int64_t* size_defined;
    std::int64_t* companion;
    std::int64_t* companion_defined;
    PowerExtremes* extremes;
    const RejectionCritical* rejection;
    double* frequencies;
    std::int64_t* row_units;
    std::int64_t* row_defined;
    void (*row_done)(void* context, std::int32_t plane, std::int32_t size);
    void* row_context;
    std::int64_t* size_lanes;
    bool totals_only;
};

}  // namespace admixsweep

#endif
