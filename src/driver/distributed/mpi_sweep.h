#ifndef ADMIXSWEEP_MPI_SWEEP_H
#define ADMIXSWEEP_MPI_SWEEP_H

// One sweep shared among the processes of an MPI communicator.
//
// Every process walks the penetrance levels itself and evaluates the work
// units (sweep_plan.h) it is dealt with its own threads. Rank 0 deals the
// units in increasing ranges to whichever process asks (unit_dealer.h), while
// its own threads sweep too; each other process asks for its next range while
// it still works on the current one. The unit numbering depends only on the
// table and the shape, so the counts are those of the single-process sweep
// for any number of processes and threads.
//
// Threads: only the calling (main) thread makes MPI calls, so
// MPI_THREAD_FUNNELED suffices. Waits for messages poll with growing pauses
// (up to a millisecond) instead of spinning in a blocking call, so a waiting
// process takes no core from the workers.

#include <mpi.h>

#include <atomic>

#include "driver/engine/resumable_sweep.h"
#include "driver/engine/sweep.h"
#include "driver/engine/sweep_engine.h"
#include "driver/input/params.h"

namespace admixsweep {

// The grid points a range dealt to one thread should hold at least.
constexpr std::int64_t kMinPointsPerThread = std::int64_t{1} << 21;
// ... and at most, in a sweep that pauses for checkpoints: a pause waits
// for the ranges dealt, a fraction of a second of work.
constexpr std::int64_t kMaxPointsPerThreadBetweenPauses = std::int64_t{1} << 26;

// Sweeps `table` together with the other processes of `comm`, which must
// all call this with the same table, options.shape and options.critical (the thread
// counts may differ; options.progress is ignored), and all with or all
// without options.tally. Collective. Returns the counts of the whole grid on
// rank 0 and an unspecified value elsewhere; `table` is left as the literal
// sweep leaves it on every rank. A tally (zero before the call, shaped by
// `table`) holds the breakdown of the whole grid on rank 0 afterwards, and
// an unspecified one elsewhere.
//
// options.stop (each process its own flag): a process whose flag is raised
// finishes its units in progress and takes no more; when it is rank 0, no
// process is dealt another range; when it is another rank, its next request
// says so, and rank 0 then deals no process (its own threads included)
// another range. Either way rank 0 then tells every other process to stop
// too, and each finishes its units in progress and drops the rest of the
// ranges it holds, so the sweep ends within about a unit batch (and the
// message's way) on every process. The counts are then incomplete: the
// caller must agree with the others on whether any process stopped.
Counts mpi_sweep(MPI_Comm comm, ParamTable& table, const SweepOptions& options);

// mpi_sweep in stretches, resumable from `progress` (see resumable_sweep.h
// for the stretches, the pause check and the snapshots): rank 0 deals only
// the units not in progress.done, until `pause` says pause; every process
// finishes the units it was dealt, the counts and tallies are summed to rank
// 0, which adds them to `progress` and options.tally and calls `snapshot`,
// whose verdict every rank follows. `progress`, `pause` and `snapshot` are
// used on rank 0 only; options.tally on rank 0 must hold the breakdown of
// the units done (the other ranks' tallies are overwritten). `stop`, when
// given, is this process's stop request (a signal number, 0: none); the
// other ranks send theirs with each request for units, and rank 0 stores the
// first it sees in its own, so that a signal to any process reaches rank 0's
// pause check. Collective. Returns true on every rank when every unit is done
// (progress.counts on rank 0 are then mpi_sweep's counts, and every table is
// left as the literal sweep leaves it), false when the snapshot stopped it
// (tables unchanged).
bool mpi_resumable_sweep(MPI_Comm comm, ParamTable& table, SweepProgress& progress,
                         const SweepOptions& options, std::atomic<int>* stop,
                         const PauseCheck& pause, const SnapshotHandler& snapshot);

// MPI_Test on `request` with pauses of 20 microseconds growing to 1 ms until
// it completes.
void wait_gently(MPI_Request& request);

}  // namespace admixsweep

#endif
