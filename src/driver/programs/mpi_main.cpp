// admixsweep-mpi: the sweep of admixsweep shared among the processes of an
// MPI job, started as `mpirun -n K admixsweep-mpi [options] [PARAMETER_FILE]`.
// Rank 0 reads the parameter file and prints the one report line, the same
// line admixsweep prints for the file.

#include <mpi.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "driver/distributed/mpi_sweep.h"
#include "driver/engine/resumable_sweep.h"
#include "driver/engine/sweep.h"
#include "driver/input/params.h"
#include "driver/programs/checkpointed_run.h"
#include "driver/programs/cli.h"
#include "driver/programs/run_sequence.h"
#include "driver/programs/run_setup.h"

#ifndef ADMIXSWEEP_VERSION
#define ADMIXSWEEP_VERSION "unknown"
#endif

namespace {

const char* const kProgram = "admixsweep-mpi";

// The text is put together once, on the first call, and kept in a static string, so the returned
// pointer stays valid for the rest of the process.
const char* usage_text() {
    static const std::string text =
        "Usage: mpirun [MPIRUN-OPTIONS] admixsweep-mpi [--threads N] [--quiet]\n"
        "              [--strict] [--breakdown FILE] [--plot FILE] [--record FILE]\n"
        "              [--map X:Y]... [--maps FILE] [--maps-plot FILE]\n"
        "              [--shared-scale] [--figure-width INCHES]\n"
        "              [--figure-height INCHES] [--font-size POINTS]\n"
        "              [--power FILE] [--report FILE] [--dry-run] [--critical C]...\n"
        "              [--alpha A]...\n"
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
        "                closing summary are shown\n" ADMIXSWEEP_HELP_SHARED_OPTIONS "\n" +
        admixsweep::help_closing();
    return text.c_str();
}

// The processes of the MPI job `comm`, rank 0 the leader.
class MpiGroup : public admixsweep::ProcessGroup {
  public:
    explicit MpiGroup(MPI_Comm comm) : comm_(comm) {
        MPI_Comm_rank(comm, &rank_);
        MPI_Comm_size(comm, &processes_);
    }

    bool leader() const override { return rank_ == 0; }
    int processes() const override { return processes_; }
    bool shows_progress() const override { return false; }

    // Only rank 0's status counts: the broadcast overwrites what the other processes passed in. It
    // is a collective call, so every process has to reach it, or the others wait.
    int agree(int status) override {
        MPI_Bcast(&status, 1, MPI_INT, 0, comm_);
        return status;
    }

    // Hands rank 0's table and point count to every process. The status travels ahead of the
    // table, so that after a failure on rank 0 all processes return the same nonzero status at
    // this point, none waits for a table that will not come, and the followers' table and points
    // stay as they were.
    int share_table(int status, admixsweep::ParamTable& table, std::int64_t& points) override {
        std::int64_t header[2] = {status, points};
        MPI_Bcast(header, 2, MPI_INT64_T, 0, comm_);
        if (header[0] != 0) return static_cast<int>(header[0]);
        points = header[1];
        // The ranges are flattened into plain arrays for MPI: parameter k has its low end at 2k
        // and its high end at 2k + 1, so k = 3 uses ends[6] and ends[7].
        double ends[2 * admixsweep::kParameterCount];
        std::int32_t counts[admixsweep::kParameterCount];
        if (rank_ == 0) {
            for (int k = 0; k < admixsweep::kParameterCount; ++k) {
                ends[2 * k] = table[k].low;
                ends[2 * k + 1] = table[k].high;
                counts[k] = table[k].count;
            }
        }
        MPI_Bcast(ends, 2 * admixsweep::kParameterCount, MPI_DOUBLE, 0, comm_);
        MPI_Bcast(counts, admixsweep::kParameterCount, MPI_INT32_T, 0, comm_);
        // Rank 0 runs this too and gets back the values it sent.
        for (int k = 0; k < admixsweep::kParameterCount; ++k)
            table[k] = {ends[2 * k], ends[2 * k + 1], counts[k]};
        return 0;
    }

    // Only rank 0 receives the sum; the others return 0. With 4 processes of 8 threads each, rank
    // 0 gets 32.
    int total_threads(int threads) override {
        int total = 0;
        MPI_Reduce(&threads, &total, 1, MPI_INT, MPI_SUM, 0, comm_);
        return total;
    }

    // Takes the largest signal number held by any process and gives it to all of them. If one
    // process holds 15 and the rest 0, every process returns 15, so they all end the same way.
    int agree_signal(int signal) override {
        MPI_Allreduce(MPI_IN_PLACE, &signal, 1, MPI_INT, MPI_MAX, comm_);
        return signal;
    }

    admixsweep::Counts sweep(admixsweep::ParamTable& table,
                             const admixsweep::SweepOptions& options) override {
        return admixsweep::mpi_sweep(comm_, table, options);
    }

    // A stop signal to any process stops them all, through rank 0's pause check.
    bool resumable_sweep(admixsweep::ParamTable& table, admixsweep::SweepProgress& progress,
                         const admixsweep::SweepOptions& options,
                         const admixsweep::PauseCheck& pause,
                         const admixsweep::SnapshotHandler& snapshot) override {
        // The stop signal is passed by address, so the sweep can see a value that changes while it
        // runs.
        return admixsweep::mpi_resumable_sweep(comm_, table, progress, options,
                                               &admixsweep::checkpoint_stop_signal(), pause,
                                               snapshot);
    }

    // The followers' side of resumable_sweep: it enters the same collective sweep, but with an
    // empty pause check, an empty snapshot handler and a progress object that is thrown away,
    // since pausing and saving are the leader's business.
    void follow_resumable_sweep(admixsweep::ParamTable& table,
                                const admixsweep::SweepOptions& options) override {
        // No call takes this object; it stays in scope until the sweep has returned.
        admixsweep::StopSignals signals;
        admixsweep::SweepProgress unused;
        admixsweep::mpi_resumable_sweep(comm_, table, unused, options,
                                        &admixsweep::checkpoint_stop_signal(),
                                        admixsweep::PauseCheck(), admixsweep::SnapshotHandler());
    }

  private:
    // The communicator is borrowed, neither duplicated nor freed here, so it must stay valid as
    // long as the group is used.
    const MPI_Comm comm_;
    int rank_ = 0;
    int processes_ = 1;
};

}  // namespace

int main(int argc, char** argv) {
    // Taken before anything else, so that the time MPI needs to start counts as part of the run.
    const admixsweep::RunClock started = admixsweep::RunClock::now();
    // Before MPI starts: its start-up writes files too (shared memory), which
    // a file-size limit must fail rather than kill.
    admixsweep::start_process();
    int provided = MPI_THREAD_SINGLE;
    // Funneled means that a process may have several threads but only the one that initialised MPI
    // calls it.
    MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
    int rank = 0;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    int status;
    // MPI defines its thread levels as increasing numbers, so a library that offers more than
    // funneled passes as well. On failure each process takes status 1, while rank 0 alone prints,
    // so the message appears once.
    if (provided < MPI_THREAD_FUNNELED) {
        // The workers are threads beside the one that talks to MPI.
        if (rank == 0)
            std::fprintf(stderr, "%s: the MPI library does not support threads\n", kProgram);
        status = 1;
    } else {
        // The group lives only inside this block, so it is gone before MPI is finalized.
        MpiGroup group(MPI_COMM_WORLD);
        status = admixsweep::run_program({kProgram, ADMIXSWEEP_VERSION, usage_text()}, group, argc,
                                         argv, started);
    }
    // Both branches come through here, so MPI is shut down after a refused start too.
    MPI_Finalize();
    return status;
}
