// admixsweep: how often does mixing two subpopulations change the outcome of
// a case-control allele association test? Sweeps the parameter grid of a
// parameter file and prints the proportions of discordant grid points.

#include <cstdint>
#include <optional>
#include <string>

#include "driver/engine/level_tally.h"
#include "driver/engine/sweep.h"
#include "driver/engine/sweep_engine.h"
#include "driver/input/params.h"
#include "driver/output/breakdown_output.h"
#include "driver/output/checkpoint_store.h"
#include "driver/output/run_record.h"
#include "driver/programs/checkpointed_run.h"
#include "driver/programs/cli.h"
#include "driver/programs/map_setup.h"
#include "driver/programs/run_estimate.h"
#include "driver/programs/run_setup.h"
#include "driver/programs/stop_signals.h"

#ifndef ADMIXSWEEP_VERSION
#define ADMIXSWEEP_VERSION "unknown"
#endif

namespace {

const char* const kProgram = "admixsweep";

}  // namespace

int main(int argc, char** argv) {
    const admixsweep::RunClock started = admixsweep::RunClock::now();
    admixsweep::start_process();

    admixsweep::Options options;
    std::string error;
    if (!admixsweep::parse_options(argc, argv, options, error))
        return admixsweep::fail_usage(kProgram, error);
    if (options.help || options.version)
        return admixsweep::print_help_or_version(options, kProgram, admixsweep::usage_text(),
                                                 ADMIXSWEEP_VERSION);

    // The outputs and the checkpoint's files, against each other and the input.
    if (const int status = admixsweep::check_output_paths(kProgram, options)) return status;

    // The record and the plot name the file by its SHA-256.
    admixsweep::ParamFile file;
    std::int64_t points = 0;
    admixsweep::FileDigest digest;
    const bool digest_wanted = !options.record_file.empty() || !options.plot_file.empty() ||
                               !options.maps_plot_file.empty();
    if (const int status =
            admixsweep::load_parameter_file(kProgram, options.parameter_file, file, points,
                                            digest_wanted ? &digest : nullptr, options.strict))
        return status;
    // Held to the end, so that no other run takes the checkpoint meanwhile.
    admixsweep::CheckpointLock lock;
    if (!options.checkpoint_file.empty())
        if (const int status = admixsweep::claim_checkpoint(kProgram, options, lock)) return status;

    // From here on the stop signals stop the run in order: the temporary
    // files go, the earlier files stay.
    admixsweep::install_stop_handlers();

    // --record, --breakdown and --plot: the files open before the sweep,
    // written after it.
    admixsweep::RecordFile record;
    if (const int status = record.open(kProgram, options.record_file))
        return admixsweep::stop_signal()
                   ? admixsweep::report_stopped(kProgram, admixsweep::stop_signal())
                   : status;
    admixsweep::RunFacts facts = admixsweep::describe_run(kProgram, ADMIXSWEEP_VERSION, argc, argv,
                                                          options, file, points, digest, started);
    admixsweep::SweepOptions sweep_options;
    sweep_options.threads = options.threads;
    sweep_options.progress = !options.quiet;
    // A dry run records the threads and the kernel a sweep would use.
    facts.threads = admixsweep::sweep_threads(file.table, sweep_options);
    facts.kernel = admixsweep::kernel_name(admixsweep::resolve_kernel(sweep_options.kernel));
    // A dry run refuses what the run would refuse, and estimates its time.
    std::vector<admixsweep::MapPair> maps;
    if (const int status = admixsweep::choose_maps(kProgram, options, file.table, maps)) {
        record.discard();
        return status;
    }
    admixsweep::BreakdownFiles breakdown;
    if (const int status = breakdown.open(kProgram, options.breakdown_file, options.plot_file,
                                          options.maps_file, options.maps_plot_file)) {
        record.discard();
        return admixsweep::stop_signal()
                   ? admixsweep::report_stopped(kProgram, admixsweep::stop_signal())
                   : status;
    }
    if (options.dry_run) {
        const bool tallied = breakdown.wanted();
        breakdown.discard();
        if (!options.checkpoint_file.empty())
            if (const int status = admixsweep::check_checkpoint_for_dry_run(
                    kProgram, ADMIXSWEEP_VERSION, options, file.table, maps, tallied,
                    sweep_options)) {
                record.discard();
                return status;
            }
        facts.estimated_seconds =
            admixsweep::estimate_run_seconds(file.table, points, options, maps, sweep_options);
        if (admixsweep::stop_signal()) {
            record.discard();
            return admixsweep::report_stopped(kProgram, admixsweep::stop_signal());
        }
        return admixsweep::finish_dry_run(kProgram, record, facts);
    }
    const admixsweep::ParamTable as_read = file.table;
    std::optional<admixsweep::LevelTally> tally;
    if (breakdown.wanted())
        tally.emplace(file.table, static_cast<int>(options.critical.list().size()), maps);

    if (tally) sweep_options.tally = &*tally;
    // Extra critical values show only in the breakdown, the plot and the
    // record (the report line stays the two proportions). The record lists
    // the split of every critical value, so it runs the splitting kernel too;
    // a run with neither keeps the plain kernel.
    if (tally || record.wanted()) sweep_options.critical = options.critical.values();
    if (options.checkpoint_file.empty()) {
        sweep_options.stop = admixsweep::stop_flag();
        facts.counts = admixsweep::run_sweep(file.table, sweep_options);
        // A signal after the last unit still counts: no result is written.
        if (admixsweep::stop_signal()) {
            breakdown.discard();
            record.discard();
            return admixsweep::report_stopped(kProgram, admixsweep::stop_signal());
        }
    } else {
        // Stops go through the checkpoint: the run's own signal handling.
        admixsweep::CheckpointedRun run;
        int status =
            admixsweep::run_identity(kProgram, ADMIXSWEEP_VERSION, options.parameter_file, as_read,
                                     sweep_options, options.critical.list(), run.identity);
        if (status == 0)
            status = admixsweep::resume_checkpoint(kProgram, options, run, sweep_options.tally);
        const auto sweep = [&](admixsweep::SweepProgress& progress,
                               const admixsweep::PauseCheck& pause,
                               const admixsweep::SnapshotHandler& snapshot) {
            return admixsweep::run_resumable(file.table, progress, sweep_options, pause, snapshot);
        };
        if (status == 0)
            status = admixsweep::sweep_with_checkpoints(kProgram, options, sweep_options.tally, run,
                                                        sweep);
        if (status != 0) {
            breakdown.discard();
            record.discard();
            return status;
        }
        facts.counts = run.state.progress.counts;
        facts.resumed = run.resumed;
        facts.segments = run.state.segments;
        facts.earlier_seconds = run.state.earlier_seconds;
    }
    facts.finished = admixsweep::RunClock::now();
    const int status = admixsweep::finish_sweep(kProgram, options.quiet, breakdown, as_read,
                                                tally ? &*tally : nullptr, record, facts);
    // The results are out: the checkpoint has served.
    if (status == 0 && !options.checkpoint_file.empty())
        admixsweep::remove_checkpoints(options.checkpoint_file);
    return status;
}
