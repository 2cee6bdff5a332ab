// What the per-parameter breakdown (--breakdown, --plot) costs: the fast
// sweep with and without its tally on the benchmark's wide grids, on one and
// on all threads. Runs alternate between the two so that both see the same
// machine load; the best of each is compared.
//
// Usage: admixsweep_breakdown_bench [EXAMPLE_PARAMETER_FILE]

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench_grids.h"
#include "driver/engine/level_tally.h"
#include "driver/engine/sweep.h"
#include "driver/engine/sweep_engine.h"
#include "driver/input/params.h"

namespace {

using admixsweep::Counts;
using admixsweep::LevelTally;
using admixsweep::ParamTable;
using bench::now;
using bench::points_of;

// Each timed run goes through sweep(), which returns its elapsed seconds with its counts. For each
// grid, main pairs an untallied run with a tallied one and keeps the smallest time of each side.
// The first pair, on one thread, supplies the reference counts and tally that the grid's other
// runs are checked against, on one thread and on all. A mismatch clears a single flag, which
// decides the closing line and the exit status.
struct Run {
    double seconds;
    Counts counts;
};

// A null `tally` gives the plain run. The table is copied before the clock starts, so the copy is
// not timed and the caller's grid stays unchanged for the next run.
Run sweep(const ParamTable& table, int threads, LevelTally* tally) {
    ParamTable copy = table;
    admixsweep::SweepOptions o;
    o.threads = threads;
    o.tally = tally;
    const double start = now();
    const Counts c = admixsweep::run_sweep(copy, o);
    return {now() - start, c};
}

bool same(const Counts& a, const Counts& b) {
    return a.at5 == b.at5 && a.at1 == b.at1;
}

// The loop bounds come from `a` alone, so both tallies must be built for the same table, as main
// does. Parameters are numbered from 1 here.
bool same(const LevelTally& a, const LevelTally& b) {
    for (int k = 1; k <= admixsweep::kParameterCount; ++k)
        for (int j = 0; j < a.criticals(); ++j)
            for (std::int32_t i = 0; i < a.count(k); ++i) {
                const admixsweep::DirectionCounts x = a.counts(k, j, i), y = b.counts(k, j, i);
                if (x.discordant != y.discordant || x.spurious != y.spurious ||
                    x.undefined != y.undefined)
                    return false;
            }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    ParamTable example;
    if (!bench::read_example("admixsweep_breakdown_bench", argc, argv, example)) return 1;
    const bench::WideGrids wide = bench::wide_grids(example);

    // The wide grids of bench_grids.h.
    struct Grid {
        const char* name;
        ParamTable table;
        int reps[2];  // best of this many pairs of runs on 1 and on all threads
    };
    std::vector<Grid> grids;
    grids.push_back({"(b) h 60 x 60", wide.b, {15, 40}});
    grids.push_back({"(b1) h 60 x 60, one N", wide.b1, {15, 40}});
    grids.push_back({"(c) h 60 x 60, all else example", wide.c, {5, 7}});

    const int hw = admixsweep::engine_threads(0);
    std::printf("breakdown tally (--breakdown/--plot): %d hardware threads\n\n", hw);
    std::printf(
        "| grid | points | threads | without ns/pt | with tally ns/pt | overhead |\n"
        "|---|---:|---:|---:|---:|---:|\n");
    bool identical = true;
    for (const Grid& g : grids) {
        const std::int64_t n = points_of(g.table);
        // Turns seconds into ns per point: grid (b) has 1536 x 3600 = 5529600 points, so `per` is
        // about 180.8 and a run of 0.01 s prints as 1.808.
        const double per = 1e9 / static_cast<double>(n);
        LevelTally reference(g.table);
        Counts counts;
        // Declared outside the pass loop, so the all-threads pass is compared with the one-thread
        // reference instead of setting its own.
        bool first = true;
        for (int pass = 0; pass < 2; ++pass) {
            const int threads = pass == 0 ? 1 : hw;
            double plain = 1e300, tallied = 1e300;
            for (int r = 0; r < g.reps[pass]; ++r) {
                const Run p = sweep(g.table, threads, nullptr);
                // A new tally for each repetition keeps earlier runs out of the totals checked
                // below, and building it here leaves its setup out of the measured time.
                LevelTally tally(g.table);
                const Run t = sweep(g.table, threads, &tally);
                if (p.seconds < plain) plain = p.seconds;
                if (t.seconds < tallied) tallied = t.seconds;
                if (first) {
                    reference = tally;
                    counts = p.counts;
                    first = false;
                }
                // The same counts every time, and each parameter's rows sum to
                // the report's counts.
                if (!same(p.counts, counts) || !same(t.counts, counts) || !same(tally, reference))
                    identical = false;
                for (int k = 1; k <= admixsweep::kParameterCount; ++k) {
                    // Entry 0 pairs with at5 and entry 1 with at1. This `t` hides the timed Run of
                    // the same name.
                    const std::vector<admixsweep::DirectionCounts> t = tally.totals(k);
                    if (t[0].discordant != counts.at5 || t[1].discordant != counts.at1)
                        identical = false;
                }
            }
            // The overhead compares the two best times: 2.0 s without and 2.1 s with the tally
            // print +5.0%.
            std::printf("| %s | %lld | %d | %.3f | %.3f | %+.1f%% |\n", g.name,
                        static_cast<long long>(n), threads, plain * per, tallied * per,
                        (tallied / plain - 1) * 100);
            std::fflush(stdout);
        }
    }
    std::printf("\nbreakdown %s\n",
                identical ? "identical for every thread count, totals match" : "DIFFERS");
    return identical ? 0 : 1;
}
