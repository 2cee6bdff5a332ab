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

const char* const kProgram = "admixsweep-mpi";

const char* usage_text() {
    return "Usage: mpirun [MPIRUN-OPTIONS] admixsweep-mpi [--threads N] [--quiet]\n"
           "              [--strict] [--breakdown FILE] [--plot FILE] [--record FILE]\n"
           "              [--map X:Y]... [--maps FILE] [--maps-plot FILE]\n"
           "              [--dry-run] [--critical C]... [--alpha A]...\n"
           "              [--checkpoint FILE [--checkpoint-every SECONDS]\n"
           "              [--max-time SECONDS] [--restart]] [PARAMETER_FILE]\n"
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
           "  --quiet       accepted as by admixsweep; no progress line and no\n"
           "                closing summary are shown\n" ADMIXSWEEP_HELP_SHARED_OPTIONS
           "\n" ADMIXSWEEP_HELP_EXIT_STATUS;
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

// The sweep with --checkpoint: rank 0 resumes from the checkpoint and saves
// the progress; a stop signal to any process stops them all. Collective;
// returns the exit status every rank ends with (0: facts.counts on rank 0
// are the sweep's).
int sweep_with_checkpoints(MPI_Comm comm, int rank, const admixsweep::Options& options,
                           const admixsweep::ParamTable& as_read, admixsweep::ParamTable& table,
                           const admixsweep::SweepOptions& sweep_options,
                           admixsweep::RunFacts& facts) {
    admixsweep::CheckpointedRun run;
    int status = 0;
    if (rank == 0) {
        status =
            admixsweep::run_identity(kProgram, ADMIXSWEEP_VERSION, options.parameter_file, as_read,
                                     sweep_options, options.critical.list(), run.identity);
        if (status == 0)
            status = admixsweep::resume_checkpoint(kProgram, options, run, sweep_options.tally);
    }
    MPI_Bcast(&status, 1, MPI_INT, 0, comm);
    if (status != 0) return status;
    if (rank == 0) {
        const auto sweep = [&](admixsweep::SweepProgress& progress,
                               const admixsweep::PauseCheck& pause,
                               const admixsweep::SnapshotHandler& snapshot) {
            return admixsweep::mpi_resumable_sweep(comm, table, progress, sweep_options,
                                                   &admixsweep::checkpoint_stop_signal(), pause,
                                                   snapshot);
        };
        status =
            admixsweep::sweep_with_checkpoints(kProgram, options, sweep_options.tally, run, sweep);
        facts.counts = run.state.progress.counts;
        facts.resumed = run.resumed;
        facts.segments = run.state.segments;
        facts.earlier_seconds = run.state.earlier_seconds;
    } else {
        admixsweep::StopSignals signals;
        admixsweep::SweepProgress unused;
        admixsweep::mpi_resumable_sweep(comm, table, unused, sweep_options,
                                        &admixsweep::checkpoint_stop_signal(),
                                        admixsweep::PauseCheck(), admixsweep::SnapshotHandler());
    }
    MPI_Bcast(&status, 1, MPI_INT, 0, comm);
    return status;
}

int run(int argc, char** argv, MPI_Comm comm, int rank, const admixsweep::RunClock& started) {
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
    int processes = 1;
    MPI_Comm_size(comm, &processes);

    // Rank 0 reads the file and opens the --record, --breakdown and --plot
    // files, which are written after the sweep. A dry run ends there.
    admixsweep::ParamFile file{};
    std::int64_t points = 0;
    admixsweep::FileDigest digest;
    admixsweep::RecordFile record;
    admixsweep::BreakdownFiles breakdown;
    admixsweep::RunFacts facts;
    admixsweep::SweepOptions sweep_options;
    sweep_options.threads = options.threads;
    // Rank 0 holds the checkpoint's lock to the end of the run.
    admixsweep::CheckpointLock lock;
    int status = 0;
    if (rank == 0) {
        status = admixsweep::check_output_paths(kProgram, options);
        const bool digest_wanted = !options.record_file.empty() || !options.plot_file.empty() ||
                                   !options.maps_plot_file.empty();
        if (status == 0)
            status =
                admixsweep::load_parameter_file(kProgram, options.parameter_file, file, points,
                                                digest_wanted ? &digest : nullptr, options.strict);
        if (status == 0 && !options.checkpoint_file.empty())
            status = admixsweep::claim_checkpoint(kProgram, options, lock);
        if (status == 0) admixsweep::install_stop_handlers();
        if (status == 0) status = record.open(kProgram, options.record_file);
        if (status == 0) {
            facts = admixsweep::describe_run(kProgram, ADMIXSWEEP_VERSION, argc, argv, options,
                                             file, points, digest, started);
            facts.processes = processes;
            facts.kernel =
                admixsweep::kernel_name(admixsweep::resolve_kernel(sweep_options.kernel));
        }
        // A dry run refuses what the run would refuse, and estimates its time.
        std::vector<admixsweep::MapPair> maps;
        if (status == 0) status = admixsweep::choose_maps(kProgram, options, file.table, maps);
        if (status == 0) {
            status = breakdown.open(kProgram, options.breakdown_file, options.plot_file,
                                    options.maps_file, options.maps_plot_file);
        }
        if (status == 0 && options.dry_run) {
            const bool tallied = breakdown.wanted();
            breakdown.discard();
            if (!options.checkpoint_file.empty())
                status = admixsweep::check_checkpoint_for_dry_run(kProgram, ADMIXSWEEP_VERSION,
                                                                  options, file.table, maps,
                                                                  tallied, sweep_options);
            if (status != 0) record.discard();
        }
        if (status == 0 && options.dry_run) {
            // What a sweep would start, if every process had rank 0's CPUs;
            // the sample runs on rank 0 alone.
            facts.threads = processes * admixsweep::sweep_threads(file.table, sweep_options);
            facts.estimated_seconds =
                admixsweep::estimate_run_seconds(file.table, points, options, maps, sweep_options) /
                processes;
            status = admixsweep::finish_dry_run(kProgram, record, facts);
        }
    }
    if (options.dry_run) {
        MPI_Bcast(&status, 1, MPI_INT, 0, comm);
        return status;
    }
    status = share_table(comm, rank, status, file.table, points);
    if (status != 0) return status;
    if (rank != 0) admixsweep::install_stop_handlers();

    const admixsweep::ParamTable as_read = file.table;
    // Every rank keeps the same maps: rank 0 has refused a run with too many.
    std::vector<admixsweep::MapPair> maps;
    admixsweep::choose_maps(kProgram, options, file.table, maps, false);
    std::optional<admixsweep::LevelTally> tally;
    if (!options.breakdown_file.empty() || !options.plot_file.empty() ||
        !options.maps_file.empty() || !options.maps_plot_file.empty())
        tally.emplace(file.table, static_cast<int>(options.critical.list().size()), maps);
    if (tally) sweep_options.tally = &*tally;
    // As in admixsweep: extra critical values show only in the files, and the
    // record runs the split too. Every process parses the same command line,
    // so all of them run the same kernel.
    if (tally || !options.record_file.empty()) sweep_options.critical = options.critical.values();
    // The record's threads: the workers of all processes together.
    const int threads = admixsweep::sweep_threads(file.table, sweep_options);
    MPI_Reduce(&threads, &facts.threads, 1, MPI_INT, MPI_SUM, 0, comm);
    if (!options.checkpoint_file.empty()) {
        const int verdict =
            sweep_with_checkpoints(comm, rank, options, as_read, file.table, sweep_options, facts);
        int written = 0;
        if (rank == 0) {
            if (verdict != 0) {
                breakdown.discard();
                record.discard();
            } else {
                facts.finished = admixsweep::RunClock::now();
                written = admixsweep::finish_sweep(kProgram, options.quiet, breakdown, as_read,
                                                   tally ? &*tally : nullptr, record, facts);
                // The results are out: the checkpoint has served.
                if (written == 0) admixsweep::remove_checkpoints(options.checkpoint_file);
            }
        }
        MPI_Bcast(&written, 1, MPI_INT, 0, comm);
        return verdict != 0 ? verdict : written;
    }
    sweep_options.stop = admixsweep::stop_flag();
    facts.counts = admixsweep::mpi_sweep(comm, file.table, sweep_options);
    // A signal in any process stops them all, with the same status.
    int signal = admixsweep::stop_signal();
    MPI_Allreduce(MPI_IN_PLACE, &signal, 1, MPI_INT, MPI_MAX, comm);
    // Rank 0 writes; the others wait for its verdict, so that no process
    // ends (and makes mpirun end the job) before rank 0 has cleaned up.
    int verdict = 0;
    if (rank == 0) {
        if (signal != 0) {
            breakdown.discard();
            record.discard();
            verdict = admixsweep::report_stopped(kProgram, signal);
        } else {
            facts.finished = admixsweep::RunClock::now();
            verdict = admixsweep::finish_sweep(kProgram, options.quiet, breakdown, as_read,
                                               tally ? &*tally : nullptr, record, facts);
        }
    }
    MPI_Bcast(&verdict, 1, MPI_INT, 0, comm);
    return verdict;
}

}  // namespace

int main(int argc, char** argv) {
    const admixsweep::RunClock started = admixsweep::RunClock::now();
    // Before MPI starts: its start-up writes files too (shared memory), which
    // a file-size limit must fail rather than kill.
    admixsweep::start_process();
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
        status = run(argc, argv, MPI_COMM_WORLD, rank, started);
    }
    MPI_Finalize();
    return status;
}
