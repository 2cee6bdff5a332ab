#ifndef ADMIXSWEEP_ONE_STATISTIC_H
#define ADMIXSWEEP_ONE_STATISTIC_H

// The points of an undecided rectangle evaluated through one statistic only.
//
// Where the enclosures of a rectangle put one statistic strictly on one side
// of every critical value (a LeanWord of tile_certify.h), the classification
// of each of its points at each value follows from the other statistic
// alone: its sign against c decides the sign of the product of distances,
// and only it can make that product a NaN. So X1 needs pA and pU (two of the
// four frequency divisions) and one division per N, and X2 qA and qU.
// one_statistic.cpp gives the argument and its conditions.
//
// Compiled once per instruction set like kernel_plane.cpp: plain data and
// declarations only.

#include <cstdint>

#include "driver/engine/kernel/kernel_plane.h"

namespace admixsweep {

// Signature of the kernel. For plane 0 of `batch`, every point k of `tile`
// and every N[n] of `sizes`, where `how` (kLeanX1 or kLeanX2, tile_certify.h)
// is true of all of them and bit j of sides[n * tile.padded + k] is set when
// the other statistic lies below critical value j there (the complement of
// the side bits of its LeanWord at N[n], within kLeanSides): adds to
// `counts` and, when `tally` is not null, to its packed arrays (plane entry 0)
// exactly what the plane's PlaneSplitKernel adds for the same plane, points
// and N, evaluating only X1 (kLeanX1) or only X2 (kLeanX2), in the literal
// order of operations. `sides` is read at the padding points too (any
// value). critical.count is 1 to 8; with a tally, tile.points * sizes.count
// must stay below 2^kSplitFieldBits. Any other `how` adds nothing.
using OneStatisticKernel = void (*)(const PlaneBatch& batch, const PlaneTile& tile,
                                    const GroupSizes& sizes, const CriticalList& critical,
                                    std::uint16_t how, const std::int64_t* sides,
                                    SplitCounts& counts, const SplitTally* tally);

namespace kernel_baseline {
void one_statistic(const PlaneBatch& batch, const PlaneTile& tile, const GroupSizes& sizes,
                   const CriticalList& critical, std::uint16_t how, const std::int64_t* sides,
                   SplitCounts& counts, const SplitTally* tally);
}  // namespace kernel_baseline

#if defined(ADMIXSWEEP_KERNEL_AVX2)
namespace kernel_avx2 {
void one_statistic(const PlaneBatch& batch, const PlaneTile& tile, const GroupSizes& sizes,
                   const CriticalList& critical, std::uint16_t how, const std::int64_t* sides,
                   SplitCounts& counts, const SplitTally* tally);
}  // namespace kernel_avx2
#endif

}  // namespace admixsweep

#endif
