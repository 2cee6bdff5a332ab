// admixsweep: how often does mixing two subpopulations change the outcome of
// a case-control allele association test? Sweeps the parameter grid of a
// parameter file and prints the proportions of discordant grid points.

#include <cstdint>
#include <optional>
#include <string>

#include "driver/engine/level_tally.h"
#include "driver/engine/sweep.h"
#include "driver/input/params.h"
#include "driver/output/breakdown_output.h"
#include "driver/output/checkpoint_store.h"
#include "driver/programs/checkpointed_run.h"
#include "driver/programs/cli.h"
#include "driver/programs/run_setup.h"

#ifndef ADMIXSWEEP_VERSION
#define ADMIXSWEEP_VERSION "unknown"
#endif

namespace {

const char* const kProgram = "admixsweep";

}  // namespace

int main(int argc, char** argv) {
    admixsweep::start_process();

    admixsweep::Options options;
    std::string error;
    if (!admixsweep::parse_options(argc, argv, options, error))
        return admixsweep::fail_usage(kProgram, error);
    if (options.help || options.version)
        return admixsweep::print_help_or_version(options, kProgram, admixsweep::usage_text(),
                                                 ADMIXSWEEP_VERSION);

    if (!options.checkpoint_file.empty())
        if (const int status = admixsweep::check_checkpoint_names(kProgram, options)) return status;

    admixsweep::ParamFile file;
    std::int64_t points = 0;
    if (const int status =
            admixsweep::load_parameter_file(kProgram, options.parameter_file, file, points))
        return status;

    // --breakdown and --plot: the files open before the sweep, written after it.
    admixsweep::BreakdownFiles breakdown;
    if (const int status = breakdown.open(kProgram, options.breakdown_file, options.plot_file))
        return status;
    const admixsweep::ParamTable as_read = file.table;
    std::optional<admixsweep::LevelTally> tally;
    if (breakdown.wanted()) tally.emplace(file.table);

    admixsweep::SweepOptions sweep_options;
    sweep_options.threads = options.threads;
    sweep_options.progress = !options.quiet;
    if (tally) sweep_options.tally = &*tally;
    admixsweep::Counts counts;
    if (options.checkpoint_file.empty()) {
        counts = admixsweep::run_sweep(file.table, sweep_options);
    } else {
        admixsweep::CheckpointedRun run;
        if (const int status =
                admixsweep::run_identity(kProgram, ADMIXSWEEP_VERSION, options.parameter_file,
                                         as_read, sweep_options, run.identity))
            return status;
        if (const int status =
                admixsweep::resume_checkpoint(kProgram, options, run, sweep_options.tally))
            return status;
        const auto sweep = [&](admixsweep::SweepProgress& progress,
                               const admixsweep::PauseCheck& pause,
                               const admixsweep::SnapshotHandler& snapshot) {
            return admixsweep::run_resumable(file.table, progress, sweep_options, pause, snapshot);
        };
        if (const int status = admixsweep::sweep_with_checkpoints(kProgram, options,
                                                                  sweep_options.tally, run, sweep))
            return status;
        counts = run.state.progress.counts;
    }
    if (tally)
        if (const int status = breakdown.write(kProgram, as_read, points, counts, *tally))
            return status;
    const int status = admixsweep::report_and_close(kProgram, counts, points);
    // The results are out: the checkpoint has served.
    if (status == 0 && !options.checkpoint_file.empty())
        admixsweep::remove_checkpoints(options.checkpoint_file);
    return status;
}
