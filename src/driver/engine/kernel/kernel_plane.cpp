// The table of the plane kernel's entry points of one variant (kernel_plane.h).
// This file and the entries' sources (kernel_entries.h) are compiled once per
// instruction set, with ADMIXSWEEP_KERNEL_NS naming the variant's namespace
// (kernel_baseline, kernel_avx2). Their parts are the headers they include:
// the model of a vector of points (plane_model.h), the block buffer and its
// verdict filter (plane_block.h, filter_bound.h), the traversal of a batch
// (plane_traversal.h), the sinks (plane_sinks.h, split_sink.h,
// split_dispatch.h) and the power kernel (power_kernel.h, rejection_lanes.h);
// every function in them has internal linkage in the variant's namespace.
//
// The arithmetic is written on GCC/Clang generic vectors of kLanes
// doubles: each operator is the elementwise IEEE operation, so a lane computes
// exactly what the scalar formula computes. With -ffp-contract=off no multiply
// and add are fused, and without -ffast-math nothing is reassociated.

#include "driver/engine/kernel/kernel_plane.h"

#include "driver/engine/kernel/kernel_entries.h"

#ifndef ADMIXSWEEP_KERNEL_NS
#error "ADMIXSWEEP_KERNEL_NS must name the kernel variant"
#endif

namespace admixsweep {
namespace ADMIXSWEEP_KERNEL_NS {

const KernelTable kKernels = {plane_counts,          plane_digest,
                              plane_split,           plane_split_near,
                              rejection_batch,       plane_power,
                              plane_counts_filtered, plane_split_filtered,
                              plane_filter_decided,  rejection_batch_critical,
                              power_units_batch};

}  // namespace ADMIXSWEEP_KERNEL_NS
}  // namespace admixsweep
