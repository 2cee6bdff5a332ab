#ifndef ADMIXSWEEP_KERNEL_PLANE_H
#define ADMIXSWEEP_KERNEL_PLANE_H

// The innermost work of the fast sweep: every grid point of one tile of the
// h(1) x h(2) plane, for a run of group sizes N, with everything that does not
// depend on h(1), h(2) or N formed by the caller.
//
// This header is included by the kernel source, which is compiled once per
// instruction set (baseline x86-64 / any architecture, and AVX2 on x86-64).
// It must therefore hold only plain data and declarations: an inline function
// here would be emitted by every variant and the linker could pick an AVX2 copy
// for the baseline callers.

#include <cstdint>

#include "driver/engine/kernel/power_tally.h"
#include "driver/model/rejection_probability.h"
#include "driver/model/thresholds.h"

namespace admixsweep {

// Lanes of one kernel vector; tiles are padded to a multiple of it.
constexpr int kKernelLanes = 4;

// The quantities of one plane (fixed t, g, theta, p1, q1, p2, q2 and the six
// penetrances), each formed exactly as the literal model forms it:
//   set k in {1, 2, m}: c = ((1 - R) * p) * q, Rq = R * q, A, Bp = B * p,
//   oneBp = (1 - B) * p, so that D = c + Rq * h, Jcase = D * A + Bp and
//   Jctrl = oneBp - D * A;
//   K = t * K(1) + u * K(2), oneK = 1 - K, Km = K(m), oneKm = 1 - K(m).
enum PlaneTerm {
    kTermT,
    kTermU,
    kTermC1,
    kTermRq1,
    kTermA1,
    kTermBp1,
    kTermOneBp1,
    kTermC2,
    kTermRq2,
    kTermA2,
    kTermBp2,
    kTermOneBp2,
    kTermCm,
    kTermRqm,
    kTermAm,
    kTermBpm,
    kTermOneBpm,
    kTermK,
    kTermOneK,
    kTermKm,
    kTermOneKm,
    kPlaneTermCount
};

// Planes per kernel call at most (a multiple of kKernelLanes).
constexpr std::int32_t kPlaneBatch = 64;

// The terms of up to kPlaneBatch planes that share a tile and a run of N:
// term[j][i] is term j of plane i. The padding planes, from `planes` up to the
// next multiple of kKernelLanes, are read and computed with the others but
// masked out of every count, digest and tally: they must hold initialized
// doubles, of any value (they need not be finite).
struct PlaneBatch {
    alignas(32) double term[kPlaneTermCount][kPlaneBatch];
    std::int32_t planes;
};

// Runs of a tile's arrays: run r holds the points start[r] to
// start[r] + points[r] - 1 (each points[r] >= 1; runs do not overlap).
struct PointRuns {
    const std::int32_t* start;
    const std::int32_t* points;
    std::int32_t count;
};

// A tile of the plane, flattened: point k has h(1) = h1[k], h(2) = h2[k].
// Both arrays hold `padded` elements (a multiple of kKernelLanes, at least
// `points`); the padding points past `points` are read and computed but masked
// out of every count, digest and tally, so they may hold any initialized
// doubles (they need not be finite).
//
// With `runs`, the tile's points are those of the runs only (a caller hands
// on scattered parts of its arrays without gathering them), `points` is
// their number, and a tally credits point k where it lies, at index k of
// the arrays (stride `padded`). The last vector of a run reads, and its
// tally adds 0 to, up to kKernelLanes - 1 points past the run's end: for
// every run, start[r] + ceil(points[r] / kKernelLanes) * kKernelLanes is at
// most `padded`.
struct PlaneTile {
    const double* h1;
    const double* h2;
    std::int32_t points;
    std::int32_t padded;
    const PointRuns* runs = nullptr;
};

// A run of group sizes: N[n] and NN[n] = N[n] + N[n], n = 0..count-1.
struct GroupSizes {
    const double* N;
    const double* NN;
    std::int32_t count;
};

// Numbers of points of the tile x group-size run that are NOT discordant
// (whose product (X1 - c) * (X2 - c) is >= 0) at kThreshold5 = 3.8414 and at
// kThreshold1 = 6.6345 (driver/model/thresholds.h). The discordant counts are
// the number of points minus these.
struct KernelCounts {
    std::int64_t agree5 = 0;
    std::int64_t agree1 = 0;
    // Filled by plane_digest only: the wrapping sum over the points of a
    // 64-bit mix of the bit patterns of X1 and X2 (every NaN taken as the
    // same NaN). Independent of the order of the points, it lets a test
    // compare every statistic of a sweep, bit for bit, with the literal one.
    std::uint64_t digest = 0;
};

// Signature of a kernel variant. For every plane of `batch`, every point of
// `tile` and every N of `sizes` it evaluates, in the literal order of
// operations,
//   D1 = c1 + Rq1 * h1, Jcase1 = D1 * A1 + Bp1, Jctrl1 = oneBp1 - D1 * A1,
//   the same for set 2 with h2, hm = t * h1 + u * h2 and set m with hm,
//   pA = (Jcase1 * t + Jcase2 * u) / K,  pU = (Jctrl1 * t + Jctrl2 * u) / oneK,
//   qA = Jcase_m / Km,                    qU = Jctrl_m / oneKm,
//   X1 = chisq(pA, pU, N), X2 = chisq(qA, qU, N) (see stats.h),
// and adds 1 to agree5 when (X1 - 3.8414) * (X2 - 3.8414) >= 0, to agree1 when
// (X1 - 6.6345) * (X2 - 6.6345) >= 0. pA..qU are formed once per point and
// shared by all N. The lanes of a vector hold points of one plane, or, when
// that wastes fewer lanes (small tiles), the same point of several planes.
// Every variant gives exactly the same counts: all operations are IEEE double
// operations, none fused, none reordered.
using PlaneKernel = void (*)(const PlaneBatch& batch, const PlaneTile& tile,
                             const GroupSizes& sizes, KernelCounts& counts);

// The critical values of one call of a splitting kernel, in order:
// value[0..count-1], 1 <= count <= kMaxCriticalValues (thresholds.h).
struct CriticalList {
    double value[kMaxCriticalValues];
    std::int32_t count;
};

// What a splitting kernel counts at each critical value c, from d1 = X1 - c,
// d2 = X2 - c and their product p = d1 * d2:
//   kSplitOpposite:  p < 0 (the statistics strictly on opposite sides);
//   kSplitSpurious:  p < 0 and d1 > 0 (only the admixed test is significant);
//   kSplitUndefined: p is not a number.
// So the sweep's discordant count at c is opposite + undefined (the point
// counts unless p >= 0), and the masked count (p < 0, d1 < 0) is opposite -
// spurious. A product that underflows to zero agrees, as the counting rule
// has it.
enum SplitCount { kSplitOpposite, kSplitSpurious, kSplitUndefined, kSplitCounts };

// The counts of a splitting kernel: n[j][kind] at critical value j.
struct SplitCounts {
    std::int64_t n[kMaxCriticalValues][kSplitCounts] = {};
};

// Where the counts of a splitting kernel lie, for the breakdown by level.
// Each entry packs the three counts of one critical value j: kind k (a
// SplitCount) in bits [k * kSplitFieldBits, (k + 1) * kSplitFieldBits). The
// kernel adds (it never clears):
//   plane[j * kPlaneBatch + i]   plane i of the batch, over the tile and the N;
//   point[j * tile.padded + k]   point k of the tile, over the planes and the N;
//   size[j * sizes.count + n]    N[n], over the planes and the points.
// Padding planes and points get nothing. Each family sums to the call's
// counts. One call adds at most tile.points * sizes.count to a field of a
// plane, kPlaneBatch * sizes.count to a point and kPlaneBatch * tile.points
// to an N; the caller keeps every field below 2^kSplitFieldBits (it unpacks
// and clears the arrays after each call).
constexpr int kSplitFieldBits = 21;

//
// The finer families, for the two-parameter maps, are kept only where their
// pointer is not null (each packed the same way):
//   plane_point[(j * kPlaneBatch + i) * tile.padded + k]  plane i at point k,
//                                                          over the N;
//   plane_size[(j * sizes.count + n) * kPlaneBatch + i]    plane i at N[n],
//                                                          over the points;
//   point_size[(j * sizes.count + n) * tile.padded + k]    point k at N[n],
//                                                          over the planes.
// A call adds at most sizes.count, tile.points and kPlaneBatch to a field of
// each.
struct SplitTally {
    std::int64_t* plane;
    std::int64_t* point;
    std::int64_t* size;
    std::int64_t* plane_point = nullptr;
    std::int64_t* plane_size = nullptr;
    std::int64_t* point_size = nullptr;
};

// Signature of a splitting variant: from exactly the statistics a PlaneKernel
// forms, adds the counts of kernel_plane.h's SplitCount at every value of
// `critical` to `counts`, and, when `tally` is not null, their attribution to
// it. With a tally, tile.points * sizes.count and kPlaneBatch * tile.points
// must stay below 2^kSplitFieldBits.
using PlaneSplitKernel = void (*)(const PlaneBatch& batch, const PlaneTile& tile,
                                  const GroupSizes& sizes, const CriticalList& critical,
                                  SplitCounts& counts, const SplitTally* tally);

// statistic_digest(X1, X2) for one point: the term plane_digest adds.
// Mixes the bit patterns x of X1 and y of X2 (a NaN counts as the pattern
// 0x7ff8000000000000) as h = x * 0x9e3779b97f4a7c15 ^ y, then h ^= h >> 31,
// h *= 0xbf58476d1ce4e5b9, h ^= h >> 29 (all modulo 2^64).

// Signature of the power kernel (power_tally.h): from exactly the
// statistics a PlaneKernel forms, the rejection probabilities of every point
// of `tile` (the whole tile: `tile.runs` must be null) at every value of
// `critical`, added to `power` as power_tally.h says.
using PlanePowerKernel = void (*)(const PlaneBatch& batch, const PlaneTile& tile,
                                  const GroupSizes& sizes, const CriticalList& critical,
                                  PowerTally& power);

// The kernels of one variant. plane_counts is the sweep's kernel at the two
// specified critical values; plane_digest, for tests, evaluates exactly the
// same statistics and adds their digest terms to counts.digest instead of
// counting; plane_split counts at a runtime list of critical values and which
// way the tests disagree, for runs that ask for more than the report line;
// plane_split_near gives exactly plane_split's counts and tally faster on
// calls whose points mostly lie near a critical value (it has no early exit
// for vectors that count nowhere, whose branch such points mispredict): the
// undecided rest of a certified batch; plane_power gives the power sums of
// --power.
//
// plane_counts_filtered and plane_split_filtered give exactly the counts and
// tally of plane_counts and plane_split, with most verdicts decided by a
// filter instead of the statistics' divisions: per point a bracket of X / N
// with a proven error bound, exact evaluation only where the bracket does
// not decide (filter_proof.h). They serve verdicts only: no digest, no
// statistic's value. They filter only calls with a run of at least
// kFilterLeastSizesCounts N (counting) or kFilterLeastSizes N (splitting;
// filter_proof.h), where the filter pays; shorter runs
// are evaluated as by the plain kernels. plane_filter_decided, for tests and
// benchmarks, counts as plane_counts does, through the filter on every call
// whatever its run of N, and adds to counts.digest the number of (point, N)
// whose verdicts the filter decided.
struct KernelTable {
    PlaneKernel plane_counts;
    PlaneKernel plane_digest;
    PlaneSplitKernel plane_split;
    PlaneSplitKernel plane_split_near;
    // out[i] = rejection_probability(x[i], c) for i < n (n >= 0; out may be
    // x): rejection_batch vector by vector in the given order (rejection_lanes.h's
    // rejection_lanes, a partial last vector padded with zeros),
    // rejection_batch_critical (below) queued by rejection_batch_lanes with the
    // thresholds formed once by rejection_critical(c).
    void (*rejection_batch)(const double* x, int n, double c, double* out);
    PlanePowerKernel plane_power;
    PlaneKernel plane_counts_filtered;
    PlaneSplitKernel plane_split_filtered;
    PlaneKernel plane_filter_decided;
    void (*rejection_batch_critical)(const double* x, int n, const RejectionCritical& k,
                                     double* out);
    // For tests of the power kernel's rounding: out[i] = the units
    // (power_tally.h) the power kernel gives probability p[i] (0 <= p[i] <=
    // 1 + 2^-40), for i < n (n >= 0).
    void (*power_units_batch)(const double* p, int n, std::int64_t* out);
};

// The table of each variant built into the program (kernel_dispatch.h picks
// one).
namespace kernel_baseline {
extern const KernelTable kKernels;
}  // namespace kernel_baseline

#if defined(ADMIXSWEEP_KERNEL_AVX2)
// Needs a CPU with AVX2 and FMA (FMA is never used for arithmetic: the build
// forbids contraction; it is enabled only as part of the instruction set).
namespace kernel_avx2 {
extern const KernelTable kKernels;
}  // namespace kernel_avx2
#endif

}  // namespace admixsweep

#endif
