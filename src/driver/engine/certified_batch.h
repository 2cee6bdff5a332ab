#ifndef ADMIXSWEEP_CERTIFIED_BATCH_H
#define ADMIXSWEEP_CERTIFIED_BATCH_H

// A batch of planes over a tile, decided by rectangles where the interval
// certificate of tile_certify.h holds and point by point elsewhere.
//
// The unit runner hands a batch here instead of to its kernel when
// applies() says so. The tile is walked coarse to fine (certify_tile); every
// settled rectangle is credited whole, in O(1) per rectangle, N and critical
// value: to the counts, the directional split and, for a tallying runner, the
// tallies per plane, per N and per point of the tile (the last through a 2-D
// difference array over the tile that fold() resolves). The undecided
// rectangles are evaluated by the runner's own kernel at exactly the N they
// were left undecided at, so that every (plane, point, N) is counted once,
// either way. The counts are those of the kernel alone, bit for bit: a
// settled rectangle's verdict is every one of its points' classification
// (certify_proof.h gives the argument), and a settled rectangle never holds
// a point whose product of distances is a NaN or rounds to 0.

#include <cstdint>
#include <vector>

#include "driver/engine/kernel/kernel_plane.h"
#include "driver/engine/kernel/tile_certify.h"
#include "driver/engine/sweep.h"
#include "driver/engine/sweep_plan.h"

namespace admixsweep {

// Where split() sums the plane x point counts of the points it evaluates,
// by row and by column of the tile instead of point by point: plane i's row
// r at row[(j * kPlaneBatch + i) * rows + r], its column c at
// column[(j * kPlaneBatch + i) * cols + c], packed as SplitTally's entries
// (a row or column of a tile over a chunk of N stays within the fields).
struct PlaneLines {
    std::int64_t* row;
    std::int64_t* column;
};

class CertifiedBatch {
  public:
    // For the tiles and chunks of N of `plan`, with the certifier `table` of
    // the runner's kernel variant, at the critical values `critical` (a
    // counting runner: 3.8414 and 6.6345). `tallied`: the runner keeps a
    // breakdown, so fold() must be called before each fold of the runner's
    // point counts. `mode` is not kOff.
    CertifiedBatch(const SweepPlan& plan, const CertifyTable& table, Certification mode,
                   const CriticalList& critical, bool tallied);

    // Whether a batch over a tile of `points` points, `cols` wide, and
    // `n_count` N is certified (otherwise the runner calls its kernel as
    // without certification): kForced, any tile; kOn, tiles on which the walk
    // pays for itself: at least 256 points, and each side either 1 or at
    // least 16 (the walk halves only sides above 8, so a tile of 2 to 15 rows
    // would keep rectangles over all of its rows, as far apart in h(1) as the
    // whole tile, and settle little; one row is one h(1) value).
    bool applies(std::int32_t points, std::int32_t cols, std::int32_t n_count) const {
        if (n_count < 1 || n_count > kMaxN || points < 1) return false;
        if (forced_) return true;
        const std::int32_t rows = points / cols;
        return points >= kMinPoints && (rows == 1 || rows >= kMinSide) &&
               (cols == 1 || cols >= kMinSide);
    }

    // The agreement counts of a counting kernel over `batch` x `tile` x
    // `sizes`, added to `agree` (only agree5 and agree1). `cols` is the width
    // of the tile (point k lies in row k / cols, column k % cols).
    void count(const PlaneBatch& batch, const PlaneTile& tile, std::int32_t cols,
               const GroupSizes& sizes, PlaneKernel kernel, KernelCounts& agree);

    // The counts of a splitting kernel at `critical` (the list given to the
    // constructor), added to `counts`, and, when `tally` is not null, their
    // attribution added to its packed arrays as the kernel adds them (the
    // point counts of settled rectangles wait for fold()). The finer
    // families of `tally` (plane_point, plane_size, point_size), when asked
    // for, get the counts of the points the kernel evaluates only: the
    // settled rectangles' are the caller's to credit (settled_rect()).
    // With `lines`, tally->plane_point is not written: those counts go to
    // `lines` instead. `kernel` evaluates the planes with nothing settled,
    // over the whole tile; `near` (the same counts, kernel_plane.h) the
    // undecided rectangles of the others.
    void split(const PlaneBatch& batch, const PlaneTile& tile, std::int32_t cols,
               const GroupSizes& sizes, PlaneSplitKernel kernel, PlaneSplitKernel near,
               const CriticalList& critical, SplitCounts& counts, const SplitTally* tally,
               const PlaneLines* lines = nullptr);

    // The runner's tile has changed (its points are those of the next
    // batch).
    void new_tile() { laid_out_ = false; }

    // Adds the per-point counts of the rectangles settled since the last
    // fold to `point_split` (unpacked: slot j * kSplitCounts + kind, point k
    // at slot * padded + k, over the tile of the last batch) and clears them.
    void fold(std::int64_t* point_split, std::size_t padded);

    // The rectangles settled by the last split() or count(): k from 0 to
    // settled_rects() - 1, and the verdict of rectangle k (a TileVerdict,
    // tile_certify.h) at N index w of that call and critical value j
    // (kUndecided at the N outside its `sizes`).
    std::int32_t settled_rects() const { return out_.settled_count; }
    const PlacedRect& settled_rect(std::int32_t k) const { return settled_[k]; }
    // The planes of the last split() whose points the kernel evaluated and
    // moved to the tally's plane_point (bit i: plane i of the batch).
    std::uint64_t finer_planes() const { return finer_planes_; }
    unsigned settled_verdict(std::int32_t k, std::int32_t w, std::int32_t j) const {
        return (words_[static_cast<std::size_t>(k) * last_n_count_ + w] >> (2 * j)) & 3u;
    }
    // Whether rectangle k is discordant at some of its N and some critical
    // value (kSpurious and kMasked have their high bit set; most settled
    // rectangles agree everywhere).
    bool settled_discordant(std::int32_t k) const {
        const std::uint64_t n_mask = settled_[k].n_mask;
        const VerdictWord* word = &words_[static_cast<std::size_t>(k) * last_n_count_];
        unsigned high = 0;
        for (std::int32_t w = 0; w < last_n_count_; ++w)
            if ((n_mask >> w) & 1) high |= word[w] & 0xaaaau;
        return high != 0;
    }

    // Points x N so far in settled rectangles, and in every certified batch
    // (for the benchmark's certified share).
    std::int64_t settled_points() const { return settled_points_; }
    std::int64_t certified_points() const { return certified_points_; }

  private:
    // N per batch at most: one bit each in a rectangle's N mask.
    static constexpr std::int32_t kMaxN = 64;
    // The step-aside rule of applies(): on planes of 1 x 1 to 8 x 8 points,
    // and on tiles with sides of 2 to 15, the walk costs more than it saves
    // (docs/dev/performance.md).
    static constexpr std::int32_t kMinPoints = 256;
    static constexpr std::int32_t kMinSide = 16;

    void walk(const PlaneBatch& batch, const PlaneTile& tile, std::int32_t cols,
              const GroupSizes& sizes);
    void lay_out(const PlaneTile& tile, std::int32_t cols);
    // Groups the undecided rectangles first..end - 1 (one plane's) by their
    // N mask within `all`, as runs of the walk's order (a rectangle's run
    // joined to the one before it in the list where it follows it at the
    // same mask); returns the number of groups.
    std::int32_t group_runs(std::int32_t first, std::int32_t end, std::int32_t cols,
                            std::uint64_t all);
    template <typename Evaluate>
    void evaluate_rest(const PlaneBatch& batch, const PlaneTile& tile, std::int32_t cols,
                       const GroupSizes& sizes, Evaluate evaluate);
    // One kernel call of the undecided rest (evaluate_rest) and where it
    // lies in the batch: the call's plane i is the batch's plane plane[i],
    // its point k the tile's point point[k] (null: k), its N n the batch's N
    // n_index[n] (null: n).
    struct RestCall {
        const PlaneBatch& batch;
        const PlaneTile& tile;
        std::int32_t n_count;
        const std::int32_t* plane;
        const std::int32_t* point;
        const std::int32_t* n_index;
    };
    // The splitting kernels of a split() and what they add to.
    struct SplitCall {
        PlaneSplitKernel kernel, near;
        const CriticalList& critical;
        SplitCounts& counts;
    };
    // Where a batch's tally goes: the families of `tally` over a tile of
    // `padded` points (rows x cols), n_count N and `criticals` critical
    // values; plane x point to `lines` instead, when not null.
    struct BatchTally {
        const SplitTally& tally;
        const PlaneLines* lines;
        std::int32_t padded, n_count, criticals, rows, cols;
    };

    // The steps of split(), in order (certified_batch.cpp,
    // certified_tally.cpp).
    void hold_point_tally(std::int32_t rows, std::int32_t cols);
    void credit_settled(std::int32_t W, std::int32_t M, SplitCounts& counts,
                        const SplitTally* tally);
    void make_finer_scratch(const SplitTally& tally, std::int32_t M);
    void evaluate_tallied(const RestCall& call, const GroupSizes& g, const SplitCall& split,
                          const BatchTally& to);
    void place_walk_points(const SplitTally& tally, const PlaneTile& tile, std::int32_t M);

    void credit_tallies(const SplitTally& tally, const PlacedRect& r, std::int32_t j,
                        std::int64_t discordant, std::int64_t spurious);
    void credit_point_tally(const PlacedRect& r, std::int32_t j, std::int64_t discordant,
                            std::int64_t spurious);
    // The finer families of a call over runs of one plane, from its own
    // point and N families.
    void credit_one_plane(const RestCall& call, const BatchTally& to);
    // row_of_ and column_of_ for a tile `cols` wide, `padded` points.
    void line_tables(std::int32_t padded, std::int32_t cols);
    // Moves the finer families of a kernel call's tally `own` to those of
    // `to`, clearing `own`.
    void move_finer(const SplitTally& own, const RestCall& call, const BatchTally& to);
    // A call's plane and N families (in the scratch arrays) to the batch's.
    void move_plane_and_n(const RestCall& call, const BatchTally& to);

    const CertifyTable& table_;
    std::int32_t min_side_;  // of the walk (tile_certify.h)
    CriticalList values_;
    bool forced_;
    bool tallied_;
    // The walk's output, sized for the plan's largest tile and chunk.
    std::vector<PlacedRect> settled_, undecided_;
    std::vector<VerdictWord> words_;
    CertifyOutput out_;
    std::vector<double> row_h1_, col_h2_;
    // The rest: one plane, its undecided points gathered, at the N of one
    // mask; or the planes with nothing settled, over the whole tile.
    PlaneBatch single_, whole_;
    std::int32_t whole_plane_[kPlaneBatch];
    std::vector<double> N_, NN_;
    std::vector<std::int32_t> n_index_;
    // A plane's undecided rectangles grouped by the N they are undecided at
    // (group_runs): group g's N mask, its runs run_start_ / run_points_ from
    // group_first_[g] (group_runs_[g] of them, group_points_[g] points); and
    // the runs in the walk's list before they are placed by group (start,
    // points, group), group_fill_ the next place of each group.
    std::vector<std::uint64_t> masks_;
    std::vector<std::int32_t> run_start_, run_points_;
    std::vector<std::int32_t> group_first_, group_runs_, group_points_, group_fill_;
    std::vector<std::int32_t> rect_start_, rect_points_, run_group_;
    // The tile's points in the walk's order (certify_order): order_[m] is
    // the m-th point's index in the tile, position_ the inverse; walk_h1_
    // and walk_h2_ their values, padded.
    std::vector<std::int32_t> order_, position_;
    std::vector<double> walk_h1_, walk_h2_;
    std::int32_t walk_padded_ = 0;
    std::int32_t order_rows_ = 0, order_cols_ = 0;
    bool laid_out_ = false;
    // Tallying: a kernel call's own plane and N families, remapped to the
    // batch's (its point family goes straight to the batch's), and the
    // points a call's arrays are sized for.
    std::vector<std::int64_t> plane_scratch_, size_scratch_;
    std::size_t scratch_points_ = 0;
    // The point family of the calls over runs, in the walk's order
    // (walk_padded_ per critical value), and whether it holds counts.
    std::vector<std::int64_t> walk_point_;
    // A call's own point family, in the walk's order, when the maps need
    // its plane's points (credit_one_plane).
    std::vector<std::int64_t> call_point_;
    bool walk_point_held_ = false;
    // The same for the finer families (made when first asked for), and the
    // N of the last walk.
    std::vector<std::int64_t> plane_point_scratch_, plane_size_scratch_, point_size_scratch_;
    std::int32_t last_n_count_ = 0;
    std::uint64_t finer_planes_ = 0;
    // move_finer: the row and column of each point of a tile `lines_cols_`
    // wide.
    std::vector<std::int32_t> row_of_, column_of_;
    std::int32_t lines_cols_ = 0;
    // Tallying: per critical value j, the 2-D difference arrays of the
    // discordant (slot 2j) and spurious (slot 2j + 1) counts over the tile,
    // (rows + 1) x (cols + 1) each, and the shape of the tile they hold.
    std::vector<std::int64_t> difference_, row_sums_;
    std::int32_t held_rows_ = 0, held_cols_ = 0;
    bool held_ = false;
    std::int64_t settled_points_ = 0, certified_points_ = 0;
};

}  // namespace admixsweep

#endif
