#ifndef ADMIXSWEEP_SWEEP_UNIT_H
#define ADMIXSWEEP_SWEEP_UNIT_H

#include <cstdint>
#include <vector>

#include "driver/kernel_plane.h"
#include "driver/sweep.h"
#include "driver/sweep_plan.h"

namespace admixsweep {

// Evaluates work units (see sweep_plan.h) with one kernel variant. Every
// quantity is formed at the outermost level of the fast nest at which its
// inputs are fixed, by the same operations in the same order as the literal
// model: u and the averaged penetrances per t, R per (g, theta), (1 - R) * p1
// per p1, the set-1 terms per q1, the set-2, averaged-set and K terms per q2,
// the p2-dependent products per p2; the kernel does the rest per point.
//
// One runner per thread: it owns its scratch arrays (a tile of the plane and a
// chunk of N values), sized by the plan once, so running a unit allocates
// nothing.
class UnitRunner {
  public:
    UnitRunner(const SweepPlan& plan, PlaneKernel kernel);

    // Adds the discordant counts of unit `split` (0 <= split < units_per_tuple)
    // of `tuple` to `counts` and returns the number of grid points evaluated.
    std::int64_t run(const PenetranceTuple& tuple, std::int64_t split, Counts& counts);

    // The sum of the kernel's digest fields over every run so far (0 unless
    // the kernel is a plane_digest).
    std::uint64_t digest() const { return digest_; }

  private:
    void load_tile(std::int32_t tile);
    void load_sizes(std::int32_t chunk);
    // Runs the kernel on the planes collected in batch_ and empties it.
    void flush(KernelCounts& agree, std::int64_t& points);

    const SweepPlan& plan_;
    PlaneKernel kernel_;
    std::vector<double> h1_, h2_;
    std::int32_t tile_;  // tile held in h1_, h2_ (-1: none)
    std::int32_t tile_points_;
    std::vector<double> N_, NN_;
    std::int32_t sizes_;  // values held in N_, NN_
    std::uint64_t digest_;
    PlaneBatch batch_;
};

}  // namespace admixsweep

#endif
