#ifndef ADMIXSWEEP_SWEEP_UNIT_H
#define ADMIXSWEEP_SWEEP_UNIT_H

#include <cstdint>
#include <memory>
#include <vector>

#include "driver/engine/kernel/kernel_plane.h"
#include "driver/engine/map_credit.h"
#include "driver/engine/sweep.h"
#include "driver/engine/sweep_plan.h"

namespace admixsweep {

class CertifiedBatch;
struct CertifyTable;
class LevelTally;

// Evaluates work units (see sweep_plan.h) with one kernel variant. Every
// quantity is formed at the outermost level of the fast nest at which its
// inputs are fixed, by the same operations in the same order as the literal
// model: u and the averaged penetrances per t, R per (g, theta), (1 - R) * p1
// per p1, the set-1 terms per q1, the set-2, averaged-set and K terms per q2,
// the p2-dependent products per p2; the kernel does the rest per point.
//
// The planes go to the kernel in batches, which may span units: the last
// batch of a unit waits for the planes of the next one as long as they share
// its tile and its chunk of N, so that units of a few points still fill the
// vector lanes. finish() runs what waits.
//
// One runner per thread: it owns its scratch arrays (a tile of the plane, a
// chunk of N values and a batch of planes), sized by the plan once, so running
// a unit allocates nothing.
//
// A splitting runner counts at a list of critical values which way the tests
// disagree (plane_split). With a tally it also attributes its counts to the
// index of every level: per plane to the indices of its t, g, theta, p1, q1,
// p2, q2 and penetrances, per point of the tile to its h(1) and h(2) index,
// per N to the N index. It keeps the counts of points and N until the tile or
// the chunk changes (or finish()), then adds them to its tally.
//
// When the tally has two-parameter maps (map_tally.h), the runner asks the
// kernel for the finer families those maps need and credits the maps after
// each kernel call (the point counts when it folds).
class UnitRunner {
  public:
    UnitRunner(const SweepPlan& plan, PlaneKernel kernel);

    // A splitting runner at the values of `critical`. A `tally`, when not
    // null, is shaped by the plan's table and critical.count values and
    // outlives the runner. `near`, when not null, is the same variant's
    // plane_split_near, for the undecided rest of certified batches.
    UnitRunner(const SweepPlan& plan, PlaneSplitKernel kernel, const CriticalList& critical,
               LevelTally* tally, PlaneSplitKernel near = nullptr);

    UnitRunner(UnitRunner&&) noexcept;
    ~UnitRunner();

    // From now on, batches that `mode` selects (certified_batch.h) are
    // decided by rectangles with `table`, the certifier of the kernel's
    // variant, and the rest by the kernel; kOff: every point by the kernel.
    // The counts do not change. Call before the first run().
    void certify(const CertifyTable& table, Certification mode);

    // Evaluates unit `split` (0 <= split < units_per_tuple) of `tuple`, maybe
    // leaving its last kernel call for later; returns its number of points.
    std::int64_t run(const PenetranceTuple& tuple, std::int64_t split);

    // Runs the kernel on the planes that wait; a tallying runner then adds
    // everything it holds to its tally.
    void finish();

    // After finish(): the discordant counts of every unit run so far (a
    // splitting runner: with Counts::critical).
    Counts counts() const;

    // After finish(): the sum of the kernel's digest fields (0 unless the
    // kernel is a plane_digest).
    std::uint64_t digest() const { return agree_.digest; }

    // The certifier of the batches (null: certification off), for its
    // figures.
    const CertifiedBatch* certified() const { return certified_.get(); }

  private:
    void select_tile(std::int64_t tile);
    // Adds the plane of terms `s` (kernel_plane.h), at inner indices
    // `inner` (t, g, theta, p1, q1, p2, q2) under `f`, to the batch, and runs
    // the batch when it is full.
    void put_plane(const double* s, const std::int32_t (&inner)[7], const PenetranceTuple& f);
    void select_sizes(std::int32_t chunk);
    void run_batch();
    void fold();
    void tally_planes(std::int32_t planes);
    void credit_maps(std::int32_t planes);
    void credit_settled_maps();

    const SweepPlan& plan_;
    PlaneKernel kernel_;
    PlaneSplitKernel split_kernel_;  // null: a counting runner
    PlaneSplitKernel near_kernel_;   // the certified rest's (split_kernel_ when not given)
    LevelTally* tally_;              // null: no breakdown
    std::vector<double> h1_, h2_;
    std::int64_t tile_;  // tile held in h1_, h2_ (-1: none)
    std::int32_t tile_points_;
    std::vector<double> N_, NN_;
    std::int32_t chunk_;  // chunk of N held in N_, NN_ (-1: none)
    std::int32_t sizes_;  // its number of values
    PlaneBatch batch_;
    KernelCounts agree_;
    std::int64_t points_;  // points of the planes given to the kernel

    // Tallying only. The 0-based indices of plane i of the batch: of its t,
    // g, theta, p1, q1, p2 and q2, then of its penetrances in sweep order.
    static constexpr int kPlaneLevels = 13;
    std::vector<std::int32_t> where_;  // [kPlaneBatch * kPlaneLevels]
    // The kernel's packed SplitTally arrays, cleared after each call, and
    // the counts of the points and N held, unpacked: slot j * kSplitCounts +
    // kind, point_split_[slot * padded + k], size_split_[slot * sizes_ + n].
    std::vector<std::int64_t> plane_packed_, point_packed_, size_packed_;
    std::vector<std::int64_t> point_split_, size_split_;
    std::int32_t row0_, col0_, cols_;  // first row and column of the tile, its width
    bool held_;                        // point_split_ and size_split_ hold counts
    // Splitting only (last, so that a counting runner's layout before them
    // is that of the plain sweep).
    CriticalList critical_;
    SplitCounts split_;
    std::unique_ptr<CertifiedBatch> certified_;  // null: every point by the kernel
    // Maps only: the kernel's finer families (kernel_plane.h), each empty
    // unless a map needs it, cleared as they are credited, and the sums of a
    // plane's (or an N's) packed counts by row and column of the tile.
    MapCredit maps_;
    std::vector<std::int64_t> plane_point_packed_, plane_size_packed_, point_size_packed_;
    std::vector<std::int64_t> row_sum_, column_sum_;
    // Certified batches: plane x point summed by the certifier by row and
    // column (PlaneLines, certified_batch.h), held for the last batch.
    std::vector<std::int64_t> plane_row_packed_, plane_column_packed_;
    bool lines_held_ = false;
    // The planes of the batch whose plane_point counts may be other than 0
    // (a certified batch evaluates some planes' points only).
    std::uint64_t finer_planes_ = 0;
};

}  // namespace admixsweep

#endif
