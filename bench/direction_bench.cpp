// What counting which way the tests disagree costs: on the benchmark's large
// grid (c), one thread, the plain sweep (the report line only) against the
// splitting kernel at the two specified critical values and at two more
// (5e-8's upper point and 2.5), without a tally (the counts alone) and with
// the breakdown's tally; each with certification off (every point by the
// plane kernel: the per-point cost) and on (the default engine). The ten runs
// go round in turn, so that all see the same machine load, and the best of
// each is compared with the plain run of the same certification.
//
// Usage: admixsweep_direction_bench [EXAMPLE_PARAMETER_FILE] [ROUNDS]

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_grids.h"
#include "driver/engine/level_tally.h"
#include "driver/engine/sweep.h"
#include "driver/input/params.h"
#include "driver/model/critical_values.h"

namespace {

using admixsweep::Counts;
using admixsweep::LevelTally;
using admixsweep::ParamTable;

struct Mode {
    const char* name;
    bool extra;  // two critical values besides the specified ones
    bool split;  // the splitting kernel
    bool tally;  // with the breakdown's tally
};

}  // namespace

int main(int argc, char** argv) {
    ParamTable example;
    if (!bench::read_example("admixsweep_direction_bench", argc > 1 ? 2 : 1, argv, example))
        return 1;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const ParamTable table = bench::wide_grids(example).c;
    admixsweep::CriticalValues critical;
    std::string error;
    critical.add_alpha("5e-8", error);
    critical.add_value("2.5", error);
    const std::vector<double> two = {admixsweep::kThreshold5, admixsweep::kThreshold1};

    const Mode modes[] = {
        {"plain (report line only)", false, false, false},
        {"split, 2 critical values", false, true, false},
        {"split, 4 critical values", true, true, false},
        {"split + tally, 2 critical values (--breakdown)", false, true, true},
        {"split + tally, 4 critical values", true, true, true},
    };
    constexpr int kModes = sizeof modes / sizeof modes[0];
    const admixsweep::Certification kinds[2] = {admixsweep::Certification::kOff,
                                                admixsweep::Certification::kOn};
    double best[2][kModes];
    for (auto& row : best)
        for (double& b : row) b = 1e300;
    Counts first[kModes];
    bool same = true;
    for (int r = 0; r < rounds; ++r) {
        for (int m = 0; m < kModes; ++m) {
            for (int k = 0; k < 2; ++k) {
                const Mode& mode = modes[m];
                ParamTable copy = table;
                admixsweep::SweepOptions o;
                o.threads = 1;
                o.certification = kinds[k];
                if (mode.split) o.critical = mode.extra ? critical.values() : two;
                LevelTally tally(table, static_cast<int>(o.critical.size()));
                if (mode.tally) o.tally = &tally;
                const double start = bench::now();
                const Counts c = admixsweep::run_sweep(copy, o);
                const double seconds = bench::now() - start;
                if (seconds < best[k][m]) best[k][m] = seconds;
                if (r == 0 && k == 0) first[m] = c;
                // Every mode the same report counts; the split the same every
                // round and with certification on or off.
                if (c.at5 != first[0].at5 || c.at1 != first[0].at1) same = false;
                for (std::size_t j = 0; j < c.critical.size(); ++j)
                    if (c.critical[j].spurious != first[m].critical[j].spurious ||
                        c.critical[j].masked != first[m].critical[j].masked ||
                        c.critical[j].undefined != first[m].critical[j].undefined)
                        same = false;
            }
        }
    }
    const double per = 1e9 / static_cast<double>(bench::points_of(table));
    std::printf("direction split on grid (c), %lld points, one thread, best of %d rounds\n\n",
                static_cast<long long>(bench::points_of(table)), rounds);
    bench::print_off_on_table(modes, best[0], best[1], kModes, per);
    std::printf("\ncounts %s\n", same ? "identical in every mode and round" : "DIFFER");
    return same ? 0 : 1;
}
