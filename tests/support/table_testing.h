#ifndef ADMIXSWEEP_TESTS_TABLE_TESTING_H
#define ADMIXSWEEP_TESTS_TABLE_TESTING_H

// Parameter tables for the tests: generated ones, fixed ones, their
// comparison and description.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>

#include "driver/engine/sweep_plan.h"
#include "driver/input/params.h"
#include "support/rng.h"

namespace admixsweep_test {

// A small table of ranges [0.1, 0.9] whose counts vary with the parameter,
// 1 + k % period for k = 0..15, with one empty level (k = 5, count 0: it has
// no words in a tally), for tallies and checkpoints of uneven shape.
inline admixsweep::ParamTable ragged_table(int period) {
    admixsweep::ParamTable table;
    for (int k = 0; k < 16; ++k) table[k] = {0.1, 0.9, 1 + k % period};
    table[5].count = 0;
    return table;
}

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

// Every entry at 0.5 with one value: the table of one grid point.
inline admixsweep::ParamTable single_point_table() {
    admixsweep::ParamTable P;
    for (admixsweep::ParamRange& e : P) e = {0.5, 0.5, 1};
    return P;
}

inline bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Equal lows, highs (bit for bit, so NaNs and signed zeros too) and counts.
inline ::testing::AssertionResult same_table(const admixsweep::ParamTable& a,
                                             const admixsweep::ParamTable& b) {
    for (int k = 0; k < 16; ++k) {
        if (!same_bits(a[k].low, b[k].low) || !same_bits(a[k].high, b[k].high) ||
            a[k].count != b[k].count)
            return ::testing::AssertionFailure()
                   << "entry " << k + 1 << " differs: " << a[k].low << " " << a[k].high << " "
                   << a[k].count << " vs " << b[k].low << " " << b[k].high << " " << b[k].count;
    }
    return ::testing::AssertionSuccess();
}

// The range of natural values of each entry (file order) that the
// generators draw from: shares, generations, theta as a fraction, N,
// frequencies, the p2 and q2 factors, penetrances, h.
inline constexpr double kNaturalRanges[16][2] = {
    {0, 1},   {0, 30},  {0, 0.2}, {10, 3000}, {0, 1},   {0, 1}, {0.2, 3}, {0.2, 3},
    {0, 0.3}, {0, 0.6}, {0, 1},   {0, 0.3},   {0, 0.6}, {0, 1}, {0, 1},   {0, 1},
};

// A value for an entry whose natural values lie in [lo, hi], now and then one
// of the values that stress the arithmetic.
inline double draw_value(Rng& rng, double lo, double hi) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    static const double specials[] = {0.0, -0.0, 1.0, kNaN, kInf, -kInf, -0.25, 1.5, 1e-300, 1e300};
    if (rng.chance(0.12))
        return specials[rng.below(static_cast<int>(sizeof specials / sizeof specials[0]))];
    return lo + (hi - lo) * rng.uniform();
}

// A small table: at most `max_points` grid points, descending ranges half the
// time, p2/q2 factors that put the derived bounds on either side, t at 0 or 1,
// theta above 100 percent, zeros, NaNs and infinities, now and then a count of
// 0 or below.
inline admixsweep::ParamTable generate_table(Rng& rng, std::int64_t max_points) {
    admixsweep::ParamTable P;
    for (int k = 0; k < 16; ++k) {
        P[k].low = draw_value(rng, kNaturalRanges[k][0], kNaturalRanges[k][1]);
        P[k].high = draw_value(rng, kNaturalRanges[k][0], kNaturalRanges[k][1]);
        static const int counts[] = {1, 1, 1, 2, 2, 2, 3, 4};
        P[k].count = counts[rng.below(8)];
    }
    // t exactly 0 or 1: the two populations coincide.
    if (rng.chance(0.15)) P[0] = {0.0, 1.0, 1 + rng.below(3)};
    if (rng.chance(0.1)) P[0] = {1.0, 1.0, 1};
    // theta above 100 percent: 1 - theta < 0 and R is NaN unless g is whole.
    if (rng.chance(0.1)) P[2] = {1.5, 2.0, 2};
    // Whole g with theta above 1: R finite and negative.
    if (rng.chance(0.05)) P[1] = {0.0, 3.0, 4};
    // All penetrances 0: every prevalence 0.
    if (rng.chance(0.05))
        for (int k = 8; k < 14; ++k) P[k] = {0.0, 0.0, 1 + rng.below(2)};
    shrink_counts(P, max_points);
    if (rng.chance(0.04)) P[rng.below(16)].count = -rng.below(2);
    return P;
}

// A small table with every count at least 1: descending ranges, raised lows
// that bite (penetrance lows above the controlling values, f0 ranges above
// the f1 ones), p2 and q2 bounds on either side, now and then t at 0 or 1,
// theta above 100 percent or a NaN end.
inline admixsweep::ParamTable generate_sweepable_table(Rng& rng, std::int64_t max_points) {
    admixsweep::ParamTable P;
    for (int k = 0; k < 16; ++k) {
        const double lo = kNaturalRanges[k][0], hi = kNaturalRanges[k][1];
        P[k].low = lo + (hi - lo) * rng.uniform();
        P[k].high = lo + (hi - lo) * rng.uniform();
        static const int counts[] = {1, 2, 2, 3, 3, 4, 5};
        P[k].count = counts[rng.below(7)];
    }
    if (rng.chance(0.15)) P[0] = {0.0, 1.0, 3};
    if (rng.chance(0.08)) P[2] = {1.5, 2.0, 2};
    if (rng.chance(0.05)) P[rng.below(16)].high = std::numeric_limits<double>::quiet_NaN();
    shrink_counts(P, max_points);
    return P;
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

// A grid of several tiles of the h plane (70 x 65), several chunks of N (130
// values), many planes per tuple, descending ranges and raised lows.
inline admixsweep::ParamTable several_tiles_table() {
    return admixsweep::ParamTable{{{0.1, 0.9, 2},
                                   {0, 20, 2},
                                   {0, 0.05, 1},
                                   {2000, 10, 130},
                                   {0.1, 0.5, 2},
                                   {0.05, 0.25, 1},
                                   {0.5, 1.5, 2},
                                   {0.5, 1.5, 1},
                                   {0.3, 0.01, 2},
                                   {0.02, 0.10, 1},
                                   {0.05, 0.30, 2},
                                   {0.01, 0.05, 1},
                                   {0.02, 0.10, 2},
                                   {0.05, 0.30, 1},
                                   {0.0, 1.0, 70},
                                   {0.9, 0.1, 65}}};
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
