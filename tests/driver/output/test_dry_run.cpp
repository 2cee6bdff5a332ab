// The estimate line of the dry run's listing.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "driver/output/dry_run.h"

namespace {

// Two significant digits, without exponents, and larger units for long runs;
// the edges where rounding carries into another digit or unit.
TEST(DryRun, EstimateInTwoSignificantDigits) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {1e-7, "0.0001 s"},  // the sample's floor
        {0.0038, "0.0038 s"},
        {3.44, "3.4 s"},
        {9.96, "10 s"},
        {99.4, "99 s"},
        {99.6, "100 s"},
        {119, "120 s"},
        {120, "120 s (2 min)"},
        {1234, "1200 s (21 min)"},
        {7199, "7200 s (120 min)"},
        {7200, "7200 s (2 h)"},
        {86400, "86000 s (24 h)"},
        {350000, "350000 s (4.1 days)"},
        {2 * 365 * 86400.0, "63000000 s (2 years)"},
        {8.4e8, "840000000 s (27 years)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(admixsweep::estimate_text(c.seconds), c.text) << c.seconds;
}

TEST(DryRun, EstimateLine) {
    char buffer[256] = {};
    std::FILE* out = fmemopen(buffer, sizeof buffer - 1, "w");
    ASSERT_TRUE(admixsweep::write_dry_run_estimate(out, 3.44, 1));
    ASSERT_TRUE(admixsweep::write_dry_run_estimate(out, 1234, 15));
    std::fclose(out);
    EXPECT_EQ(std::string(buffer),
              "estimate\tabout 3.4 s on 1 thread\n"
              "estimate\tabout 1200 s (21 min) on 15 threads\n");
}

}  // namespace
