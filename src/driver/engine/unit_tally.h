#ifndef ADMIXSWEEP_UNIT_TALLY_H
#define ADMIXSWEEP_UNIT_TALLY_H

// The breakdown side of a unit runner (sweep_unit.h): the packed arrays the
// splitting kernel adds its attribution to, their unpacking (one way, through
// tally_schema.h), the folding of the counts into a LevelTally and the
// crediting of its two-parameter maps.
//
// Per kernel call the counts of each plane go at once to the indices of its
// levels (t, g, theta, p1, q1, p2, q2 and the penetrances); the counts of the
// tile's points and of the chunk's N are only unpacked and held, and go to
// their h(1), h(2) and N indices when the runner folds (when the tile or the
// chunk changes, or at the end). With maps, the finer families that the
// maps' pairs need (map_credit.h) are credited after each call.

#include <cstdint>
#include <vector>

#include "driver/engine/certified_batch.h"
#include "driver/engine/kernel/kernel_plane.h"
#include "driver/engine/map_credit.h"
#include "driver/engine/sweep_plan.h"
#include "driver/engine/tally_schema.h"

namespace admixsweep {

class LevelTally;

// Where a runner's tile of the h plane and chunk of N lie in the grid.
struct TilePlace {
    std::int32_t row0 = 0, col0 = 0;  // 0-based h(1) index of its first row, h(2) of its column
    std::int32_t cols = 0;            // its width (point k lies in row k / cols, column k % cols)
    std::int32_t points = 0;          // its points
    std::int32_t first_n = 0;         // 0-based N index of the chunk's first value
    std::int32_t n_count = 0;         // the chunk's number of N values
};

class UnitTally {
  public:
    // For the tiles and chunks of `plan`, at `criticals` critical values,
    // adding to `tally` (shaped by the plan's table and `criticals`; its maps
    // too, when it has any), which outlives this.
    UnitTally(const SweepPlan& plan, std::int32_t criticals, LevelTally& tally);

    // Whether the tally has two-parameter maps.
    bool maps() const { return maps_.active(); }

    // The kPlaneSlots levels (tally_schema.h) of plane `slot` of the batch,
    // 0-based indices, for the runner to write as it fills the batch.
    std::int32_t* plane_levels(std::int32_t slot) {
        return &levels_[static_cast<std::size_t>(slot) * kPlaneSlots];
    }

    // Before each kernel call: the arrays it adds to, and, for a call through
    // a certified batch, where that batch sums plane x point by row and
    // column instead (null: it writes plane_point itself, or none is kept).
    SplitTally kernel_tally();
    const PlaneLines* begin_call(bool certified);

    // After a certified batch: the finer families of its settled rectangles
    // to the maps.
    void take_settled(const CertifiedBatch& certified, const TilePlace& place);

    // After each kernel call (or certified batch) over `planes` planes at
    // `place`: credits the maps, adds the planes' counts to their levels'
    // indices and unpacks the point and N counts to hold them; every packed
    // array is clear again.
    void take_call(std::int32_t planes, const TilePlace& place);

    // Adds the held point and N counts, and those of `certified` (null: not
    // certifying), to the h(1), h(2) and N indices of `place` (and the h(1)
    // x h(2) maps), and clears them. Nothing when nothing is held.
    void fold(const TilePlace& place, CertifiedBatch* certified);

  private:
    void unpack_planes(std::int32_t planes);
    void tally_planes(std::int32_t planes);
    void end_runs(int depth, std::int32_t plane, std::int32_t j, TallyCounts* run);
    void credit_maps(std::int32_t planes, const TilePlace& place);
    void credit_plane_lines(const std::int32_t* levels, std::size_t line, std::int32_t rows,
                            const TilePlace& place, int j);
    void credit_point_n(const TilePlace& place, int j);
    void sum_tile(std::int64_t* tile, std::int32_t rows, std::int32_t cols);

    LevelTally& tally_;
    std::int32_t criticals_;
    std::size_t padded_;  // points of the runner's tile arrays
    // The levels of plane i of the batch at levels_[i * kPlaneSlots].
    std::vector<std::int32_t> levels_;
    // The kernel's packed plane, point and N families, cleared after each
    // call, and the point and N counts held, unpacked: slot j * kSplitCounts
    // + kind (a SplitCount), point_split_[slot * padded_ + k],
    // size_split_[slot * n_count + n].
    std::vector<std::int64_t> plane_packed_, point_packed_, size_packed_;
    std::vector<std::int64_t> point_split_, size_split_;
    // The planes' counts of the last call, unpacked: plane i at critical
    // value j at [j * kPlaneBatch + i].
    std::vector<TallyCounts> plane_counts_;
    // The tally's words of the plane levels, by depth d of kNestedSlots
    // (map_credit.h): the discordant counts of level d at critical value j
    // from level_words_[j * kPlaneSlots + d], the spurious and undefined
    // level_stride_[d] and twice that after (level_tally.h).
    std::vector<std::int64_t*> level_words_;
    std::size_t level_stride_[kPlaneSlots] = {};
    bool held_ = false;  // point_split_ and size_split_ hold counts

    // Maps only: the kernel's finer families (kernel_plane.h), each empty
    // unless a map needs it, cleared as they are credited, and the sums of a
    // plane's (or an N's) packed counts by row and column of the tile.
    MapCredit maps_;
    std::vector<std::int64_t> plane_point_packed_, plane_size_packed_, point_size_packed_;
    std::vector<std::int64_t> row_sum_, column_sum_;
    // Certified batches: plane x point summed by the certifier by row and
    // column (PlaneLines, certified_batch.h), held for the last batch.
    std::vector<std::int64_t> plane_row_packed_, plane_column_packed_;
    PlaneLines lines_ = {nullptr, nullptr};
    bool lines_held_ = false;
    // The planes of the batch whose plane_point counts may be other than 0
    // (a certified batch evaluates some planes' points only).
    std::uint64_t finer_planes_ = 0;
};

}  // namespace admixsweep

#endif
