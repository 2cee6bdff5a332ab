#ifndef ADMIXSWEEP_KERNEL_ENTRIES_H
#define ADMIXSWEEP_KERNEL_ENTRIES_H

// The entry points of one kernel variant, each defined in the source of its
// concern (kernel_counts.cpp, kernel_split*.cpp, kernel_power.cpp) and
// gathered into the variant's KernelTable by kernel_plane.cpp. Their
// contracts are the table's members' (kernel_plane.h). Every source that
// includes this is compiled once per instruction set, with
// ADMIXSWEEP_KERNEL_NS naming the variant's namespace.

#include <cstdint>

#include "driver/engine/kernel/kernel_plane.h"

namespace admixsweep {
namespace ADMIXSWEEP_KERNEL_NS {

void plane_counts(const PlaneBatch& batch, const PlaneTile& tile, const GroupSizes& sizes,
                  KernelCounts& counts);
void plane_digest(const PlaneBatch& batch, const PlaneTile& tile, const GroupSizes& sizes,
                  KernelCounts& counts);
void plane_counts_filtered(const PlaneBatch& batch, const PlaneTile& tile, const GroupSizes& sizes,
                           KernelCounts& counts);
void plane_filter_decided(const PlaneBatch& batch, const PlaneTile& tile, const GroupSizes& sizes,
                          KernelCounts& counts);

void plane_split(const PlaneBatch& batch, const PlaneTile& tile, const GroupSizes& sizes,
                 const CriticalList& critical, SplitCounts& counts, const SplitTally* tally);
void plane_split_near(const PlaneBatch& batch, const PlaneTile& tile, const GroupSizes& sizes,
                      const CriticalList& critical, SplitCounts& counts, const SplitTally* tally);
void plane_split_filtered(const PlaneBatch& batch, const PlaneTile& tile, const GroupSizes& sizes,
                          const CriticalList& critical, SplitCounts& counts,
                          const SplitTally* tally);

void rejection_batch(const double* x, int n, double c, double* out);
void rejection_batch_critical(const double* x, int n, const RejectionCritical& k, double* out);
void plane_power(const PlaneBatch& batch, const PlaneTile& tile, const GroupSizes& sizes,
                 const CriticalList& critical, PowerTally& power);
void power_units_batch(const double* p, int n, std::int64_t* out);

}  // namespace ADMIXSWEEP_KERNEL_NS
}  // namespace admixsweep

#endif
