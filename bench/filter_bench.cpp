// What the kernels' verdict filter buys, on one thread: the literal sweep,
// the engine with the filter off and on (certification as in production) and
// the share of (point, N) the filter decides. Grids: study-shaped (5 x 5 h planes, 3 N, the rest 2
// to 5 values), coarse (3 x 3 h planes, 20 N) and the wide grid (b). The literal sweep runs on the
// same grid with t, g and theta at one value (its time per point does not depend on the outer
// levels).
//
// Usage: admixsweep_filter_bench [EXAMPLE_PARAMETER_FILE] (pin it with taskset
// on a shared machine).

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_grids.h"
#include "driver/engine/kernel/filter_proof.h"
#include "driver/engine/kernel/kernel_dispatch.h"
#include "driver/engine/sweep.h"
#include "driver/engine/sweep_engine.h"
#include "driver/engine/sweep_plan.h"
#include "driver/engine/sweep_reference.h"
#include "driver/engine/sweep_unit.h"
#include "driver/engine/unit_source.h"

namespace {

namespace as = admixsweep;
using as::ParamTable;
using bench::now;
using bench::points_of;

struct Grid {
    std::string name;
    ParamTable table;  // timed in the engine
    ParamTable small;  // the literal sweep's and the share's
};

// Seconds of the best of `reps` runs of the engine on a copy of `table`.
double engine_seconds(const ParamTable& table, as::Filter filter, int reps, as::Counts& counts) {
    double best = 1e300;
    for (int r = 0; r < reps; ++r) {
        ParamTable copy = table;
        as::SweepOptions o;
        o.threads = 1;
        o.filter = filter;
        const double start = now();
        counts = as::run_sweep(copy, o);
        const double s = now() - start;
        if (s < best) best = s;
    }
    return best;
}

// The share of the (point, N) of `table` whose verdicts the filter decides
// when it runs on every call (whatever the run of N), every point by the
// kernel (certification off).
double decided_share(const ParamTable& table) {
    const as::SweepPlan plan = as::make_plan(table);
    ParamTable walked = table;
    as::PenetranceWalk walk(walked);
    as::UnitRunner runner(plan, as::kernel_table(as::KernelVariant::kAuto).plane_filter_decided);
    as::PenetranceTuple tuple;
    std::int64_t points = 0;
    while (walk.next(tuple))
        for (std::int64_t s = 0; s < plan.units_per_tuple; ++s) points += runner.run(tuple, s);
    runner.finish();
    return static_cast<double>(runner.digest()) / static_cast<double>(points);
}

ParamTable with_counts(ParamTable t, const std::vector<std::pair<int, int>>& counts) {
    for (const auto& c : counts) t[c.first].count = c.second;
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    ParamTable example;
    if (!bench::read_example("admixsweep_filter_bench", argc, argv, example)) return 1;
    const bench::WideGrids wide = bench::wide_grids(example);
    const ParamTable study = bench::study_grid(example);
    const ParamTable coarse = with_counts(example, {{3, 20}, {14, 3}, {15, 3}});
    const std::vector<std::pair<int, int>> outer_one = {{0, 1}, {1, 1}, {2, 1}};
    std::vector<Grid> grids = {
        {"study-shaped: h 5 x 5, 3 N", study, with_counts(study, outer_one)},
        {"coarse: h 3 x 3, 20 N", coarse, with_counts(coarse, outer_one)},
        {"(b) h 60 x 60", wide.b, wide.b},
    };
    // Where the filter starts to pay: the coarse grid with fewer N.
    for (int n : {3, 5, 8, 12}) {
        const ParamTable t = with_counts(coarse, {{3, n}});
        grids.push_back({"coarse, " + std::to_string(n) + " N", t, with_counts(t, outer_one)});
    }
    std::printf("widest kernel: %s\n\n",
                as::kernel_name(as::resolve_kernel(as::KernelVariant::kAuto)));
    std::printf(
        "| grid | points | literal ns/pt | filter off ns/pt | vs literal | filter on ns/pt | vs "
        "literal | on vs off | filtered | undecided per 10^6 |\n"
        "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    bool same = true;
    for (const Grid& g : grids) {
        const double n = static_cast<double>(points_of(g.table));
        const double n_small = static_cast<double>(points_of(g.small));
        double literal = 1e300;
        as::Counts ref;
        for (int r = 0; r < 2; ++r) {
            ParamTable copy = g.small;
            const double start = now();
            ref = as::sweep_reference(copy);
            const double s = now() - start;
            if (s < literal) literal = s;
        }
        literal /= n_small;
        as::Counts off, on, small_on;
        const double t_off = engine_seconds(g.table, as::Filter::kOff, 3, off) / n;
        const double t_on = engine_seconds(g.table, as::Filter::kOn, 3, on) / n;
        engine_seconds(g.small, as::Filter::kOn, 1, small_on);
        same = same && off.at5 == on.at5 && off.at1 == on.at1 && small_on.at5 == ref.at5 &&
               small_on.at1 == ref.at1;
        const bool filtered = g.table[3].count >= as::kFilterLeastSizesCounts;
        std::printf("| %s | %.3g | %.2f | %.3f | %.1fx | %.3f | %.1fx | %.2fx | %s | %.3f |\n",
                    g.name.c_str(), n, literal * 1e9, t_off * 1e9, literal / t_off, t_on * 1e9,
                    literal / t_on, t_off / t_on, filtered ? "yes" : "no",
                    1e6 * (1 - decided_share(g.small)));
        std::fflush(stdout);
    }
    std::printf("results %s\n", same ? "identical" : "DIFFER");
    return same ? 0 : 1;
}
