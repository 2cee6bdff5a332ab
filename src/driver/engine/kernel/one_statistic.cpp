// One statistic per point (one_statistic.h). Compiled once per instruction
// set, with ADMIXSWEEP_KERNEL_NS naming the variant's namespace, like
// kernel_plane.cpp; every helper has internal linkage, every operation is the
// elementwise IEEE operation in the plane kernel's order, none fused.
//
// Why the other statistic need not be evaluated
// ---------------------------------------------
// Take kLeanX1 (kLeanX2 is the same with X1 and X2 exchanged). The certifier
// gives it for a rectangle and an N only when the enclosure [l2, u2] of X2
// holds every double the point evaluation computes for X2 there (its
// conditions 3(a) to 3(d) hold for X2), and, at every critical value c,
// l2 > c (bit set) or u2 < c; and only when every c is finite with
// |c| >= 2^-400. At a point, then, X2 is a finite double different from c,
// on the known side, and:
//  - d2 = fl(X2 - c) is finite and not 0 (a difference of two different
//    doubles never rounds to 0), with that side's sign. Its magnitude is at
//    least the gap between c and the next double towards X2, which is at
//    least |c| * 2^-54 for a normal c (half the spacing of doubles at |c|,
//    when |c| is a power of two);
//  - d1 = fl(X1 - c) is a NaN exactly when X1 is one (c is finite); it is
//    +0 when X1 == c; an infinity when X1 is one; otherwise, X1 and c being
//    different doubles, its magnitude is again at least |c| * 2^-54.
// The kernel's product p = fl(d1 * d2) is therefore: a NaN exactly when X1 is
// a NaN (d2 is finite and not 0, so no 0 * inf); +0 or -0 when X1 == c (not
// below 0: the points agree); otherwise not 0, since |d1 * d2| >= c^2 * 2^-108
// >= 2^-908 lies far above the smallest subnormal and rounds to a nonzero
// value (or to an infinity) of the sign of d1 times that of d2. So
//   p < 0        iff  d1 < 0 where X2 lies above c, d1 > 0 where it lies below;
//   p < 0 and d1 > 0 (spurious)  iff  X2 lies below c and d1 > 0;
//   p is a NaN   iff  d1 is a NaN,
// which is what the kernel below counts from X1 alone. For kLeanX2 the side
// of X1 is known: p < 0 iff d2 < 0 where X1 lies above c, d2 > 0 where it lies
// below, and spurious iff X1 lies above c and d2 < 0.

#include "driver/engine/kernel/one_statistic.h"

#include "driver/engine/kernel/tile_certify.h"
#include "driver/engine/kernel/vector_ops.h"

#ifndef ADMIXSWEEP_KERNEL_NS
#error "ADMIXSWEEP_KERNEL_NS must name the kernel variant"
#endif

namespace admixsweep {
namespace ADMIXSWEEP_KERNEL_NS {

namespace {

inline __attribute__((always_inline)) vl lanes_below(std::int32_t n) {
    vl lane;
    for (int l = 0; l < kLanes; ++l) lane[l] = l;
    return lane < static_cast<long long>(n);
}

inline __attribute__((always_inline)) long long lane_sum(vl v) {
    long long s = 0;
    for (int l = 0; l < kLanes; ++l) s += v[l];
    return s;
}

inline __attribute__((always_inline)) void add_to(std::int64_t* p, vl v) {
    vl x;
    __builtin_memcpy(&x, p, sizeof x);
    x += v;
    __builtin_memcpy(p, &x, sizeof x);
}

// The two frequencies of one statistic at the points (h1, h2), as the plane
// kernel forms them: pA and pU (X1), or qA and qU (X2).
template <bool X1>
inline __attribute__((always_inline)) void frequencies(const vd* x, vd h1, vd h2, vd& f, vd& g) {
    if constexpr (X1) {
        vd DA1 = (x[kTermC1] + x[kTermRq1] * h1) * x[kTermA1];
        vd Jcase1 = DA1 + x[kTermBp1];
        vd Jctrl1 = x[kTermOneBp1] - DA1;
        vd DA2 = (x[kTermC2] + x[kTermRq2] * h2) * x[kTermA2];
        vd Jcase2 = DA2 + x[kTermBp2];
        vd Jctrl2 = x[kTermOneBp2] - DA2;
        f = (Jcase1 * x[kTermT] + Jcase2 * x[kTermU]) / x[kTermK];
        g = (Jctrl1 * x[kTermT] + Jctrl2 * x[kTermU]) / x[kTermOneK];
    } else {
        vd hm = x[kTermT] * h1 + x[kTermU] * h2;
        vd DAm = (x[kTermCm] + x[kTermRqm] * hm) * x[kTermAm];
        vd Jcasem = DAm + x[kTermBpm];
        vd Jctrlm = x[kTermOneBpm] - DAm;
        f = Jcasem / x[kTermKm];
        g = Jctrlm / x[kTermOneKm];
    }
}

// allele_chisq of stats.h, as the plane kernel's chisq_c.
inline __attribute__((always_inline)) vd chisq(vd x, vd y, vd cx, vd cy, vd N, vd NN) {
    vd a = x * N;
    vd b = y * N;
    vd c = cx * N;
    vd d = cy * N;
    vd diff = a * d - b * c;
    return NN * diff * diff / ((a + b) * (c + d) * (a + c) * (b + d));
}

constexpr int kPackBits = kSplitFieldBits;

// Vectors per block (the frequencies of a block stay in L1 while the
// statistic is formed for every N).
constexpr std::int32_t kBlockVectors = 32;

template <bool X1, bool Tallied, int M>
void evaluate(const PlaneBatch& batch, const PlaneTile& tile, const GroupSizes& sizes,
              const CriticalList& critical, const std::int64_t* sides, SplitCounts& counts,
              const SplitTally* tally) {
    vd x[kPlaneTermCount];
    for (int j = 0; j < kPlaneTermCount; ++j) x[j] = splat(batch.term[j][0]);
    vd c[M];
    for (int j = 0; j < M; ++j) c[j] = splat(critical.value[j]);
    vl total[M][kSplitCounts] = {};
    vl plane[M] = {};
    const std::int32_t W = sizes.count;
    // Two passes per block of vectors, so that each loop is a run of
    // independent iterations (as in the plane kernel): the two frequencies of
    // every vector, then for each N the statistic of every vector.
    vd f[kBlockVectors], g[kBlockVectors], cf[kBlockVectors], cg[kBlockVectors];
    vl valid[kBlockVectors];
    vl point[Tallied ? kBlockVectors : 1][M];
    for (std::int32_t k0 = 0; k0 < tile.points; k0 += kBlockVectors * kLanes) {
        const std::int32_t left = tile.points - k0;
        const std::int32_t vectors =
            left >= kBlockVectors * kLanes ? kBlockVectors : (left + kLanes - 1) / kLanes;
        for (std::int32_t i = 0; i < vectors; ++i) {
            const std::int32_t k = k0 + i * kLanes;
            frequencies<X1>(x, load(tile.h1 + k), load(tile.h2 + k), f[i], g[i]);
            cf[i] = 1.0 - f[i];
            cg[i] = 1.0 - g[i];
            valid[i] = tile.points - k >= kLanes ? ~vl{} : lanes_below(tile.points - k);
            if constexpr (Tallied)
                for (int j = 0; j < M; ++j) point[i][j] = vl{};
        }
        for (std::int32_t n = 0; n < W; ++n) {
            const vd N = splat(sizes.N[n]), NN = splat(sizes.NN[n]);
            const std::int64_t* side = sides + static_cast<std::size_t>(n) * tile.padded + k0;
            vl size[M] = {};
            for (std::int32_t i = 0; i < vectors; ++i) {
                const vd X = chisq(f[i], g[i], cf[i], cg[i], N, NN);
                // The lanes' bits: where the other statistic lies below each
                // critical value.
                vl below;
                __builtin_memcpy(&below, side + i * kLanes, sizeof below);
                // d is a NaN at every c exactly when X is one.
                const vl undefined = (X != X) & valid[i];
                for (int j = 0; j < M; ++j) {
                    const vd d = X - c[j];
                    // Comparisons give -1 for true. Discordant: d of the sign
                    // opposite to the other statistic's, that is d < 0 once
                    // its sign is flipped where the other lies below (a NaN
                    // or a 0 is never below 0). Spurious where, evaluating X1,
                    // X2 lies below; evaluating X2, where X1 lies above.
                    const vl flip = ((below >> j) & 1) << 63;
                    const vl opposite = ((vd)((vl)d ^ flip) < 0.0) & valid[i];
                    const vl spurious = opposite & (X1 ? flip != 0 : flip == 0);
                    total[j][kSplitOpposite] -= opposite;
                    total[j][kSplitSpurious] -= spurious;
                    total[j][kSplitUndefined] -= undefined;
                    if constexpr (Tallied) {
                        const vl w = (spurious & (1LL << kPackBits)) +
                                     (undefined & (1LL << (2 * kPackBits))) - opposite;
                        point[i][j] += w;
                        size[j] += w;
                    }
                }
            }
            if constexpr (Tallied)
                for (int j = 0; j < M; ++j) tally->size[j * W + n] += lane_sum(size[j]);
        }
        if constexpr (Tallied) {
            for (std::int32_t i = 0; i < vectors; ++i)
                for (int j = 0; j < M; ++j) {
                    add_to(
                        tally->point + static_cast<std::size_t>(j) * tile.padded + k0 + i * kLanes,
                        point[i][j]);
                    plane[j] += point[i][j];
                }
        }
    }
    for (int j = 0; j < M; ++j) {
        for (int kind = 0; kind < kSplitCounts; ++kind)
            counts.n[j][kind] += lane_sum(total[j][kind]);
        if constexpr (Tallied) tally->plane[j * kPlaneBatch] += lane_sum(plane[j]);
    }
}

template <bool X1, bool Tallied>
void evaluate_at(const PlaneBatch& batch, const PlaneTile& tile, const GroupSizes& sizes,
                 const CriticalList& critical, const std::int64_t* sides, SplitCounts& counts,
                 const SplitTally* tally) {
    switch (critical.count) {
#define ADMIXSWEEP_ONE_STATISTIC_CASE(m)                                              \
    case m:                                                                           \
        evaluate<X1, Tallied, m>(batch, tile, sizes, critical, sides, counts, tally); \
        break;
        ADMIXSWEEP_ONE_STATISTIC_CASE(1)
        ADMIXSWEEP_ONE_STATISTIC_CASE(2)
        ADMIXSWEEP_ONE_STATISTIC_CASE(3)
        ADMIXSWEEP_ONE_STATISTIC_CASE(4)
        ADMIXSWEEP_ONE_STATISTIC_CASE(5)
        ADMIXSWEEP_ONE_STATISTIC_CASE(6)
        ADMIXSWEEP_ONE_STATISTIC_CASE(7)
        ADMIXSWEEP_ONE_STATISTIC_CASE(8)
#undef ADMIXSWEEP_ONE_STATISTIC_CASE
        default:
            break;
    }
}

}  // namespace

void one_statistic(const PlaneBatch& batch, const PlaneTile& tile, const GroupSizes& sizes,
                   const CriticalList& critical, std::uint16_t how, const std::int64_t* sides,
                   SplitCounts& counts, const SplitTally* tally) {
    if (how == kLeanX1) {
        if (tally)
            evaluate_at<true, true>(batch, tile, sizes, critical, sides, counts, tally);
        else
            evaluate_at<true, false>(batch, tile, sizes, critical, sides, counts, tally);
    } else if (how == kLeanX2) {
        if (tally)
            evaluate_at<false, true>(batch, tile, sizes, critical, sides, counts, tally);
        else
            evaluate_at<false, false>(batch, tile, sizes, critical, sides, counts, tally);
    }
}

}  // namespace ADMIXSWEEP_KERNEL_NS
}  // namespace admixsweep
