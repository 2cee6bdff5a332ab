#ifndef ADMIXSWEEP_REJECTION_LANES_H
#define ADMIXSWEEP_REJECTION_LANES_H

// The rejection probability (model/rejection_probability.h) of a vector of
// statistics, for the sources compiled once per instruction set. Each lane
// holds exactly the bits rejection_probability(x[l], c) gives: both run
// model/rejection_formula.h, whose operations are all IEEE basic operations
// and exact bit manipulations.

#include <cmath>
#include <limits>

#include "driver/engine/kernel/vector_ops.h"
#include "driver/model/rejection_formula.h"

namespace admixsweep {
namespace ADMIXSWEEP_KERNEL_NS {
namespace {

typedef unsigned long long vu __attribute__((vector_size(kLanes * sizeof(unsigned long long))));

// The correctly rounded square root of each lane (NaN below 0).
inline __attribute__((always_inline)) vd lane_sqrt(vd x) {
#if defined(__AVX__) && !defined(ADMIXSWEEP_KERNEL_LANES)
    return __builtin_ia32_sqrtpd256(x);
#elif defined(__SSE2__) && defined(ADMIXSWEEP_KERNEL_LANES) && ADMIXSWEEP_KERNEL_LANES == 2
    return __builtin_ia32_sqrtpd(x);
#else
    vd r;
    for (int l = 0; l < kLanes; ++l) r[l] = __builtin_sqrt(x[l]);
    return r;
#endif
}

// P(x[l], c) from sx = lane_sqrt(x) and sqrt_c = std::sqrt(c) (c finite and
// above 0, not checked), for callers that form the square roots once for
// several critical values.
inline __attribute__((always_inline)) vd rejection_lanes_sqrt(vd x, vd sx, double c,
                                                              double sqrt_c) {
    return rejection_formula<vd, vu>(x, sx, c, sqrt_c);
}

// P(x[l], c) for every lane; NaN lanes for a c that is not finite and above 0.
inline vd rejection_lanes(vd x, double c) {
    if (!(c > 0 && c <= std::numeric_limits<double>::max()))
        return splat(std::numeric_limits<double>::quiet_NaN());
    return rejection_lanes_sqrt(x, lane_sqrt(x), c, std::sqrt(c));
}

}  // namespace
}  // namespace ADMIXSWEEP_KERNEL_NS
}  // namespace admixsweep

#endif
