// What the two-parameter maps cost: on the benchmark's large grid (c) or the
// study-shaped grid (GRID "study": 5 x 5 h planes, 3 N), one thread, the plain sweep (the report
// line only) against the splitting kernel with the breakdown's tally alone and with maps: three
// pairs of plane levels (t:p2, p1:q1, g:theta), three pairs that need the kernel's finer families
// (t:h(1), t:N, h(1):N), a mixed three (t:p2, t:N, h(1):h(2)) and every pair of the grid's levels
// with more than one value. The runs go round in turn, so that all see the same machine load, and
// the best of each is compared; the three finer families alone show what each costs. Each run goes
// with certification off (every point by the plane kernel: the per-point cost the maps add) and on
// (the default engine), each against the plain run of the same certification.
//
// Usage: admixsweep_maps_bench [EXAMPLE_PARAMETER_FILE] [ROUNDS] [GRID: c or study]

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_grids.h"
#include "driver/engine/level_tally.h"
#include "driver/engine/map_tally.h"
#include "driver/engine/sweep.h"
#include "driver/input/params.h"

namespace {

using admixsweep::Counts;
using admixsweep::LevelTally;
using admixsweep::MapPair;
using admixsweep::ParamTable;

struct Mode {
    const char* name;
    bool split;                  // the splitting kernel with the breakdown's tally
    std::vector<MapPair> pairs;  // the maps
};

}  // namespace

int main(int argc, char** argv) {
    using namespace admixsweep;
    ParamTable example;
    if (!bench::read_example("admixsweep_maps_bench", argc > 1 ? 2 : 1, argv, example)) return 1;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const bool study = argc > 3 && std::strcmp(argv[3], "study") == 0;
    if (argc > 3 && !study && std::strcmp(argv[3], "c") != 0) {
        std::fprintf(stderr, "admixsweep_maps_bench: GRID must be c or study\n");
        return 1;
    }
    const ParamTable table = study ? bench::study_grid(example) : bench::wide_grids(example).c;
    const std::vector<double> two = {kThreshold5, kThreshold1};

    const Mode modes[] = {
        {"plain (report line only)", false, {}},
        {"split + tally (--breakdown)", true, {}},
        {"3 maps of plane levels (t:p2 p1:q1 g:theta)",
         true,
         {{kT, kP2}, {kP1, kQ1}, {kG, kTheta}}},
        {"3 maps t:p2 t:N h1:h2", true, {{kT, kP2}, {kT, kN}, {kH1, kH2}}},
        {"3 maps t:h1 t:N h1:N", true, {{kT, kH1}, {kT, kN}, {kH1, kN}}},
        {"1 map t:h1 (plane x point)", true, {{kT, kH1}}},
        {"1 map t:N (plane x N)", true, {{kT, kN}}},
        {"1 map h1:N (point x N)", true, {{kH1, kN}}},
        {"every pair (120 maps)", true, every_map_pair(table)},
    };
    constexpr int kModes = sizeof modes / sizeof modes[0];
    const Certification kinds[2] = {Certification::kOff, Certification::kOn};
    double best[2][kModes];
    for (auto& row : best)
        for (double& b : row) b = 1e300;
    Counts first;
    bool same = true;
    for (int r = 0; r < rounds; ++r) {
        for (int m = 0; m < kModes; ++m) {
            for (int k = 0; k < 2; ++k) {
                const Mode& mode = modes[m];
                ParamTable copy = table;
                SweepOptions o;
                o.threads = 1;
                o.certification = kinds[k];
                LevelTally tally(table, 2, mode.pairs);
                if (mode.split) {
                    o.critical = two;
                    o.tally = &tally;
                }
                const double start = bench::now();
                const Counts c = run_sweep(copy, o);
                const double seconds = bench::now() - start;
                if (seconds < best[k][m]) best[k][m] = seconds;
                if (r == 0 && m == 0 && k == 0) first = c;
                if (c.at5 != first.at5 || c.at1 != first.at1) same = false;
            }
        }
    }
    const double per = 1e9 / static_cast<double>(bench::points_of(table));
    std::printf(
        "two-parameter maps on %s, %lld points, one thread, two critical values, "
        "best of %d rounds\n\n",
        study ? "the study-shaped grid" : "grid (c)",
        static_cast<long long>(bench::points_of(table)), rounds);
    bench::print_off_on_table(modes, best[0], best[1], kModes, per);
    std::printf("\nreport counts %s\n", same ? "identical in every mode and round" : "DIFFER");
    return same ? 0 : 1;
}
