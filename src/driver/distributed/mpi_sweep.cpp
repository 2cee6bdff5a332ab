#include "driver/distributed/mpi_sweep.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "driver/distributed/unit_dealer.h"
#include "driver/engine/level_tally.h"
#include "driver/engine/sweep_plan.h"

namespace admixsweep {

namespace {

constexpr int kTagRequest = 1;  // worker -> rank 0: its thread count (int64)
constexpr int kTagRange = 2;    // rank 0 -> worker: [first, last) (2 int64); empty: no more

// Pauses that grow while nothing happens, and start short again after
// something did.
class Backoff {
  public:
    void pause() {
        std::this_thread::sleep_for(pause_);
        pause_ = std::min(pause_ * 2, std::chrono::microseconds(1000));
    }
    void reset() { pause_ = std::chrono::microseconds(20); }

  private:
    std::chrono::microseconds pause_{20};
};

// Rank 0's main thread: answers requests until each of the other `workers`
// processes has been told that no units are left. Once a stop is requested,
// every answer says so.
void serve_requests(MPI_Comm comm, UnitDealer& dealer, int workers, const std::atomic<bool>* stop) {
    Backoff backoff;
    int finished = 0;
    while (finished < workers) {
        int waiting = 0;
        MPI_Status status;
        MPI_Iprobe(MPI_ANY_SOURCE, kTagRequest, comm, &waiting, &status);
        if (!waiting) {
            backoff.pause();
            continue;
        }
        backoff.reset();
        std::int64_t threads = 1;
        MPI_Recv(&threads, 1, MPI_INT64_T, status.MPI_SOURCE, kTagRequest, comm, MPI_STATUS_IGNORE);
        std::int64_t range[2] = {0, 0};
        const bool stopped = stop != nullptr && stop->load(std::memory_order_relaxed);
        if (stopped || !dealer.deal(threads, range[0], range[1])) ++finished;
        MPI_Send(range, 2, MPI_INT64_T, status.MPI_SOURCE, kTagRange, comm);
    }
}

// A worker's main thread: asks rank 0 for the next range whenever the queue
// has room, until rank 0 has none left. Once this process is asked to stop,
// its engine takes no more ranges: it goes on asking, dropping what it gets,
// until rank 0 says there are none left (at once when rank 0 stopped too).
void request_ranges(MPI_Comm comm, std::int64_t threads, RangeQueue& queue,
                    const std::atomic<bool>* stop) {
    bool stopped = false;
    for (;;) {
        stopped = stopped || !queue.wait_for_room(stop);
        MPI_Send(&threads, 1, MPI_INT64_T, 0, kTagRequest, comm);
        std::int64_t range[2];
        MPI_Request request;
        MPI_Irecv(range, 2, MPI_INT64_T, 0, kTagRange, comm, &request);
        wait_gently(request);
        if (range[0] >= range[1]) break;
        if (!stopped) queue.push(range[0], range[1]);
    }
    queue.close();
}

// Sums `n` counts of every process element by element into rank 0's.
void reduce_counts(MPI_Comm comm, int rank, std::int64_t* counts, std::size_t n) {
    // In pieces, as MPI counts elements in an int.
    constexpr std::size_t kPiece = std::size_t{1} << 24;
    for (std::size_t at = 0; at < n; at += kPiece) {
        const int piece = static_cast<int>(std::min(kPiece, n - at));
        MPI_Request request;
        if (rank == 0)
            MPI_Ireduce(MPI_IN_PLACE, counts + at, piece, MPI_INT64_T, MPI_SUM, 0, comm, &request);
        else
            MPI_Ireduce(counts + at, nullptr, piece, MPI_INT64_T, MPI_SUM, 0, comm, &request);
        wait_gently(request);
    }
}

}  // namespace

void wait_gently(MPI_Request& request) {
    Backoff backoff;
    for (;;) {
        int done = 0;
        MPI_Test(&request, &done, MPI_STATUS_IGNORE);
        if (done) return;
        backoff.pause();
    }
}

Counts mpi_sweep(MPI_Comm comm, ParamTable& table, const SweepOptions& options) {
    int rank = 0, size = 1;
    MPI_Comm_rank(comm, &rank);
    MPI_Comm_size(comm, &size);

    const std::int64_t threads = engine_threads(options.threads);
    std::int64_t total_threads = 0;
    MPI_Reduce(&threads, &total_threads, 1, MPI_INT64_T, MPI_SUM, 0, comm);

    SweepOptions quiet = options;
    quiet.progress = false;
    Counts counts;
    if (rank == 0) {
        const SweepPlan plan = make_plan(table, options.shape);
        const std::int64_t unit_points =
            plan.units_per_tuple > 0 ? plan.points_per_tuple / plan.units_per_tuple : 1;
        UnitDealer dealer(unit_count(plan), total_threads,
                          min_units_for(kMinPointsPerThread, unit_points));
        DealtRanges ranges(dealer, threads);
        std::thread sweep([&] { counts = run_unit_ranges(table, ranges, quiet); });
        serve_requests(comm, dealer, size - 1, options.stop);
        sweep.join();
    } else {
        RangeQueue queue;
        std::thread sweep([&] { counts = run_unit_ranges(table, queue, quiet); });
        request_ranges(comm, threads, queue, options.stop);
        sweep.join();
    }

    // The two counts, then the four of every critical value (every rank has
    // as many: the options are the same).
    std::vector<std::int64_t> all = {counts.at5, counts.at1};
    for (const DirectionCounts& d : counts.critical)
        all.insert(all.end(), {d.discordant, d.spurious, d.masked, d.undefined});
    reduce_counts(comm, rank, all.data(), all.size());
    if (options.tally) reduce_counts(comm, rank, options.tally->data(), options.tally->size());
    Counts sum;
    sum.at5 = all[0];
    sum.at1 = all[1];
    for (std::size_t at = 2; at + 4 <= all.size(); at += 4)
        sum.critical.push_back({all[at], all[at + 1], all[at + 2], all[at + 3]});
    return sum;
}

}  // namespace admixsweep
