#ifndef ADMIXSWEEP_POWER_CREDIT_H
#define ADMIXSWEEP_POWER_CREDIT_H

// The power side of a unit runner (sweep_unit.h) under --power: runs the
// power kernel (power_tally.h) on each batch after its counts, and adds the
// sums to the LevelTally's power quantities (power_schema.h) at the indices
// of every level, as the counts go (unit_tally.h): per plane to its t, g,
// theta, p1, q1, p2, q2 and penetrance indices, per point to its h(1) and
// h(2) index, per N to its N index. The null companion of a plane at an N,
// evaluated once, counts for every (h(1), h(2)) point of the tile: it is
// credited as an exact integer multiple.
//
// With two-parameter maps (map_tally.h), the same sums go to their cells:
// the plane x plane and h(1) x h(2) cells from the per-plane and per-point
// sums; the cells of a plane level with h(1), h(2) or N, and of h(1) or h(2)
// with N, need a plane's sums at one N point by point, which the kernel
// hands over row by row (power_tally.h's row_units) only when such a map is
// asked for. One buffer of a row serves every such family, and a run
// without them pays nothing for it.

#include <cstdint>
#include <vector>

#include "driver/engine/kernel/kernel_plane.h"
#include "driver/engine/map_credit.h"
#include "driver/engine/power_schema.h"
#include "driver/engine/sweep_plan.h"
#include "driver/engine/tally_schema.h"
#include "driver/engine/unit_tally.h"

namespace admixsweep {

class LevelTally;

class PowerCredit {
  public:
    // For the batches of `plan` at the values of `critical`, adding to
    // `tally`, which has the power schema (power_schema.h), is shaped by the
    // plan's table and critical.count values, and outlives this. With
    // `by_level` false (a tally without maps, whose power quantities are read
    // only as totals over the grid: power_table.h), only the N's indices get
    // the sums (every grid point counts at exactly one of them) and the other
    // levels' power quantities stay 0; the extremes are kept either way.
    PowerCredit(const SweepPlan& plan, const CriticalList& critical, LevelTally& tally,
                bool by_level = true);

    // Plane `slot` of the batch: its kPlaneSlots level indices (tally_schema.h
    // slots) and the values of t, g, theta, p1, q1, p2, q2 (slot order)
    // under the penetrances of `f`.
    void plane(std::int32_t slot, const std::int32_t* levels,
               const double (&inner)[kPlaneInnerSlots], const PenetranceTuple& f);

    // Runs `kernel` on `batch` over `tile` (a whole tile, no runs) and
    // `sizes` at `place`, and adds its sums to the tally.
    void run(PlanePowerKernel kernel, const PlaneBatch& batch, const PlaneTile& tile,
             const GroupSizes& sizes, const TilePlace& place);

  private:
    void credit_planes(std::int32_t planes, std::int64_t points, std::int32_t n_count);
    void credit_points(const TilePlace& place, std::int32_t planes);
    void credit_sizes(const TilePlace& place, std::int32_t planes);
    void take_extremes(const PlaneTile& tile, const GroupSizes& sizes);
    void add(int k, std::int32_t i, int j, int q, PowerUnits amount);
    // Maps (power_credit_maps.cpp): plane i's sums at N[n] (the kernel's
    // row), and the companions of the finer families.
    static void row_done(void* context, std::int32_t i, std::int32_t n);
    void credit_row(std::int32_t i, std::int32_t n);
    void credit_map_lines(std::int32_t planes);
    bool wants_rows() const;
    void size_map_lines(std::int32_t tile_rows, std::int32_t tile_cols);

    LevelTally& tally_;
    CriticalList critical_;
    std::size_t padded_;
    std::int32_t n_chunk_;
    // Weight of each parameter's index in a sweep key (mixed radix in sweep
    // order), by entry k at stride_[k - 1].
    SweepKey stride_[kParameterCount];
    // Per plane slot: its levels, its sixteen values (h(1), h(2), N unset)
    // and its companion's h(1) = p1, h(2) = p2.
    std::vector<std::int32_t> levels_;
    std::vector<double> values_;
    alignas(32) double companion_h1_[kPlaneBatch] = {}, companion_h2_[kPlaneBatch] = {};
    SweepKey plane_key_[kPlaneBatch] = {};
    std::vector<SweepKey> point_key_, size_key_;
    // The kernel's outputs (power_tally.h), cleared after each call.
    std::vector<PowerUnits> plane_sum_, size_sum_;
    std::vector<std::int64_t> point_high_, point_low_;
    std::vector<double> frequencies_;
    std::vector<std::int64_t> size_lanes_;  // the kernel's room (power_tally.h)
    bool by_level_;
    std::vector<RejectionCritical> rejection_;  // of each critical value
    // Maps: their crediting, the kernel's row of a plane at an N (empty
    // unless a map needs it), the call's place, and per-row and per-column
    // sums of a row.
    MapCredit maps_;
    std::vector<std::int64_t> row_units_, row_defined_;
    const TilePlace* place_ = nullptr;
    // A row's sums by quantity and line (its rows, then columns from
    // line_rows_), and the call's lines by critical value, then plane or N,
    // line and power quantity.
    std::size_t lines_ = 0, line_rows_ = 0;
    std::vector<PowerUnits> line_sum_, plane_line_, size_line_;
    std::vector<std::int64_t> plane_defined_, point_defined_, size_defined_;
    std::vector<std::int64_t> companion_, companion_defined_;
    std::vector<PowerExtremes> extremes_;
};

}  // namespace admixsweep

#endif
