#ifndef ADMIXSWEEP_TESTS_TABLE_TESTING_H
#define ADMIXSWEEP_TESTS_TABLE_TESTING_H

// Helpers shared by the tests that generate parameter tables.

#include <cstdint>
#include <sstream>
#include <string>

#include "driver/engine/sweep_plan.h"
#include "driver/input/params.h"
#include "support/rng.h"

namespace admixsweep_test {

// The sixteen ranges with full precision, for failure messages.
inline std::string describe(const admixsweep::ParamTable& P) {
    std::ostringstream out;
    out.precision(17);
    for (int k = 0; k < 16; ++k)
        out << "entry " << k + 1 << ": " << P[k].low << " " << P[k].high << " " << P[k].count
            << "\n";
    return out.str();
}

// Lowers the largest count, one at a time, until the grid has at most
// `max_points` points.
inline void shrink_counts(admixsweep::ParamTable& P, std::int64_t max_points) {
    for (;;) {
        std::int64_t points = 1;
        int largest = 0;
        for (int k = 0; k < 16; ++k) {
            points *= P[k].count;
            if (P[k].count > P[largest].count) largest = k;
        }
        if (points <= max_points) return;
        --P[largest].count;
    }
}

// A random way of cutting the sweep into units, tiles and N chunks, from one
// point per unit and tile to the production sizes.
inline admixsweep::PlanShape draw_shape(Rng& rng) {
    static const std::int64_t units[] = {1, 2, 7, 50, 1 << 15};
    static const std::int32_t tiles[] = {1, 2, 3, 5, 8, 4096};
    static const std::int32_t chunks[] = {1, 2, 3, 64};
    admixsweep::PlanShape s;
    s.unit_points = units[rng.below(5)];
    s.tile_points = tiles[rng.below(6)];
    s.n_chunk = chunks[rng.below(4)];
    if (rng.chance(0.3)) s.max_table = 0;  // every value computed in place
    return s;
}

// examples/parameter.txt as the reader leaves it (theta divided by 100).
inline admixsweep::ParamTable example_table() {
    return admixsweep::ParamTable{{{0.1, 0.9, 3},
                                   {0, 20, 3},
                                   {0, 0.05, 3},
                                   {500, 2000, 3},
                                   {0.1, 0.5, 3},
                                   {0.05, 0.25, 3},
                                   {0.5, 1.5, 3},
                                   {0.5, 1.5, 3},
                                   {0.01, 0.05, 2},
                                   {0.02, 0.10, 2},
                                   {0.05, 0.30, 2},
                                   {0.01, 0.05, 2},
                                   {0.02, 0.10, 2},
                                   {0.05, 0.30, 2},
                                   {0.2, 0.8, 3},
                                   {0.2, 0.8, 3}}};
}

}  // namespace admixsweep_test

#endif
