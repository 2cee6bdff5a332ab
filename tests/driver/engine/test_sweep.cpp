#include <gtest/gtest.h>

#include <vector>

#include "driver/engine/sweep.h"
#include "driver/engine/sweep_reference.h"
#include "driver/engine/visit_grid.h"
#include "driver/model/sweep_order.h"

namespace {

using admixsweep::Counts;
using admixsweep::ParamTable;
using admixsweep::sweep_reference;

// Every entry at a single value: the table of one grid point.
ParamTable single_point() {
    ParamTable P;
    const double lows[16] = {0.5,  5,   0.01, 500,  0.3, 0.2, 1.0, 1.0,
                             0.05, 0.1, 0.3,  0.05, 0.1, 0.3, 0.5, 0.5};
    for (int k = 0; k < 16; ++k) P[k] = {lows[k], lows[k], 1};
    return P;
}

TEST(SweepReference, RaisedLowsPersistForTheRestOfTheSweep) {
    const struct {
        const char* name;
        admixsweep::ParamRange e9, e10, e11, e12;
        double low10, low11;  // the lows the sweep leaves behind
    } cases[] = {
        // Ascending f0(1): the low of f1(1) ends at the last f0(1).
        {"ascending", {0.1, 0.3, 3}, {0.0, 0.5, 2}, {0.0, 1.0, 1}, {0.0, 0.0, 1}, 0.3, 0.5},
        // Descending f0(1): the first value raises the low to 0.3 for good.
        {"descending", {0.3, 0.1, 3}, {0.0, 0.5, 2}, {0.0, 1.0, 1}, {0.0, 0.0, 1}, 0.3, 0.5},
        // f2(1) is raised by f1(1) across passes of f0(2).
        {"across passes", {0.0, 0.0, 1}, {0.1, 0.5, 2}, {0.0, 1.0, 2}, {0.0, 0.1, 2}, 0.1, 0.5},
        // A raised low above high: the grid of f1(1) then descends to 0.2.
        {"above high", {0.6, 0.6, 1}, {0.0, 0.2, 2}, {0.0, 1.0, 1}, {0.0, 0.0, 1}, 0.6, 0.6},
    };
    for (const auto& c : cases) {
        ParamTable P = single_point();
        P[8] = c.e9;
        P[9] = c.e10;
        P[10] = c.e11;
        P[11] = c.e12;
        sweep_reference(P);
        EXPECT_EQ(P[9].low, c.low10) << c.name;
        EXPECT_EQ(P[10].low, c.low11) << c.name;
        EXPECT_EQ(P[9].high, c.e10.high) << c.name;  // highs never change
    }
}

TEST(SweepReference, EmptyLevelRunsNothing) {
    ParamTable P = single_point();
    P[14].count = 0;
    P[8] = {0.2, 0.4, 2};
    Counts c = sweep_reference(P);
    EXPECT_EQ(c.at5, 0);
    EXPECT_EQ(c.at1, 0);
    // The outer levels still ran and raised.
    EXPECT_EQ(P[9].low, 0.4);
}

TEST(SweepReference, AllPenetrancesZeroCountsEveryPoint) {
    // K = 0 everywhere: both statistics are NaN and every point counts twice.
    ParamTable P = single_point();
    for (int k = 8; k < 14; ++k) P[k] = {0.0, 0.0, 1};
    P[0] = {0.2, 0.8, 3};
    P[15] = {0.1, 0.9, 4};
    Counts c = sweep_reference(P);
    EXPECT_EQ(c.at5, 12);
    EXPECT_EQ(c.at1, 12);
}

TEST(SweepReference, OneSubpopulationNeverDisagrees) {
    // t = 0 and t = 1 only: both tests see the same population.
    ParamTable P = single_point();
    P[0] = {0.0, 1.0, 2};
    P[14] = {0.0, 1.0, 5};
    P[15] = {1.0, 0.0, 5};
    P[3] = {50, 5000, 4};
    Counts c = sweep_reference(P);
    EXPECT_EQ(c.at5, 0);
    EXPECT_EQ(c.at1, 0);
}

// Every point once, in the order of the sixteen nested loops: the indices,
// read outermost level first, count up like the digits of a number, and the
// values are those the levels had when the point was reached.
TEST(VisitGrid, VisitsEveryPointOnceInSweepOrder) {
    ParamTable P = single_point();
    P[8] = {0.1, 0.3, 3};  // f0(1), outermost: raises the low of f1(1)
    P[9] = {0.0, 0.5, 2};  // f1(1)
    P[0].count = 2;        // t
    P[6].count = 3;        // p2, derived from p1
    P[4] = {0.2, 0.4, 2};  // p1
    P[15].count = 2;       // h(2), innermost
    std::vector<std::vector<std::int32_t>> visits;
    std::vector<double> f1_1;
    admixsweep::visit_grid(P, [&](const admixsweep::GridPoint& point) {
        std::vector<std::int32_t> digits;
        for (int entry : admixsweep::kLevelEntry) digits.push_back(point.index[entry - 1]);
        visits.push_back(digits);
        f1_1.push_back(point.value(admixsweep::kF1_1));
    });
    ASSERT_EQ(visits.size(), 3u * 2 * 2 * 3 * 2 * 2);
    for (std::size_t i = 1; i < visits.size(); ++i)
        EXPECT_LT(visits[i - 1], visits[i]) << "visit " << i;
    // f1(1) starts at the current f0(1) in each of its passes.
    EXPECT_EQ(f1_1.front(), 0.1);
    EXPECT_EQ(f1_1[visits.size() / 3], 0.2);
    EXPECT_EQ(f1_1[2 * visits.size() / 3], 0.3);
    EXPECT_EQ(f1_1.back(), 0.5);
}

}  // namespace
