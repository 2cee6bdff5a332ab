// The certified sweep (whole rectangles of the h plane decided at once,
// certified_batch.h) against the literal sweep and against the same engine
// with certification off: the two counts, the directional counts at every
// critical value and every tally of the breakdown, bit for bit, on generated
// tables (NaN, infinities, zero divisors, theta above 100 percent) and on
// grids whose points lie within a few units in the last place of a critical
// value, with certification forced on small tiles, for every kernel variant
// and several thread counts, with the kernels' verdict filter and without it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "driver/engine/certified_batch.h"
#include "driver/engine/kernel/kernel_dispatch.h"
#include "driver/engine/level_tally.h"
#include "driver/engine/sweep.h"
#include "driver/engine/sweep_plan.h"
#include "driver/engine/sweep_reference.h"
#include "driver/engine/sweep_unit.h"
#include "driver/engine/visit_grid.h"
#include "driver/input/params.h"
#include "driver/model/stats.h"
#include "driver/model/thresholds.h"
#include "support/direction_counts.h"
#include "support/kernels.h"
#include "support/table_testing.h"

namespace {

using admixsweep_test::describe;
using admixsweep_test::draw_shape;
using admixsweep_test::generate_table;
using admixsweep_test::Rng;
using admixsweep_test::same;
using admixsweep_test::same_table;
using admixsweep_test::supported_kernels;
using admixsweep_test::text;

using admixsweep::Certification;
using admixsweep::Counts;
using admixsweep::DirectionCounts;
using admixsweep::KernelVariant;
using admixsweep::LevelTally;
using admixsweep::ParamTable;
using admixsweep::SweepOptions;

const char* name_of(Certification c) {
    switch (c) {
        case Certification::kOn:
            return "certified";
        case Certification::kOff:
            return "uncertified";
        case Certification::kForced:
            return "certified, forced";
    }
    return "?";
}

// The directional counts of the literal nest at every critical value: the
// model and the statistics point by point, classified by the counting rule.
std::vector<DirectionCounts> literal_directions(ParamTable P, const std::vector<double>& critical) {
    std::vector<DirectionCounts> counts(critical.size());
    admixsweep::visit_grid(P, [&](const admixsweep::GridPoint& point) {
        const admixsweep::PointStatistics x = admixsweep::point_statistics(point);
        for (std::size_t j = 0; j < critical.size(); ++j) {
            const double c = critical[j];
            if (!admixsweep::discordant(x.X1, x.X2, c)) continue;
            DirectionCounts& d = counts[j];
            ++d.discordant;
            if (std::isnan((x.X1 - c) * (x.X2 - c)))
                ++d.undefined;
            else if (x.X1 - c > 0)
                ++d.spurious;
            else
                ++d.masked;
        }
    });
    return counts;
}

struct Result {
    Counts counts;
    std::vector<std::int64_t> tally;  // every count of the breakdown (empty: none asked)
    ParamTable table;                 // as the run left it
};

// One run of the engine; with `tallied`, also the breakdown at `critical`
// (empty `critical`: the counting kernel).
Result run(const ParamTable& table, SweepOptions options, const std::vector<double>& critical,
           bool tallied) {
    Result r{{}, {}, table};
    options.critical = critical;
    LevelTally tally(table, critical.empty() ? 2 : static_cast<int>(critical.size()));
    if (tallied) options.tally = &tally;
    r.counts = admixsweep::run_sweep(r.table, options);
    if (tallied) r.tally.assign(tally.data(), tally.data() + tally.size());
    return r;
}

// The share of the points (each at each N) that one thread's unit runner
// settles by rectangles with certification `mode`, counting kernel.
double settled_share(const ParamTable& table, Certification mode) {
    const admixsweep::SweepPlan plan = admixsweep::make_plan(table);
    ParamTable walked = table;
    admixsweep::PenetranceWalk walk(walked);
    admixsweep::UnitRunner runner(plan,
                                  admixsweep::kernel_table(KernelVariant::kAuto).plane_counts);
    runner.certify(admixsweep::certify_table(KernelVariant::kAuto), mode);
    admixsweep::PenetranceTuple tuple;
    std::int64_t points = 0;
    while (walk.next(tuple))
        for (std::int64_t s = 0; s < plan.units_per_tuple; ++s) points += runner.run(tuple, s);
    runner.finish();
    return static_cast<double>(runner.certified()->settled_points()) / static_cast<double>(points);
}

// Every way of running `table` (kernel variant, certification on and forced,
// the verdict filter on and off,
// threads, counting, splitting and tallying) against the literal counts and
// against the uncertified run of the same options. `shapes` draws the unit
// shapes.
void expect_certified_runs_agree(const ParamTable& table, const std::vector<double>& critical,
                                 Rng& rng, const std::string& label) {
    ParamTable ref = table;
    const Counts expected = admixsweep::sweep_reference(ref);
    const std::vector<DirectionCounts> directions = literal_directions(table, critical);
    for (KernelVariant kernel : supported_kernels()) {
        for (int threads : {1, 3}) {
            SweepOptions options;
            options.kernel = kernel;
            options.threads = threads;
            if (threads > 1) options.shape = draw_shape(rng);
            for (int form = 0; form < 3; ++form) {
                // 0: counting kernel, 1: splitting, 2: splitting and tallying.
                const std::vector<double> values = form == 0 ? std::vector<double>() : critical;
                options.certification = Certification::kOff;
                const Result off = run(table, options, values, form == 2);
                // The verdict filter on every point (above) and off.
                options.filter = admixsweep::Filter::kOff;
                const Result unfiltered = run(table, options, values, form == 2);
                options.filter = admixsweep::Filter::kOn;
                {
                    const std::string what = label + " " + admixsweep::kernel_name(kernel) +
                                             " unfiltered, form " + std::to_string(form);
                    ASSERT_EQ(unfiltered.counts.at5, expected.at5) << what;
                    ASSERT_EQ(unfiltered.counts.at1, expected.at1) << what;
                    ASSERT_EQ(off.counts.at1, expected.at1) << what;
                    ASSERT_EQ(unfiltered.counts.critical.size(), off.counts.critical.size());
                    for (std::size_t j = 0; j < unfiltered.counts.critical.size(); ++j)
                        ASSERT_TRUE(same(unfiltered.counts.critical[j], directions[j]))
                            << what << " critical " << values[j];
                    ASSERT_EQ(unfiltered.tally, off.tally) << what;
                }
                for (Certification mode : {Certification::kOn, Certification::kForced}) {
                    options.certification = mode;
                    const Result on = run(table, options, values, form == 2);
                    const std::string what = label + " " + admixsweep::kernel_name(kernel) + " " +
                                             std::to_string(threads) + " threads, form " +
                                             std::to_string(form) + ", " + name_of(mode) + "\n" +
                                             describe(table);
                    ASSERT_EQ(on.counts.at5, expected.at5) << what;
                    ASSERT_EQ(on.counts.at1, expected.at1) << what;
                    ASSERT_EQ(off.counts.at5, expected.at5) << what;
                    ASSERT_TRUE(same_table(on.table, ref)) << what;
                    ASSERT_EQ(on.counts.critical.size(), values.size()) << what;
                    for (std::size_t j = 0; j < values.size(); ++j)
                        ASSERT_TRUE(same(on.counts.critical[j], directions[j]))
                            << what << "critical " << values[j] << ": "
                            << text(on.counts.critical[j]) << " instead of " << text(directions[j]);
                    ASSERT_EQ(on.tally.size(), off.tally.size()) << what;
                    for (std::size_t e = 0; e < on.tally.size(); ++e)
                        ASSERT_EQ(on.tally[e], off.tally[e]) << what << "tally entry " << e;
                }
            }
        }
    }
}

// The two specified critical values, then now and then a statistic the grid
// takes exactly, a random value and a tiny one at which products of
// distances underflow.
std::vector<double> draw_critical(Rng& rng, const ParamTable& table) {
    std::vector<double> critical = {admixsweep::kThreshold5, admixsweep::kThreshold1};
    ParamTable walked = table;
    double seen = 0;
    admixsweep::visit_grid(walked, [&](const admixsweep::GridPoint& point) {
        const double X = admixsweep::point_statistics(point).X1;
        if (seen == 0 && std::isfinite(X) && X > 0 && rng.chance(0.1)) seen = X;
    });
    if (seen > 0 && rng.chance(0.7)) critical.push_back(seen);
    if (rng.chance(0.5)) critical.push_back(0.05 + 20 * rng.uniform());
    if (rng.chance(0.2)) critical.push_back(1e-160);
    return critical;
}

// Generated tables, with planes from 1 x 1 to well past the step-aside size.
TEST(CertifiedSweep, GeneratedTablesGiveTheLiteralAndTheUncertifiedCounts) {
    Rng rng{2026};
    std::int64_t discordant = 0;
    for (int i = 0; i < 120; ++i) {
        ParamTable table = generate_table(rng, i % 8 == 0 ? 40000 : 3000);
        if (i % 3 == 0) {
            // A plane of 16 x 20 to 30 x 34 points, few other levels.
            for (int k = 0; k < 14; ++k)
                if (table[k].count > 1 && rng.chance(0.7)) table[k].count = 1;
            table[14].count = 16 + rng.below(15);
            table[15].count = 20 + rng.below(15);
        }
        // Runs of N long enough for the kernels' verdict filter.
        if (i % 4 == 1) table[3].count = 10 + rng.below(5);
        ParamTable ref = table;
        discordant += admixsweep::sweep_reference(ref).at5;
        expect_certified_runs_agree(table, draw_critical(rng, table), rng,
                                    "table " + std::to_string(i));
        if (HasFailure()) return;
    }
    EXPECT_GT(discordant, 10000);
}

// One plane (every level but h(1), h(2) and N at one value) of the example
// grid at h(2) = `h2`, with h(1) = h: X1 there, at N.
double x1_at(ParamTable table, double h, double N) {
    table[14] = {h, h, 1};
    table[3] = {N, N, 1};
    double X1 = std::numeric_limits<double>::quiet_NaN();
    admixsweep::visit_grid(table, [&](const admixsweep::GridPoint& point) {
        X1 = admixsweep::point_statistics(point).X1;
    });
    return X1;
}

// Grids whose points crowd a critical value: h(1) runs over a few units in the
// last place around the h where X1 crosses c, N over a few units around the
// N at which it crosses at that h, so that many (point, N) lie within a few
// units of c on both sides.
TEST(CertifiedSweep, PointsWithinUnitsInTheLastPlaceOfACriticalValue) {
    Rng rng{5};
    struct Case {
        const char* name;
        double c, N;
        int h2_count;  // 60 x 3 steps aside unless forced; 60 x 16 is certified
    };
    const Case cases[] = {
        {"3.8414, 60 x 3", admixsweep::kThreshold5, 400, 3},
        {"6.6345, 60 x 16", admixsweep::kThreshold1, 900, 16},
        {"extra value 2.0, 60 x 16", 2.0, 300, 16},
    };
    for (const Case& k : cases) {
        ParamTable table;
        for (auto& e : table) e = {0.5, 0.5, 1};
        table[0] = {0.5, 0.5, 1};     // t
        table[1] = {0, 0, 1};         // g: R = 1
        table[2] = {0, 0, 1};         // theta
        table[4] = {0.3, 0.3, 1};     // p1
        table[5] = {0.2, 0.2, 1};     // q1
        table[6] = {1.2, 1.2, 1};     // p2 factor
        table[7] = {1.0, 1.0, 1};     // q2 factor
        table[8] = {0.02, 0.02, 1};   // f0(1)
        table[9] = {0.05, 0.05, 1};   // f0(2)
        table[10] = {0.3, 0.3, 1};    // f1(1)
        table[11] = {0.05, 0.05, 1};  // f1(2)
        table[12] = {0.1, 0.1, 1};    // f2(1)
        table[13] = {0.6, 0.6, 1};    // f2(2)
        // h(2) over a few units in the last place too, so that the crossing
        // runs across the whole plane.
        double h2_hi = 0.2;
        for (int s = 0; s < k.h2_count; ++s) h2_hi = std::nextafter(h2_hi, 1.0);
        table[15] = {0.2, h2_hi, k.h2_count};
        // X1 at the first h(2) as h(1) runs over [0, 1]: bisect for the
        // crossing at N, after scaling N so that there is one.
        ParamTable first = table;
        first[15] = {0.2, 0.2, 1};
        // X1 is nearly proportional to N: put c halfway between its values
        // at the ends.
        double N = k.N;
        N *= k.c / ((x1_at(first, 0.0, N) + x1_at(first, 1.0, N)) / 2);
        const double X0 = x1_at(first, 0.0, N), X1 = x1_at(first, 1.0, N);
        ASSERT_TRUE(std::isfinite(X0) && std::isfinite(X1)) << k.name;
        ASSERT_NE(X0 > k.c, X1 > k.c) << k.name << ": no crossing, X1 from " << X0 << " to " << X1;
        double lo = 0, hi = 1;
        for (int step = 0; step < 200 && std::nextafter(lo, 1.0) < hi; ++step) {
            const double mid = lo + (hi - lo) / 2;
            if ((x1_at(first, mid, N) > k.c) == (X0 > k.c))
                lo = mid;
            else
                hi = mid;
        }
        // One row moves X1 by about two units in the last place: h(1) in
        // steps of that many of its own units. Off centre, so that the
        // crossing lies inside the rectangles of the walk, not on a line
        // between them.
        const double h_unit = std::nextafter(lo, 1.0) - lo;
        const double x_unit = std::nextafter(k.c, 1e9) - k.c;
        const double slope = (x1_at(first, lo + 1e6 * h_unit, N) - x1_at(first, lo, N)) / 1e6;
        const double step = std::fabs(std::round(2 * x_unit / slope));
        ASSERT_GT(step, 0) << k.name;
        const double h_lo = lo - 23 * step * h_unit, h_hi = lo + 36 * step * h_unit;
        table[14] = {h_lo, h_hi, 60};
        double N_hi = N;
        for (int s = 0; s < 6; ++s) N_hi = std::nextafter(N_hi, 1e9);
        // Enough N for the kernels' verdict filter to run.
        table[3] = {N, N_hi, 12};
        // The fixture: many (point, N) within 16 units of c, on both sides.
        const double unit = std::nextafter(k.c, 1e9) - k.c;
        int near = 0, below = 0, above = 0, rows_below = 0, rows_above = 0;
        ParamTable walked = table;
        admixsweep::visit_grid(walked, [&](const admixsweep::GridPoint& point) {
            const double X = admixsweep::point_statistics(point).X1;
            near += std::fabs(X - k.c) <= 16 * unit;
            below += X < k.c;
            above += X > k.c;
            if (point.index[admixsweep::kN - 1] == 1 && point.index[admixsweep::kH2 - 1] == 1) {
                rows_below += X < k.c;
                rows_above += X > k.c;
            }
        });
        // The crossing runs through the rows, not only through the N.
        ASSERT_GT(rows_below, 10) << k.name;
        ASSERT_GT(rows_above, 10) << k.name;
        ASSERT_GE(near, 40) << k.name;
        ASSERT_GT(below, 40) << k.name;
        ASSERT_GT(above, 40) << k.name;
        std::vector<double> critical = {admixsweep::kThreshold5, admixsweep::kThreshold1};
        if (k.c != admixsweep::kThreshold5 && k.c != admixsweep::kThreshold1)
            critical.push_back(k.c);
        expect_certified_runs_agree(table, critical, rng, k.name);
        // Rectangles beside the crossing are settled.
        const double share = settled_share(table, Certification::kForced);
        EXPECT_GT(share, 0.3) << k.name;
        if (HasFailure()) return;
    }
}

// The large grids the step-aside rule certifies: planes of several tiles,
// several chunks of N, rows longer than a tile.
TEST(CertifiedSweep, LargeLevels) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, admixsweep::ParamRange>> entries;  // entry number, range
    } cases[] = {
        {"plane of two tiles, rows split", {{15, {0.0, 1.0, 70}}, {16, {0.9, 0.1, 65}}}},
        {"row longer than a tile", {{15, {0.3, 0.6, 2}}, {16, {0.0, 1.0, 5000}}}},
        {"three chunks of N", {{4, {2000, 10, 130}}, {15, {0.1, 0.9, 17}}, {16, {0.2, 0.8, 19}}}},
        {"60 x 60 plane, two t", {{1, {0.1, 0.9, 2}}, {15, {0, 1, 60}}, {16, {0, 1, 60}}}},
    };
    Rng rng{11};
    for (const auto& c : cases) {
        ParamTable table = admixsweep_test::example_table();
        for (int k = 0; k < 16; ++k) table[k].count = 1;
        for (const auto& e : c.entries) table[e.first - 1] = e.second;
        expect_certified_runs_agree(
            table, {admixsweep::kThreshold5, admixsweep::kThreshold1, 1.0, 30.0}, rng, c.name);
        if (HasFailure()) return;
    }
}

}  // namespace

namespace {

// The comparisons above mean something only if rectangles are settled: most
// of a fine plane is, nothing of a 3 x 3 plane unless forced, and part of it
// when forced.
TEST(CertifiedSweep, FinePlanesAreSettledAndSmallOnesStepAside) {
    ParamTable fine = admixsweep_test::example_table();
    for (int k = 0; k < 14; ++k) fine[k].count = k == 3 ? 3 : 1;
    fine[14].count = fine[15].count = 60;
    EXPECT_GT(settled_share(fine, Certification::kOn), 0.5);
    const ParamTable small = admixsweep_test::example_table();
    EXPECT_EQ(settled_share(small, Certification::kOn), 0.0);
    EXPECT_GT(settled_share(small, Certification::kForced), 0.2);
}

}  // namespace
