#ifndef ADMIXSWEEP_RUN_ESTIMATE_H
#define ADMIXSWEEP_RUN_ESTIMATE_H

// How long a sweep would take, from a short timed sample of its own work
// units, for --dry-run.

#include <cstdint>
#include <vector>

#include "driver/engine/map_tally.h"
#include "driver/engine/sweep.h"
#include "driver/input/params.h"
#include "driver/programs/cli.h"

namespace admixsweep {

// The longest a sample runs, in seconds (it ends at the first unit handed
// out after this; a grid swept sooner is swept whole).
constexpr double kEstimateBudgetSeconds = 0.25;

// Sweeps a sample of the work units of `table` (the table as read, not
// changed) with `sweep` (threads, kernel, plan) as the run of `options`
// would: with the split at the critical values and the breakdown of `maps`
// when the run makes them (the breakdown left out when it would hold more
// than 2^22 cells, so that the sample stays short). The sample visits eight
// parts of the grid in turn when its penetrance walk is short enough to
// cross it, else runs from its start. Returns the sample's seconds scaled by
// the grid's `points` over the points sampled: finite and above 0 (the
// sample's overhead included, so an upper figure for small grids).
double estimate_run_seconds(const ParamTable& table, std::int64_t points, const Options& options,
                            const std::vector<MapPair>& maps, const SweepOptions& sweep);

}  // namespace admixsweep

#endif
