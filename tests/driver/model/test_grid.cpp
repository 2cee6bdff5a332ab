#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "driver/model/grid.h"

namespace {

using admixsweep::dmin;
using admixsweep::grid_value;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(Dmin, SmallerFirstEqualSecondNaNFirst) {
    const struct {
        double a, b, expected;
    } cases[] = {
        {1.0, 2.0, 1.0},
        {2.0, 1.0, 1.0},
        {-INFINITY, 0.0, -INFINITY},
        {3.0, INFINITY, 3.0},
    };
    for (const auto& c : cases) EXPECT_EQ(dmin(c.a, c.b), c.expected) << c.a << " " << c.b;
    // Equal arguments give the second one: visible in the sign of zero.
    EXPECT_TRUE(std::signbit(dmin(0.0, -0.0)));
    EXPECT_FALSE(std::signbit(dmin(-0.0, 0.0)));
    // Either argument NaN: the first one.
    EXPECT_TRUE(std::isnan(dmin(kNaN, 1.0)));
    EXPECT_EQ(dmin(1.0, kNaN), 1.0);
    EXPECT_EQ(-dmin(-0.2, -kNaN), 0.2);  // the larger, with a NaN candidate, keeps the old value
}

TEST(GridValue, Rule) {
    EXPECT_EQ(grid_value(0.7, 99.0, 1, 1), 0.7);  // count 1: low, high unused
    EXPECT_EQ(grid_value(0.7, kNaN, 1, 1), 0.7);
    // Five values from 0.1 to 0.5; the last is high up to rounding.
    const double expected[] = {0.1, 0.2, 0.30000000000000004, 0.4, 0.5};
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(grid_value(0.1, 0.5, i, 5), expected[i - 1]) << i;
    // Descending range.
    EXPECT_EQ(grid_value(0.3, 0.1, 1, 3), 0.3);
    EXPECT_EQ(grid_value(0.3, 0.1, 2, 3), 0.2);
    EXPECT_EQ(grid_value(0.3, 0.1, 3, 3), 0.1);
    // Percent range 1..50 in 50 steps after division by 100.
    EXPECT_EQ(grid_value(0.01, 0.5, 1, 50), 0.01);
    EXPECT_EQ(grid_value(0.01, 0.5, 50, 50), 0.49999999999999994);  // high up to rounding
    // The order of operations is difference, product, quotient, sum:
    // (0.3 - 0.0) * 1 / 3 + 0.0 differs from 0.3 * (1.0 / 3).
    EXPECT_EQ(grid_value(0.0, 0.3, 2, 4), 0.3 * 1.0 / 3.0);
    EXPECT_EQ(grid_value(0.0, 0.3, 2, 4), 0.09999999999999999);
}

TEST(GridValue, DerivedBoundsOfP2) {
    // p1 = 0.4 with entry 5 = (0.1, 0.5) and factors (0.5, 2.0): bounds 0.2 and 0.5.
    double p1 = 0.4;
    double lo = -dmin(-0.5 * p1, -0.1);
    double hi = dmin(2.0 * p1, 0.5);
    EXPECT_EQ(lo, 0.2);
    EXPECT_EQ(hi, 0.5);
    EXPECT_EQ(grid_value(lo, hi, 2, 3), 0.35);
}

}  // namespace
