#ifndef ADMIXSWEEP_RUN_SEQUENCE_H
#define ADMIXSWEEP_RUN_SEQUENCE_H

// The one sequence of a run, shared by admixsweep and admixsweep-mpi: the
// command line, the parameter file, the outputs' set-up, the sweep (or its
// resumption from a checkpoint), the files and the report line, the
// summary. What differs between one process and the processes of an MPI job
// is a ProcessGroup.

#include <cstdint>

#include "driver/engine/resumable_sweep.h"
#include "driver/engine/sweep.h"
#include "driver/input/params.h"
#include "driver/output/run_record.h"

namespace admixsweep {

// The processes that run one sweep together. As it is: one process, which
// does everything itself. An MPI job overrides every hook with its
// collective form; each hook that is collective is called by every process
// at the same step.
class ProcessGroup {
  public:
    virtual ~ProcessGroup() = default;

    // The process that reads the parameter file, writes every file, holds
    // the checkpoint and alone speaks (MPI: rank 0).
    virtual bool leader() const { return true; }
    virtual int processes() const { return 1; }
    // Whether the sweep may show its progress line (not with --quiet).
    virtual bool shows_progress() const { return true; }

    // Collective: the leader's exit status on every process (0: go on).
    virtual int agree(int status) { return status; }
    // Collective: the leader's `status` and, when it is 0, its `table` and
    // number of grid `points` on every process. Returns the status.
    virtual int share_table(int status, ParamTable& table, std::int64_t& points);
    // Collective: the worker threads of all processes, on the leader.
    virtual int total_threads(int threads) { return threads; }
    // Collective: the highest stop signal any process received (0: none),
    // on every process.
    virtual int agree_signal(int signal) { return signal; }

    // Collective: the whole sweep (sweep.h's run_sweep); the counts are the
    // leader's to use.
    virtual Counts sweep(ParamTable& table, const SweepOptions& options);
    // Collective, on the leader: the sweep in stretches from `progress`
    // (resumable_sweep.h's run_resumable).
    virtual bool resumable_sweep(ParamTable& table, SweepProgress& progress,
                                 const SweepOptions& options, const PauseCheck& pause,
                                 const SnapshotHandler& snapshot);
    // Collective, on the other processes: their part of resumable_sweep.
    virtual void follow_resumable_sweep(ParamTable& table, const SweepOptions& options);
};

// The program that runs: its name in messages, its version and its --help text.
struct ProgramText {
    const char* name;
    const char* version;
    const char* usage;
};

// Runs the program for `argc`, `argv` with `group` (every process of it
// calls this), from the `started` clock. Every message, file and the report
// line come from the leader; returns the exit status, the same on every
// process: 0, 1 (a bad file, a failed write), 2 (a bad command line, a
// clash), 3 (stopped with the checkpoint saved) or 128 + n (stopped by
// signal n), as the help text says.
int run_program(const ProgramText& program, ProcessGroup& group, int argc, char** argv,
                const RunClock& started);

}  // namespace admixsweep

#endif
