// The per-parameter breakdown: the sweep's tally against a literal tally of
// every point, the values of the moving levels, and the two writers. (The
// tallying kernel is tested with the kernels, test_plane_tally.cpp.)

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "driver/engine/level_tally.h"
#include "driver/engine/sweep.h"
#include "driver/engine/visit_grid.h"
#include "driver/model/stats.h"
#include "driver/output/breakdown.h"
#include "driver/output/breakdown_plot.h"
#include "driver/output/breakdown_tsv.h"
#include "support/kernels.h"
#include "support/table_testing.h"

namespace {

using admixsweep_test::describe;
using admixsweep_test::draw_shape;
using admixsweep_test::generate_sweepable_table;
using admixsweep_test::Rng;
using admixsweep_test::single_point_table;

using admixsweep::BreakdownRow;
using admixsweep::Counts;
using admixsweep::KernelVariant;
using admixsweep::LevelTally;
using admixsweep::ParamRange;
using admixsweep::ParamTable;
using admixsweep::SweepOptions;
using admixsweep::ValueRange;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// ---------------------------------------------------------------------------
// The sweep's tally against a literal one.

// Discordant points per parameter and index, [k - 1][i - 1], from the
// literal nest (visit_grid): the model and the statistics at every point.
struct Literal {
    std::vector<std::int64_t> at5[16], at1[16];
    std::vector<ValueRange> values[16];
    Counts counts;
};

Literal literal_tally(ParamTable P) {
    Literal L;
    for (int k = 0; k < 16; ++k) {
        L.at5[k].assign(P[k].count, 0);
        L.at1[k].assign(P[k].count, 0);
        L.values[k].assign(P[k].count, ValueRange());
    }
    admixsweep::visit_grid(P, [&](const admixsweep::GridPoint& point) {
        const admixsweep::PointStatistics x = admixsweep::point_statistics(point);
        const bool d5 = admixsweep::discordant(x.X1, x.X2, admixsweep::kThreshold5);
        const bool d1 = admixsweep::discordant(x.X1, x.X2, admixsweep::kThreshold1);
        L.counts.at5 += d5;
        L.counts.at1 += d1;
        for (int k = 0; k < 16; ++k) {
            const std::int32_t i = point.index[k] - 1;
            L.at5[k][i] += d5;
            L.at1[k][i] += d1;
            L.values[k][i].observe(point.value(k + 1));
        }
    });
    return L;
}

::testing::AssertionResult same_tally(const LevelTally& t, const Literal& L) {
    for (int k = 1; k <= 16; ++k) {
        if (t.count(k) != static_cast<std::int32_t>(L.at5[k - 1].size()))
            return ::testing::AssertionFailure() << "parameter " << k << ": shape";
        for (std::int32_t i = 0; i < t.count(k); ++i)
            if (t.at5(k)[i] != L.at5[k - 1][i] || t.at1(k)[i] != L.at1[k - 1][i])
                return ::testing::AssertionFailure()
                       << "parameter " << k << " index " << i + 1 << ": " << t.at5(k)[i] << ", "
                       << t.at1(k)[i] << " instead of " << L.at5[k - 1][i] << ", "
                       << L.at1[k - 1][i];
    }
    return ::testing::AssertionSuccess();
}

// Every count of every index, for every kernel variant, thread count and way
// of cutting the grid into units, tiles, chunks of N and batches of planes.
TEST(BreakdownSweep, GeneratedTablesGiveTheLiteralTally) {
    Rng rng{77};
    std::int64_t discordant = 0;
    for (int round = 0; round < 150; ++round) {
        const ParamTable table = generate_sweepable_table(rng, round % 10 == 0 ? 30000 : 2500);
        const Literal L = literal_tally(table);
        discordant += L.counts.at5;
        for (KernelVariant kernel : admixsweep_test::supported_kernels()) {
            for (int threads : {1, 3, 8}) {
                SweepOptions options;
                options.threads = threads;
                options.kernel = kernel;
                options.shape = draw_shape(rng);
                LevelTally tally(table);
                options.tally = &tally;
                ParamTable copy = table;
                const Counts c = admixsweep::run_sweep(copy, options);
                const std::string label = "round " + std::to_string(round) + " " +
                                          admixsweep::kernel_name(kernel) + " " +
                                          std::to_string(threads) + " threads\n" + describe(table);
                ASSERT_EQ(c.at5, L.counts.at5) << label;
                ASSERT_EQ(c.at1, L.counts.at1) << label;
                EXPECT_TRUE(same_tally(tally, L)) << label;
                // Each parameter's rows sum to the report's counts.
                for (int k = 1; k <= 16; ++k) {
                    EXPECT_EQ(tally.totals(k).at5, c.at5) << label << "parameter " << k;
                    EXPECT_EQ(tally.totals(k).at1, c.at1) << label << "parameter " << k;
                }
            }
        }
        if (HasFailure()) return;
    }
    EXPECT_GT(discordant, 5000);  // the tables are not degenerate
}

// The values of every index, moving levels included, are the values the
// literal nest visits.
TEST(BreakdownSweep, LevelValuesAreTheValuesTheNestVisits) {
    Rng rng{5};
    for (int round = 0; round < 150; ++round) {
        const ParamTable table = generate_sweepable_table(rng, 2500);
        const Literal L = literal_tally(table);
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
    ParamTable table = {{{0.1, 0.9, 2},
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
    const Literal L = literal_tally(table);
    for (int threads : {1, 2, 5, 15}) {
        SweepOptions options;
        options.threads = threads;
        LevelTally tally(table);
        options.tally = &tally;
        ParamTable copy = table;
        const Counts c = admixsweep::run_sweep(copy, options);
        EXPECT_EQ(c.at5, L.counts.at5);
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

bool svg(std::FILE* f, const std::vector<BreakdownRow>& rows, const Counts& c,
         std::int64_t points) {
    return admixsweep::write_breakdown_svg(f, rows, c, points, kProvenance);
}

std::vector<BreakdownRow> example_rows(const ParamTable& P, Counts& counts, std::int64_t& points) {
    LevelTally tally(P);
    SweepOptions options;
    options.tally = &tally;
    ParamTable copy = P;
    counts = admixsweep::run_sweep(copy, options);
    points = 1;
    for (const ParamRange& e : P) points *= e.count;
    return admixsweep::breakdown_rows(P, points, tally);
}

TEST(BreakdownTsv, HeaderAndOneLinePerIndex) {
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
    Counts counts;
    std::int64_t points;
    const std::vector<BreakdownRow> rows = example_rows(P, counts, points);
    ASSERT_EQ(rows.size(), 16u + 2 + 1);
    const std::string s = written(tsv, rows, counts, points);
    const std::string header =
        "parameter\tsymbol\tindex\tvalue\tvalue_min\tvalue_max\tpoints\tdiscordant_5\t"
        "discordant_1\tproportion_5\tproportion_1\n";
    ASSERT_EQ(s.substr(0, header.size()), header);
    // t = 0 and t = 1 give equal statistics: never discordant.
    EXPECT_NE(s.find("\n1\tt\t1\t0\t0\t0\t2\t0\t0\t0.000000\t0.000000\n"), std::string::npos) << s;
    EXPECT_NE(s.find("\n1\tt\t3\t1\t1\t1\t2\t0\t0\t0.000000\t0.000000\n"), std::string::npos) << s;
    EXPECT_NE(s.find("\n3\ttheta\t1\t0.5\t0.5\t0.5\t6\t"), std::string::npos) << s;
    // value_min and value_max read back to the double itself: the grid's
    // (0.1 - 0.9) * 1 / 1 + 0.9, which "%.10g" shows as 0.1.
    EXPECT_NE(s.find("\n15\th(1)\t2\t0.1\t0.099999999999999978\t0.099999999999999978\t3\t"),
              std::string::npos)
        << s;
    int lines = 0;
    for (char c : s) lines += c == '\n';
    EXPECT_EQ(lines, 1 + 19);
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
    // Two markers per index of each panel, each with its tooltip.
    EXPECT_EQ(occurrences(s, "<title>"), 2 * (3 + 4 + 2 + 2 + 5));
    EXPECT_EQ(occurrences(s, "<polyline"), 2 * 5);
    for (const char* label : {"t (fraction)", "N (alleles)", "f0(1) (probability)",
                              "index of f1(1) (values follow the raised low)", "h(1) (fraction)",
                              "discordant at 3.8414 (5%)", "discordant at 6.6345 (1%)"})
        EXPECT_NE(s.find(label), std::string::npos) << label;
    // Self-contained: nothing fetched, nothing run.
    EXPECT_EQ(s.find("<script"), std::string::npos);
    EXPECT_EQ(s.find("href"), std::string::npos);
    EXPECT_EQ(s.find("nan"), std::string::npos);
}

// Four panels to a row of the picture, and two panels' width at the least; an
// index axis names the values under its ticks up to six indices, not beyond.
TEST(BreakdownSvg, PanelRowsAndValueTextsAtTheirLimits) {
    const struct {
        const char* name;
        int panels;        // t, g, theta, ... with two values each
        int f1_1_count;    // 0: f0(1) and f1(1) keep one value
        const char* size;  // width and height of the picture
        int value_texts;
    } cases[] = {
        {"one panel", 1, 0, "width=\"652\" height=\"331\"", 0},
        {"three panels", 3, 0, "width=\"962\" height=\"331\"", 0},
        {"four panels, one row", 4, 0, "width=\"1272\" height=\"331\"", 0},
        {"five panels, two rows", 5, 0, "width=\"1272\" height=\"556\"", 0},
        {"index axis of six values", 0, 6, "width=\"652\" height=\"331\"", 6},
        {"index axis of seven values", 0, 7, "width=\"652\" height=\"331\"", 0},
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
    EXPECT_NE(s.find("class=\"values\">" + origin + "</text>\n"), std::string::npos) << s;
    EXPECT_EQ(s.find("a&b"), std::string::npos);
}

}  // namespace
