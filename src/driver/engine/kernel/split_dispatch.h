#ifndef ADMIXSWEEP_SPLIT_DISPATCH_H
#define ADMIXSWEEP_SPLIT_DISPATCH_H

// The choice of the splitting sink (split_sink.h) for a call: whether it
// tallies, and how finely, and the number of critical values, so that the
// sink's counts stay in registers. Included by the splitting entries
// (kernel_split*.cpp, compiled once per instruction set): everything here has
// internal linkage in the variant's namespace (vector_ops.h).

#include <utility>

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
// registers: one instantiation per count 1 .. kMaxCriticalValues, a count
// outside that range taking the last.
template <bool Tallied, bool Fine, bool Skip, bool Filtered, int... M>
void split_by_count(std::integer_sequence<int, M...>, const PlaneBatch& batch,
                    const PlaneTile& tile, const GroupSizes& sizes, const CriticalList& critical,
                    SplitCounts& counts, const SplitTally* tally) {
    using Split = void (*)(const PlaneBatch&, const PlaneTile&, const GroupSizes&,
                           const CriticalList&, SplitCounts&, const SplitTally*);
    static constexpr Split kByCount[] = {split_with<Tallied, M + 1, Fine, Skip, Filtered>...};
    const int count = critical.count;
    const int at = count >= 1 && count <= kMaxCriticalValues ? count - 1 : kMaxCriticalValues - 1;
    kByCount[at](batch, tile, sizes, critical, counts, tally);
}

template <bool Tallied, bool Fine, bool Skip, bool Filtered>
void split_by_count(const PlaneBatch& batch, const PlaneTile& tile, const GroupSizes& sizes,
                    const CriticalList& critical, SplitCounts& counts, const SplitTally* tally) {
    split_by_count<Tallied, Fine, Skip, Filtered>(
        std::make_integer_sequence<int, kMaxCriticalValues>{}, batch, tile, sizes, critical, counts,
        tally);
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
