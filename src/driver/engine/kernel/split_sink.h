#ifndef ADMIXSWEEP_SPLIT_SINK_H
#define ADMIXSWEEP_SPLIT_SINK_H

// The sink of the splitting kernels (kernel_plane.h's SplitCount and
// SplitTally), and why its comparisons count exactly as the products do.
//
// Included by the plane kernel's entry sources only (kernel_entries.h, compiled
// once per instruction set): everything here has internal linkage in the
// variant's namespace (vector_ops.h).

#include <cstdint>

#include "driver/engine/kernel/kernel_plane.h"
#include "driver/engine/kernel/plane_block.h"
#include "driver/engine/kernel/vector_ops.h"

namespace admixsweep {
namespace ADMIXSWEEP_KERNEL_NS {
namespace {

// Counts at M critical values which way the statistics lie (SplitCount in
// kernel_plane.h), lane by lane; with Tallied, also where the counted points
// lie (SplitTally).
//
// Lanes that do not count come with X1 = X2 = 0: their product c * c is never
// below 0 and never NaN, and 0 is below every critical value, so they add
// nothing on either path below and no lane mask is needed per critical value.
//
// The three counts of a critical value travel packed in one 64-bit lane,
// kPackBits bits each, so that a vector updates one accumulator per critical
// value: a pass's sums (`pass`, at most kBlockVectors per lane; not tallying,
// a block's, at most kBlockVectors * sizes.count, when that is below
// 2^kPackBits) and, tallying, a vector's sums over the N of the call (acc[i],
// at most sizes.count per lane, below 2^kPackBits) never carry from one field
// into the next. They are unpacked into wide sums at the end of each pass, or
// of each block, and handed on at the end of each block.
//
// Tallying: after each pass the counts go to its N; after the last N the
// block's vectors whose acc[i] is not all 0 hand it on (without the skip
// test, each vector at its own last N), still packed (SplitTally): lanes over
// points, lane by lane to the vector's points and as a whole to its plane
// (summed while the vectors belong to one plane, `run`); lanes over planes,
// lane by lane to its planes (summed in `run` while the vectors belong to
// them) and as a whole to its point (on tiles of up to kHeldPoints padded
// points held lane by lane in `held` and summed over the lanes once, at the
// end of the call). A plane's, or a point's, sums never exceed its packed
// total in the SplitTally, which the caller keeps within the fields.
//
// Which way a vector of finite statistics lies follows from comparisons
// alone, at a critical value c with 2^-460 <= c <= 2^512. For a finite X the
// distance d = X - c, rounded,
//   - is finite: |X - c| <= DBL_MAX + 2^512, which rounds to at most DBL_MAX
//     (half an ulp of DBL_MAX is 2^970);
//   - has the sign of X - c (rounding is monotone) and is 0 only when X == c
//     (with gradual underflow a difference of unequal doubles is never 0);
//   - is, when not 0, at least 2^-513 in magnitude: if |X| >= 2^-461, X and
//     c are both whole multiples of 2^-513 (a double in [2^e, 2^(e+1)) is a
//     multiple of 2^(e-52)), so their exact difference is; if |X| < 2^-461,
//     |X - c| > 2^-460 - 2^-461. 2^-513 is a double, so rounding keeps that.
// So for finite X1, X2 the product p = d1 * d2 is +-0 when X1 == c or X2 == c
// (the point agrees); otherwise its exact value is at least 2^-1026 in
// magnitude, well above half the least subnormal (2^-1075), and p is nonzero
// with the sign of d1 * d2 (an overflow gives a signed infinity). A product
// of finite numbers is never NaN. Hence
//   p < 0            exactly when min(X1, X2) < c < max(X1, X2),
//   p < 0, d1 > 0    exactly when X2 < c < X1,
//   p is not a number never,
// and a vector whose lanes are all finite counts at each critical value with
// two comparisons and a weight, 1 + 2^kPackBits where X1 > X2, else 1
// (opposite, and spurious with it). Other vectors (a statistic infinite or
// not a number, rare) and calls with a critical value outside those bounds
// take the counting rule's product.
//
// Before either, a vector whose every lane has both statistics strictly below
// the least critical value, or both strictly above the greatest, counts
// nowhere, at any critical values: both distances to each c are then nonzero
// with one sign (a difference of unequal doubles is never 0; an infinite
// statistic gives an infinite distance of that sign), so the product is
// positive, +0 or +infinity, never below 0 nor NaN. NaN fails both tests. On
// the benchmark's large grid some 43% of the vectors pass by below and 17%
// above (tested in that order: two branches were faster than one). Where the
// points crowd the critical values (the undecided rest of a certified batch:
// rectangles that a boundary X = c crosses) the test's outcome changes from
// vector to vector, its branch is mispredicted and costs more than the work
// it saves; the variant without it (Skip false) serves those calls. So it
// does across the planes at one point (lanes over planes, tallying: the
// study-shaped grids' small h planes), where neighbouring vectors belong to
// other planes: there the test is left out (skip_test()) and the vectors that
// counted nowhere are found at the hand-on, once per block.
//
// With Fine, the finer families of SplitTally that are asked for: each
// counting vector's counts of a pass go to its point and N (point_size), and
// are summed while the vectors belong to one plane (`nrun`, per pass) for its
// plane and N (plane_size); at the end of the block each vector's counts over
// the N go to its plane and point (plane_point).
constexpr int kPackBits = kSplitFieldBits;
constexpr long long kPackMask = (1LL << kPackBits) - 1;
constexpr double kComparedFrom = 0x1p-460, kComparedTo = 0x1p512;
constexpr double kInfinity = __builtin_inf();

template <bool Tallied, int M, bool Fine, bool Skip>
struct SplitSink {
    static constexpr bool kSplit = true;
    static constexpr bool kTally = Tallied;
    static constexpr int kSlots = M * kSplitCounts;

    SplitSink(const CriticalList& list, const SplitTally* tally, std::int32_t padded,
              std::int32_t sizes)
        : padded(padded), sizes(sizes) {
        for (int j = 0; j < M; ++j) {
            c[j] = splat(list.value[j]);
            if (j == 0 || list.value[j] < least[0]) least = c[j];
            if (j == 0 || list.value[j] > most[0]) most = c[j];
            compared = compared && list.value[j] >= kComparedFrom && list.value[j] <= kComparedTo;
        }
        if constexpr (Tallied) {
            out = *tally;
            if (points_fit)
                for (int j = 0; j < M; ++j)
                    for (std::int32_t k = 0; k < padded; ++k) held[j][k] = vl{};
        }
    }

    vd c[M];
    vd least, most;
    bool compared = true;   // every critical value within the comparisons' bounds
    vl pass[M] = {};        // packed counts of the pass (not tallying: of the block, if it fits)
    vl total[kSlots] = {};  // unpacked counts of the call
    // Tallying only.
    SplitTally out = {};
    const std::int32_t padded, sizes;
    // Not tallying: a block adds at most kBlockVectors * sizes to a field.
    const bool block_fits = static_cast<std::int64_t>(kBlockVectors) * sizes < (1LL << kPackBits);
    bool lanes_over_points = true;
    vl acc[Tallied ? kBlockVectors : 1][M] = {};
    // The plane (lanes over points) or the planes (lanes over planes, from
    // `current` on) whose vectors `run` sums, packed.
    std::int32_t current = -1;
    vl run[M] = {};
    // Lanes over planes, tiles of at most kHeldPoints points (padded): the
    // points' counts held as vectors, summed over their lanes at the end of
    // the call instead of vector by vector.
    static constexpr std::int32_t kHeldPoints = 64;
    const bool points_fit = padded <= kHeldPoints;
    vl held[Tallied ? M : 1][Tallied ? kHeldPoints : 1];
    // Fine only: the plane whose vectors `nrun` sums in the current pass.
    std::int32_t ncurrent = -1;
    vl nrun[M] = {};

    static inline __attribute__((always_inline)) vl field(vl packed, int kind) {
        return (packed >> (kind * kPackBits)) & kPackMask;
    }

    // Fine: hands the pass's sums of plane `ncurrent` to plane_size.
    inline __attribute__((always_inline)) void end_nrun(std::int32_t n) {
        if (ncurrent < 0) return;
        for (int j = 0; j < M; ++j) {
            std::int64_t* to = out.plane_size + (j * sizes + n) * kPlaneBatch + ncurrent;
            if (lanes_over_points) {
                *to += lane_sum(nrun[j]);
            } else {
                for (int l = 0; l < kLanes; ++l) to[l] += nrun[j][l];
            }
            nrun[j] = vl{};
        }
        ncurrent = -1;
    }

    inline __attribute__((always_inline)) void add(std::int32_t i, int j, vl w, std::int32_t n,
                                                   std::int32_t point) {
        pass[j] += w;
        if constexpr (Tallied)
            acc[i][j] += w;
        else
            (void)i;
        if constexpr (Fine) {
            if (out.plane_size) nrun[j] += w;
            if (out.point_size) {
                std::int64_t* to = out.point_size + (j * sizes + n) * padded + point;
                if (lanes_over_points)
                    add_to(to, w);
                else
                    *to += lane_sum(w);
            }
        } else {
            (void)n, (void)point;
        }
    }

    // The statistics of vector i of the block at N[n]; its lanes lie at
    // `plane` and `point` as Blocked::put says.
    inline __attribute__((always_inline)) void at(std::int32_t i, std::int32_t n,
                                                  std::int32_t plane, std::int32_t point, vd X1,
                                                  vd X2) {
        if constexpr (Skip) {
            if (skip_test()) {
                if (all_lanes((X1 < least) & (X2 < least))) return;
                if (all_lanes((X1 > most) & (X2 > most))) return;
            }
        }
        // lo takes X2 where either is NaN, hi X1: hi - lo is then NaN, and
        // +infinity where a statistic is infinite (or where finite ones lie
        // too far apart to subtract, which the general path takes too).
        const vd lo = lesser(X1, X2);
        const vd hi = greater(X2, X1);
        const vl finite = hi - lo < kInfinity;
        if constexpr (Fine) {
            if (out.plane_size && plane != ncurrent) {
                end_nrun(n);
                ncurrent = plane;
            }
        } else {
            (void)plane;
        }
        if (compared && all_lanes(finite)) {
            const vl weight = ((X1 > X2) & (1LL << kPackBits)) | 1;
            for (int j = 0; j < M; ++j) add(i, j, (lo < c[j]) & (c[j] < hi) & weight, n, point);
        } else {
            for (int j = 0; j < M; ++j) {
                const vd d1 = X1 - c[j];
                const vd d2 = X2 - c[j];
                const vd p = d1 * d2;
                const vl opposite = p < 0.0;
                const vl spurious = opposite & (d1 > 0.0);
                const vl undefined = p != p;
                // Comparisons give -1 for true.
                add(i, j,
                    (spurious & (1LL << kPackBits)) + (undefined & (1LL << (2 * kPackBits))) -
                        opposite,
                    n, point);
            }
        }
        // Near the critical values nearly every vector counts: it hands its
        // counts on at its last N, while they are at hand.
        if constexpr (Tallied && !Skip)
            if (n + 1 == sizes) hand_on(i, plane, point);
    }

    inline __attribute__((always_inline)) void unpack() {
        for (int j = 0; j < M; ++j) {
            for (int kind = 0; kind < kSplitCounts; ++kind)
                total[j * kSplitCounts + kind] += field(pass[j], kind);
            pass[j] = vl{};
        }
    }

    inline __attribute__((always_inline)) void end_pass(std::int32_t n) {
        if constexpr (Tallied) {
            if constexpr (Fine)
                if (out.plane_size) end_nrun(n);
            for (int j = 0; j < M; ++j) out.size[j * sizes + n] += lane_sum(pass[j]);
            unpack();
        } else if (!block_fits) {
            unpack();
        }
        (void)n;
    }

    void end_run() {
        if (current < 0) return;
        for (int j = 0; j < M; ++j) {
            if (lanes_over_points)
                out.plane[j * kPlaneBatch + current] += lane_sum(run[j]);
            else
                add_to(out.plane + j * kPlaneBatch + current, run[j]);
            run[j] = vl{};
        }
    }

    // Whether the skip test runs: lanes over points (neighbouring points of a
    // plane, whose statistics change little from vector to vector, so that
    // its branch predicts), and every call that does not tally.
    inline __attribute__((always_inline)) bool skip_test() const {
        return !Tallied || lanes_over_points;
    }

    inline __attribute__((always_inline)) void hand_on(std::int32_t i, std::int32_t plane,
                                                       std::int32_t point) {
        if constexpr (Skip) {
            // Most vectors count nowhere: nothing to hand on.
            vl any = acc[i][0];
            for (int j = 1; j < M; ++j) any |= acc[i][j];
            if (all_lanes(any == 0)) return;
        }
        if constexpr (Fine) {
            if (out.plane_point) {
                for (int j = 0; j < M; ++j) {
                    std::int64_t* to = out.plane_point + (j * kPlaneBatch + plane) * padded + point;
                    if (lanes_over_points) {
                        add_to(to, acc[i][j]);
                    } else {
                        for (int l = 0; l < kLanes; ++l) to[l * padded] += acc[i][j][l];
                    }
                }
            }
        }
        if (plane != current) {
            end_run();
            current = plane;
        }
        for (int j = 0; j < M; ++j) {
            if (lanes_over_points)
                add_to(out.point + j * padded + point, acc[i][j]);
            else if (points_fit)
                held[j][point] += acc[i][j];
            else
                out.point[j * padded + point] += lane_sum(acc[i][j]);
            run[j] += acc[i][j];
            acc[i][j] = vl{};
        }
    }

    // After the last N of a block of `whole` vectors at the front and
    // `partial` at the back, placed as plane[] and point[] say.
    inline __attribute__((always_inline)) void end_block(std::int32_t whole, std::int32_t partial,
                                                         const std::int32_t* plane,
                                                         const std::int32_t* point) {
        if constexpr (Tallied) {
            // Without the skip test every vector has handed on at its last N.
            if constexpr (Skip) {
                for (std::int32_t i = 0; i < whole; ++i) hand_on(i, plane[i], point[i]);
                for (std::int32_t i = kBlockVectors - partial; i < kBlockVectors; ++i)
                    hand_on(i, plane[i], point[i]);
            }
            (void)whole, (void)partial, (void)plane, (void)point;
        } else {
            if (block_fits) unpack();
            (void)whole, (void)partial, (void)plane, (void)point;
        }
    }

    void finish(SplitCounts& counts) {
        if constexpr (Tallied) {
            end_run();
            if (!lanes_over_points && points_fit)
                for (int j = 0; j < M; ++j)
                    for (std::int32_t k = 0; k < padded; ++k)
                        out.point[j * padded + k] += lane_sum(held[j][k]);
        }
        for (int j = 0; j < M; ++j)
            for (int k = 0; k < kSplitCounts; ++k)
                counts.n[j][k] += lane_sum(total[j * kSplitCounts + k]);
    }
};

}  // namespace
}  // namespace ADMIXSWEEP_KERNEL_NS
}  // namespace admixsweep

#endif
