#include "driver/engine/sweep_engine.h"

#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "driver/engine/kernel/kernel_dispatch.h"
#include "driver/engine/level_tally.h"
#include "driver/engine/progress_line.h"
#include "driver/engine/sweep_plan.h"
#include "driver/engine/sweep_unit.h"

namespace admixsweep {

namespace {

struct WorkItem {
    PenetranceTuple tuple;
    std::int64_t split;
};

// Hands out the units of the ranges that `ranges` supplies, in sweep order,
// walking the penetrance levels (and so raising the table's lows) as far as
// the units handed out need. Thread-safe; `ranges` is asked with the lock held.
class UnitSource {
  public:
    UnitSource(ParamTable& table, std::int64_t per_tuple, std::int64_t units, UnitRanges& ranges)
        : walk_(table), per_tuple_(per_tuple), units_(units), ranges_(ranges) {}

    // Up to `max` next units into `out`; returns how many (0: none left).
    int take(WorkItem* out, int max) {
        std::lock_guard<std::mutex> lock(mutex_);
        int n = 0;
        while (n < max && !exhausted_) {
            if (next_ >= end_) {
                std::int64_t first = 0, last = 0;
                if (!ranges_.next(first, last)) {
                    exhausted_ = true;
                    break;
                }
                // The walk cannot go back: units below the position are skipped.
                next_ = std::max(next_, first);
                end_ = std::min(last, units_);
                continue;
            }
            const std::int64_t ordinal = next_ / per_tuple_;
            while (!have_ || tuple_.ordinal < ordinal) {
                if (!walk_.next(tuple_)) {
                    exhausted_ = true;
                    break;
                }
                have_ = true;
            }
            if (exhausted_) break;
            out[n++] = {tuple_, next_ - ordinal * per_tuple_};
            ++next_;
        }
        return n;
    }

    // Completes the walk (after the last take), leaving the table final.
    void finish() {
        std::lock_guard<std::mutex> lock(mutex_);
        walk_.finish();
    }

  private:
    std::mutex mutex_;
    PenetranceWalk walk_;
    const std::int64_t per_tuple_, units_;
    UnitRanges& ranges_;
    PenetranceTuple tuple_{};
    bool have_ = false;
    bool exhausted_ = false;
    std::int64_t next_ = 0;  // next unit to hand out
    std::int64_t end_ = 0;   // end of the current range
};

// One range, supplied once.
class SingleRange : public UnitRanges {
  public:
    SingleRange(std::int64_t first, std::int64_t last) : first_(first), last_(last) {}
    bool next(std::int64_t& first, std::int64_t& last) override {
        if (given_) return false;
        given_ = true;
        first = first_;
        last = last_;
        return true;
    }

  private:
    const std::int64_t first_, last_;
    bool given_ = false;
};

constexpr int kMaxBatch = 256;

struct Shared {
    std::atomic<std::int64_t> done{0};
    std::mutex mutex;
    std::condition_variable finished;
    int running = 0;
};

// Runs units until the source is dry with the kernels of `kernels`; the
// counts go to `result` at the end (the workers' results sit side by side in
// memory). With a `tally`, the breakdown by level is added to it.
void work(const SweepPlan& plan, const KernelTable& kernels, LevelTally* tally, UnitSource& source,
          int batch, Shared& shared, Counts& result) {
    UnitRunner runner = tally ? UnitRunner(plan, kernels.plane_tally, *tally)
                              : UnitRunner(plan, kernels.plane_counts);
    WorkItem items[kMaxBatch];
    int n;
    while ((n = source.take(items, batch)) > 0) {
        std::int64_t points = 0;
        for (int i = 0; i < n; ++i) points += runner.run(items[i].tuple, items[i].split);
        shared.done.fetch_add(points, std::memory_order_relaxed);
    }
    runner.finish();
    result = runner.counts();
}

// The hardware threads this process may run on.
int hardware_threads() {
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
#endif
    return static_cast<int>(std::thread::hardware_concurrency());
}

int thread_count(int requested, std::int64_t units) {
    int n = requested;
    if (n < 1) n = hardware_threads();
    if (n < 1) n = 1;
    if (units < n) n = static_cast<int>(std::max<std::int64_t>(units, 1));
    return n;
}

}  // namespace

int engine_threads(int requested) {
    return thread_count(requested, INT64_MAX);
}

std::int64_t count_units(const ParamTable& table, const PlanShape& shape) {
    return unit_count(make_plan(table, shape));
}

namespace {

// Runs the units that `source` hands out on `threads` workers and completes
// the walk. `expected_units` (0: not known) sizes the progress line.
Counts run_source(const SweepPlan& plan, UnitSource& source, int threads,
                  std::int64_t expected_units, const SweepOptions& options) {
    Counts total;
    const KernelTable& kernels = kernel_table(options.kernel);
    const std::int64_t unit_points =
        std::max<std::int64_t>(plan.points_per_tuple / plan.units_per_tuple, 1);
    const int batch = static_cast<int>(
        std::clamp<std::int64_t>(options.shape.unit_points / unit_points, 1, kMaxBatch));
    ProgressLine progress(stderr, options.progress && expected_units > 0);
    Shared shared;

    if (threads == 1 && !progress.active()) {
        work(plan, kernels, options.tally, source, batch, shared, total);
        source.finish();
        return total;
    }

    std::vector<Counts> counts(threads);
    // Each worker its own breakdown, summed in worker order at the end.
    std::vector<LevelTally> tallies;
    if (options.tally) tallies.assign(threads, LevelTally(plan.entries));
    std::vector<std::thread> pool;
    shared.running = threads;
    for (int i = 0; i < threads; ++i) {
        pool.emplace_back([&, i] {
            work(plan, kernels, options.tally ? &tallies[i] : nullptr, source, batch, shared,
                 counts[i]);
            std::lock_guard<std::mutex> lock(shared.mutex);
            if (--shared.running == 0) shared.finished.notify_all();
        });
    }
    if (progress.active()) {
        const double points = static_cast<double>(plan.points_per_tuple) /
                              static_cast<double>(plan.units_per_tuple) *
                              static_cast<double>(expected_units);
        const std::int64_t expected = static_cast<std::int64_t>(std::min(points, 9.2e18));
        const auto start = std::chrono::steady_clock::now();
        std::unique_lock<std::mutex> lock(shared.mutex);
        while (!shared.finished.wait_for(lock, std::chrono::milliseconds(250),
                                         [&] { return shared.running == 0; })) {
            const double elapsed =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            progress.update(shared.done.load(std::memory_order_relaxed), expected, elapsed);
        }
        lock.unlock();
        progress.clear();
    }
    for (std::thread& t : pool) t.join();
    source.finish();
    for (const Counts& c : counts) {
        total.at5 += c.at5;
        total.at1 += c.at1;
    }
    for (const LevelTally& t : tallies) options.tally->merge(t);
    return total;
}

}  // namespace

Counts run_units(ParamTable& table, std::int64_t first, std::int64_t last,
                 const SweepOptions& options) {
    const SweepPlan plan = make_plan(table, options.shape);
    const std::int64_t units = unit_count(plan);
    first = std::max<std::int64_t>(first, 0);
    last = std::min(last, units);
    SingleRange range(first, last);
    UnitSource source(table, plan.units_per_tuple, units, range);
    if (first >= last) {
        source.finish();
        return Counts();
    }
    const int threads = thread_count(options.threads, last - first);
    return run_source(plan, source, threads, last - first, options);
}

Counts run_unit_ranges(ParamTable& table, UnitRanges& ranges, const SweepOptions& options) {
    const SweepPlan plan = make_plan(table, options.shape);
    const std::int64_t units = unit_count(plan);
    UnitSource source(table, plan.units_per_tuple, units, ranges);
    if (units == 0) {
        std::int64_t first, last;
        while (ranges.next(first, last)) {
        }
        source.finish();
        return Counts();
    }
    SweepOptions quiet = options;
    quiet.progress = false;
    return run_source(plan, source, thread_count(options.threads, units), 0, quiet);
}

}  // namespace admixsweep
