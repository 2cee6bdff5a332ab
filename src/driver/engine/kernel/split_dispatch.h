#ifndef ADMIXSWEEP_SPLIT_DISPATCH_H
#define ADMIXSWEEP_SPLIT_DISPATCH_H

// The choice of the splitting sink (split_sink.h) for a call: whether it
// tallies, and how finely, and the number of critical values, so that the
// sink's counts stay in registers. Included by the splitting entries
// (kernel_split*.cpp, compiled once per instruction set): everything here has
// internal linkage in the variant's namespace (vector_ops.h).

#include "driver/engine/kernel/kernel_plane.h"
#include "driver/engine/kernel/plane_traversal.h"
#include "driver/engine/kernel/split_sink.h"
#include "driver/engine/kernel/vector_ops.h"

namespace admixsweep {
namespace ADMIXSWEEP_KERNEL_NS {
namespace {

template <bool Tallied, int M, bool Fine, bool Skip, bool Filtered>
void split_with(const PlaneBatch& batch, const PlaneTile& tile, const GroupSizes& sizes,
                const CriticalList& critical, SplitCounts& counts, const SplitTally* tally) {
    SplitSink<Tallied, M, Fine, Skip> sink(critical, tally, tile.padded, sizes.count);
    if (Filtered && sizes.count >= kFilterLeastSizes)
        sweep_batch(batch, tile, sizes, sink, FilterLevels<M>(critical.value));
    else
        sweep_batch(batch, tile, sizes, sink);
    sink.finish(counts);
}

// The sink for the number of critical values, so that its counts stay in
// registers.
template <bool Tallied, bool Fine, bool Skip, bool Filtered>
void split_by_count(const PlaneBatch& batch, const PlaneTile& tile, const GroupSizes& sizes,
                    const CriticalList& critical, SplitCounts& counts, const SplitTally* tally) {
    static_assert(kMaxCriticalValues == 8, "one case per count");
    switch (critical.count) {
        case 1:
            return split_with<Tallied, 1, Fine, Skip, Filtered>(batch, tile, sizes, critical,
                                                                counts, tally);
        case 2:
            return split_with<Tallied, 2, Fine, Skip, Filtered>(batch, tile, sizes, critical,
                                                                counts, tally);
        case 3:
            return split_with<Tallied, 3, Fine, Skip, Filtered>(batch, tile, sizes, critical,
                                                                counts, tally);
        case 4:
            return split_with<Tallied, 4, Fine, Skip, Filtered>(batch, tile, sizes, critical,
                                                                counts, tally);
        case 5:
            return split_with<Tallied, 5, Fine, Skip, Filtered>(batch, tile, sizes, critical,
                                                                counts, tally);
        case 6:
            return split_with<Tallied, 6, Fine, Skip, Filtered>(batch, tile, sizes, critical,
                                                                counts, tally);
        case 7:
            return split_with<Tallied, 7, Fine, Skip, Filtered>(batch, tile, sizes, critical,
                                                                counts, tally);
        default:
            return split_with<Tallied, 8, Fine, Skip, Filtered>(batch, tile, sizes, critical,
                                                                counts, tally);
    }
}

template <bool Skip, bool Filtered = false>
void split_any(const PlaneBatch& batch, const PlaneTile& tile, const GroupSizes& sizes,
               const CriticalList& critical, SplitCounts& counts, const SplitTally* tally) {
    if (tally && (tally->plane_point || tally->plane_size || tally->point_size))
        split_by_count<true, true, Skip, Filtered>(batch, tile, sizes, critical, counts, tally);
    else if (tally)
        split_by_count<true, false, Skip, Filtered>(batch, tile, sizes, critical, counts, tally);
    else
        split_by_count<false, false, Skip, Filtered>(batch, tile, sizes, critical, counts, tally);
}

}  // namespace
}  // namespace ADMIXSWEEP_KERNEL_NS
}  // namespace admixsweep

#endif
