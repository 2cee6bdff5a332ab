#include "driver/programs/run_sequence.h"

#include <optional>
#include <string>
#include <vector>

#include "driver/engine/level_tally.h"
#include "driver/engine/sweep_engine.h"
#include "driver/output/breakdown_output.h"
#include "driver/output/checkpoint_store.h"
#include "driver/programs/checkpointed_run.h"
#include "driver/programs/cli.h"
#include "driver/programs/map_setup.h"
#include "driver/programs/output_registry.h"
#include "driver/programs/run_estimate.h"
#include "driver/programs/run_setup.h"
#include "driver/programs/stop_signals.h"

namespace admixsweep {

int ProcessGroup::share_table(int status, ParamTable&, std::int64_t&) {
    return status;
}

Counts ProcessGroup::sweep(ParamTable& table, const SweepOptions& options) {
    return run_sweep(table, options);
}

bool ProcessGroup::resumable_sweep(ParamTable& table, SweepProgress& progress,
                                   const SweepOptions& options, const PauseCheck& pause,
                                   const SnapshotHandler& snapshot) {
    return run_resumable(table, progress, options, pause, snapshot);
}

void ProcessGroup::follow_resumable_sweep(ParamTable&, const SweepOptions&) {}

namespace {

// One run's state from the command line to the report.
class Run {
  public:
    Run(const ProgramText& program, ProcessGroup& group, const Options& options)
        : program_(program), name_(program.name), group_(group), options_(options) {
        sweep_.threads = options.threads;
        sweep_.progress = group.shows_progress() && !options.quiet;
    }

    // On the leader: the checks, the parameter file, the checkpoint's lock
    // and the outputs opened. Returns 0 or the exit status.
    int set_up(int argc, char** argv, const RunClock& started);
    // On the leader, after set_up: the --dry-run's checks, estimate and listing.
    int dry_run();
    // Collective, after set_up and its `status` (the leader's): the sweep,
    // the files and the report line.
    int sweep(int status);

  private:
    // `status`, or, when a stop signal came meanwhile, its report.
    int stopped_or(int status) const {
        return stop_signal() ? report_stopped(name_, stop_signal()) : status;
    }
    // Collective: the sweep with --checkpoint. Returns the agreed status.
    int sweep_with_checkpoint(const ParamTable& as_read);
    // Collective: the sweep without. Returns the signal that stopped any
    // process (0: none), the same on every process.
    int sweep_once();

    const ProgramText& program_;
    const char* const name_;
    ProcessGroup& group_;
    const Options& options_;
    ParamFile file_{};
    std::int64_t points_ = 0;
    FileDigest digest_;
    // Held to the end, so that no other run takes the checkpoint meanwhile.
    CheckpointLock lock_;
    RecordFile record_;
    HtmlReportFile report_;
    BreakdownFiles breakdown_;
    RunFacts facts_;
    std::vector<MapPair> maps_;
    SweepOptions sweep_;
};

int Run::set_up(int argc, char** argv, const RunClock& started) {
    // The outputs and the checkpoint's files, against each other and the input.
    if (const int status = check_output_paths(name_, options_)) return status;
    const bool digest = outputs_need(options_, &OutputRow::digest);
    if (const int status = load_parameter_file(name_, options_.parameter_file, file_, points_,
                                               digest ? &digest_ : nullptr, options_.strict))
        return status;
    if (!options_.checkpoint_file.empty())
        if (const int status = claim_checkpoint(name_, options_, lock_)) return status;

    // From here on the stop signals stop the run in order: the temporary
    // files go, the earlier files stay.
    install_stop_handlers();

    // The files open before the sweep, written after it.
    if (const int status = record_.open(name_, options_.*record_row().path))
        return stopped_or(status);
    if (const int status = report_.open(name_, options_.*report_row().path)) {
        record_.discard();
        return stopped_or(status);
    }
    facts_ = describe_run(name_, program_.version, argc, argv, options_, file_, points_, digest_,
                          started);
    facts_.processes = group_.processes();
    facts_.kernel = kernel_name(resolve_kernel(sweep_.kernel));
    // A dry run refuses what the run would refuse, and estimates its time.
    if (const int status = choose_maps(name_, options_, file_.table, maps_)) {
        record_.discard();
        report_.discard();
        return status;
    }
    if (const int status = breakdown_.open(name_, tallied_targets(options_))) {
        record_.discard();
        report_.discard();
        return stopped_or(status);
    }
    return 0;
}

int Run::dry_run() {
    const bool tallied = breakdown_.wanted();
    breakdown_.discard();
    if (!options_.checkpoint_file.empty())
        if (const int status = check_checkpoint_for_dry_run(name_, program_.version, options_,
                                                            file_.table, maps_, tallied, sweep_)) {
            record_.discard();
            report_.discard();
            return status;
        }
    // What a sweep would start, if every process had the leader's CPUs; the
    // sample runs on the leader alone.
    const int processes = group_.processes();
    facts_.threads = processes * sweep_threads(file_.table, sweep_);
    facts_.estimated_seconds =
        estimate_run_seconds(file_.table, points_, options_, maps_, sweep_) / processes;
    if (stop_signal()) {
        record_.discard();
        report_.discard();
        return report_stopped(name_, stop_signal());
    }
    return finish_dry_run(name_, record_, report_, facts_);
}

int Run::sweep(int status) {
    if ((status = group_.share_table(status, file_.table, points_)) != 0) return status;
    if (!group_.leader()) install_stop_handlers();
    const ParamTable as_read = file_.table;
    // Every process keeps the same maps: the leader has refused a run with too many.
    if (!group_.leader()) choose_maps(name_, options_, file_.table, maps_, false);
    std::optional<LevelTally> tally;
    if (outputs_need(options_, &OutputRow::tallied))
        tally.emplace(file_.table, static_cast<int>(options_.critical.list().size()), maps_,
                      run_tally_schema(options_));
    if (tally) sweep_.tally = &*tally;
    // Without a breakdown, maps or a checkpoint, the tally is read only for
    // the --power table (its totals).
    const ReportParts parts = report_parts(options_);
    sweep_.power_by_level = parts.breakdown || parts.maps || !options_.checkpoint_file.empty();
    // Extra critical values show only in the files (the report line stays the
    // two proportions), and a run that writes none keeps the plain kernel.
    // Every process parses the same command line, so all run the same kernel.
    if (outputs_need(options_, &OutputRow::split)) sweep_.critical = options_.critical.values();
    facts_.threads = group_.total_threads(sweep_threads(file_.table, sweep_));

    const bool checkpointed = !options_.checkpoint_file.empty();
    // With a checkpoint, the status of the sweep with its stops; without,
    // the signal that stopped it.
    int verdict = 0, signal = 0;
    if (checkpointed)
        verdict = sweep_with_checkpoint(as_read);
    else
        signal = sweep_once();
    // The leader writes; the others wait for its verdict, so that no process
    // ends (and makes mpirun end the job) before the leader has cleaned up.
    if (group_.leader()) {
        if (verdict != 0 || signal != 0) {
            breakdown_.discard();
            record_.discard();
            report_.discard();
            if (signal != 0) verdict = report_stopped(name_, signal);
        } else {
            facts_.finished = RunClock::now();
            verdict = finish_sweep(name_, options_, breakdown_, as_read, tally ? &*tally : nullptr,
                                   record_, report_, report_parts(options_), facts_);
            // The results are out: the checkpoint has served.
            if (verdict == 0 && checkpointed) remove_checkpoints(options_.checkpoint_file);
        }
    }
    return group_.agree(verdict);
}

int Run::sweep_once() {
    sweep_.stop = stop_flag();
    facts_.counts = group_.sweep(file_.table, sweep_);
    // A signal after the last unit still counts: no result is written. A
    // signal to any process stops them all, with the same status.
    return group_.agree_signal(stop_signal());
}

int Run::sweep_with_checkpoint(const ParamTable& as_read) {
    // Stops go through the checkpoint: the run's own signal handling.
    CheckpointedRun run;
    int status = 0;
    if (group_.leader()) {
        status = run_identity(name_, program_.version, options_.parameter_file, as_read, sweep_,
                              options_.critical.list(), run.identity);
        if (status == 0) status = resume_checkpoint(name_, options_, run, sweep_.tally);
    }
    if ((status = group_.agree(status)) != 0) return status;
    if (!group_.leader()) {
        group_.follow_resumable_sweep(file_.table, sweep_);
        return group_.agree(0);
    }
    const auto resumable = [&](SweepProgress& progress, const PauseCheck& pause,
                               const SnapshotHandler& snapshot) {
        return group_.resumable_sweep(file_.table, progress, sweep_, pause, snapshot);
    };
    status = sweep_with_checkpoints(name_, options_, sweep_.tally, run, resumable);
    facts_.counts = run.state.progress.counts;
    facts_.resumed = run.resumed;
    facts_.segments = run.state.segments;
    facts_.earlier_seconds = run.state.earlier_seconds;
    return group_.agree(status);
}

}  // namespace

int run_program(const ProgramText& program, ProcessGroup& group, int argc, char** argv,
                const RunClock& started) {
    // Every process sees the same command line and comes to the same
    // verdict; the leader alone speaks.
    Options options;
    std::string error;
    if (!parse_options(argc, argv, options, error))
        return group.leader() ? fail_usage(program.name, error) : 2;
    if (options.help || options.version)
        return group.leader()
                   ? print_help_or_version(options, program.name, program.usage, program.version)
                   : 0;
    Run run(program, group, options);
    int status = 0;
    if (group.leader()) {
        status = run.set_up(argc, argv, started);
        if (status == 0 && options.dry_run) status = run.dry_run();
    }
    if (options.dry_run) return group.agree(status);
    return run.sweep(status);
}

}  // namespace admixsweep
