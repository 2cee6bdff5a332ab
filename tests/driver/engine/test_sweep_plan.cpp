// The penetrance walk (the order-dependent part of the sweep) and the cutting
// of the rest of the grid into numbered units.

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "driver/engine/sweep_plan.h"
#include "support/table_testing.h"

namespace {

using admixsweep_test::single_point_table;

using admixsweep::make_plan;
using admixsweep::ParamRange;
using admixsweep::ParamTable;
using admixsweep::PenetranceTuple;
using admixsweep::PenetranceWalk;
using admixsweep::PlanShape;
using admixsweep::SweepPlan;

// Runs the walk to its end and keeps each tuple in the order it came. `P` is taken by reference
// because the walk writes the raised lows into it, so afterwards the caller's table holds the lows
// the sweep leaves behind.
std::vector<PenetranceTuple> walk_all(ParamTable& P) {
    std::vector<PenetranceTuple> v;
    PenetranceWalk walk(P);
    PenetranceTuple t;
    while (walk.next(t)) v.push_back(t);
    return v;
}

// Each case sets a few penetrance entries and lists the values two watched entries take, tuple by
// tuple. A low is raised to the current value of the entry before it in its subpopulation and
// never falls back, so the order of the tuples decides their values.
TEST(PenetranceWalk, RaisedLowsFollowTheSweepOrder) {
    struct Case {
        const char* name;
        // Entries are numbered from 1 here and in `watch1` and `watch2`, while the table is
        // indexed from 0; hence `e.first - 1` below.
        std::vector<std::pair<int, ParamRange>> entries;
        // Expected (value of the first, value of the second watched entry).
        int watch1, watch2;
        std::vector<std::pair<double, double>> values;
    } cases[] = {
        // f1(1) starts at the current f0(1) when f0(1) ascends.
        {"ascending f0(1)",
         {{9, {0.1, 0.3, 3}}, {10, {0.0, 0.5, 2}}},
         9,
         10,
         {{0.1, 0.1}, {0.1, 0.5}, {0.2, 0.2}, {0.2, 0.5}, {0.3, 0.3}, {0.3, 0.5}}},
        // The first f0(1) raises the low of f1(1) to 0.3 for good.
        {"descending f0(1)",
         {{9, {0.3, 0.1, 3}}, {10, {0.0, 0.5, 2}}},
         9,
         10,
         {{0.3, 0.3}, {0.3, 0.5}, {0.2, 0.3}, {0.2, 0.5}, {0.1, 0.3}, {0.1, 0.5}}},
        // f2(1) keeps the low that f1(1) = 0.5 left in the first pass of f0(2).
        {"across passes of f0(2)",
         {{9, {0.0, 0.0, 1}}, {12, {0.0, 0.0, 2}}, {10, {0.1, 0.5, 2}}, {11, {0.0, 1.0, 2}}},
         10,
         11,
         {{0.1, 0.1},
          {0.1, 1.0},
          {0.5, 0.5},
          {0.5, 1.0},
          {0.1, 0.5},
          {0.1, 1.0},
          {0.5, 0.5},
          {0.5, 1.0}}},
        // Subpopulation 2 alike: f1(2) from f0(2), f2(2) from f1(2).
        {"subpopulation 2",
         {{12, {0.2, 0.2, 1}}, {13, {0.0, 0.1, 2}}, {14, {0.0, 0.05, 2}}},
         13,
         14,
         {{0.2, 0.2}, {0.2, 0.05}, {0.1, 0.2}, {0.1, 0.05}}},
    };
    // Picks the tuple field for a 1-based entry number; the default branch is entry 14.
    auto value = [](const PenetranceTuple& t, int k) {
        switch (k) {
            case 9:
                return t.f0_1;
            case 10:
                return t.f1_1;
            case 11:
                return t.f2_1;
            case 12:
                return t.f0_2;
            case 13:
                return t.f1_2;
            default:
                return t.f2_2;
        }
    };
    for (const Case& c : cases) {
        ParamTable P = single_point_table();
        // Zero raises nothing, so entries a case leaves out add no tuples and cannot disturb the
        // lows it watches.
        for (int k = 9; k <= 14; ++k) P[k - 1] = {0.0, 0.0, 1};
        for (const auto& e : c.entries) P[e.first - 1] = e.second;
        const std::vector<PenetranceTuple> tuples = walk_all(P);
        // Must stop the test on a mismatch, since the loop below indexes `c.values` by tuple
        // number.
        ASSERT_EQ(tuples.size(), c.values.size()) << c.name;
        for (std::size_t i = 0; i < tuples.size(); ++i) {
            // Ordinals count from 0 in walk order, without gaps.
            EXPECT_EQ(tuples[i].ordinal, static_cast<std::int64_t>(i)) << c.name;
            EXPECT_NEAR(value(tuples[i], c.watch1), c.values[i].first, 1e-15) << c.name << i;
            EXPECT_NEAR(value(tuples[i], c.watch2), c.values[i].second, 1e-15) << c.name << i;
        }
    }
}

// With no f1(2) values no tuple comes out, yet the walk must still step the outer levels, because
// the lows they raise stay in the table.
TEST(PenetranceWalk, EmptyInnerLevelStillRunsTheOuterOnes) {
    ParamTable P = single_point_table();
    for (int k = 9; k <= 14; ++k) P[k - 1] = {0.0, 0.0, 1};
    P[8] = {0.1, 0.4, 2};   // f0(1)
    P[11] = {0.3, 0.2, 2};  // f0(2)
    P[9] = {0.0, 0.9, 3};   // f1(1): raises f2(1)
    P[12].count = 0;        // f1(2): nothing below it
    EXPECT_TRUE(walk_all(P).empty());
    EXPECT_DOUBLE_EQ(P[9].low, 0.4);  // last f0(1)
    // f0(2) descends from 0.3 to 0.2: the first value raises the low of f1(2), the second is
    // smaller and leaves it.
    EXPECT_EQ(P[12].low, 0.3);        // largest f0(2)
    EXPECT_EQ(P[10].low, 0.9);        // f2(1) raised by f1(1) up to its high
    EXPECT_EQ(P[13].low, 0.0);        // f2(2): level 4 never ran
}

// A tile takes as many columns as fit in `tile_points`, then as many rows as still fit; the block
// counts round up. For 70 x 65 with 4096 points: 65 columns, 4096 / 65 = 63 rows, and 70 rows need
// 2 blocks. A row longer than a tile, as in 2 x 5000, is cut into column blocks of one-row tiles.
TEST(SweepPlan, TilesCoverThePlane) {
    struct Case {
        std::int32_t n15, n16, tile_points;
        std::int32_t rows, cols, row_blocks, col_blocks;
    } cases[] = {
        {3, 3, 4096, 3, 3, 1, 1}, {70, 65, 4096, 63, 65, 2, 1}, {2, 5000, 4096, 1, 4096, 2, 2},
        {10, 3, 5, 1, 3, 10, 1},  {7, 1, 3, 3, 1, 3, 1},        {1, 1, 1, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        ParamTable P = single_point_table();
        P[14].count = c.n15;
        P[15].count = c.n16;
        PlanShape shape;
        shape.tile_points = c.tile_points;
        const SweepPlan plan = make_plan(P, shape);
        EXPECT_EQ(plan.tile_rows, c.rows) << c.n15 << "x" << c.n16;
        EXPECT_EQ(plan.tile_cols, c.cols) << c.n15 << "x" << c.n16;
        EXPECT_EQ(plan.row_blocks, c.row_blocks) << c.n15 << "x" << c.n16;
        EXPECT_EQ(plan.col_blocks, c.col_blocks) << c.n15 << "x" << c.n16;
        EXPECT_LE(static_cast<std::int64_t>(plan.tile_rows) * plan.tile_cols, c.tile_points);
    }
}

// Levels are split from the outermost inwards until a unit is small enough. Split down to g, a
// unit would hold 4 x 5 = 20 points; splitting theta too leaves the 5 values of N, which meets
// `unit_points`.
TEST(SweepPlan, UnitsNumberEveryCombinationOfSplitIndicesOnce) {
    ParamTable P = single_point_table();
    P[0].count = 3;  // t
    P[1].count = 2;  // g
    P[2].count = 4;  // theta
    P[3].count = 5;  // N
    P[8].count = 2;  // f0(1)
    PlanShape shape;
    shape.unit_points = 5;
    shape.n_chunk = 2;
    const SweepPlan plan = make_plan(P, shape);
    // tile (1), t (3), g (2), theta (4): 24 units of 5 points per tuple.
    EXPECT_EQ(plan.part_depth, 4);
    EXPECT_EQ(plan.units_per_tuple, 24);
    EXPECT_EQ(plan.tuples, 2);
    EXPECT_EQ(admixsweep::unit_count(plan), 48);
    // Five values of N in chunks of 2 make 3 chunks, the last holding one value.
    EXPECT_EQ(plan.count[admixsweep::kLevelNChunk], 3);
    std::set<std::vector<std::int64_t>> seen;
    std::vector<std::int64_t> previous;
    for (std::int64_t s = 0; s < plan.units_per_tuple; ++s) {
        std::int64_t lo[admixsweep::kInnerLevels], hi[admixsweep::kInnerLevels];
        // Fills half-open index ranges, one per inner level, for split `s` of a tuple.
        admixsweep::unit_ranges(plan, s, lo, hi);
        std::vector<std::int64_t> key(lo, lo + plan.part_depth);
        for (int l = 0; l < admixsweep::kInnerLevels; ++l) {
            // The split levels are pinned to one index each; the deeper ones run in full within
            // the unit.
            if (l < plan.part_depth) {
                EXPECT_EQ(hi[l], lo[l] + 1);
                EXPECT_LT(lo[l], plan.count[l]);
            } else {
                EXPECT_EQ(lo[l], 0);
                EXPECT_EQ(hi[l], plan.count[l]);
            }
        }
        // Vectors compare lexicographically, outermost level first, so a rising key means that
        // units numbered in order follow the sweep. With 24 different keys for 1 x 3 x 2 x 4
        // combinations, none is left out.
        EXPECT_TRUE(previous.empty() || previous < key) << "split " << s;  // sweep order
        EXPECT_TRUE(seen.insert(key).second);
        previous = key;
    }
}

// Entries 9 and 14 are penetrances, so emptying them leaves no tuples; the others empty the grid
// beneath each tuple.
TEST(SweepPlan, EmptyGridHasNoUnits) {
    for (int k : {1, 4, 9, 14, 16}) {
        ParamTable P = single_point_table();
        P[k - 1].count = 0;
        EXPECT_EQ(admixsweep::unit_count(make_plan(P)), 0) << "entry " << k;
    }
}

// The table is stored by g with theta varying fastest: the pair (i, j) is at 2i + j, so g = 10
// with theta = 0.05 is element 3, 0.95^10 = 0.5987.
TEST(SweepPlan, RTableHoldsThePowerOfEveryPair) {
    ParamTable P = single_point_table();
    P[1] = {0.0, 20.0, 3};  // g
    P[2] = {0.0, 0.05, 2};  // theta
    const SweepPlan plan = make_plan(P);
    ASSERT_EQ(plan.R.size(), 6u);
    // (1 - theta)^g for g = 0, 10, 20 and theta = 0, 0.05.
    const double expected[6] = {1.0, 1.0, 1.0, 0.5987369392383787, 1.0, 0.3584859224085419};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(plan.R[i], expected[i], 1e-15) << i;
}

}  // namespace
