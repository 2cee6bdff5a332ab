// The power sums of --power: the table against an independent long-double
// evaluation of every point (support/power_reference.h), per level too; the
// same words for every thread count and cut into units; the counts as
// without --power.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "driver/engine/level_tally.h"
#include "driver/engine/map_tally.h"
#include "driver/engine/power_schema.h"
#include "driver/engine/sweep.h"
#include "driver/output/power_table.h"
#include "support/power_reference.h"
#include "support/rng.h"
#include "support/table_testing.h"

namespace {

using admixsweep::LevelTally;
using admixsweep::ParamTable;
using admixsweep::PowerMeans;
using admixsweep::SweepOptions;
using admixsweep_test::ReferenceSums;

// Sweeps a handful of small grids with the power sums on and holds the tallies against an
// independent evaluation or against a second sweep. A test takes its tables from grids() or builds
// one in place, and power_sweep() returns the counts together with the filled tally. Against the
// reference, expect_means() allows kTolerance on the means but none on the numbers of points.
// Between two sweeps, same_sums(), same_cells() and same_means() ask for exact equality. The order
// of kCritical is shared by the sweep, the reference and the rows, so an index j stands for one
// critical value throughout.
const std::vector<double> kCritical = {3.8414, 6.6345, 1e-3, 50.0};

// Keeps the order of kCritical, so that row j of power_rows() can be checked against entry j of
// the reference. The second member stays NaN; no expectation here reads it.
std::vector<admixsweep::CriticalValue> critical_values() {
    std::vector<admixsweep::CriticalValue> c;
    for (double v : kCritical) c.push_back({v, NAN});
    return c;
}

// Holds the tally by value: power_sweep() has the sweep fill a local one through a pointer, and
// this copy stays readable after that local is gone.
struct PowerRun {
    admixsweep::Counts counts;
    LevelTally tally;
};

// With `power` false the tally gets a default TallySchema, which gives the plain counts that a
// power run must reproduce. With `by_level` false only the totals, the extremes and the sums of N
// are there to be read.
PowerRun power_sweep(ParamTable table, int threads, const admixsweep::PlanShape& shape = {},
                     bool power = true, const std::vector<admixsweep::MapPair>& maps = {},
                     bool by_level = true) {
    // Sized by kCritical, the same list that goes into options.critical below. The two must agree,
    // since the tally's critical index is a position in that list.
    LevelTally tally(table, static_cast<int>(kCritical.size()), maps,
                     power ? admixsweep::power_schema() : admixsweep::TallySchema());
    SweepOptions options;
    options.threads = threads;
    options.shape = shape;
    options.tally = &tally;
    options.critical = kCritical;
    options.power_by_level = by_level;
    const admixsweep::Counts counts = admixsweep::run_sweep(table, options);
    return {counts, tally};
}

// The probabilities of the program and of the reference differ by the
// rounding of P's implementation, far below this, per point and so per mean.
constexpr double kTolerance = 1e-13;

// The numbers of points must match exactly, and they decide which means exist. The two are tested
// apart because a level can have defined points without a single null one: its powers are then
// numbers while its false positive mean must be NaN.
void expect_means(const PowerMeans& m, const ReferenceSums& r, const char* where) {
    SCOPED_TRACE(where);
    EXPECT_EQ(m.defined, r.defined);
    EXPECT_EQ(m.null_defined, r.null_defined);
    if (r.defined > 0) {
        EXPECT_NEAR(m.power_mixed, static_cast<double>(r.mean_mixed()), kTolerance);
        EXPECT_NEAR(m.power_averaged, static_cast<double>(r.mean_averaged()), kTolerance);
        EXPECT_NEAR(m.power_difference, static_cast<double>(r.mean_difference()), kTolerance);
        EXPECT_NEAR(m.disagreement, static_cast<double>(r.mean_disagreement()), kTolerance);
    } else {
        EXPECT_TRUE(std::isnan(m.power_mixed) && std::isnan(m.disagreement));
    }
    if (r.null_defined > 0)
        EXPECT_NEAR(m.false_positive, static_cast<double>(r.mean_false_positive()), kTolerance);
    else
        EXPECT_TRUE(std::isnan(m.false_positive));
}

// A grid with undefined points: negative group sizes (X below 0), a p1 of 0
// whose companions have h = 0, t at both ends.
ParamTable undefined_table() {
    ParamTable t = admixsweep_test::example_table();
    // Parameter numbers start at 1 and table entries at 0, hence the - 1 wherever a table is
    // indexed by a parameter.
    t[admixsweep::kT - 1] = {0, 1, 3};
    t[admixsweep::kN - 1] = {-100, 800, 3};
    t[admixsweep::kP1 - 1] = {0, 0.6, 3};
    // Comes last so that it works on the ranges set above and not on those they replace.
    admixsweep_test::shrink_counts(t, 30000);
    return t;
}

struct Grid {
    const char* name;
    ParamTable table;
};

// Built anew for every caller, but from a fixed seed, so the random table is the same in each test
// and in each run of the program.
std::vector<Grid> grids() {
    admixsweep_test::Rng rng{32};
    // Two tiles of the h plane (70 x 65), fewer planes and N.
    ParamTable tiles = admixsweep_test::several_tiles_table();
    // The h plane alone has 70 * 65 = 4550 points and nine values of N make that 40950. Any
    // further count multiplies it again, and the reference visits every point, so the parameters
    // below are held to one value.
    tiles[admixsweep::kN - 1].count = 9;
    for (int k : {admixsweep::kT, admixsweep::kG, admixsweep::kP1, admixsweep::kF0_1,
                  admixsweep::kF2_1, admixsweep::kF1_2})
        tiles[k - 1].count = 1;
    ParamTable example = admixsweep_test::example_table();
    admixsweep_test::shrink_counts(example, 30000);
    // The names label failures, but "undefined points" is also compared as text in the first test:
    // renaming it here alone would silently drop the check that this grid has undefined points.
    return {{"example", example},
            {"several tiles", tiles},
            {"ragged", admixsweep_test::ragged_table(3)},
            {"undefined points", undefined_table()},
            {"random", admixsweep_test::generate_sweepable_table(rng, 20000)}};
}

// Checks one sweep at three depths: the totals and extremes of each critical value as power_rows()
// reports them, the nominal level, and the means of every single index of every parameter.
TEST(Power, TableAndLevelsMatchALongDoubleEvaluationOfEveryPoint) {
    for (const Grid& g : grids()) {
        SCOPED_TRACE(g.name);
        const PowerRun run = power_sweep(g.table, 2);
        const admixsweep_test::ReferencePower ref =
            admixsweep_test::reference_power_of(g.table, kCritical);
        std::int64_t points = 1;
        for (const auto& r : g.table) points *= r.count;
        // Guards the grid itself. Were all its points defined, or none, the comparisons below
        // could still pass without showing that undefined points are left out of a mean that has
        // others.
        if (std::string(g.name) == "undefined points") {
            EXPECT_LT(ref.total[0].defined, points);
            EXPECT_GT(ref.total[0].defined, 0);
        }
        const auto rows = admixsweep::power_rows(run.tally, points, critical_values());
        // Stops the test here on a mismatch, because the loop below indexes the rows by the
        // positions of kCritical.
        ASSERT_EQ(rows.size(), kCritical.size());
        for (std::size_t j = 0; j < kCritical.size(); ++j) {
            expect_means(rows[j].means, ref.total[j], "total");
            // The nominal level is one value of P: within its relative accuracy.
            const double nominal =
                static_cast<double>(admixsweep_test::reference_power(0, kCritical[j]));
            // The bound scales with the level: the fixed kTolerance would say little about a
            // nominal level that is itself tiny, as a large critical value can make it.
            EXPECT_NEAR(rows[j].nominal, nominal, 1e-13 * nominal);
            // With no defined point there is no difference to take an extreme of, so the extremes
            // are looked at only when there is one.
            if (ref.total[j].defined > 0) {
                ASSERT_TRUE(rows[j].extreme.any);
                EXPECT_NEAR(rows[j].extreme.max.difference, static_cast<double>(ref.max[j]),
                            kTolerance);
                EXPECT_NEAR(rows[j].extreme.min.difference, static_cast<double>(ref.min[j]),
                            kTolerance);
            }
            // The tally takes the parameter number k from 1, the reference an index from 0, hence
            // k on one side and k - 1 on the other.
            for (int k = 1; k <= admixsweep::kParameterCount; ++k)
                for (std::int32_t i = 0; i < run.tally.count(k); ++i)
                    expect_means(admixsweep::power_means_at(run.tally, k, static_cast<int>(j), i),
                                 ref.level[j][k - 1][i], "level");
        }
    }
}

// Shows that the named point and the stored difference belong together. That the difference really
// is the largest or least is shown by the test above, against the reference's max and min.
TEST(Power, TheExtremesNameAPointWhereTheDifferenceIsTaken) {
    ParamTable table = admixsweep_test::example_table();
    admixsweep_test::shrink_counts(table, 30000);
    const PowerRun run = power_sweep(table, 3);
    for (std::size_t j = 0; j < kCritical.size(); ++j) {
        const admixsweep::PowerExtreme& e = run.tally.power_extremes()[j];
        for (const admixsweep::PowerPoint* p : {&e.max, &e.min}) {
            // The point's own values, evaluated literally, give the difference.
            admixsweep::GridPoint point{};
            for (int k = 1; k <= admixsweep::kParameterCount; ++k)
                point.value(k) = p->values[k - 1];
            const admixsweep::PointStatistics x = admixsweep::point_statistics(point);
            // The order of the subtraction matters: reversed, the sign would flip and the largest
            // difference would look like the least. It is rounded to double only after the
            // subtraction.
            const long double d = admixsweep_test::reference_power(x.X1, kCritical[j]) -
                                  admixsweep_test::reference_power(x.X2, kCritical[j]);
            EXPECT_NEAR(p->difference, static_cast<double>(d), kTolerance);
        }
    }
}

// Every quantity of every level: the sums themselves (merged words carry
// differently, their values do not).
bool same_sums(const LevelTally& a, const LevelTally& b) {
    // The bounds come from `a` alone, so both tallies must be built from the same table, critical
    // values and schema. The comparison is exact and ends at the first difference without saying
    // where, so callers print the shape.
    for (int k = 1; k <= admixsweep::kParameterCount; ++k)
        for (int j = 0; j < a.criticals(); ++j)
            for (std::int32_t i = 0; i < a.count(k); ++i)
                for (int q = 0; q < a.schema().quantities(); ++q)
                    if (a.quantity(k, j, i, q) != b.quantity(k, j, i, q)) return false;
    return true;
}

// With theta = 1 (100%) and g > 0 nothing of the association survives (R = 0): every
// (h(1), h(2)) point of a plane has the same statistics, so the largest and
// the least difference are each taken at every point of some plane, and the
// one named is the first in sweep order: h(1) and h(2) at their first value.
TEST(Power, AmongEqualDifferencesTheFirstPointInSweepOrderIsNamed) {
    ParamTable table = admixsweep_test::example_table();
    table[admixsweep::kTheta - 1] = {1, 1, 1};
    table[admixsweep::kG - 1] = {10, 10, 1};  // R = 0^g, and 0^0 = 1
    // h(1) runs downwards and h(2) upwards, so the first point has the largest h(1) and the least
    // h(2). A rule that broke ties by the smaller value would name h(1) = 0.1 and fail, as would
    // one that took the larger h(2).
    table[admixsweep::kH1 - 1] = {0.9, 0.1, 5};
    table[admixsweep::kH2 - 1] = {0.3, 0.7, 4};
    admixsweep_test::shrink_counts(table, 20000);
    admixsweep_test::Rng rng{11};
    // Runs with one to four threads and a drawn shape each time. Equal differences then turn up in
    // different units, and the choice must follow sweep order, not which unit is finished first.
    for (int trial = 0; trial < 4; ++trial) {
        const PowerRun run = power_sweep(table, 1 + trial, admixsweep_test::draw_shape(rng));
        for (const admixsweep::PowerExtreme& e : run.tally.power_extremes())
            for (const admixsweep::PowerPoint* p : {&e.max, &e.min}) {
                // Exact equality is meant: the expected number is the start of the range as
                // written in the table above.
                EXPECT_EQ(p->values[admixsweep::kH1 - 1], 0.9);
                EXPECT_EQ(p->values[admixsweep::kH2 - 1], 0.3);
            }
    }
}

TEST(Power, SameSumsForEveryThreadCountAndCutAndTheCountsOfARunWithout) {
    admixsweep_test::Rng rng{7};
    for (const Grid& g : grids()) {
        SCOPED_TRACE(g.name);
        const PowerRun one = power_sweep(g.table, 1);
        // Differs from the baseline in its thread count as well as in having no power sums, so
        // equal counts show that neither changes them.
        const PowerRun without = power_sweep(g.table, 4, {}, false);
        EXPECT_EQ(one.counts.at5, without.counts.at5);
        EXPECT_EQ(one.counts.at1, without.counts.at1);
        for (std::size_t j = 0; j < kCritical.size(); ++j)
            EXPECT_EQ(one.counts.critical[j].discordant, without.counts.critical[j].discordant);
        for (int trial = 0; trial < 3; ++trial) {
            const admixsweep::PlanShape shape = admixsweep_test::draw_shape(rng);
            // Uses 1, 3 and 5 threads. In the first trial only the shape differs from the
            // baseline, so a failure there points to the cut and not to threading.
            const PowerRun other = power_sweep(g.table, 1 + trial * 2, shape);
            EXPECT_TRUE(same_sums(one.tally, other.tally))
                << "unit points " << shape.unit_points << ", tile " << shape.tile_points
                << ", chunk " << shape.n_chunk;
            // Covers the points named as well as the differences, so a tie settled differently
            // under another cut would show here.
            EXPECT_TRUE(one.tally.power_extremes() == other.tally.power_extremes());
            EXPECT_EQ(other.counts.at5, one.counts.at5);
        }
    }
}

// Unlike ==, this takes a NaN as equal to a NaN of the same bits, and tells 0.0 from -0.0.
bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A level that is empty in both runs has NaN means, which == would call different; comparing bits
// lets such levels match.
bool same_means(const PowerMeans& a, const PowerMeans& b) {
    return a.defined == b.defined && a.null_defined == b.null_defined &&
           same_bits(a.power_mixed, b.power_mixed) &&
           same_bits(a.power_averaged, b.power_averaged) &&
           same_bits(a.power_difference, b.power_difference) &&
           same_bits(a.disagreement, b.disagreement) &&
           same_bits(a.false_positive, b.false_positive);
}

// What a run without a breakdown, maps or checkpoint reads (the table: the
// totals and the extremes), and the counts, are those of a run by level;
// only the N's indices have power sums.
TEST(Power, WithoutLevelsTheTableCountsAndNSumsAreThoseOfARunByLevel) {
    for (const Grid& g : grids()) {
        SCOPED_TRACE(g.name);
        const PowerRun by_level = power_sweep(g.table, 3);
        // Same threads and default shape as the run before it; the last argument, which turns the
        // sums by level off, is the only difference.
        const PowerRun totals = power_sweep(g.table, 3, {}, true, {}, false);
        EXPECT_EQ(totals.counts.at5, by_level.counts.at5);
        EXPECT_EQ(totals.counts.at1, by_level.counts.at1);
        std::int64_t points = 1;
        for (const auto& r : g.table) points *= r.count;
        const auto rows = admixsweep::power_rows(totals.tally, points, critical_values());
        const auto expected = admixsweep::power_rows(by_level.tally, points, critical_values());
        ASSERT_EQ(rows.size(), expected.size());
        for (std::size_t j = 0; j < rows.size(); ++j) {
            EXPECT_TRUE(same_means(rows[j].means, expected[j].means)) << "critical " << j;
            EXPECT_TRUE(rows[j].extreme == expected[j].extreme) << "critical " << j;
            EXPECT_EQ(totals.counts.critical[j].discordant, by_level.counts.critical[j].discordant);
            for (int k = 1; k <= admixsweep::kParameterCount; ++k)
                for (std::int32_t i = 0; i < totals.tally.count(k); ++i) {
                    // Read for every parameter, not just N: the others must come back with no
                    // points at all, which shows that their sums were left out and not half
                    // filled.
                    const PowerMeans m = admixsweep::power_means_at(totals.tally, k, j, i);
                    if (k == admixsweep::kN)
                        EXPECT_TRUE(
                            same_means(m, admixsweep::power_means_at(by_level.tally, k, j, i)))
                            << "N index " << i;
                    else
                        EXPECT_EQ(m.defined + m.null_defined, 0) << "parameter " << k;
                }
        }
    }
}

// Every map of a grid, each family of cells among them (two plane levels, a
// plane level with h(1), h(2) or N, h(1) with h(2), h(1) or h(2) with N).
std::vector<admixsweep::MapPair> maps_of(const ParamTable& table) {
    return admixsweep::every_map_pair(table);
}

// The same list of maps goes to the sweep and to the reference, so the index m means the same pair
// in both.
TEST(Power, MapCellsMatchALongDoubleEvaluationOfEveryPoint) {
    for (const Grid& g : grids()) {
        SCOPED_TRACE(g.name);
        const std::vector<admixsweep::MapPair> maps = maps_of(g.table);
        // Without maps the loops below would run zero times and the test would pass having
        // compared nothing.
        ASSERT_FALSE(maps.empty());
        const PowerRun run = power_sweep(g.table, 2, {}, true, maps);
        const admixsweep_test::ReferencePower ref =
            admixsweep_test::reference_power_of(g.table, kCritical, maps);
        for (std::size_t j = 0; j < kCritical.size(); ++j)
            for (std::size_t m = 0; m < maps.size(); ++m) {
                const std::int32_t nx = g.table[maps[m].x - 1].count;
                const std::int32_t ny = g.table[maps[m].y - 1].count;
                const std::string where = std::string("map ") +
                                          admixsweep::parameter_symbol(maps[m].x) + ":" +
                                          admixsweep::parameter_symbol(maps[m].y);
                // The reference keeps a map's cells in one row-major list with y running fastest:
                // with ny = 3, the cell ix = 2, iy = 1 is entry 2 * 3 + 1 = 7.
                for (std::int32_t ix = 0; ix < nx; ++ix)
                    for (std::int32_t iy = 0; iy < ny; ++iy)
                        expect_means(
                            admixsweep::map_power_means(run.tally, m, static_cast<int>(j), ix, iy),
                            ref.cell[j][m][static_cast<std::size_t>(ix) * ny + iy], where.c_str());
            }
    }
}

// Every quantity of every cell of every map.
bool same_cells(const LevelTally& a, const LevelTally& b) {
    // As in same_sums(), the bounds come from `a`, so both runs need the same maps in the same
    // order. The cells of `b` are still read through its own layout.
    const admixsweep::MapLayout& layout = a.maps();
    for (std::size_t m = 0; m < layout.pairs().size(); ++m)
        for (int j = 0; j < a.criticals(); ++j)
            for (std::int32_t ix = 0; ix < layout.count(layout.pairs()[m].x); ++ix)
                for (std::int32_t iy = 0; iy < layout.count(layout.pairs()[m].y); ++iy)
                    for (int q = 0; q < a.schema().quantities(); ++q)
                        if (map_quantity(layout, a.map_data(), m, j, ix, iy, q) !=
                            map_quantity(b.maps(), b.map_data(), m, j, ix, iy, q))
                            return false;
    return true;
}

TEST(Power, MapCellsTheSameForEveryThreadCountAndCut) {
    admixsweep_test::Rng rng{11};
    for (const Grid& g : grids()) {
        SCOPED_TRACE(g.name);
        const std::vector<admixsweep::MapPair> maps = maps_of(g.table);
        PowerRun one = power_sweep(g.table, 1, {}, true, maps);
        for (int trial = 0; trial < 2; ++trial) {
            const admixsweep::PlanShape shape = admixsweep_test::draw_shape(rng);
            // Two and then five threads, each with a newly drawn shape, against the
            // single-threaded run in the default shape.
            PowerRun other = power_sweep(g.table, 2 + trial * 3, shape, true, maps);
            EXPECT_TRUE(same_cells(one.tally, other.tally))
                << "unit points " << shape.unit_points << ", tile " << shape.tile_points
                << ", chunk " << shape.n_chunk;
        }
    }
}

}  // namespace
