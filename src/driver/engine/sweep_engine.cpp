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
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "driver/engine/kernel/kernel_dispatch.h"
#include "driver/engine/level_tally.h"
#include "driver/engine/progress_line.h"
#include "driver/engine/sweep_plan.h"
#include "driver/engine/sweep_unit.h"
#include "driver/model/thresholds.h"

namespace admixsweep {

namespace {

constexpr int kMaxBatch = 256;

// What the workers of one sweep share.
struct Job {
    Job(const SweepPlan& plan, KernelVariant variant, Certification certification, Filter filter,
        UnitSource& source, int batch)
        : plan(plan),
          kernels(kernel_table(variant)),
          certify(certify_table(variant)),
          certification(certification),
          filter(filter),
          source(source),
          batch(batch) {}

    const SweepPlan& plan;
    const KernelTable& kernels;
    const CertifyTable& certify;
    Certification certification;
    Filter filter;
    const CriticalList* critical = nullptr;  // the splitting kernel's values (null: the plain one)
    bool power_by_level = true;              // SweepOptions::power_by_level
    UnitSource& source;
    int batch;                          // units a worker takes at a time
    std::atomic<std::int64_t> done{0};  // points evaluated so far
    // SweepOptions::points_done, added to as `done` is.
    std::atomic<std::int64_t>* points_done = nullptr;
    std::mutex mutex;
    std::condition_variable finished;
    int running = 0;  // workers not yet finished (under `mutex`)
};

// Runs units until the source is dry, with the splitting kernel when the job
// has critical values, else the plain one; the counts go to `result` at the
// end (the workers' results sit side by side in memory). With a `tally`, the
// breakdown by level is added to it.
void work(Job& job, LevelTally* tally, Counts& result) {
    const bool filtered = job.filter == Filter::kOn;
    UnitRunner runner =
        job.critical
            ? UnitRunner(job.plan,
                         filtered ? job.kernels.plane_split_filtered : job.kernels.plane_split,
                         *job.critical, tally, job.kernels.plane_split_near,
                         job.kernels.plane_power, job.power_by_level)
            : UnitRunner(job.plan,
                         filtered ? job.kernels.plane_counts_filtered : job.kernels.plane_counts,
                         job.kernels.plane_counts);
    runner.certify(job.certify, job.certification);
    WorkItem items[kMaxBatch];
    int n;
    while ((n = job.source.take(items, job.batch)) > 0) {
        std::int64_t points = 0;
        for (int i = 0; i < n; ++i) points += runner.run(items[i].tuple, items[i].part);
        job.done.fetch_add(points, std::memory_order_relaxed);
        if (job.points_done) job.points_done->fetch_add(points, std::memory_order_relaxed);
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

int sweep_threads(const ParamTable& table, const SweepOptions& options) {
    return thread_count(options.threads, count_units(table, options.shape));
}

namespace {

// Units per take: as many as make about shape.unit_points points, 1 to
// kMaxBatch.
int batch_size(const SweepPlan& plan, const PlanShape& shape) {
    const std::int64_t unit_points =
        std::max<std::int64_t>(plan.points_per_tuple / plan.units_per_tuple, 1);
    return static_cast<int>(
        std::clamp<std::int64_t>(shape.unit_points / unit_points, 1, kMaxBatch));
}

// Redraws `progress` every quarter second until every worker of `job` has
// finished, then erases it. `expected` points in all.
void show_progress(Job& job, ProgressLine& progress, std::int64_t expected) {
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(job.mutex);
    while (!job.finished.wait_for(lock, std::chrono::milliseconds(250),
                                  [&] { return job.running == 0; })) {
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        progress.update(job.done.load(std::memory_order_relaxed), expected, elapsed);
    }
    lock.unlock();
    progress.clear();
}

// Runs `job` on `threads` worker threads, each with its own counts and its
// own breakdown, summed in worker order into the result and into `tally`.
// While they run the calling thread shows `progress` (if active) for
// `expected` points.
Counts run_pool(Job& job, int threads, LevelTally* tally, ProgressLine& progress,
                std::int64_t expected) {
    std::vector<Counts> counts(threads);
    std::vector<LevelTally> tallies;
    if (tally) tallies.assign(threads, tally->zeroed());
    std::vector<std::thread> pool;
    job.running = threads;
    for (int i = 0; i < threads; ++i) {
        pool.emplace_back([&, i] {
            work(job, tally ? &tallies[i] : nullptr, counts[i]);
            std::lock_guard<std::mutex> lock(job.mutex);
            if (--job.running == 0) job.finished.notify_all();
        });
    }
    if (progress.active()) show_progress(job, progress, expected);
    for (std::thread& t : pool) t.join();
    Counts total;
    for (const Counts& c : counts) total += c;
    for (const LevelTally& t : tallies) tally->merge(t);
    return total;
}

// The splitting kernel's list for `options`; false when the plain kernel
// serves (no critical values, no tally).
bool split_list(const SweepOptions& options, CriticalList& list) {
    std::vector<double> values = options.critical;
    if (values.empty() && !options.tally) return false;
    if (values.empty()) values = {kThreshold5, kThreshold1};
    // A tallying kernel call's counts of a plane, a point or an N must fit
    // the fields of its packed tally (kernel_plane.h).
    constexpr std::int64_t kField = std::int64_t{1} << kSplitFieldBits;
    if (options.tally &&
        (static_cast<std::int64_t>(options.shape.tile_points) * options.shape.n_chunk >= kField ||
         static_cast<std::int64_t>(options.shape.tile_points) * kPlaneBatch >= kField ||
         static_cast<std::int64_t>(options.shape.n_chunk) * kPlaneBatch >= kField))
        throw std::invalid_argument("tiles or chunks of N too large for the splitting tally");
    if (values.size() < 2 || values.size() > static_cast<std::size_t>(kMaxCriticalValues) ||
        values[0] != kThreshold5 || values[1] != kThreshold1 ||
        (options.tally && options.tally->criticals() != static_cast<int>(values.size())))
        throw std::invalid_argument("critical values: 3.8414, 6.6345 and at most " +
                                    std::to_string(kMaxCriticalValues - 2) +
                                    " more, as many as the tally has");
    list.count = static_cast<std::int32_t>(values.size());
    for (std::int32_t j = 0; j < list.count; ++j) list.value[j] = values[j];
    return true;
}

// The counts of a run without units: zero, at every critical value it asks
// for.
Counts no_counts(const SweepOptions& options) {
    Counts c;
    CriticalList list{};
    if (split_list(options, list)) c.critical.resize(list.count);
    return c;
}

// Runs the units that `source` hands out on `threads` workers and completes
// the walk. `expected_units` (0: not known) sizes the progress line. One
// worker without a progress line runs on the calling thread.
Counts run_source(const SweepPlan& plan, UnitSource& source, int threads,
                  std::int64_t expected_units, const SweepOptions& options) {
    Job job(plan, options.kernel, options.certification, options.filter, source,
            batch_size(plan, options.shape));
    CriticalList list{};
    if (split_list(options, list)) job.critical = &list;
    job.points_done = options.points_done;
    job.power_by_level = options.power_by_level;
    ProgressLine progress(stderr, options.progress && expected_units > 0);
    Counts total;
    if (threads == 1 && !progress.active()) {
        work(job, options.tally, total);
    } else {
        const double points = static_cast<double>(plan.points_per_tuple) /
                              static_cast<double>(plan.units_per_tuple) *
                              static_cast<double>(expected_units);
        const std::int64_t expected = static_cast<std::int64_t>(std::min(points, 9.2e18));
        total = run_pool(job, threads, options.tally, progress, expected);
    }
    source.finish();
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
    UnitSource source(table, plan.units_per_tuple, units, range, options.stop);
    if (first >= last) {
        source.finish();
        return no_counts(options);
    }
    const int threads = thread_count(options.threads, last - first);
    return run_source(plan, source, threads, last - first, options);
}

Counts run_unit_ranges(ParamTable& table, UnitRanges& ranges, const SweepOptions& options) {
    const SweepPlan plan = make_plan(table, options.shape);
    const std::int64_t units = unit_count(plan);
    UnitSource source(table, plan.units_per_tuple, units, ranges, options.stop);
    if (units == 0) {
        std::int64_t first, last;
        while (ranges.next(first, last)) {
        }
        source.finish();
        return no_counts(options);
    }
    SweepOptions quiet = options;
    quiet.progress = false;
    return run_source(plan, source, thread_count(options.threads, units), 0, quiet);
}

}  // namespace admixsweep
