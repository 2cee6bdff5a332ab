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
    if (breakdown.wanted())
        tally.emplace(file.table, static_cast<int>(options.critical.list().size()));

    admixsweep::SweepOptions sweep_options;
    sweep_options.threads = options.threads;
    sweep_options.progress = !options.quiet;
    if (tally) sweep_options.tally = &*tally;
    // Extra critical values show only in the breakdown and the plot (the
    // report line stays the two proportions); a run without them keeps the
    // plain kernel.
    if (tally) sweep_options.critical = options.critical.values();
    const admixsweep::Counts counts = admixsweep::run_sweep(file.table, sweep_options);
    if (tally)
        if (const int status =
                breakdown.write(kProgram, as_read, points, counts, *tally, options.critical.list()))
            return status;
    return admixsweep::report_and_close(kProgram, counts, points);
}
