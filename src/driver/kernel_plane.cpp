// The plane kernel. This file is compiled once per instruction set, with
// ADMIXSWEEP_KERNEL_NS naming the variant's namespace (kernel_baseline,
// kernel_avx2). It includes nothing with inline functions of its own (see
// kernel_plane.h): every helper below has internal linkage.
//
// The arithmetic is written on GCC/Clang generic vectors of kKernelLanes
// doubles: each operator is the elementwise IEEE operation, so a lane computes
// exactly what the scalar formula computes. With -ffp-contract=off no multiply
// and add are fused, and without -ffast-math nothing is reassociated.

#include "driver/kernel_plane.h"

#ifndef ADMIXSWEEP_KERNEL_NS
#error "ADMIXSWEEP_KERNEL_NS must name the kernel variant"
#endif

namespace admixsweep {
namespace ADMIXSWEEP_KERNEL_NS {

namespace {

typedef double vd __attribute__((vector_size(kKernelLanes * sizeof(double))));
typedef long long vl __attribute__((vector_size(kKernelLanes * sizeof(long long))));
static_assert(kKernelLanes == 4, "splat and the lane masks are written for four lanes");

inline __attribute__((always_inline)) vd load(const double* p) {
    vd v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

inline __attribute__((always_inline)) vd splat(double x) {
    return vd{x, x, x, x};
}

struct Frequencies {
    vd pA, pU, qA, qU;
};

struct Terms {
    vd t, u;
    vd c1, Rq1, A1, Bp1, oneBp1;
    vd c2, Rq2, A2, Bp2, oneBp2;
    vd cm, Rqm, Am, Bpm, oneBpm;
    vd K, oneK, Km, oneKm;
};

inline __attribute__((always_inline)) Frequencies model(const Terms& s, vd h1, vd h2) {
    vd DA1 = (s.c1 + s.Rq1 * h1) * s.A1;
    vd Jcase1 = DA1 + s.Bp1;
    vd Jctrl1 = s.oneBp1 - DA1;
    vd DA2 = (s.c2 + s.Rq2 * h2) * s.A2;
    vd Jcase2 = DA2 + s.Bp2;
    vd Jctrl2 = s.oneBp2 - DA2;
    vd hm = s.t * h1 + s.u * h2;
    vd DAm = (s.cm + s.Rqm * hm) * s.Am;
    vd Jcasem = DAm + s.Bpm;
    vd Jctrlm = s.oneBpm - DAm;
    Frequencies f;
    f.pA = (Jcase1 * s.t + Jcase2 * s.u) / s.K;
    f.pU = (Jctrl1 * s.t + Jctrl2 * s.u) / s.oneK;
    f.qA = Jcasem / s.Km;
    f.qU = Jctrlm / s.oneKm;
    return f;
}

// Counts, lane by lane, the N at which the two statistics agree (the product
// of their distances to the threshold is >= 0); lanes outside `valid` add
// nothing. Comparisons give -1 for true, hence the subtraction.
struct CountSink {
    vl agree5 = {0, 0, 0, 0};
    vl agree1 = {0, 0, 0, 0};
    inline __attribute__((always_inline)) void operator()(vd X1, vd X2, vl valid) {
        agree5 -= ((X1 - 3.8414) * (X2 - 3.8414) >= 0.0) & valid;
        agree1 -= ((X1 - 6.6345) * (X2 - 6.6345) >= 0.0) & valid;
    }
};

typedef unsigned long long vu __attribute__((vector_size(kKernelLanes * sizeof(long long))));

// Sums the digest terms of kernel_plane.h, lane by lane.
struct DigestSink {
    vu sum = {0, 0, 0, 0};
    static inline __attribute__((always_inline)) vu bits(vd x) {
        const vu nan = {0x7ff8000000000000ull, 0x7ff8000000000000ull, 0x7ff8000000000000ull,
                        0x7ff8000000000000ull};
        const vu number = (vu)(x == x);
        return ((vu)x & number) | (nan & ~number);
    }
    inline __attribute__((always_inline)) void operator()(vd X1, vd X2, vl valid) {
        vu h = bits(X1) * 0x9e3779b97f4a7c15ull ^ bits(X2);
        h ^= h >> 31;
        h *= 0xbf58476d1ce4e5b9ull;
        h ^= h >> 29;
        sum += h & (vu)valid;
    }
};

// Vectors of points per block: the frequencies of a block (eight arrays of
// 1 KiB) stay in L1 while the statistics are formed for every N.
constexpr std::int32_t kBlockVectors = 32;

// The frequencies of a block of points and their complements 1 - x, which
// the statistic uses for every N.
struct Block {
    vd pA[kBlockVectors], pU[kBlockVectors], qA[kBlockVectors], qU[kBlockVectors];
    vd cpA[kBlockVectors], cpU[kBlockVectors], cqA[kBlockVectors], cqU[kBlockVectors];
};

// Pearson chi-square of the allele-count table, as allele_chisq in stats.h:
// (N + N) * (a*d - b*c) * (a*d - b*c) / ((a + b) * (c + d) * (a + c) * (b + d))
// with a = x * N, b = y * N, c = (1 - x) * N, d = (1 - y) * N; the
// complements cx = 1 - x and cy = 1 - y come formed.
inline __attribute__((always_inline)) vd chisq_c(vd x, vd y, vd cx, vd cy, vd N, vd NN) {
    vd a = x * N;
    vd b = y * N;
    vd c = cx * N;
    vd d = cy * N;
    vd diff = a * d - b * c;
    return NN * diff * diff / ((a + b) * (c + d) * (a + c) * (b + d));
}

// Every point of the tile, each for every N of the run, into `sink`. The
// work is split in two passes per block so that each loop is a run of
// independent iterations: first the four frequencies of every point (four
// divisions each), then the two statistics of every point for each N (two
// divisions each).
template <typename Sink>
inline __attribute__((always_inline)) void sweep_tile(const PlaneTerms& p, const PlaneTile& tile,
                                                      const GroupSizes& sizes, Sink& sink) {
    const Terms s = {splat(p.t),    splat(p.u),      splat(p.c1), splat(p.Rq1),  splat(p.A1),
                     splat(p.Bp1),  splat(p.oneBp1), splat(p.c2), splat(p.Rq2),  splat(p.A2),
                     splat(p.Bp2),  splat(p.oneBp2), splat(p.cm), splat(p.Rqm),  splat(p.Am),
                     splat(p.Bpm),  splat(p.oneBpm), splat(p.K),  splat(p.oneK), splat(p.Km),
                     splat(p.oneKm)};
    const vl all = {-1, -1, -1, -1};
    const vl lane = {0, 1, 2, 3};
    const vl last_valid = lane < static_cast<long long>((tile.points - 1) % kKernelLanes + 1);
    const std::int32_t vectors = (tile.points + kKernelLanes - 1) / kKernelLanes;
    Block b;
    for (std::int32_t v0 = 0; v0 < vectors; v0 += kBlockVectors) {
        const std::int32_t nv = vectors - v0 < kBlockVectors ? vectors - v0 : kBlockVectors;
        const double* h1 = tile.h1 + v0 * kKernelLanes;
        const double* h2 = tile.h2 + v0 * kKernelLanes;
        for (std::int32_t i = 0; i < nv; ++i) {
            const Frequencies f = model(s, load(h1 + i * kKernelLanes), load(h2 + i * kKernelLanes));
            b.pA[i] = f.pA;
            b.pU[i] = f.pU;
            b.qA[i] = f.qA;
            b.qU[i] = f.qU;
            b.cpA[i] = 1.0 - f.pA;
            b.cpU[i] = 1.0 - f.pU;
            b.cqA[i] = 1.0 - f.qA;
            b.cqU[i] = 1.0 - f.qU;
        }
        // The last vector of the tile may hold padding lanes.
        const std::int32_t whole = v0 + nv == vectors ? nv - 1 : nv;
        for (std::int32_t n = 0; n < sizes.count; ++n) {
            const vd N = splat(sizes.N[n]);
            const vd NN = splat(sizes.NN[n]);
            for (std::int32_t i = 0; i < whole; ++i)
                sink(chisq_c(b.pA[i], b.pU[i], b.cpA[i], b.cpU[i], N, NN),
                     chisq_c(b.qA[i], b.qU[i], b.cqA[i], b.cqU[i], N, NN), all);
            if (whole < nv)
                sink(chisq_c(b.pA[whole], b.pU[whole], b.cpA[whole], b.cpU[whole], N, NN),
                     chisq_c(b.qA[whole], b.qU[whole], b.cqA[whole], b.cqU[whole], N, NN),
                     last_valid);
        }
    }
}

}  // namespace

void plane_counts(const PlaneTerms& terms, const PlaneTile& tile, const GroupSizes& sizes,
                  KernelCounts& counts) {
    CountSink sink;
    sweep_tile(terms, tile, sizes, sink);
    for (int l = 0; l < kKernelLanes; ++l) {
        counts.agree5 += sink.agree5[l];
        counts.agree1 += sink.agree1[l];
    }
}

void plane_digest(const PlaneTerms& terms, const PlaneTile& tile, const GroupSizes& sizes,
                  KernelCounts& counts) {
    DigestSink sink;
    sweep_tile(terms, tile, sizes, sink);
    for (int l = 0; l < kKernelLanes; ++l) counts.digest += sink.sum[l];
}

}  // namespace ADMIXSWEEP_KERNEL_NS
}  // namespace admixsweep
