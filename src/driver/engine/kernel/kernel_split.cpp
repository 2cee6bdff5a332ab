// The splitting entry of the plane kernel (kernel_plane.h), compiled once
// per instruction set: counts by direction and the tallies, the disagreeing
// lanes skipped where no lane of a vector disagrees.

#include "driver/engine/kernel/kernel_entries.h"
#include "driver/engine/kernel/split_dispatch.h"

#ifndef ADMIXSWEEP_KERNEL_NS
#error "ADMIXSWEEP_KERNEL_NS must name the kernel variant"
#endif

namespace admixsweep {
namespace ADMIXSWEEP_KERNEL_NS {

void plane_split(const PlaneBatch& batch, const PlaneTile& tile, const GroupSizes& sizes,
                 const CriticalList& critical, SplitCounts& counts, const SplitTally* tally) {
    split_any<true>(batch, tile, sizes, critical, counts, tally);
}

}  // namespace ADMIXSWEEP_KERNEL_NS
}  // namespace admixsweep
