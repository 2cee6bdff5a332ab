#ifndef ADMIXSWEEP_SWEEP_ENGINE_H
#define ADMIXSWEEP_SWEEP_ENGINE_H

// The fast sweep: the counts of sweep_reference, bit for bit, from hoisted,
// vectorized, multi-threaded evaluation.
//
// The penetrance levels are walked in sweep order on one thread (they raise
// lows, so the grid values depend on the order), and each penetrance tuple,
// cut into work units (sweep_plan.h), is evaluated by whichever worker takes
// it. Counts are integers, so their sum does not depend on which thread
// evaluated what: the result is the same for every thread count, and the
// table is left exactly as the literal sweep leaves it.
//
// Memory: per thread, one tile of the h(1) x h(2) plane (at most
// PlanShape::tile_points points), one chunk of N values and one batch of
// planes; the plan holds six tables of at most PlanShape::max_table values.
// Nothing is allocated per unit or per point.

#include <cstdint>

#include "driver/engine/sweep.h"
#include "driver/engine/sweep_plan.h"
#include "driver/engine/unit_source.h"
#include "driver/input/params.h"

namespace admixsweep {

// The number of worker threads a run with `requested` threads (as in
// SweepOptions::threads) starts at most: `requested` when at least 1,
// otherwise the hardware threads this process may run on (its CPU affinity),
// and never below 1. A run starts no more threads than it has units.
int engine_threads(int requested);

// The worker threads run_sweep(table, options) and
// run_unit_ranges(table, ..., options) start: engine_threads(options.threads),
// but no more than `table` has units, and at least 1.
int sweep_threads(const ParamTable& table, const SweepOptions& options);

// Number of work units of `table` cut by `shape` (see sweep_plan.h): 0 when
// some count is below 1. Depends only on the sixteen counts and the shape.
std::int64_t count_units(const ParamTable& table, const PlanShape& shape = PlanShape());

// Evaluates the work units first..last-1 (clamped to 0..count_units) and
// returns their discordant counts. The penetrance walk always runs to its end,
// so `table` is left as the complete literal sweep leaves it, whatever the
// range. Running [0, U) gives sweep_reference's counts; so does summing the
// results of any partition of [0, U) into ranges, each run on a fresh copy of
// the same table.
Counts run_units(ParamTable& table, std::int64_t first, std::int64_t last,
                 const SweepOptions& options);

// Evaluates the units of every range `ranges` supplies (clamped to
// 0..count_units) and returns their discordant counts. It asks for ranges
// until next() returns false, even when there are no units. The penetrance
// walk moves forward once over all ranges and always runs to its end, so
// `table` is left as by the literal sweep. Processes that each run this on a
// copy of the same table, with ranges that together cover [0, U) without
// overlap, sum to sweep_reference's counts. No progress line is shown.
Counts run_unit_ranges(ParamTable& table, UnitRanges& ranges, const SweepOptions& options);

}  // namespace admixsweep

#endif
