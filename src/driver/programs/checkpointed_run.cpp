/*
 * Runs a sweep that can be stopped and continued later from a checkpoint file. run_identity must
 * fill run.identity first, since resume_checkpoint compares the stored checkpoint with it and
 * sweep_with_checkpoints saves it. claim_checkpoint belongs before both of these, because a
 * restart removes files at the path and the sweep writes there. During the sweep the signal
 * handler just leaves a number in g_stop_signal; the pause callback polls it together with the
 * clock, and the snapshot callback saves and decides whether to go on. The steps return 0 to
 * proceed and another exit status after a message.
 */
#include "driver/programs/checkpointed_run.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>

#include "driver/output/checkpoint_store.h"
#include "driver/output/sha256.h"
#include "driver/programs/output_registry.h"
#include "driver/programs/stop_signals.h"

namespace admixsweep {

namespace {

using Clock = std::chrono::steady_clock;

// Zero while no stop is asked for, otherwise the number of the signal that asked.
std::atomic<int> g_stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler sets it");

extern "C" void on_checkpoint_stop_signal(int signal) {
    int none = 0;
    // Stores the number only if none is there yet, so the first signal is the one named in the
    // closing message. A lock-free atomic may be used in a handler; locks and stdio may not.
    g_stop_signal.compare_exchange_strong(none, signal);
}

// saved_[i] holds the former action of entry i, so a signal added here needs kCount raised with
// it; the constructor's static_assert checks that.
constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGUSR1, SIGHUP};

double seconds_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

Clock::time_point after(Clock::time_point t, double seconds) {
    // A sum with a double duration would be a time point of another type, hence the cast back to
    // the clock's own ticks, which drops any fraction of a tick.
    return t + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

// Returns the flag itself rather than its present value, so that a caller sees signals that come
// later and can also set it.
std::atomic<int>& checkpoint_stop_signal() {
    return g_stop_signal;
}

// Takes over the stop signals for the lifetime of the object. SA_RESTART resumes interrupted
// system calls where the system can, so that a signal does not make file work fail with EINTR.
StopSignals::StopSignals() {
    static_assert(sizeof kStopSignals / sizeof kStopSignals[0] == kCount, "one saved per signal");
    // Cleared before the handlers are in place; done afterwards, it could erase a signal that had
    // just arrived.
    g_stop_signal.store(0);
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = on_checkpoint_stop_signal;
    sigemptyset(&action.sa_mask);
    // A second signal of the same kind ends the process at once (the
    // checkpoint files are complete at every moment).
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int i = 0; i < kCount; ++i) {
        // Saved even for a signal that is then skipped, so the destructor can restore every entry
        // alike.
        sigaction(kStopSignals[i], nullptr, &saved_[i]);
        // A run under nohup keeps ignoring the hang-up.
        if (kStopSignals[i] == SIGHUP && saved_[i].sa_handler == SIG_IGN) continue;
        sigaction(kStopSignals[i], &action, nullptr);
    }
}

StopSignals::~StopSignals() {
    for (int i = 0; i < kCount; ++i) sigaction(kStopSignals[i], &saved_[i], nullptr);
}

int run_identity(const char* program, const char* version, const std::string& parameter_file,
                 const ParamTable& table, const SweepOptions& sweep,
                 const std::vector<CriticalValue>& critical, RunIdentity& identity) {
    // The file is read again for its digest, so it must give the same bytes
    // twice: a pipe would give none, and every piped file would look alike.
    // Judged before opening: opening a pipe would wait for a writer.
    struct stat info;
    // A failed stat is not reported here: a missing file goes on to fopen, which fails with the
    // reason and returns 1 instead of 2.
    if (stat(parameter_file.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        std::fprintf(stderr,
                     "%s: --checkpoint needs a parameter file that is a regular file, which '%s' "
                     "is not\n",
                     program, parameter_file.c_str());
        return 2;
    }
    std::FILE* in = std::fopen(parameter_file.c_str(), "rb");
    if (!in) {
        std::fprintf(stderr, "%s: cannot open '%s': %s\n", program, parameter_file.c_str(),
                     std::strerror(errno));
        return 1;
    }
    std::string bytes;
    char buffer[1 << 16];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.append(buffer, n);
    const bool read_ok = !std::ferror(in);
    // Kept before fclose, which may change errno.
    const int error = errno;
    std::fclose(in);
    if (!read_ok) {
        std::fprintf(stderr, "%s: error reading '%s': %s\n", program, parameter_file.c_str(),
                     std::strerror(error));
        return 1;
    }
    identity.program = program;
    identity.version = version;
    // The digest covers the contents, not the path, so the same bytes under another name give the
    // same digest.
    identity.parameter_sha256 = sha256_hex(bytes);
    identity.critical = critical;
    // For the tally and the split, the identity notes just whether the run has them.
    identity.tally = sweep.tally != nullptr;
    identity.split = !sweep.critical.empty();
    identity.shape = sweep.shape;
    // Counted from the shape stored one line above, so the two assignments must stay in this
    // order.
    identity.units = count_units(table, identity.shape);
    return 0;
}

// Returns 0 with the lock held, for the caller to keep while it uses the checkpoint. Status 1 is a
// failure, 2 a refusal because the path is in use or holds something else.
int claim_checkpoint(const char* program, const Options& options, CheckpointLock& lock) {
    const std::string& path = options.checkpoint_file;
    std::string error;
    switch (lock.acquire(path, error)) {
        case CheckpointLock::Outcome::kHeld:
            break;
        case CheckpointLock::Outcome::kError:
            std::fprintf(stderr, "%s: %s\n", program, error.c_str());
            return 1;
        case CheckpointLock::Outcome::kInUse:
        case CheckpointLock::Outcome::kForeign:
            std::fprintf(stderr, "%s: %s\n", program, error.c_str());
            return 2;
    }
    // Looked at after the lock is taken, so that another run that respects the lock does not
    // change the files meanwhile. A name with an error text ends in status 1; a name alone is a
    // file that is not a checkpoint, status 2.
    const std::string foreign = foreign_checkpoint_file(path, error);
    if (foreign.empty()) return 0;
    lock.release();
    if (!error.empty()) {
        std::fprintf(stderr, "%s: %s\n", program, error.c_str());
        return 1;
    }
    std::fprintf(stderr,
                 "%s: '%s' is not an admixsweep checkpoint; it is left as it is (choose another "
                 "--checkpoint file)\n",
                 program, foreign.c_str());
    return 2;
}

// Returns 0 both when progress was loaded and when there is none to load; run.resumed tells the
// two apart. With --restart the old files are removed and run.state stays as it came.
int resume_checkpoint(const char* program, const Options& options, CheckpointedRun& run,
                      LevelTally* tally) {
    const std::string& path = options.checkpoint_file;
    if (options.restart) {
        remove_checkpoints(path);
        return 0;
    }
    std::string used, text, error;
    switch (read_stored_checkpoint(path, used, text, error)) {
        case StoredCheckpoint::kNone:
            return 0;
        case StoredCheckpoint::kError:
            std::fprintf(stderr, "%s: %s\n", program, error.c_str());
            return 1;
        case StoredCheckpoint::kRead:
            break;
    }
    // Needs run.identity filled in, and a tally set up like that of the run that saved. A
    // checkpoint that does not match is refused with status 1, and removing it is left to
    // --restart.
    if (!parse_checkpoint(text, run.identity, run.state, tally, error)) {
        std::fprintf(stderr,
                     "%s: not resuming from this checkpoint: %s\n"
                     "%s: run with --restart to discard it and start afresh\n",
                     used.c_str(), error.c_str(), program);
        return 1;
    }
    run.resumed = true;
    if (!options.quiet) {
        // Names `used`, the file that was read, which need not be the path given.
        std::fprintf(stderr, "%s: resuming from '%s': %lld of %lld work units done\n", program,
                     used.c_str(), static_cast<long long>(run.state.progress.done.size()),
                     static_cast<long long>(run.identity.units));
    }
    return 0;
}

// Lets a dry run report a checkpoint that the real run would refuse, by loading it into a run and
// tally that are dropped on return. `sweep` is a copy, so the settings made below do not reach the
// caller.
int check_checkpoint_for_dry_run(const char* program, const char* version, const Options& options,
                                 const ParamTable& table, const std::vector<MapPair>& maps,
                                 bool breakdown, SweepOptions sweep) {
    // A restart would discard the checkpoint, so there is nothing to compare.
    if (options.restart) return 0;
    // The identity is the run's: the same tally and split as main sets up.
    std::optional<LevelTally> tally;
    if (breakdown)
        tally.emplace(table, static_cast<int>(options.critical.list().size()), maps,
                      run_tally_schema(options));
    sweep.tally = tally ? &*tally : nullptr;
    if (outputs_need(options, &OutputRow::split)) sweep.critical = options.critical.values();
    CheckpointedRun run;
    int status = run_identity(program, version, options.parameter_file, table, sweep,
                              options.critical.list(), run.identity);
    Options quiet = options;  // no "resuming" line: nothing resumes
    quiet.quiet = true;
    if (status == 0) status = resume_checkpoint(program, quiet, run, sweep.tally);
    return status;
}

int sweep_with_checkpoints(const char* program, const Options& options, const LevelTally* tally,
                           CheckpointedRun& run, const ResumableSweep& sweep) {
    const std::string& path = options.checkpoint_file;
    const Clock::time_point start = Clock::now();
    const bool limited = options.max_time > 0;
    // Without a limit this equals the start, so each use of it is guarded by `limited`.
    const Clock::time_point deadline = after(start, options.max_time);
    // The time from a pause to the checkpoint on disk, estimated from the
    // longest one seen (a guess before the first): a run with a time limit
    // pauses twice that long before it.
    std::atomic<double> stop_margin{0.1};
    // Held as a tick count, so that the atomic wraps a plain integer.
    std::atomic<Clock::rep> next_checkpoint{
        after(start, options.checkpoint_every).time_since_epoch().count()};
    std::atomic<Clock::rep> paused_at{0};
    bool out_of_time = false;

    // Installed before stop_signal() is asked: a signal arriving between the two steps is then
    // caught by one handler or the other. The former actions come back at every return from this
    // function.
    StopSignals signals;
    // A stop signal that came before, to the program's own handlers, counts.
    if (const int earlier = stop_signal()) g_stop_signal.store(earlier);
    // Counted before the first snapshot, so each checkpoint of this run includes it.
    ++run.state.segments;

    // Tells the sweep whether to pause for a snapshot: on a signal, when a periodic checkpoint is
    // due, or near the deadline. With the first margin of 0.1 s that is 0.2 s before it; once a
    // save has taken 3 s, 6 s before. What it shares with snapshot is atomic, so the two may run
    // on different threads.
    const auto pause = [&] {
        const Clock::time_point now = Clock::now();
        const bool due = g_stop_signal.load() != 0 ||
                         now.time_since_epoch().count() >= next_checkpoint.load() ||
                         (limited && after(now, 2 * stop_margin.load()) >= deadline);
        if (due) paused_at.store(now.time_since_epoch().count());
        return due;
    };
    int status = 0;
    const auto snapshot = [&](const SweepProgress& progress) {
        // `progress` is run.state.progress.
        std::string error;
        // Set before checkpoint_text is called, so that the saved text carries the time up to now.
        run.state.segment_seconds = seconds_between(start, Clock::now());
        const bool saved =
            save_checkpoint(path, checkpoint_text(run.identity, run.state, tally), error);
        const Clock::time_point now = Clock::now();
        // Measured from the moment pause said yes, so it includes the wait until the sweep called
        // snapshot as well as the save.
        const double took =
            seconds_between(Clock::time_point(Clock::duration(paused_at.load())), now);
        stop_margin.store(std::max(stop_margin.load(), took));
        // Read once, after the save, so that the decision and the message agree; a signal that
        // came during the save stops the run here, without another round of work. The time limit
        // is judged again with the new margin for the same reason.
        const int signal = g_stop_signal.load();
        out_of_time = limited && after(now, 2 * stop_margin.load()) >= deadline;
        if (signal == 0 && !out_of_time) {
            // A failed periodic checkpoint costs only what was done since the last one.
            if (!saved) std::fprintf(stderr, "%s: %s; the sweep goes on\n", program, error.c_str());
            // Counted from the end of the save, so a slow save does not make the next one due at
            // once.
            next_checkpoint.store(after(now, options.checkpoint_every).time_since_epoch().count());
            return true;
        }
        // When the run is to stop, a failed save is an error: status 1 instead of kExitStopped,
        // which goes with the message that progress was saved.
        if (!saved) {
            std::fprintf(stderr, "%s: %s; stopped without saving the last progress\n", program,
                         error.c_str());
            status = 1;
            return false;
        }
        const long long done = static_cast<long long>(progress.done.size());
        const long long units = static_cast<long long>(run.identity.units);
        if (signal != 0)
            std::fprintf(stderr, "%s: stopped by %s after %lld of %lld work units", program,
                         signal_name(signal), done, units);
        else
            std::fprintf(
                stderr,
                "%s: stopped before the time limit (--max-time %g) after %lld of %lld work units",
                program, options.max_time, done, units);
        std::fprintf(stderr, "; progress saved in '%s': run the same command again to go on\n",
                     path.c_str());
        status = kExitStopped;
        return false;
    };
    // A false result means the sweep did not finish; the status is the one snapshot left.
    if (!sweep(run.state.progress, pause, snapshot)) return status;

    // Complete: saved once more, so that a run killed while it writes its
    // results needs no sweep when run again.
    std::string error;
    run.state.segment_seconds = seconds_between(start, Clock::now());
    // A failure here is reported but does not change the status, since the sweep itself is
    // complete and its results can still be written.
    if (!save_checkpoint(path, checkpoint_text(run.identity, run.state, tally), error))
        std::fprintf(stderr, "%s: %s\n", program, error.c_str());
    return 0;
}

}  // namespace admixsweep
