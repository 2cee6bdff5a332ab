#ifndef ADMIXSWEEP_RESUMABLE_SWEEP_H
#define ADMIXSWEEP_RESUMABLE_SWEEP_H

// A sweep that can be paused for a consistent snapshot and resumed, in the
// same process or in another one, from the units it had completed.
//
// The units are numbered independently of the thread count (sweep_plan.h)
// and their counts are integers, so a sweep is fully described, at any pause,
// by the set of completed units and the sums of their counts (and tallies):
// running the other units and adding gives exactly the counts of one
// uninterrupted sweep, whatever the threads of each part.
//
// The run is a series of stretches. In each, the engine is fed the units not
// yet done, a range of about kStretchRangePoints points at a time; before it
// hands out the next range it asks the pause check. Once that says pause, no
// more units are handed out, every worker finishes the units it holds and
// flushes its counts, and the engine returns: the units handed out are then
// exactly the units done. The hot loops are not touched; a pause costs a
// restart of the worker threads and of the penetrance walk up to the first
// unit left.

#include <cstdint>
#include <functional>

#include "driver/engine/sweep.h"
#include "driver/engine/sweep_engine.h"
#include "driver/engine/unit_set.h"
#include "driver/input/params.h"

namespace admixsweep {

// The grid points a range fed to the engine holds (at least one unit): the
// delay, at most, between a pause request and the engine noticing it.
constexpr std::int64_t kStretchRangePoints = std::int64_t{1} << 22;

// What a paused (or completed) sweep has done: the units and their counts.
struct SweepProgress {
    UnitSet done;
    Counts counts;
};

// Asked before each range is handed out, by a worker thread while the engine
// holds its lock: it must be quick and thread-safe. True: pause now.
using PauseCheck = std::function<bool()>;

// Called on the calling thread at each pause with the progress so far (the
// tally, if any, in SweepOptions::tally); returns true to go on, false to
// stop.
using SnapshotHandler = std::function<bool(const SweepProgress&)>;

// Sweeps the units of `table` (the table as read) that are not in
// progress.done, adding their counts to progress.counts and, when
// options.tally is set, their breakdown to it (it must hold the breakdown of
// the units in progress.done). The units in progress.done must lie within
// 0..count_units(table, options.shape) - 1. Pauses whenever `pause` says so
// and then calls `snapshot`, which decides whether the sweep goes on
// (options.stop is not used: a stop is a pause whose snapshot says stop).
//
// `range_points` sets the points of a range (kStretchRangePoints; the tests
// use fewer, to pause between units of a small grid).
//
// Returns true when every unit is done: progress.counts are then
// sweep_reference's counts and `table` is left as the literal sweep leaves it.
// Returns false when `snapshot` stopped it: `table` is unchanged and
// `progress` is what the last snapshot saw. With options.progress, a
// progress line on standard error (if it is a terminal) shows this run's
// share of the units left when it started, erased for each snapshot.
bool run_resumable(ParamTable& table, SweepProgress& progress, const SweepOptions& options,
                   const PauseCheck& pause, const SnapshotHandler& snapshot,
                   std::int64_t range_points = kStretchRangePoints);

}  // namespace admixsweep

#endif
