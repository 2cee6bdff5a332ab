// The entry points of the plane kernel (kernel_plane.h). This file is
// compiled once per instruction set, with ADMIXSWEEP_KERNEL_NS naming the
// variant's namespace (kernel_baseline, kernel_avx2). Its parts are the
// headers it includes: the model of a vector of points (plane_model.h), the
// block buffer and its verdict filter (plane_block.h, filter_bound.h), the traversal of a batch
// (plane_traversal.h) and the sinks (plane_sinks.h, split_sink.h); every function in them, and
// here, has internal linkage in the variant's namespace.
//
// The arithmetic is written on GCC/Clang generic vectors of kLanes
// doubles: each operator is the elementwise IEEE operation, so a lane computes
// exactly what the scalar formula computes. With -ffp-contract=off no multiply
// and add are fused, and without -ffast-math nothing is reassociated.

#include "driver/engine/kernel/kernel_plane.h"

#include "driver/engine/kernel/plane_sinks.h"
#include "driver/engine/kernel/plane_traversal.h"
#include "driver/engine/kernel/power_kernel.h"
#include "driver/engine/kernel/rejection_lanes.h"
#include "driver/engine/kernel/split_sink.h"
#include "driver/engine/kernel/vector_ops.h"

#ifndef ADMIXSWEEP_KERNEL_NS
#error "ADMIXSWEEP_KERNEL_NS must name the kernel variant"
#endif

namespace admixsweep {
namespace ADMIXSWEEP_KERNEL_NS {

namespace {

void plane_counts(const PlaneBatch& batch, const PlaneTile& tile, const GroupSizes& sizes,
                  KernelCounts& counts) {
    CountSink sink;
    sweep_batch(batch, tile, sizes, sink);
    for (int l = 0; l < kLanes; ++l) {
        counts.agree5 += sink.agree5[l];
        counts.agree1 += sink.agree1[l];
    }
}

template <bool Counted>
void counts_filtered(const PlaneBatch& batch, const PlaneTile& tile, const GroupSizes& sizes,
                     KernelCounts& counts) {
    static const double kThresholds[2] = {kThreshold5, kThreshold1};
    CountSink sink;
    std::int64_t decided = 0;
    // Counted (tests, benchmarks): on every call, to show what it decides.
    if (Counted || sizes.count >= kFilterLeastSizes)
        decided = sweep_batch(batch, tile, sizes, sink, FilterLevels<2, Counted>(kThresholds));
    else
        sweep_batch(batch, tile, sizes, sink);
    for (int l = 0; l < kLanes; ++l) {
        counts.agree5 += sink.agree5[l];
        counts.agree1 += sink.agree1[l];
    }
    if constexpr (Counted) counts.digest += static_cast<std::uint64_t>(decided);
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

void plane_split(const PlaneBatch& batch, const PlaneTile& tile, const GroupSizes& sizes,
                 const CriticalList& critical, SplitCounts& counts, const SplitTally* tally) {
    split_any<true>(batch, tile, sizes, critical, counts, tally);
}

void plane_split_near(const PlaneBatch& batch, const PlaneTile& tile, const GroupSizes& sizes,
                      const CriticalList& critical, SplitCounts& counts, const SplitTally* tally) {
    split_any<false>(batch, tile, sizes, critical, counts, tally);
}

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

void plane_split_filtered(const PlaneBatch& batch, const PlaneTile& tile, const GroupSizes& sizes,
                          const CriticalList& critical, SplitCounts& counts,
                          const SplitTally* tally) {
    split_any<true, true>(batch, tile, sizes, critical, counts, tally);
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

}  // namespace

const KernelTable kKernels = {plane_counts,          plane_digest,
                              plane_split,           plane_split_near,
                              rejection_batch,       plane_power,
                              plane_counts_filtered, plane_split_filtered,
                              plane_filter_decided,  rejection_batch_critical,
                              power_units_batch};

}  // namespace ADMIXSWEEP_KERNEL_NS
}  // namespace admixsweep
