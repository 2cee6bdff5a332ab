// The splitting entry through the verdict filter (kernel_plane.h), compiled
// once per instruction set.

#include "driver/engine/kernel/kernel_entries.h"
#include "driver/engine/kernel/split_dispatch.h"

#ifndef ADMIXSWEEP_KERNEL_NS
#error "ADMIXSWEEP_KERNEL_NS must name the kernel variant"
#endif

namespace admixsweep {
namespace ADMIXSWEEP_KERNEL_NS {

void plane_split_filtered(const PlaneBatch& batch, const PlaneTile& tile, const GroupSizes& sizes,
                          const CriticalList& critical, SplitCounts& counts,
                          const SplitTally* tally) {
    split_any<true, true>(batch, tile, sizes, critical, counts, tally);
}

}  // namespace ADMIXSWEEP_KERNEL_NS
}  // namespace admixsweep
