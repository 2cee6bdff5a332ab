#ifndef ADMIXSWEEP_BENCH_GRIDS_H
#define ADMIXSWEEP_BENCH_GRIDS_H

// What both benchmark programs share: the grids they time, derived from the
// example file, their numbers of points, and the clock.

#include <chrono>
#include <cstdint>
#include <cstdio>

#include "driver/input/params.h"

#ifndef EXAMPLE_FILE
#define EXAMPLE_FILE "examples/parameter.txt"
#endif

namespace bench {

// Seconds on the steady clock.
inline double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The number of grid points of `P`: the product of its counts.
inline std::int64_t points_of(const admixsweep::ParamTable& P) {
    std::int64_t n = 1;
    for (const auto& e : P) n *= e.count;
    return n;
}

// Reads the example parameter file (argv[1] if given, else EXAMPLE_FILE) into
// `table`; on failure says why on standard error and returns false.
inline bool read_example(const char* program, int argc, char** argv,
                         admixsweep::ParamTable& table) {
    const char* example = argc > 1 ? argv[1] : EXAMPLE_FILE;
    std::FILE* f = std::fopen(example, "r");
    if (!f) {
        std::fprintf(stderr, "%s: cannot open '%s'\n", program, example);
        return false;
    }
    admixsweep::ParamFile file;
    admixsweep::ReadError error{0, ""};
    const bool ok = admixsweep::read_parameters(f, file, error);
    std::fclose(f);
    if (!ok) {
        std::fprintf(stderr, "%s:%d: %s\n", example, error.line, error.message.c_str());
        return false;
    }
    table = file.table;
    return true;
}

// (b) two innermost levels of 60 values each, the others small enough for
// the literal sweep; (b1) the same with one N, so that every point does all
// six divisions; (c) h 60 x 60 with the rest of the example grid, over 10^9
// points.
struct WideGrids {
    admixsweep::ParamTable b, b1, c;
};

inline WideGrids wide_grids(const admixsweep::ParamTable& example) {
    WideGrids g{example, example, example};
    const int small[16] = {2, 2, 2, 3, 2, 2, 2, 2, 2, 1, 1, 2, 1, 1, 60, 60};
    for (int k = 0; k < 16; ++k) g.b[k].count = small[k];
    g.b1 = g.b;
    g.b1[3].count = 1;
    g.b1[0].count = 6;
    g.c[14].count = 60;
    g.c[15].count = 60;
    return g;
}

// The study-shaped grid: the example's ranges with 5 x 5 h(1) x h(2)
// planes, 3 N and t, g, theta, p1, q1, p2, q2 at 5 values each (the
// penetrances at the example's 2): 3.75e8 points, the few values per
// parameter of the grids that studies write.
inline admixsweep::ParamTable study_grid(const admixsweep::ParamTable& example) {
    admixsweep::ParamTable g = example;
    // Entries: 0 t, 1 g, 2 theta, 3 N, 4 p1, 5 q1, 6 p2, 7 q2, 8..13
    // penetrances, 14 h(1), 15 h(2).
    for (int k : {0, 1, 2, 4, 5, 6, 7, 14, 15}) g[k].count = 5;
    g[3].count = 3;
    return g;
}

// Prints the table of runs with certification off and on: row m is
// modes[m].name, off[m] and on[m] the best seconds of mode m with
// certification off and on, each also against the plain run (mode 0) of the
// same certification; `per` turns seconds into ns per point.
template <typename Mode>
void print_off_on_table(const Mode* modes, const double* off, const double* on, int count,
                        double per) {
    std::printf(
        "| run | certification off ns/pt | against plain | certification on ns/pt | against "
        "plain |\n|---|---:|---:|---:|---:|\n");
    for (int m = 0; m < count; ++m)
        std::printf("| %s | %.3f | %+.1f%% | %.3f | %+.1f%% |\n", modes[m].name, off[m] * per,
                    (off[m] / off[0] - 1) * 100, on[m] * per, (on[m] / on[0] - 1) * 100);
}

}  // namespace bench

#endif
