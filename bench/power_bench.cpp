// What --power costs: the engine on one thread with the power sums against
// the same run without them (certification on, as the program runs) and
// against the point path (certification off), on the study-shaped grid (the
// example with h 5 x 5) and on grid (c) (h 60 x 60) with one value of each
// penetrance (the same planes, 1/64 of the points, so that a run takes
// seconds). The --power run is timed as `--power FILE` alone runs it (the
// sums of the N's indices, which the table reads: SweepOptions::
// power_by_level) and by level, as with --breakdown or a checkpoint. Runs
// alternate, best of each. The rejection probability's own
// cost is measured apart: as many calls of the kernel's vector path as the
// run makes, on statistics whose lanes mix the formula's pieces more than a
// grid's neighbouring points do (and without the power kernel's grouping of
// four probabilities), so an upper figure; a build with
// -DADMIXSWEEP_POWER_STAND_IN (power_kernel.h) measures the rest exactly.
//
// Usage: admixsweep_power_bench [EXAMPLE_PARAMETER_FILE]

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_grids.h"
#include "driver/engine/kernel/kernel_dispatch.h"
#include "driver/engine/level_tally.h"
#include "driver/engine/power_schema.h"
#include "driver/engine/sweep.h"
#include "driver/model/thresholds.h"

namespace {

namespace as = admixsweep;
using bench::now;
using bench::points_of;

struct Run {
    double seconds;
    as::Counts counts;
};

// power: 0 none, 1 as `--power FILE` alone runs (the totals), 2 by level (as
// with --breakdown).
Run sweep(const as::ParamTable& table, int power, as::Certification certification) {
    as::ParamTable copy = table;
    as::LevelTally tally(table, 2, {}, power ? as::power_schema() : as::TallySchema());
    as::SweepOptions o;
    o.threads = 1;
    o.certification = certification;
    if (power) o.tally = &tally;
    o.power_by_level = power == 2;
    const double start = now();
    const as::Counts c = as::run_sweep(copy, o);
    return {now() - start, c};
}

// Seconds of `calls` rejection probabilities, half at each of the two
// critical values, by the chosen kernel variant's vector path
// (rejection_batch: rejection_lanes vector by vector, as the power kernel
// evaluates a probability outside its grouped path) on statistics spread
// over [0, 40] in a scrambled order, best of three.
double probability_seconds(std::int64_t calls) {
    constexpr int kBlock = 4096;
    std::vector<double> x(kBlock), p(kBlock);
    for (int i = 0; i < kBlock; ++i) x[i] = static_cast<double>((i * 2654435761u) % 4001) * 0.01;
    const auto batch = as::kernel_table(as::KernelVariant::kAuto).rejection_batch;
    volatile double sink = 0;
    double best = 1e300;
    for (int rep = 0; rep < 3; ++rep) {
        const double start = now();
        for (std::int64_t done = 0; done < calls; done += 2 * kBlock) {
            batch(x.data(), kBlock, as::kThreshold5, p.data());
            sink = sink + p[0];
            batch(x.data(), kBlock, as::kThreshold1, p.data());
            sink = sink + p[0];
        }
        best = std::fmin(best, now() - start);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    as::ParamTable example;
    if (!bench::read_example("admixsweep_power_bench", argc, argv, example)) return 1;
    as::ParamTable study = example;
    study[as::kH1 - 1].count = study[as::kH2 - 1].count = 5;
    as::ParamTable c = bench::wide_grids(example).c;
    for (int k = as::kF0_1; k <= as::kF2_2; ++k) c[k - 1].count = 1;
    struct Grid {
        const char* name;
        as::ParamTable table;
    };
    const Grid grids[] = {{"study-shaped: example, h 5 x 5", study},
                          {"(c) h 60 x 60, one value of each penetrance", c}};
    std::printf(
        "one thread; best of 3 alternating runs; P(X, c) alone = the rejection probability's "
        "calls of a --power run (2 per point and critical value) by the kernel's vector path, "
        "timed apart; --power by level: as with --breakdown (the sums of every level)\n\n"
        "| grid | points | plain ns/pt | point path ns/pt | --power ns/pt | against plain | "
        "against point path | --power by level ns/pt | P(X, c) alone ns/pt |\n"
        "|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    bool same = true;
    for (const Grid& g : grids) {
        const std::int64_t n = points_of(g.table);
        double best[4] = {1e300, 1e300, 1e300, 1e300};
        for (int rep = 0; rep < 3; ++rep) {
            const Run plain = sweep(g.table, 0, as::Certification::kOn);
            const Run point = sweep(g.table, 0, as::Certification::kOff);
            const Run power = sweep(g.table, 1, as::Certification::kOn);
            const Run levels = sweep(g.table, 2, as::Certification::kOn);
            same = same && plain.counts.at5 == power.counts.at5 &&
                   plain.counts.at1 == power.counts.at1 && point.counts.at5 == plain.counts.at5 &&
                   levels.counts.at5 == plain.counts.at5 && levels.counts.at1 == plain.counts.at1;
            best[0] = std::fmin(best[0], plain.seconds);
            best[1] = std::fmin(best[1], point.seconds);
            best[2] = std::fmin(best[2], power.seconds);
            best[3] = std::fmin(best[3], levels.seconds);
        }
        // Two probabilities per point and critical value, two critical values.
        const double p = probability_seconds(4 * n);
        const double per = 1e9 / static_cast<double>(n);
        std::printf("| %s | %lld | %.3f | %.3f | %.3f | %.2fx | %.2fx | %.3f | %.3f |\n", g.name,
                    static_cast<long long>(n), best[0] * per, best[1] * per, best[2] * per,
                    best[2] / best[0], best[2] / best[1], best[3] * per, p * per);
    }
    std::printf("\nresults %s\n", same ? "identical" : "DIFFER");
    return same ? 0 : 1;
}
