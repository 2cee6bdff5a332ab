#ifndef ADMIXSWEEP_PLANE_SINKS_H
#define ADMIXSWEEP_PLANE_SINKS_H

// The sinks of the counting and digest kernels: what becomes of the two
// statistics of a vector of points at one N (the splitting kernels' sink is
// split_sink.h). A sink says with kSplit and kTally which interface of
// Blocked (plane_block.h) it takes.
//
// Included by the plane kernel's entry sources only (kernel_entries.h, compiled
// once per instruction set): everything here has internal linkage in the
// variant's namespace (vector_ops.h).

#include "driver/engine/kernel/vector_ops.h"
#include "driver/model/thresholds.h"

namespace admixsweep {
namespace ADMIXSWEEP_KERNEL_NS {
namespace {

// Counts, lane by lane, the N at which the two statistics agree (the product
// of their distances to the threshold is >= 0); lanes outside `valid` add
// nothing. Comparisons give -1 for true, hence the subtraction.
struct CountSink {
    static constexpr bool kSplit = false;
    static constexpr bool kTally = false;
    vl agree5 = {};
    vl agree1 = {};
    inline __attribute__((always_inline)) void operator()(vd X1, vd X2, vl valid) {
        agree5 -= ((X1 - kThreshold5) * (X2 - kThreshold5) >= 0.0) & valid;
        agree1 -= ((X1 - kThreshold1) * (X2 - kThreshold1) >= 0.0) & valid;
    }
    // The same statistics at `times` N at once.
    inline __attribute__((always_inline)) void repeat(vd X1, vd X2, vl valid, long long times) {
        const vl weight = valid & (vl{} + times);
        agree5 += ((X1 - kThreshold5) * (X2 - kThreshold5) >= 0.0) & weight;
        agree1 += ((X1 - kThreshold1) * (X2 - kThreshold1) >= 0.0) & weight;
    }
    // The numbers of N at which the statistics agree, lane by lane, at the two
    // thresholds in ascending order (a filter's levels, filter_bound.h).
    static_assert(kThreshold5 < kThreshold1, "the filter's levels are sorted");
    inline __attribute__((always_inline)) void agreeing(const vl (&agree)[2], vl valid) {
        agree5 += agree[0] & valid;
        agree1 += agree[1] & valid;
    }
};

typedef unsigned long long vu __attribute__((vector_size(kLanes * sizeof(long long))));

// Sums the digest terms of kernel_plane.h, lane by lane.
struct DigestSink {
    static constexpr bool kSplit = false;
    static constexpr bool kTally = false;
    vu sum = {};
    static inline __attribute__((always_inline)) vu bits(vd x) {
        const vu nan = vu{} + 0x7ff8000000000000ull;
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

}  // namespace
}  // namespace ADMIXSWEEP_KERNEL_NS
}  // namespace admixsweep

#endif
