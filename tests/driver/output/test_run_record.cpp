// The pieces of the run record, the dry-run listing and the closing summary
// that have a fixed text: timestamps, reals, the summary line.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "driver/output/dry_run.h"
#include "driver/output/run_record.h"
#include "driver/output/run_summary.h"

namespace {

using admixsweep::json_real;
using admixsweep::shortest_real;

TEST(RunRecord, TimestampsAreUtcWithMilliseconds) {
    // The case of -1 ms needs rounding down to the second before: cutting toward zero would stay
    // in 1970 with a negative fraction. The last case is a leap day in a century year, which
    // exists because 2000 is divisible by 400.
    const struct {
        long long ms;  // since 1970-01-01T00:00:00Z
        const char* text;
    } cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {999, "1970-01-01T00:00:00.999Z"},
        {-1, "1969-12-31T23:59:59.999Z"},
        {1797922862345, "2026-12-22T07:01:02.345Z"},
        {951782400000, "2000-02-29T00:00:00.000Z"},
    };
    for (const auto& c : cases) {
        // The clock's own duration may be finer than a millisecond. Milliseconds convert to it
        // without loss, so the braces compile without a cast.
        const std::chrono::system_clock::time_point t{std::chrono::milliseconds(c.ms)};
        EXPECT_EQ(admixsweep::utc_timestamp(t), c.text) << c.ms;
    }
}

TEST(RunRecord, RealsRoundTripAndNonFiniteOnesAreStrings) {
    const double inf = std::numeric_limits<double>::infinity();
    // Both forms use the fewest digits that read back as the same double, so 0.1 stays short while
    // 0.30000000000000004 needs 17 digits. The record writes 5 as "5.0", which keeps it a real for
    // a JSON reader. JSON has no number for NaN or infinity, so those become quoted strings.
    const struct {
        double v;
        const char* json;    // the record's form
        const char* listed;  // the dry run's form
    } cases[] = {
        {0.1, "0.1", "0.1"},
        {5, "5.0", "5"},
        {-0.0, "-0.0", "-0"},
        {0.30000000000000004, "0.30000000000000004", "0.30000000000000004"},
        {1e300, "1e+300", "1e+300"},
        {5e-324, "5e-324", "5e-324"},
        {std::nan(""), "\"nan\"", "nan"},
        {inf, "\"inf\"", "inf"},
        {-inf, "\"-inf\"", "-inf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(json_real(c.v).dump(), c.json) << c.listed;
        EXPECT_EQ(shortest_real(c.v), c.listed);
        // NaN is not equal to itself, and the record's non-finite forms are strings that
        // get<double>() would not accept, so the round trip is checked for finite values. As -0.0
        // == 0.0, the sign of zero is covered by the text comparisons above.
        if (std::isfinite(c.v)) {
            EXPECT_EQ(admixsweep::Record::parse(c.json).get<double>(), c.v) << c.json;
            EXPECT_EQ(std::strtod(c.listed, nullptr), c.v) << c.listed;
        }
    }
}

TEST(RunSummary, OneLineWithPointsTimeThreadsAndKernel) {
    // Long times are cut, not rounded: 3723.9 s is 1 h, 2 min and 3.9 s and prints as 1:02:03.
    // Hours do not wrap into days, so 90061 s gives 25:01:01. "thread" has a singular but "points"
    // does not, and the process count appears in the case with 3 processes but not in those with
    // 1.
    const struct {
        const char* program;
        long long points;
        double seconds;
        int threads, processes;
        const char* kernel;
        const char* text;
    } cases[] = {
        {"admixsweep", 6912, 0.123, 8, 1, "avx2",
         "admixsweep: 6912 points in 0.12 s, 8 threads, avx2 kernel"},
        {"admixsweep", 1, 0, 1, 1, "baseline",
         "admixsweep: 1 points in 0.00 s, 1 thread, baseline kernel"},
        // Past a minute H:MM:SS; 59.996 s would round to "60.00 s".
        {"admixsweep", 9223372036854775807, 3723.9, 4096, 1, "avx2",
         "admixsweep: 9223372036854775807 points in 1:02:03, 4096 threads, avx2 kernel"},
        {"admixsweep", 10, 59.996, 2, 1, "avx2",
         "admixsweep: 10 points in 0:00:59, 2 threads, avx2 kernel"},
        {"admixsweep-mpi", 1000000000000, 90061, 24, 3, "avx2",
         "admixsweep-mpi: 1000000000000 points in 25:01:01, 24 threads in 3 processes, avx2 "
         "kernel"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(admixsweep::summary_text(c.program, c.points, c.seconds, c.threads, c.processes,
                                           c.kernel),
                  c.text);
}

}  // namespace
