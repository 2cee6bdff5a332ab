// The per-parameter breakdown: the sweep's tally against a literal tally of
// every point at several critical values, the values of the moving levels,
// and the two writers. (The splitting kernel is tested with the kernels,
// test_plane_split.cpp.)

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/engine/level_tally.h"
#include "driver/engine/sweep.h"
#include "driver/engine/visit_grid.h"
#include "driver/model/stats.h"
#include "driver/output/breakdown.h"
#include "driver/output/breakdown_plot.h"
#include "driver/output/breakdown_tsv.h"
#include "support/direction_counts.h"
#include "support/kernels.h"
#include "support/table_testing.h"

namespace {

using admixsweep_test::describe;
using admixsweep_test::draw_shape;
using admixsweep_test::generate_sweepable_table;
using admixsweep_test::Rng;
using admixsweep_test::same;
using admixsweep_test::single_point_table;
using admixsweep_test::text;

using admixsweep::BreakdownRow;
using admixsweep::Counts;
using admixsweep::DirectionCounts;
using admixsweep::KernelVariant;
using admixsweep::LevelTally;
using admixsweep::ParamRange;
using admixsweep::ParamTable;
using admixsweep::SweepOptions;
using admixsweep::ValueRange;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// ---------------------------------------------------------------------------
// The sweep's tally against a literal one.

// Directional counts per critical value j, parameter and index,
// [j][k - 1][i - 1], from the literal nest (visit_grid): the model and the
// statistics at every point, each point classified from the signs of
// X1 - c, X2 - c and the counting rule itself.
struct Literal {
    std::vector<DirectionCounts> by[admixsweep::kMaxCriticalValues][16];
    std::vector<ValueRange> values[16];
    std::vector<DirectionCounts> counts;
    std::int64_t infinite = 0, on_critical = 0;  // how many such statistics the grid has
};

Literal literal_tally(ParamTable P, const std::vector<double>& critical) {
    Literal L;
    const std::size_t m = critical.size();
    L.counts.assign(m, DirectionCounts());
    for (int k = 0; k < 16; ++k) {
        for (std::size_t j = 0; j < m; ++j) L.by[j][k].assign(P[k].count, DirectionCounts());
        L.values[k].assign(P[k].count, ValueRange());
    }
    admixsweep::visit_grid(P, [&](const admixsweep::GridPoint& point) {
        const admixsweep::PointStatistics x = admixsweep::point_statistics(point);
        const double X1 = x.X1, X2 = x.X2;
        L.infinite += std::isinf(X1) + std::isinf(X2);
        for (std::size_t j = 0; j < m; ++j) {
            const double c = critical[j];
            L.on_critical += (X1 == c) + (X2 == c);
            DirectionCounts d;
            if (admixsweep::discordant(X1, X2, c)) {
                d.discordant = 1;
                if (std::isnan((X1 - c) * (X2 - c)))
                    d.undefined = 1;
                else if (X1 - c > 0 && X2 - c < 0)
                    d.spurious = 1;
                else if (X1 - c < 0 && X2 - c > 0)
                    d.masked = 1;
            }
            L.counts[j] += d;
            for (int k = 0; k < 16; ++k) L.by[j][k][point.index[k] - 1] += d;
        }
        for (int k = 0; k < 16; ++k) L.values[k][point.index[k] - 1].observe(point.value(k + 1));
    });
    return L;
}

::testing::AssertionResult same_tally(const LevelTally& t, const Literal& L) {
    for (int j = 0; j < t.criticals(); ++j) {
        for (int k = 1; k <= 16; ++k) {
            if (t.count(k) != static_cast<std::int32_t>(L.by[j][k - 1].size()))
                return ::testing::AssertionFailure() << "parameter " << k << ": shape";
            for (std::int32_t i = 0; i < t.count(k); ++i)
                if (!same(t.counts(k, j, i), L.by[j][k - 1][i]))
                    return ::testing::AssertionFailure()
                           << "critical " << j << " parameter " << k << " index " << i + 1 << ": "
                           << text(t.counts(k, j, i)) << " instead of " << text(L.by[j][k - 1][i]);
        }
    }
    return ::testing::AssertionSuccess();
}

// The run's critical values for a generated table: the two specified ones,
// then (now and then) a statistic the grid takes exactly, a random value and
// a tiny one at which the products of distances underflow.
std::vector<double> draw_critical(Rng& rng, const ParamTable& table) {
    std::vector<double> critical = {admixsweep::kThreshold5, admixsweep::kThreshold1};
    std::vector<double> seen;
    ParamTable walked = table;
    admixsweep::visit_grid(walked, [&](const admixsweep::GridPoint& point) {
        if (seen.size() >= 64) return;
        const double X = admixsweep::point_statistics(point).X1;
        if (std::isfinite(X) && X > 0) seen.push_back(X);
    });
    if (!seen.empty() && rng.chance(0.7))
        critical.push_back(seen[rng.below(static_cast<int>(seen.size()))]);
    if (rng.chance(0.5)) critical.push_back(0.05 + 20 * rng.uniform());
    if (rng.chance(0.2)) critical.push_back(1e-160);
    return critical;
}

// Every directional count of every index at every critical value, for every
// kernel variant, thread count and way of cutting the grid into units, tiles,
// chunks of N and batches of planes.
TEST(BreakdownSweep, GeneratedTablesGiveTheLiteralTally) {
    Rng rng{77};
    std::int64_t discordant = 0, spurious = 0, masked = 0, undefined = 0, on_critical = 0;
    for (int round = 0; round < 150; ++round) {
        const ParamTable table = generate_sweepable_table(rng, round % 10 == 0 ? 30000 : 2500);
        const std::vector<double> critical = draw_critical(rng, table);
        const Literal L = literal_tally(table, critical);
        for (const DirectionCounts& d : L.counts) {
            discordant += d.discordant;
            spurious += d.spurious;
            masked += d.masked;
            undefined += d.undefined;
        }
        on_critical += L.on_critical;
        for (KernelVariant kernel : admixsweep_test::supported_kernels()) {
            for (int threads : {1, 3, 8}) {
                SweepOptions options;
                options.threads = threads;
                options.kernel = kernel;
                options.shape = draw_shape(rng);
                options.critical = critical;
                LevelTally tally(table, static_cast<int>(critical.size()));
                options.tally = &tally;
                ParamTable copy = table;
                const Counts c = admixsweep::run_sweep(copy, options);
                const std::string label = "round " + std::to_string(round) + " " +
                                          admixsweep::kernel_name(kernel) + " " +
                                          std::to_string(threads) + " threads\n" + describe(table);
                ASSERT_EQ(c.critical.size(), critical.size()) << label;
                ASSERT_EQ(c.at5, L.counts[0].discordant) << label;
                ASSERT_EQ(c.at1, L.counts[1].discordant) << label;
                for (std::size_t j = 0; j < critical.size(); ++j)
                    ASSERT_TRUE(same(c.critical[j], L.counts[j]))
                        << label << "critical " << critical[j] << ": " << text(c.critical[j])
                        << " instead of " << text(L.counts[j]);
                EXPECT_TRUE(same_tally(tally, L)) << label;
                // Each parameter's rows sum to the sweep's counts at every
                // critical value.
                for (int k = 1; k <= 16; ++k) {
                    const std::vector<DirectionCounts> t = tally.totals(k);
                    for (std::size_t j = 0; j < critical.size(); ++j)
                        EXPECT_TRUE(same(t[j], c.critical[j]))
                            << label << "parameter " << k << " critical " << j;
                }
            }
        }
        if (HasFailure()) return;
    }
    // The tables are not degenerate: every kind occurs, and statistics on a
    // critical value too.
    EXPECT_GT(discordant, 5000);
    EXPECT_GT(spurious, 500);
    EXPECT_GT(masked, 500);
    EXPECT_GT(undefined, 50);
    EXPECT_GT(on_critical, 50);
}

// Without a tally, the same counts from the splitting kernel as with one,
// and the plain kernel's when no critical value is asked for.
TEST(BreakdownSweep, CriticalValuesWithoutATally) {
    Rng rng{91};
    for (int round = 0; round < 40; ++round) {
        const ParamTable table = generate_sweepable_table(rng, 2500);
        const std::vector<double> critical = draw_critical(rng, table);
        const Literal L = literal_tally(table, critical);
        for (KernelVariant kernel : admixsweep_test::supported_kernels()) {
            SweepOptions options;
            options.kernel = kernel;
            options.threads = 2;
            options.shape = draw_shape(rng);
            ParamTable plain_copy = table;
            const Counts plain = admixsweep::run_sweep(plain_copy, options);
            EXPECT_TRUE(plain.critical.empty());
            options.critical = critical;
            ParamTable copy = table;
            const Counts c = admixsweep::run_sweep(copy, options);
            EXPECT_EQ(c.at5, plain.at5);
            EXPECT_EQ(c.at1, plain.at1);
            ASSERT_EQ(c.critical.size(), critical.size());
            for (std::size_t j = 0; j < critical.size(); ++j)
                EXPECT_TRUE(same(c.critical[j], L.counts[j])) << "round " << round << " " << j;
            // The table is left as the literal sweep leaves it either way.
            for (int k = 0; k < 16; ++k) EXPECT_EQ(copy[k].low, plain_copy[k].low);
        }
        if (HasFailure()) return;
    }
}

// Lists the engine refuses: not starting with the two specified values, too
// long, or longer than the tally.
TEST(BreakdownSweep, MalformedCriticalListsAreRefused) {
    const ParamTable table = admixsweep_test::example_table();
    const std::vector<std::vector<double>> bad = {
        {1.0},
        {admixsweep::kThreshold1, admixsweep::kThreshold5},
        {admixsweep::kThreshold5, admixsweep::kThreshold1, 1, 2, 3, 4, 5, 6, 7},
    };
    for (const std::vector<double>& critical : bad) {
        SweepOptions options;
        options.critical = critical;
        ParamTable copy = table;
        EXPECT_THROW(admixsweep::run_sweep(copy, options), std::invalid_argument);
    }
    SweepOptions options;
    options.critical = {admixsweep::kThreshold5, admixsweep::kThreshold1, 2.0};
    LevelTally two(table);
    options.tally = &two;
    ParamTable copy = table;
    EXPECT_THROW(admixsweep::run_sweep(copy, options), std::invalid_argument);
}

// The values of every index, moving levels included, are the values the
// literal nest visits.
TEST(BreakdownSweep, LevelValuesAreTheValuesTheNestVisits) {
    Rng rng{5};
    for (int round = 0; round < 150; ++round) {
        const ParamTable table = generate_sweepable_table(rng, 2500);
        const Literal L = literal_tally(table, {admixsweep::kThreshold5});
        std::vector<ValueRange> values[16];
        admixsweep::level_values(table, values);
        for (int k = 0; k < 16; ++k) {
            ASSERT_EQ(values[k].size(), L.values[k].size());
            for (std::size_t i = 0; i < values[k].size(); ++i)
                EXPECT_EQ(admixsweep::value_text(values[k][i]),
                          admixsweep::value_text(L.values[k][i]))
                    << "parameter " << k + 1 << " index " << i + 1 << "\n"
                    << describe(table);
        }
        if (HasFailure()) return;
    }
}

// A grid of several tiles, several chunks of N and many planes per tuple.
TEST(BreakdownSweep, LargeLevelsAndEveryThreadCount) {
    const ParamTable table = admixsweep_test::several_tiles_table();
    const std::vector<double> critical = {admixsweep::kThreshold5, admixsweep::kThreshold1, 1.5,
                                          50.0};
    const Literal L = literal_tally(table, critical);
    for (int threads : {1, 2, 5, 15}) {
        SweepOptions options;
        options.threads = threads;
        options.critical = critical;
        LevelTally tally(table, 4);
        options.tally = &tally;
        ParamTable copy = table;
        const Counts c = admixsweep::run_sweep(copy, options);
        EXPECT_EQ(c.at5, L.counts[0].discordant);
        EXPECT_TRUE(same_tally(tally, L)) << threads << " threads";
    }
}

// ---------------------------------------------------------------------------
// Values.

std::vector<std::string> texts(const ParamTable& P, int k) {
    std::vector<ValueRange> values[16];
    admixsweep::level_values(P, values);
    std::vector<std::string> out;
    for (const ValueRange& v : values[k - 1]) out.push_back(admixsweep::value_text(v));
    return out;
}

using Texts = std::vector<std::string>;

TEST(LevelValues, RaisedPenetrancesMoveWithTheirControllingLevel) {
    // f0(1) = 0.1, 0.2, 0.3 raises the low of f1(1) to each in turn: its
    // first index takes 0.1, 0.2 and 0.3, its second 0.5.
    ParamTable P = single_point_table();
    P[8] = {0.1, 0.3, 3};
    P[9] = {0.0, 0.5, 2};
    EXPECT_EQ(texts(P, 10), (Texts{"0.1..0.3", "0.5"}));
    EXPECT_EQ(texts(P, 9), (Texts{"0.1", "0.2", "0.3"}));
    // Descending f0(1): the first value raises the low for good.
    P[8] = {0.3, 0.1, 3};
    EXPECT_EQ(texts(P, 10), (Texts{"0.3", "0.5"}));
    // f2(1) raised by f1(1) = 0.1 then 0.5, and in the second pass of f0(2)
    // by the 0.5 already reached.
    P = single_point_table();
    P[8] = {0.0, 0.0, 1};
    P[11] = {0.0, 0.0, 2};
    P[9] = {0.1, 0.5, 2};
    P[10] = {0.0, 1.0, 2};
    EXPECT_EQ(texts(P, 11), (Texts{"0.1..0.5", "1"}));
}

TEST(LevelValues, DerivedFrequenciesFollowTheirSubpopulationOneValue) {
    // p1 = 0.1 .. 0.5 in five steps, factors 0.5 .. 2: the bounds of p2 are
    // (0.1, 0.2), (0.1, 0.4), (0.15, 0.5), (0.2, 0.5), (0.25, 0.5).
    ParamTable P = single_point_table();
    P[4] = {0.1, 0.5, 5};
    P[6] = {0.5, 2.0, 3};
    EXPECT_EQ(texts(P, 7), (Texts{"0.1..0.25", "0.15..0.375", "0.2..0.5"}));
    // One p1 value, 0.1: bounds (0.1, 0.2), and each p2 index has one value.
    P[4].count = 1;
    EXPECT_EQ(texts(P, 7), (Texts{"0.1", "0.15", "0.2"}));
    // q2 likewise from q1 and entries 6 and 8.
    P = single_point_table();
    P[5] = {0.2, 0.4, 2};
    P[7] = {1.0, 1.0, 1};
    EXPECT_EQ(texts(P, 8), (Texts{"0.2..0.4"}));
}

TEST(ValueRangeText, RangesDoNotDependOnTheOrderOfTheVisits) {
    struct Case {
        std::vector<double> values;
        const char* text;
    } cases[] = {
        {{0.25}, "0.25"},
        {{0.5, 0.1, 0.3}, "0.1..0.5"},
        {{0.0, -0.0}, "-0..0"},
        {{-0.0, -0.0}, "-0"},
        {{kNaN}, "nan"},
        {{kNaN, 2.0, kNaN, 1.0}, "1..2;nan"},
        {{0.3, 0.30000000000000004}, "0.29999999999999999..0.30000000000000004"},
        {{1e300, -std::numeric_limits<double>::infinity()}, "-inf..1e+300"},
        {{1234567.0}, "1234567"},
    };
    for (const Case& c : cases) {
        for (int order = 0; order < 2; ++order) {
            ValueRange r;
            if (order == 0)
                for (double v : c.values) r.observe(v);
            else
                for (auto it = c.values.rbegin(); it != c.values.rend(); ++it) r.observe(*it);
            EXPECT_EQ(admixsweep::value_text(r), c.text) << c.text << " order " << order;
        }
    }
}

// ---------------------------------------------------------------------------
// The writers.

std::string written(bool (*write)(std::FILE*, const std::vector<BreakdownRow>&, const Counts&,
                                  std::int64_t),
                    const std::vector<BreakdownRow>& rows, const Counts& c, std::int64_t points) {
    std::FILE* f = std::tmpfile();
    EXPECT_TRUE(write(f, rows, c, points));
    std::rewind(f);
    std::string s;
    for (int ch; (ch = std::fgetc(f)) != EOF;) s += static_cast<char>(ch);
    std::fclose(f);
    return s;
}

bool tsv(std::FILE* f, const std::vector<BreakdownRow>& rows, const Counts&, std::int64_t) {
    return admixsweep::write_breakdown_tsv(f, rows);
}

const admixsweep::Provenance kProvenance = {
    "admixsweep 9.8.7", "runs/a&b<1>.txt",
    "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", "2026-12-22"};

// The critical values of the plot tests.
admixsweep::CriticalValues plot_critical;

bool svg(std::FILE* f, const std::vector<BreakdownRow>& rows, const Counts& c,
         std::int64_t points) {
    return admixsweep::write_breakdown_svg(f, rows, c, points, plot_critical.list(), kProvenance);
}
std::vector<BreakdownRow> example_rows(
    const ParamTable& P, Counts& counts, std::int64_t& points,
    const admixsweep::CriticalValues& critical = admixsweep::CriticalValues()) {
    LevelTally tally(P, static_cast<int>(critical.list().size()));
    SweepOptions options;
    options.tally = &tally;
    options.critical = critical.values();
    ParamTable copy = P;
    counts = admixsweep::run_sweep(copy, options);
    points = 1;
    for (const ParamRange& e : P) points *= e.count;
    return admixsweep::breakdown_rows(P, points, tally, critical.list());
}

TEST(BreakdownTsv, HeaderAndOneLinePerIndexAndCriticalValue) {
    ParamTable P = single_point_table();
    P[0] = {0.0, 1.0, 3};  // t = 0, 0.5, 1
    P[3] = {1000, 1000, 1};
    P[8] = {0.01, 0.01, 1};
    P[9] = {0.02, 0.02, 1};
    P[10] = {0.2, 0.2, 1};
    P[11] = {0.05, 0.05, 1};
    P[4] = {0.2, 0.2, 1};
    P[5] = {0.3, 0.3, 1};
    P[14] = {0.9, 0.1, 2};
    admixsweep::CriticalValues critical;
    std::string error;
    ASSERT_TRUE(critical.add_alpha("0.1", error)) << error;
    Counts counts;
    std::int64_t points;
    const std::vector<BreakdownRow> rows = example_rows(P, counts, points, critical);
    ASSERT_EQ(rows.size(), 3 * (16u + 2 + 1));
    const std::string s = written(tsv, rows, counts, points);
    const std::string header =
        "parameter\tsymbol\tindex\tvalue\tvalue_min\tvalue_max\tcritical\tpoints\tdiscordant\t"
        "spurious\tmasked\tundefined\tproportion\talpha\n";
    ASSERT_EQ(s.substr(0, header.size()), header);
    // t = 0 and t = 1 give equal statistics: never discordant, at any
    // critical value; the critical values round-trip; alpha is empty but for
    // the value of --alpha.
    for (const char* line :
         {"\n1\tt\t1\t0\t0\t0\t3.8414\t2\t0\t0\t0\t0\t0.000000\t\n",
          "\n1\tt\t1\t0\t0\t0\t6.6345\t2\t0\t0\t0\t0\t0.000000\t\n",
          "\n1\tt\t1\t0\t0\t0\t2.7055434540954146\t2\t0\t0\t0\t0\t0.000000\t0.1\n",
          "\n1\tt\t3\t1\t1\t1\t3.8414\t2\t0\t0\t0\t0\t0.000000\t\n",
          "\n3\ttheta\t1\t0.5\t0.5\t0.5\t3.8414\t6\t",
          "\n15\th(1)\t2\t0.1\t0.099999999999999978\t0.099999999999999978\t6."
          "6345\t3\t1\t1\t0\t0\t0.333333\t\n"})
        EXPECT_NE(s.find(line), std::string::npos) << line << "\n" << s;
    int lines = 0;
    for (char c : s) lines += c == '\n';
    EXPECT_EQ(lines, 1 + 3 * 19);
}

// The value range columns: the ends with every digit, "nan" when no value is
// a number; the proportion is discordant / points; alpha in the shortest
// form that reads back, empty for none.
TEST(BreakdownTsv, ValueRangeProportionAndAlphaColumns) {
    std::vector<BreakdownRow> rows(3);
    const double values[3][2] = {{0.1, 0.30000000000000004}, {kNaN, kNaN}, {-0.0, 0.0}};
    const double alpha[3] = {kNaN, 5e-8, 0.1 + 0.2};
    for (int r = 0; r < 3; ++r) {
        rows[r].parameter = 10;
        rows[r].index = r + 1;
        rows[r].value.observe(values[r][0]);
        rows[r].value.observe(values[r][1]);
        rows[r].critical = 1e-300;
        rows[r].alpha = alpha[r];
        rows[r].points = 3;
        rows[r].counts = {2, 1, 1, 0};
    }
    const std::string s = written(tsv, rows, Counts(), 3);
    EXPECT_NE(s.find("\n10\tf1(1)\t1\t0.1..0.3\t0.10000000000000001\t"
                     "0.30000000000000004\t1e-300\t3\t2\t1\t1\t0\t0.666667\t\n"),
              std::string::npos)
        << s;
    EXPECT_NE(s.find("\n10\tf1(1)\t2\tnan\tnan\tnan\t1e-300\t3\t2\t1\t1\t0\t0.666667\t5e-08\n"),
              std::string::npos)
        << s;
    EXPECT_NE(s.find("\n10\tf1(1)\t3\t-0..0\t-0\t0\t1e-300\t3\t2\t1\t1\t0\t0.666667\t"
                     "0.30000000000000004\n"),
              std::string::npos)
        << s;
}

// Critical values print so that they read back as the same double, as short
// as that allows.
TEST(BreakdownTsv, CriticalValuesRoundTrip) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{3.8414, "3.8414"},
                 {29.716785489763062, "29.716785489763062"},
                 {0.1 + 0.2, "0.30000000000000004"},
                 {1e-300, "1e-300"},
                 {5e-324, "4.94065645841247e-324"},
                 {1234567.0, "1234567"}};
    for (const auto& c : cases) {
        EXPECT_EQ(admixsweep::round_trip_text(c.value), c.text);
        EXPECT_EQ(std::strtod(admixsweep::round_trip_text(c.value).c_str(), nullptr), c.value);
    }
}

TEST(BreakdownTsv, FailedWriteIsReported) {
    std::FILE* full = std::fopen("/dev/full", "w");
    if (!full) GTEST_SKIP() << "no /dev/full";
    Counts counts;
    std::int64_t points;
    ParamTable P = single_point_table();
    const std::vector<BreakdownRow> rows = example_rows(P, counts, points);
    EXPECT_FALSE(admixsweep::write_breakdown_tsv(full, rows));
    std::fclose(full);
    full = std::fopen("/dev/full", "w");
    EXPECT_FALSE(svg(full, rows, counts, points));
    std::fclose(full);
}

int occurrences(const std::string& s, const std::string& what) {
    int n = 0;
    for (std::string::size_type at = 0; (at = s.find(what, at)) != std::string::npos; ++at) ++n;
    return n;
}

TEST(BreakdownSvg, OnePanelPerParameterWithSeveralValues) {
    ParamTable P = single_point_table();
    P[0] = {0.1, 0.9, 3};
    P[3] = {200, 2000, 4};
    P[8] = {0.01, 0.05, 2};
    P[9] = {0.02, 0.2, 2};  // raised by f0(1): an index axis
    P[14] = {0.1, 0.9, 5};
    Counts counts;
    std::int64_t points;
    const std::vector<BreakdownRow> rows = example_rows(P, counts, points);
    const std::string s = written(svg, rows, counts, points);
    EXPECT_EQ(s.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=", 0), 0u);
    EXPECT_EQ(s.substr(s.size() - 7), "</svg>\n");
    EXPECT_EQ(occurrences(s, "<g>"), 5);
    EXPECT_EQ(occurrences(s, "</g>"), 5);
    // A marker per index and critical value of each panel, each with its
    // tooltip; a spurious and a masked line per critical value and panel.
    EXPECT_EQ(occurrences(s, "<title>"), 2 * (3 + 4 + 2 + 2 + 5));
    EXPECT_EQ(occurrences(s, "<polyline"), 2 * 2 * 5);
    EXPECT_EQ(occurrences(s, "class=\"masked\""), 2 * 5 + 1);  // and the key
    for (const char* label :
         {"t (fraction)", "N (alleles)", "f0(1) (probability)",
          "index of f1(1) (values follow the raised low)", "h(1) (fraction)", "c = 3.8414 (5%)",
          "c = 6.6345 (1%)", "spurious share (only the admixed test significant)",
          "masked share (only the homogeneous test significant)"})
        EXPECT_NE(s.find(label), std::string::npos) << label;
    // Self-contained: nothing fetched, nothing run.
    EXPECT_EQ(s.find("<script"), std::string::npos);
    EXPECT_EQ(s.find("href"), std::string::npos);
    EXPECT_EQ(s.find("nan"), std::string::npos);
}

// Four panels to a row of the picture, and two panels' width at the least; an
// index axis names the values under its ticks up to six indices, not beyond,
// and only under every other tick when the ranges are wider than the room
// between ticks. The heading wraps in a picture of two panels' width: it is
// taller than one of four.
TEST(BreakdownSvg, PanelRowsAndValueTextsAtTheirLimits) {
    const struct {
        const char* name;
        int panels;        // t, g, theta, ... with two values each
        int f1_1_count;    // 0: f0(1) and f1(1) keep one value
        const char* size;  // width and height of the picture
        int value_texts;
    } cases[] = {
        {"one panel", 1, 0, "width=\"652\" height=\"423\"", 0},
        {"three panels", 3, 0, "width=\"962\" height=\"368\"", 0},
        {"four panels, one row", 4, 0, "width=\"1272\" height=\"346\"", 0},
        {"five panels, two rows", 5, 0, "width=\"1272\" height=\"562\"", 0},
        {"index axis of six values", 0, 6, "width=\"652\" height=\"432\"", 3},
        {"index axis of seven values", 0, 7, "width=\"652\" height=\"423\"", 0},
    };
    for (const auto& c : cases) {
        ParamTable P = single_point_table();
        for (int k = 0; k < c.panels; ++k) P[k] = {0.1, 0.9, 2};
        if (c.f1_1_count > 0) {
            P[8] = {0.01, 0.05, 2};  // f0(1), raising the low of f1(1)
            P[9] = {0.02, 0.2, c.f1_1_count};
        }
        Counts counts;
        std::int64_t points;
        const std::vector<BreakdownRow> rows = example_rows(P, counts, points);
        const std::string s = written(svg, rows, counts, points);
        EXPECT_NE(s.find(c.size), std::string::npos) << c.name << ": " << s.substr(0, 200);
        // One "values" text is the provenance line under the heading.
        EXPECT_EQ(occurrences(s, "class=\"values\"") - 1, c.value_texts) << c.name;
    }
}

TEST(BreakdownSvg, NoPanelWhenEveryParameterHasOneValue) {
    Counts counts;
    std::int64_t points;
    const std::vector<BreakdownRow> rows = example_rows(single_point_table(), counts, points);
    const std::string s = written(svg, rows, counts, points);
    EXPECT_EQ(occurrences(s, "<g>"), 0);
    EXPECT_NE(s.find("No parameter has more than one grid value."), std::string::npos);
}

TEST(BreakdownSvg, NamesItsProgramFileDigestAndDate) {
    Counts counts;
    std::int64_t points;
    ParamTable P = single_point_table();
    P[0] = {0.1, 0.9, 3};
    const std::vector<BreakdownRow> rows = example_rows(P, counts, points);
    const std::string s = written(svg, rows, counts, points);
    // In the description and in the line under the heading, the name escaped.
    const std::string origin =
        "admixsweep 9.8.7, parameter file runs/a&amp;b&lt;1&gt;.txt (SHA-256 "
        "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef), 2026-12-22";
    EXPECT_NE(s.find("<desc>Written by " + origin + "</desc>\n"), std::string::npos) << s;
    // One line, in a smaller font when the picture is too narrow for it.
    const std::string::size_type line = s.find(">" + origin + "</text>\n");
    ASSERT_NE(line, std::string::npos) << s;
    EXPECT_NE(s.rfind("class=\"values\"", line), std::string::npos);
    EXPECT_EQ(s.rfind("<text", line), s.rfind("<text", s.rfind("class=\"values\"", line)));
    EXPECT_EQ(s.find("a&b"), std::string::npos);
}

// Four critical values, two from --alpha: a colour each, named in the
// legend with the level.
TEST(BreakdownSvg, EveryCriticalValueHasItsColourAndLegend) {
    ParamTable P = single_point_table();
    P[0] = {0.1, 0.9, 3};
    P[3] = {200, 2000, 4};
    admixsweep::CriticalValues critical;
    std::string error;
    ASSERT_TRUE(critical.add_alpha("5e-8", error));
    ASSERT_TRUE(critical.add_value("2", error));
    Counts counts;
    std::int64_t points;
    const std::vector<BreakdownRow> rows = example_rows(P, counts, points, critical);
    std::FILE* f = std::tmpfile();
    ASSERT_TRUE(
        admixsweep::write_breakdown_svg(f, rows, counts, points, critical.list(), kProvenance));
    std::rewind(f);
    std::string s;
    for (int ch; (ch = std::fgetc(f)) != EOF;) s += static_cast<char>(ch);
    std::fclose(f);
    EXPECT_EQ(occurrences(s, "<title>"), 4 * (3 + 4));
    EXPECT_EQ(occurrences(s, "<polyline"), 2 * 4 * 2);
    for (const char* label :
         {"c = 29.716785489763062 (\xce\xb1 = 5e-08)", "c = 2<", "stroke=\"#009e73\"",
          "stroke=\"#cc79a7\"", "critical 29.716785489763062: discordant "})
        EXPECT_NE(s.find(label), std::string::npos) << label;
}

}  // namespace
