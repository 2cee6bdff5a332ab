// The critical values of a run: the upper points of chi-square with one
// degree of freedom against values known independently, the order and the
// duplicates of the list, and the values an option refuses.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "driver/model/critical_values.h"

namespace {

using admixsweep::CriticalValues;

// How many doubles lie between positive finite x and y.
std::int64_t ulps(double x, double y) {
    std::int64_t a, b;
    std::memcpy(&a, &x, sizeof a);
    std::memcpy(&b, &y, sizeof b);
    return a > b ? a - b : b - a;
}

double point(double alpha) {
    double c = -1;
    EXPECT_TRUE(admixsweep::chisq1_upper_point(alpha, c)) << alpha;
    return c;
}

// The upper points, correctly rounded, from a 50-digit root of
// erfc(sqrt(c / 2)) = alpha (the chi-square(1) upper tail) for the double
// nearest each alpha.
TEST(ChiSquareUpperPoint, MatchesIndependentlyKnownValues) {
    const struct {
        double alpha, c;
    } cases[] = {
        {0.05, 3.841458820694126},     // 3.841458820694125865...
        {0.01, 6.634896601021215},     // 6.634896601021215101...
        {0.1, 2.7055434540954146},     // 2.705543454095414567...
        {5e-8, 29.716785489763062},    // 29.71678548976306262...
        {1e-300, 1373.8726312223941},  // 1373.872631222394137...
        {0.999999, 1.5707963268860577e-12},
    };
    for (const auto& k : cases) EXPECT_LE(ulps(point(k.alpha), k.c), 2) << k.alpha;
}

// The defining identity, independent of how the quantile is found: the upper
// tail of chi-square(1) at c is erfc(sqrt(c / 2)), which must give alpha back
// (to the rounding of erfc near its argument), across the whole range.
TEST(ChiSquareUpperPoint, UpperTailGivesTheLevelBack) {
    for (double alpha : {0.5, 0.05, 0.01, 1e-3, 5e-8, 1e-12, 1e-50, 1e-200, 1e-300, 0.9, 0.99,
                         0.999999, 1 - 1e-9}) {
        const double c = point(alpha);
        EXPECT_GT(c, 0);
        EXPECT_NEAR(std::erfc(std::sqrt(c / 2)) / alpha, 1.0, alpha > 1e-200 ? 1e-13 : 1e-11)
            << alpha;
    }
    // Smaller levels, larger critical values.
    EXPECT_LT(point(0.05), point(0.01));
    EXPECT_LT(point(1e-8), point(1e-9));
}

TEST(ChiSquareUpperPoint, RefusesLevelsOutsideTheOpenInterval) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double alpha : {0.0, -0.0, 1.0, -0.5, 1.5, nan, inf, -inf}) {
        double c = 7;
        EXPECT_FALSE(admixsweep::chisq1_upper_point(alpha, c)) << alpha;
        EXPECT_EQ(c, 7);
    }
}

TEST(CriticalValueList, SpecifiedValuesFirstThenTheOrderGiven) {
    CriticalValues v;
    std::string error;
    EXPECT_FALSE(v.extended());
    ASSERT_TRUE(v.add_alpha("5e-8", error)) << error;
    ASSERT_TRUE(v.add_value("2.5", error)) << error;
    ASSERT_TRUE(v.add_alpha("0.05", error)) << error;
    ASSERT_TRUE(v.add_value("0x1p-3", error)) << error;
    ASSERT_EQ(v.list().size(), 6u);
    EXPECT_EQ(v.list()[0].value, 3.8414);
    EXPECT_EQ(v.list()[1].value, 6.6345);
    EXPECT_EQ(v.list()[2].value, 29.716785489763062);
    EXPECT_EQ(v.list()[2].alpha, 5e-8);
    EXPECT_EQ(v.list()[3].value, 2.5);
    EXPECT_TRUE(std::isnan(v.list()[3].alpha));
    EXPECT_EQ(v.list()[4].value, point(0.05));  // not 3.8414: a value of its own
    EXPECT_EQ(v.list()[5].value, 0.125);
    EXPECT_TRUE(v.extended());
    EXPECT_EQ(v.values(),
              (std::vector<double>{3.8414, 6.6345, 29.716785489763062, 2.5, point(0.05), 0.125}));
}

// A value already in the list adds nothing; the first keeps its place and
// where it came from.
TEST(CriticalValueList, DuplicatesAddNothing) {
    CriticalValues v;
    std::string error;
    for (const char* text : {"3.8414", "6.6345", "2.5", "2.50", "25e-1"})
        ASSERT_TRUE(v.add_value(text, error)) << text << ": " << error;
    ASSERT_TRUE(v.add_alpha("0.01", error));
    ASSERT_TRUE(v.add_value("6.6348966010212154", error));  // the point of 0.01, as a value
    ASSERT_EQ(v.list().size(), 4u);
    EXPECT_EQ(v.list()[2].value, 2.5);
    EXPECT_EQ(v.list()[3].alpha, 0.01);
}

TEST(CriticalValueList, RefusesWhatIsNotAValueOrALevel) {
    const struct {
        bool alpha;
        const char* text;
        const char* error;
    } cases[] = {
        {false, "0", "invalid critical value '0' (expected a finite number above 0)"},
        {false, "-1", "invalid critical value '-1' (expected a finite number above 0)"},
        {false, "-0", "invalid critical value '-0' (expected a finite number above 0)"},
        {false, "inf", "invalid critical value 'inf' (expected a finite number above 0)"},
        {false, "nan", "invalid critical value 'nan' (expected a finite number above 0)"},
        {false, "1e999", "invalid critical value '1e999' (expected a finite number above 0)"},
        {false, "3.84x", "invalid critical value '3.84x' (expected a finite number above 0)"},
        {false, " 3", "invalid critical value ' 3' (expected a finite number above 0)"},
        {false, "", "invalid critical value '' (expected a finite number above 0)"},
        {true, "0", "invalid significance level '0' (expected a number above 0 and below 1)"},
        {true, "1", "invalid significance level '1' (expected a number above 0 and below 1)"},
        {true, "1.5", "invalid significance level '1.5' (expected a number above 0 and below 1)"},
        {true, "-0.05",
         "invalid significance level '-0.05' (expected a number above 0 and below 1)"},
        {true, "nan", "invalid significance level 'nan' (expected a number above 0 and below 1)"},
        {true, "5%", "invalid significance level '5%' (expected a number above 0 and below 1)"},
    };
    for (const auto& c : cases) {
        CriticalValues v;
        std::string error;
        EXPECT_FALSE(c.alpha ? v.add_alpha(c.text, error) : v.add_value(c.text, error)) << c.text;
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(v.list().size(), 2u);
    }
}

TEST(CriticalValueList, AtMostSixBesidesTheSpecifiedOnes) {
    CriticalValues v;
    std::string error;
    for (int i = 1; i <= 6; ++i) ASSERT_TRUE(v.add_value(std::to_string(i), error)) << error;
    EXPECT_TRUE(v.add_value("3", error));  // a duplicate still adds nothing
    EXPECT_FALSE(v.add_alpha("0.2", error));
    EXPECT_EQ(error, "too many critical values (at most 6 besides 3.8414 and 6.6345)");
    EXPECT_EQ(v.list().size(), 8u);
}

}  // namespace
