#ifndef ADMIXSWEEP_CHECKPOINTED_RUN_H
#define ADMIXSWEEP_CHECKPOINTED_RUN_H

// A long run with --checkpoint: resumed from the checkpoint when there is
// one that belongs to the run, saved every --checkpoint-every seconds, and
// stopped cleanly (the units in progress finished, the checkpoint written,
// exit status 3) by SIGTERM, SIGINT, SIGUSR1 or SIGHUP or before --max-time.

#include <signal.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "driver/engine/level_tally.h"
#include "driver/engine/resumable_sweep.h"
#include "driver/engine/sweep.h"
#include "driver/output/checkpoint_file.h"
#include "driver/output/checkpoint_lock.h"
#include "driver/programs/cli.h"

namespace admixsweep {

// The exit status of a run stopped with its progress saved.
constexpr int kExitStopped = 3;

// What a run with checkpoints is, and what it has done.
struct CheckpointedRun {
    RunIdentity identity;
    CheckpointState state;  // after a resume: what the checkpoint held
    bool resumed = false;   // continued from a checkpoint
};

// The identity of a run of `program` at `version` with `options` on the
// parameter file `parameter_file` (read again here for its SHA-256) whose
// table is `table`, swept with `sweep` (its shape, and whether it tallies
// the breakdown and counts the split) at the critical values `critical`
// (Options::critical's list). Returns 0; or 2 after "<program>: --checkpoint needs a
// parameter file that is a regular file, which '<name>' is not", since a
// pipe cannot be read twice; or 1 after "<program>: cannot open '<name>':
// <reason>" (or "error reading") on standard error.
int run_identity(const char* program, const char* version, const std::string& parameter_file,
                 const ParamTable& table, const SweepOptions& sweep,
                 const std::vector<CriticalValue>& critical, RunIdentity& identity);

// Claims the checkpoint of options.checkpoint_file for this run before
// anything reads or writes it: takes its lock (checkpoint_lock.h), held by
// `lock` until the run ends, and checks that FILE, FILE.prev and FILE.tmp
// hold nothing but this program's checkpoint files
// (foreign_checkpoint_file). Returns 0 with the lock held; otherwise, with
// nothing held and no file changed, 2 after "<program>: checkpoint '<name>'
// is in use by another run (pid <pid> on host <host>)" or "<program>:
// '<file>' is not an admixsweep checkpoint; it is left as it is (choose
// another --checkpoint file)" (or the lock file's own), or 1 after
// "<program>: cannot open the checkpoint '<name>' for writing: <reason>" or
// "<program>: cannot read '<file>': <reason>".
int claim_checkpoint(const char* program, const Options& options, CheckpointLock& lock);

// With options.restart, removes the checkpoint and the one before it (which
// claim_checkpoint has found to be checkpoint files).
// Otherwise reads the checkpoint of options.checkpoint_file (or its .prev
// when only that exists) into run.state and, when run.identity.tally, adds
// its breakdown to `tally` (all zero, shaped by the table). Returns 0 (no
// checkpoint, or one that belongs to the run: run.resumed), or 1 after
// "<file>: <reason>; ..." on standard error for a checkpoint that cannot be
// read or does not belong to the run.
int resume_checkpoint(const char* program, const Options& options, CheckpointedRun& run,
                      LevelTally* tally);

// For a dry run, which resumes nothing: whether the run it stands for would
// accept the checkpoint of options.checkpoint_file, as resume_checkpoint
// judges it (nothing when options.restart). `table` is the table as read,
// `maps` the run's maps, `breakdown` whether it tallies a breakdown, and
// `sweep` its sweep options (threads, kernel). Only reads files. Returns 0,
// or the status after the message run_identity or resume_checkpoint gives.
int check_checkpoint_for_dry_run(const char* program, const char* version, const Options& options,
                                 const ParamTable& table, const std::vector<MapPair>& maps,
                                 bool breakdown, SweepOptions sweep);

// The sweep a run with checkpoints drives: run_resumable, or its form shared
// among MPI processes, from `progress`.
using ResumableSweep =
    std::function<bool(SweepProgress& progress, const PauseCheck&, const SnapshotHandler&)>;

// Runs `sweep` from run.state, saving checkpoints as `options` say; `tally`
// is the sweep's breakdown (null: none), holding that of the units done.
// Handles SIGTERM, SIGINT, SIGUSR1 and SIGHUP while it runs (StopSignals). Returns 0
// when the sweep is complete (run.state.progress.counts are the counts; the
// checkpoint written one last time), kExitStopped after a clean stop, with a
// message on standard error saying how to resume, or 1 when the checkpoint
// of a stop could not be written.
int sweep_with_checkpoints(const char* program, const Options& options, const LevelTally* tally,
                           CheckpointedRun& run, const ResumableSweep& sweep);

// The first of SIGTERM, SIGINT, SIGUSR1 and SIGHUP received while a StopSignals
// lives (0: none). Lock-free, so the handler may set it.
std::atomic<int>& checkpoint_stop_signal();

// While it lives, the first SIGTERM, SIGINT, SIGUSR1 or SIGHUP of each kind
// only sets checkpoint_stop_signal() (reset to 0 when it is made); a second of
// the same kind has its default effect. A SIGHUP ignored before (nohup) stays
// ignored. The handlers before are restored when it goes.
class StopSignals {
  public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

  private:
    static constexpr int kCount = 4;
    struct sigaction saved_[kCount];
};

}  // namespace admixsweep

#endif
