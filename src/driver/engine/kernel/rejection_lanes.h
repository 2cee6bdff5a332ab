#ifndef ADMIXSWEEP_REJECTION_LANES_H
#define ADMIXSWEEP_REJECTION_LANES_H

// The rejection probability (model/rejection_probability.h) of a vector of
// statistics, for the sources compiled once per instruction set. Each lane
// holds exactly the bits rejection_probability(x[l], c) gives.

#include "driver/engine/kernel/vector_ops.h"
#include "driver/model/rejection_probability.h"

namespace admixsweep {
namespace ADMIXSWEEP_KERNEL_NS {
namespace {

inline vd rejection_lanes(vd x, double c) {
    vd p;
    for (int l = 0; l < kLanes; ++l) p[l] = rejection_probability(x[l], c);
    return p;
}

}  // namespace
}  // namespace ADMIXSWEEP_KERNEL_NS
}  // namespace admixsweep

#endif
