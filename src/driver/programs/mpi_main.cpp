// admixsweep-mpi: the sweep of admixsweep shared among the processes of an
// MPI job, started as `mpirun -n K admixsweep-mpi [options] [PARAMETER_FILE]`.
// Rank 0 reads the parameter file and prints the one report line, the same
// line admixsweep prints for the file.

#include <mpi.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "driver/distributed/mpi_sweep.h"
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

const char* const kProgram = "admixsweep-mpi";

const char* usage_text() {
    return "Usage: mpirun [MPIRUN-OPTIONS] admixsweep-mpi [--threads N] [--quiet]\n"
           "              [--breakdown FILE] [--plot FILE] [--critical C]... [--alpha A]...\n"
           "              [PARAMETER_FILE]\n"
           "\n"
           "Sweeps the 16-dimensional parameter grid of PARAMETER_FILE (default:\n"
           "parameter.txt in rank 0's working directory) with the work shared among\n"
           "the processes of the MPI job, and prints the line admixsweep prints: the\n"
           "proportions of grid points at which the admixed and the averaged\n"
           "homogeneous population's allele-count chi-square tests disagree at\n"
           "3.8414 (5%) and at 6.6345 (1%). Only rank 0 reads and writes files.\n"
           "\n"
           "Options:\n"
           "  --threads N   use N worker threads in every process (default: as many\n"
           "                as the process has CPUs to run on)\n"
           "  --quiet       accepted as by admixsweep; no progress line is "
           "shown\n" ADMIXSWEEP_HELP_SHARED_OPTIONS "\n" ADMIXSWEEP_HELP_EXIT_STATUS;
}

// Rank 0's table (and the number of grid points) to every rank, or the exit
// status with which every rank stops. Collective; returns that status.
int share_table(MPI_Comm comm, int rank, int status, admixsweep::ParamTable& table,
                std::int64_t& points) {
    std::int64_t header[2] = {status, points};
    MPI_Bcast(header, 2, MPI_INT64_T, 0, comm);
    if (header[0] != 0) return static_cast<int>(header[0]);
    points = header[1];
    double ends[2 * admixsweep::kParameterCount];
    std::int32_t counts[admixsweep::kParameterCount];
    if (rank == 0) {
        for (int k = 0; k < admixsweep::kParameterCount; ++k) {
            ends[2 * k] = table[k].low;
            ends[2 * k + 1] = table[k].high;
            counts[k] = table[k].count;
        }
    }
    MPI_Bcast(ends, 2 * admixsweep::kParameterCount, MPI_DOUBLE, 0, comm);
    MPI_Bcast(counts, admixsweep::kParameterCount, MPI_INT32_T, 0, comm);
    for (int k = 0; k < admixsweep::kParameterCount; ++k)
        table[k] = {ends[2 * k], ends[2 * k + 1], counts[k]};
    return 0;
}

int run(int argc, char** argv, MPI_Comm comm, int rank) {
    admixsweep::start_process();

    // Every rank sees the same command line and comes to the same verdict;
    // rank 0 alone speaks.
    admixsweep::Options options;
    std::string error;
    if (!admixsweep::parse_options(argc, argv, options, error))
        return rank == 0 ? admixsweep::fail_usage(kProgram, error) : 2;
    if (options.help || options.version)
        return rank == 0 ? admixsweep::print_help_or_version(options, kProgram, usage_text(),
                                                             ADMIXSWEEP_VERSION)
                         : 0;

    // Rank 0 reads the file and opens the --breakdown and --plot files, which
    // are written after the sweep.
    admixsweep::ParamFile file{};
    std::int64_t points = 0;
    admixsweep::BreakdownFiles breakdown;
    int status = 0;
    if (rank == 0) {
        status = admixsweep::load_parameter_file(kProgram, options.parameter_file, file, points);
        if (status == 0)
            status = breakdown.open(kProgram, options.breakdown_file, options.plot_file);
    }
    status = share_table(comm, rank, status, file.table, points);
    if (status != 0) return status;

    const admixsweep::ParamTable as_read = file.table;
    std::optional<admixsweep::LevelTally> tally;
    if (!options.breakdown_file.empty() || !options.plot_file.empty())
        tally.emplace(file.table, static_cast<int>(options.critical.list().size()));
    admixsweep::SweepOptions engine;
    engine.threads = options.threads;
    if (tally) engine.tally = &*tally;
    // As in admixsweep: extra critical values show only in the files.
    if (tally) engine.critical = options.critical.values();
    const admixsweep::Counts counts = admixsweep::mpi_sweep(comm, file.table, engine);
    if (rank != 0) return 0;
    if (tally)
        if (const int failed =
                breakdown.write(kProgram, as_read, points, counts, *tally, options.critical.list()))
            return failed;
    return admixsweep::report_and_close(kProgram, counts, points);
}

}  // namespace

int main(int argc, char** argv) {
    int provided = MPI_THREAD_SINGLE;
    MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
    int rank = 0;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    int status;
    if (provided < MPI_THREAD_FUNNELED) {
        // The workers are threads beside the one that talks to MPI.
        if (rank == 0)
            std::fprintf(stderr, "%s: the MPI library does not support threads\n", kProgram);
        status = 1;
    } else {
        status = run(argc, argv, MPI_COMM_WORLD, rank);
    }
    MPI_Finalize();
    return status;
}
