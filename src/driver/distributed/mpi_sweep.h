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

#include "driver/engine/sweep.h"
#include "driver/engine/sweep_engine.h"
#include "driver/input/params.h"

namespace admixsweep {

// The grid points a range dealt to one thread should hold at least.
constexpr std::int64_t kMinPointsPerThread = std::int64_t{1} << 21;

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
// process is dealt another range, so every process ends within about a unit
// batch; when it is another rank, it drops the ranges it is still dealt, so
// the sweep ends soon on every process. The counts are then incomplete: the
// caller must agree with the others on whether any process stopped.
Counts mpi_sweep(MPI_Comm comm, ParamTable& table, const SweepOptions& options);

// MPI_Test on `request` with pauses of 20 microseconds growing to 1 ms until
// it completes.
void wait_gently(MPI_Request& request);

}  // namespace admixsweep

#endif
