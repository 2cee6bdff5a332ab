#ifndef ADMIXSWEEP_SWEEP_H
#define ADMIXSWEEP_SWEEP_H

#include <cstdint>

#include "driver/input/params.h"

namespace admixsweep {

// Numbers of discordant grid points at the 5% and the 1% threshold.
struct Counts {
    std::int64_t at5 = 0;
    std::int64_t at1 = 0;
};

class LevelTally;

struct SweepOptions {
    int threads = 0;        // worker threads; 0 means all hardware threads
    bool progress = false;  // a progress line on standard error when it is a terminal
    // When set, the discordant points are also counted per parameter and
    // index into it (see level_tally.h).
    LevelTally* tally = nullptr;
};

// The production sweep: the same counts as sweep_reference for every table,
// leaving `table` as sweep_reference leaves it.
Counts run_sweep(ParamTable& table, const SweepOptions& options);

}  // namespace admixsweep

#endif
