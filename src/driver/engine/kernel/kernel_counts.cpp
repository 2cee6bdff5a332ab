// The counting and digest entries of the plane kernel (kernel_plane.h),
// compiled once per instruction set: the plain counts, the counts through
// the verdict filter, and the digest of every statistic.

#include "driver/engine/kernel/kernel_entries.h"
#include "driver/engine/kernel/plane_sinks.h"
#include "driver/engine/kernel/plane_traversal.h"
#include "driver/engine/kernel/vector_ops.h"

#ifndef ADMIXSWEEP_KERNEL_NS
#error "ADMIXSWEEP_KERNEL_NS must name the kernel variant"
#endif

namespace admixsweep {
namespace ADMIXSWEEP_KERNEL_NS {

namespace {

template <bool Counted>
void counts_filtered(const PlaneBatch& batch, const PlaneTile& tile, const GroupSizes& sizes,
                     KernelCounts& counts) {
    static const double kThresholds[2] = {kThreshold5, kThreshold1};
    CountSink sink;
    std::int64_t decided = 0;
    // Counted (tests, benchmarks): on every call, to show what it decides.
    if (Counted || sizes.count >= kFilterLeastSizesCounts)
        decided = sweep_batch(batch, tile, sizes, sink, FilterLevels<2, Counted>(kThresholds));
    else
        sweep_batch(batch, tile, sizes, sink);
    for (int l = 0; l < kLanes; ++l) {
        counts.agree5 += sink.agree5[l];
        counts.agree1 += sink.agree1[l];
    }
    if constexpr (Counted) counts.digest += static_cast<std::uint64_t>(decided);
}

}  // namespace

void plane_counts(const PlaneBatch& batch, const PlaneTile& tile, const GroupSizes& sizes,
                  KernelCounts& counts) {
    CountSink sink;
    sweep_batch(batch, tile, sizes, sink);
    for (int l = 0; l < kLanes; ++l) {
        counts.agree5 += sink.agree5[l];
        counts.agree1 += sink.agree1[l];
    }
}

void plane_counts_filtered(const PlaneBatch& batch, const PlaneTile& tile, const GroupSizes& sizes,
                           KernelCounts& counts) {
    counts_filtered<false>(batch, tile, sizes, counts);
}

void plane_filter_decided(const PlaneBatch& batch, const PlaneTile& tile, const GroupSizes& sizes,
                          KernelCounts& counts) {
    counts_filtered<true>(batch, tile, sizes, counts);
}

void plane_digest(const PlaneBatch& batch, const PlaneTile& tile, const GroupSizes& sizes,
                  KernelCounts& counts) {
    DigestSink sink;
    sweep_batch(batch, tile, sizes, sink);
    for (int l = 0; l < kLanes; ++l) counts.digest += sink.sum[l];
}

}  // namespace ADMIXSWEEP_KERNEL_NS
}  // namespace admixsweep
