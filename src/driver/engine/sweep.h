#ifndef ADMIXSWEEP_SWEEP_H
#define ADMIXSWEEP_SWEEP_H

// The entry point of the sweep: its options and its counts.

#include <atomic>
#include <cstdint>

#include "driver/engine/kernel/kernel_dispatch.h"
#include "driver/engine/sweep_plan.h"
#include "driver/input/params.h"

namespace admixsweep {

// Numbers of discordant grid points at the 5% and the 1% threshold.
struct Counts {
    std::int64_t at5 = 0;
    std::int64_t at1 = 0;
};

class LevelTally;

// How a sweep runs. None of it changes the counts.
struct SweepOptions {
    int threads = 0;        // worker threads; 0 or below: every hardware thread it may use
    bool progress = false;  // progress line on standard error, if it is a terminal
    // Must be supported (kernel_supported); an unsupported one falls back to
    // the baseline.
    KernelVariant kernel = KernelVariant::kAuto;
    // How the grid is cut into units; it fixes the unit numbering.
    PlanShape shape;
    // When set, the discordant points of the units run are also counted per
    // parameter and index and added to it (shaped by the table as read;
    // level_tally.h), with the tallying kernel of the same variant. The counts
    // do not depend on the thread count.
    LevelTally* tally = nullptr;
    // When set and raised, a stop is requested: the workers finish the units
    // they hold and take no more, so the run ends early with the counts of the
    // units done (an incomplete result) and `table` left as the walk stood.
    // Checked as units are handed out, outside the kernels.
    const std::atomic<bool>* stop = nullptr;
};

// The production sweep: the same counts as sweep_reference for every table,
// bit for bit, leaving `table` as sweep_reference leaves it; run_units
// (sweep_engine.h) over all units.
Counts run_sweep(ParamTable& table, const SweepOptions& options);

}  // namespace admixsweep

#endif
