#ifndef ADMIXSWEEP_SWEEP_UNIT_H
#define ADMIXSWEEP_SWEEP_UNIT_H

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "driver/engine/kernel/kernel_plane.h"
#include "driver/engine/sweep.h"
#include "driver/engine/sweep_plan.h"
#include "driver/engine/unit_tally.h"
#include "driver/model/plane_terms.h"

namespace admixsweep {

class CertifiedBatch;
struct CertifyTable;
class LevelTally;
class PowerCredit;

// What a unit runner counts, each mode adding to the one before it.
enum class RunnerMode {
    kCounting,   // the points that agree at 3.8414 and 6.6345 (or the digest of a plane_digest)
    kSplitting,  // the direction counts at a list of critical values (plane_split)
    kTallying,   // and their breakdown by level (unit_tally.h)
    kMapping,    // and the tally's two-parameter maps
};

// Evaluates work units (see sweep_plan.h) with one kernel variant. Every
// quantity is formed at the outermost level of the fast nest at which its
// inputs are fixed, by the same operations in the same order as the literal
// model (plane_terms.h); the kernel does the rest per point.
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
// index of every level (unit_tally.h): per plane to the indices of its t, g,
// theta, p1, q1, p2, q2 and penetrances, per point of the tile to its h(1)
// and h(2) index, per N to the N index, and, when the tally has
// two-parameter maps, to the maps' cells.
class UnitRunner {
  public:
    // A counting runner. `rest`, when not null, counts the undecided rest of
    // certified batches instead of `kernel` (points crowd the critical
    // values there: the plain kernel, where `kernel` filters).
    UnitRunner(const SweepPlan& plan, PlaneKernel kernel, PlaneKernel rest = nullptr);

    // A splitting runner at the values of `critical`. A `tally`, when not
    // null, is shaped by the plan's table and critical.count values and
    // outlives the runner (tallying, or mapping when it has maps). `near`,
    // when not null, is the same variant's plane_split_near, for the
    // undecided rest of certified batches. When the tally has the power
    // quantities (power_schema.h), `power`, the same variant's plane_power,
    // also adds the power sums of every point to it (power_credit.h), and
    // certification stays off: certified rectangles give verdicts, not
    // statistics; with `power_by_level` false and no maps, only to the N's
    // indices, and the counts are not tallied (SweepOptions::power_by_level).
    UnitRunner(const SweepPlan& plan, PlaneSplitKernel kernel, const CriticalList& critical,
               LevelTally* tally, PlaneSplitKernel near = nullptr, PlanePowerKernel power = nullptr,
               bool power_by_level = true);

    UnitRunner(UnitRunner&&) noexcept;
    ~UnitRunner();

    RunnerMode mode() const { return mode_; }

    // From now on, batches that `mode` selects (certified_batch.h) are
    // decided by rectangles with `table`, the certifier of the kernel's
    // variant, and the rest by the kernel; kOff: every point by the kernel.
    // The counts do not change. Call before the first run().
    void certify(const CertifyTable& table, Certification mode);

    // Evaluates part `part` (0 <= part < plan.units_per_tuple) of `tuple`,
    // maybe leaving its last kernel call for later; returns its number of
    // points.
    std::int64_t run(const PenetranceTuple& tuple, std::int64_t part);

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
    bool tallying() const { return mode_ >= RunnerMode::kTallying; }
    void select_tile(std::int64_t tile);
    void select_chunk(std::int32_t chunk);
    // Adds the plane of terms `s`, at inner levels `inner` (t, g, theta, p1,
    // q1, p2, q2) under `f`, to the batch, and runs the batch when it is
    // full.
    void put_plane(const PlaneTerms& s, const std::int32_t (&inner)[kPlaneInnerSlots],
                   const PenetranceTuple& f);
    void put_power_plane(const std::int32_t (&inner)[kPlaneInnerSlots],
                         const double (&values)[kPlaneInnerSlots], const PenetranceTuple& f);
    void run_batch();
    void count_batch(const PlaneTile& tile, const GroupSizes& sizes, bool certified);
    void split_batch(const PlaneTile& tile, const GroupSizes& sizes, bool certified);

    const SweepPlan& plan_;
    RunnerMode mode_;
    // The kernel's inputs: the tile held in h1_, h2_ (-1: none), the chunk of
    // N held in N_, NN_ (-1: none), where both lie, and the batch of planes.
    std::vector<double> h1_, h2_;
    std::int64_t tile_ = -1;
    std::vector<double> N_, NN_;
    std::int32_t chunk_ = -1;
    TilePlace place_;
    PlaneBatch batch_;
    std::int64_t points_ = 0;  // points of the planes given to the kernel
    // Counting.
    PlaneKernel count_kernel_ = nullptr, rest_kernel_ = nullptr;
    KernelCounts agree_;
    // Splitting and after (last, so that a counting runner's layout before
    // them is that of the plain sweep). near_kernel_ is the certified rest's
    // (split_kernel_ when not given).
    PlaneSplitKernel split_kernel_ = nullptr, near_kernel_ = nullptr;
    CriticalList critical_ = {};
    SplitCounts split_;
    std::optional<UnitTally> tally_;             // tallying and mapping
    std::unique_ptr<CertifiedBatch> certified_;  // null: every point by the kernel
    // --power: the power kernel and its sums (null: none).
    PlanePowerKernel power_kernel_ = nullptr;
    std::unique_ptr<PowerCredit> power_;
};

}  // namespace admixsweep

#endif
