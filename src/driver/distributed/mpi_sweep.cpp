#include "driver/distributed/mpi_sweep.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

#include "driver/distributed/unit_dealer.h"
#include "driver/engine/level_tally.h"
#include "driver/engine/sweep_plan.h"

namespace admixsweep {

namespace {

// worker -> rank 0: its thread count and the stop signal it received (0:
// none), 2 int64
constexpr int kTagRequest = 1;
// rank 0 -> worker: [first, last) (empty: no more), and whether rank 0 has
// sent it a kTagStop that it must take; 3 int64
constexpr int kTagRange = 2;
constexpr int kTagStop = 3;  // rank 0 -> worker: stop the engine (1 int64)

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

// A worker's request: its thread count, then the stop signal it received
// (0: none), or kStoppedWithoutSignal when its stop flag is raised and no
// signal number is passed along.
constexpr std::int64_t kStoppedWithoutSignal = -1;

// The stop of a sweep whose counts are dropped when any process stops (the
// sweep without checkpoints): this process's own stop request, or rank 0's
// word that some process stopped, reaches the engine, which then ends within
// a unit batch rather than at the end of the range it holds. The engine
// reads `engine`; the main thread raises it.
struct EngineStop {
    const std::atomic<bool>* own = nullptr;  // this process's stop request (null: none)
    bool relayed = false;                    // whether stops are relayed to the engines at all
    std::atomic<bool> engine{false};

    bool own_raised() const { return own != nullptr && own->load(std::memory_order_relaxed); }
};

// Rank 0's main thread: answers requests until each of the other `workers`
// processes has been told that no units are left. Once a stop is requested
// (rank 0's own, or a worker's request says it was stopped), every answer
// says so and the dealer deals rank 0's own threads nothing more either;
// with stop.relayed, every engine is told to stop too (rank 0's own through
// stop.engine, the others' through kTagStop). A stop signal a worker
// reports is stored in `signal` (when given and still 0) before its request
// is dealt with.
void serve_requests(MPI_Comm comm, UnitDealer& dealer, int workers, EngineStop& stop,
                    std::atomic<int>* signal) {
    Backoff backoff;
    int finished = 0;
    bool worker_stopped = false;
    std::vector<char> done(workers + 1, 0), told(workers + 1, 0);
    std::vector<MPI_Request> sends;
    sends.reserve(workers);
    const std::int64_t word = 1;
    while (finished < workers) {
        if (stop.relayed && !stop.engine.load() && (worker_stopped || stop.own_raised())) {
            stop.engine.store(true);
            dealer.stop();
            for (int w = 1; w <= workers; ++w) {
                if (done[w]) continue;
                told[w] = 1;
                sends.emplace_back();
                MPI_Isend(&word, 1, MPI_INT64_T, w, kTagStop, comm, &sends.back());
            }
        }
        int waiting = 0;
        MPI_Status status;
        MPI_Iprobe(MPI_ANY_SOURCE, kTagRequest, comm, &waiting, &status);
        if (!waiting) {
            backoff.pause();
            continue;
        }
        backoff.reset();
        std::int64_t request[2] = {1, 0};
        MPI_Recv(request, 2, MPI_INT64_T, status.MPI_SOURCE, kTagRequest, comm, MPI_STATUS_IGNORE);
        std::int64_t range[3] = {0, 0, 0};
        if (signal && request[1] > 0) {
            int none = 0;
            signal->compare_exchange_strong(none, static_cast<int>(request[1]));
        }
        // A stopped worker's results are dropped with everyone's: the others
        // need not sweep on to the end of the grid.
        if (request[1] == kStoppedWithoutSignal && !worker_stopped) {
            worker_stopped = true;
            dealer.stop();
        }
        const bool stopped = worker_stopped || stop.own_raised();
        if (stopped || !dealer.deal(request[0], range[0], range[1])) {
            ++finished;
            done[status.MPI_SOURCE] = 1;
        }
        range[2] = told[status.MPI_SOURCE];
        MPI_Send(range, 3, MPI_INT64_T, status.MPI_SOURCE, kTagRange, comm);
    }
    for (MPI_Request& send : sends) wait_gently(send);
}

// Whether rank 0's kTagStop waits to be taken.
bool stop_word_waiting(MPI_Comm comm) {
    int waiting = 0;
    MPI_Iprobe(0, kTagStop, comm, &waiting, MPI_STATUS_IGNORE);
    return waiting != 0;
}

void take_stop_word(MPI_Comm comm) {
    std::int64_t word = 0;
    MPI_Recv(&word, 1, MPI_INT64_T, 0, kTagStop, comm, MPI_STATUS_IGNORE);
}

// A worker's main thread: asks rank 0 for the next range whenever the queue
// has room, until rank 0 has none left. Once this process is asked to stop
// (its own stop, or rank 0's kTagStop), its engine takes no more ranges (and
// with stop.relayed no more units): it goes on asking, dropping what it
// gets, until rank 0 says there are none left (at once when rank 0 stopped
// too). Each request carries `signal`; when not given, whether this process
// was stopped, so that rank 0 stops dealing to everyone.
void request_ranges(MPI_Comm comm, std::int64_t threads, RangeQueue& queue, EngineStop& stop,
                    const std::atomic<int>* signal) {
    bool stopped = false, told = false;
    for (;;) {
        while (!stopped && !queue.room_within(std::chrono::milliseconds(50))) {
            stopped = stop.own_raised();
            if (stop.relayed && !told && stop_word_waiting(comm)) {
                take_stop_word(comm);
                told = stopped = true;
            }
        }
        if (stopped && stop.relayed) stop.engine.store(true);
        const std::int64_t request[2] = {threads, signal    ? signal->load()
                                                  : stopped ? kStoppedWithoutSignal
                                                            : 0};
        MPI_Send(request, 2, MPI_INT64_T, 0, kTagRequest, comm);
        std::int64_t range[3];
        MPI_Request pending;
        MPI_Irecv(range, 3, MPI_INT64_T, 0, kTagRange, comm, &pending);
        wait_gently(pending);
        if (range[0] >= range[1]) {
            // Taken here, so that no word is left for a later sweep.
            if (range[2] != 0 && !told) take_stop_word(comm);
            break;
        }
        if (!stopped) queue.push(range[0], range[1]);
    }
    queue.close();
}

// Sums `n` counts of every process element by element into rank 0's.
// Merges the power extremes of every rank into rank 0's: each rank's are
// gathered, packed (power_schema.h), and merged in rank order (the merge does
// not depend on the order).
void gather_extremes(MPI_Comm comm, int rank, int size, std::vector<PowerExtreme>& extremes) {
    const std::vector<std::uint64_t> mine = pack_extremes(extremes);
    const int n = static_cast<int>(mine.size());
    std::vector<std::uint64_t> all(rank == 0 ? mine.size() * size : 0);
    MPI_Request request;
    MPI_Igather(mine.data(), n, MPI_UINT64_T, all.data(), n, MPI_UINT64_T, 0, comm, &request);
    wait_gently(request);
    if (rank != 0) return;
    for (int r = 1; r < size; ++r) merge_packed_extremes(all.data() + std::size_t(r) * n, extremes);
}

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

namespace {

struct Takers {
    int rank = 0, size = 1;
    std::int64_t threads = 1;        // this process's
    std::int64_t total_threads = 0;  // all processes' (rank 0 only)
    std::int64_t min_units = 1;      // per thread in a range (rank 0 only)
    std::int64_t max_units = 1;      // per thread in a range between pauses (rank 0 only)
    std::int64_t units = 0;          // of the plan (rank 0 only)
};

Takers meet(MPI_Comm comm, const ParamTable& table, const SweepOptions& options) {
    Takers t;
    MPI_Comm_rank(comm, &t.rank);
    MPI_Comm_size(comm, &t.size);
    t.threads = engine_threads(options.threads);
    MPI_Reduce(&t.threads, &t.total_threads, 1, MPI_INT64_T, MPI_SUM, 0, comm);
    if (t.rank == 0) {
        const SweepPlan plan = make_plan(table, options.shape);
        const std::int64_t unit_points =
            plan.units_per_tuple > 0 ? plan.points_per_tuple / plan.units_per_tuple : 1;
        t.min_units = min_units_for(kMinPointsPerThread, unit_points);
        t.max_units =
            std::max(min_units_for(kMaxPointsPerThreadBetweenPauses, unit_points), t.min_units);
        t.units = unit_count(plan);
    }
    return t;
}

// Every process sweeps the units that rank 0's `dealer` deals (null on the
// other ranks) on a walk of `table`; the counts are summed to rank 0 and
// returned there, the tallies summed into rank 0's.
Counts sweep_dealt(MPI_Comm comm, const Takers& t, ParamTable& table, UnitDealer* dealer,
                   const SweepOptions& options, std::atomic<int>* stop) {
    SweepOptions quiet = options;
    quiet.progress = false;
    // Without a signal to pass along (the sweep without checkpoints), a stop
    // anywhere drops every process's counts: it goes to every engine.
    EngineStop engine_stop;
    engine_stop.own = options.stop;
    engine_stop.relayed = stop == nullptr && options.stop != nullptr;
    if (engine_stop.relayed) quiet.stop = &engine_stop.engine;
    Counts counts;
    std::atomic<bool> swept{false};
    std::optional<DealtRanges> dealt;
    std::optional<RangeQueue> queue;
    UnitRanges* ranges = nullptr;
    if (t.rank == 0)
        ranges = &dealt.emplace(*dealer, t.threads);
    else
        ranges = &queue.emplace();
    std::thread sweep([&] {
        counts = run_unit_ranges(table, *ranges, quiet);
        swept.store(true);
    });
    if (t.rank == 0)
        serve_requests(comm, *dealer, t.size - 1, engine_stop, stop);
    else
        request_ranges(comm, t.threads, *queue, engine_stop, stop);
    // The engine may still run its last range: this process's stop still reaches it.
    Backoff backoff;
    while (engine_stop.relayed && !swept.load()) {
        if (engine_stop.own_raised()) engine_stop.engine.store(true);
        backoff.pause();
    }
    sweep.join();

    // The two counts, then the four of every critical value (every rank has
    // as many: the options are the same).
    std::vector<std::int64_t> all = {counts.at5, counts.at1};
    for (const DirectionCounts& d : counts.critical)
        all.insert(all.end(), {d.discordant, d.spurious, d.masked, d.undefined});
    reduce_counts(comm, t.rank, all.data(), all.size());
    if (options.tally) {
        reduce_counts(comm, t.rank, options.tally->data(), options.tally->size());
        if (!options.tally->power_extremes().empty())
            gather_extremes(comm, t.rank, t.size, options.tally->power_extremes());
    }
    Counts sum;
    sum.at5 = all[0];
    sum.at1 = all[1];
    for (std::size_t at = 2; at + 4 <= all.size(); at += 4)
        sum.critical.push_back({all[at], all[at + 1], all[at + 2], all[at + 3]});
    return sum;
}

}  // namespace

Counts mpi_sweep(MPI_Comm comm, ParamTable& table, const SweepOptions& options) {
    const Takers t = meet(comm, table, options);
    std::optional<UnitDealer> dealer;
    if (t.rank == 0) dealer.emplace(t.units, t.total_threads, t.min_units);
    return sweep_dealt(comm, t, table, dealer ? &*dealer : nullptr, options, nullptr);
}

bool mpi_resumable_sweep(MPI_Comm comm, ParamTable& table, SweepProgress& progress,
                         const SweepOptions& options, std::atomic<int>* stop,
                         const PauseCheck& pause, const SnapshotHandler& snapshot) {
    const Takers t = meet(comm, table, options);
    // Stops come through the pause check, between stretches: the engine's
    // own stop would leave units dealt but not run.
    SweepOptions engine = options;
    engine.stop = nullptr;
    enum : std::int64_t { kComplete, kGoOn, kStop };
    for (;;) {
        std::int64_t left = t.rank == 0 ? t.units - progress.done.size() : 0;
        MPI_Bcast(&left, 1, MPI_INT64_T, 0, comm);
        if (left == 0) {
            PenetranceWalk(table).finish();
            return true;
        }
        // Each stretch walks the penetrances afresh from the table as read;
        // the other ranks' tallies hold only the stretch, rank 0's all.
        ParamTable stretch_table = table;
        if (options.tally && t.rank != 0) *options.tally = options.tally->zeroed();
        std::optional<UnitDealer> dealer;
        if (t.rank == 0)
            dealer.emplace(progress.done.complement(t.units), t.total_threads, t.min_units, pause,
                           t.max_units);
        const Counts counts =
            sweep_dealt(comm, t, stretch_table, dealer ? &*dealer : nullptr, engine, stop);
        std::int64_t next = kComplete;
        if (t.rank == 0) {
            progress.counts += counts;
            const UnitSet dealt = dealer->dealt();
            for (const UnitSpan& s : dealt.spans()) progress.done.add(s.first, s.last);
            if (dealer->paused()) next = snapshot(progress) ? kGoOn : kStop;
        }
        MPI_Bcast(&next, 1, MPI_INT64_T, 0, comm);
        if (next == kComplete) {
            table = stretch_table;
            return true;
        }
        if (next == kStop) return false;
    }
}

}  // namespace admixsweep
