// The power entries of the plane kernel (kernel_plane.h), compiled once per
// instruction set: the rejection probability of a batch of statistics, the
// power sums of a batch of planes, and the rounding of probabilities to
// units.

#include "driver/engine/kernel/kernel_entries.h"
#include "driver/engine/kernel/power_kernel.h"
#include "driver/engine/kernel/rejection_lanes.h"
#include "driver/engine/kernel/vector_ops.h"

#ifndef ADMIXSWEEP_KERNEL_NS
#error "ADMIXSWEEP_KERNEL_NS must name the kernel variant"
#endif

namespace admixsweep {
namespace ADMIXSWEEP_KERNEL_NS {

void rejection_batch(const double* x, int n, double c, double* out) {
    const RejectionCritical k = rejection_critical(c);
    for (int i = 0; i < n; i += kLanes) {
        const int lanes = n - i < kLanes ? n - i : kLanes;
        vd v = splat(0.0);
        for (int l = 0; l < lanes; ++l) v[l] = x[i + l];
        const vd p = rejection_lanes(v, k);
        for (int l = 0; l < lanes; ++l) out[i + l] = p[l];
    }
}

void plane_power(const PlaneBatch& batch, const PlaneTile& tile, const GroupSizes& sizes,
                 const CriticalList& critical, PowerTally& power) {
    power_batch(batch, tile, sizes, critical, power);
}

void rejection_batch_critical(const double* x, int n, const RejectionCritical& k, double* out) {
    rejection_batch_lanes(x, n, k, out);
}

void power_units_batch(const double* p, int n, std::int64_t* out) {
    for (int i = 0; i < n; i += kLanes) {
        const int lanes = n - i < kLanes ? n - i : kLanes;
        vd v = splat(0.0);
        for (int l = 0; l < lanes; ++l) v[l] = p[i + l];
        const vl u = power_units(v);
        for (int l = 0; l < lanes; ++l) out[i + l] = u[l];
    }
}

}  // namespace ADMIXSWEEP_KERNEL_NS
}  // namespace admixsweep
