#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "driver/model/derived_bounds.h"
#include "driver/model/grid.h"

namespace {

using admixsweep::derived_bounds;
using admixsweep::DerivedBounds;
using admixsweep::dmin;
using admixsweep::grid_value;
using admixsweep::ParamRange;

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

TEST(DerivedBounds, FactorsOfTheSubpopulationOneValueWithinItsLimits) {
    // p1 = 0.4 with entry 5 = (0.1, 0.5) and factors (0.5, 2.0): bounds 0.2 and 0.5.
    const ParamRange factors = {0.5, 2.0, 3}, limits = {0.1, 0.5, 5};
    const DerivedBounds b = derived_bounds(factors, limits, 0.4);
    EXPECT_EQ(b.lo, 0.2);
    EXPECT_EQ(b.hi, 0.5);
    EXPECT_EQ(grid_value(b.lo, b.hi, 2, 3), 0.35);

    const struct {
        const char* name;
        ParamRange factors, limits;
        double x1, lo, hi;
    } cases[] = {
        // The products inside the limits are the bounds.
        {"inside", {0.5, 1.5, 2}, {0.0, 1.0, 2}, 0.4, 0.2, 0.6000000000000001},
        // factors.low * x1 above limits.high: the lower bound exceeds the upper.
        {"crossing", {3.0, 4.0, 2}, {0.1, 0.5, 2}, 0.3, 0.8999999999999999, 0.5},
        // dmin keeps its first argument, the product, when either is NaN.
        {"NaN value", {0.5, 2.0, 2}, {0.1, 0.5, 2}, kNaN, kNaN, kNaN},
        {"NaN limits", {0.5, 2.0, 2}, {kNaN, kNaN, 2}, 0.2, 0.1, 0.4},
    };
    for (const auto& c : cases) {
        const DerivedBounds d = derived_bounds(c.factors, c.limits, c.x1);
        EXPECT_TRUE(d.lo == c.lo || (std::isnan(d.lo) && std::isnan(c.lo)))
            << c.name << " " << d.lo;
        EXPECT_TRUE(d.hi == c.hi || (std::isnan(d.hi) && std::isnan(c.hi)))
            << c.name << " " << d.hi;
    }
    // Equal candidates: the limit's zero, as dmin gives the second of two equals.
    EXPECT_FALSE(std::signbit(derived_bounds({0.5, 1.0, 2}, {0.0, -0.0, 2}, -0.0).lo));
    EXPECT_TRUE(std::signbit(derived_bounds({0.5, 1.0, 2}, {0.0, -0.0, 2}, 0.0).hi));
}

}  // namespace
