// The two-parameter maps: every cell of the sweep's maps against a literal
// count of every point, for every kind of pair (two plane levels, a plane
// level with h(1), h(2) or N, h(1) with h(2), h(1) or h(2) with N), every
// kernel variant, thread count and way of cutting the grid; the maps' rows
// and columns against the per-level tally; the crediting of settled
// rectangles; the parsing of X:Y.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/engine/level_tally.h"
#include "driver/engine/map_credit.h"
#include "driver/engine/map_tally.h"
#include "driver/engine/sweep.h"
#include "driver/engine/visit_grid.h"
#include "driver/model/stats.h"
#include "support/direction_counts.h"
#include "support/kernels.h"
#include "support/table_testing.h"

namespace {

using admixsweep::Counts;
using admixsweep::DirectionCounts;
using admixsweep::KernelVariant;
using admixsweep::LevelTally;
using admixsweep::MapPair;
using admixsweep::ParamTable;
using admixsweep::SweepOptions;
using admixsweep_test::describe;
using admixsweep_test::draw_shape;
using admixsweep_test::generate_sweepable_table;
using admixsweep_test::Rng;

// The cells of each pair, [m][j][ix * count(y) + iy], from the literal nest:
// each point classified from the signs of X1 - c, X2 - c and the counting
// rule itself.
using LiteralMaps = std::vector<std::vector<std::vector<DirectionCounts>>>;

// The table comes by value because visiting the grid raises its lows, and the caller still needs
// the table as read for the sweeps it compares with. The result depends on neither tallies nor map
// layouts, so it can judge both.
LiteralMaps literal_maps(ParamTable P, const std::vector<double>& critical,
                         const std::vector<MapPair>& pairs) {
    LiteralMaps L(pairs.size());
    // Each pair gets one flat array per critical value, zeroed and stored row by row. Counts of 4
    // for x and 3 for y give 12 cells.
    for (std::size_t m = 0; m < pairs.size(); ++m)
        L[m].assign(critical.size(), std::vector<DirectionCounts>(static_cast<std::size_t>(
                                         P[pairs[m].x - 1].count * P[pairs[m].y - 1].count)));
    // Taken before the visit, so the stride used inside the callback comes from a table that the
    // walk does not touch.
    const ParamTable as_read = P;
    admixsweep::visit_grid(P, [&](const admixsweep::GridPoint& point) {
        const admixsweep::PointStatistics x = admixsweep::point_statistics(point);
        for (std::size_t j = 0; j < critical.size(); ++j) {
            const double c = critical[j];
            DirectionCounts d;
            if (admixsweep::discordant(x.X1, x.X2, c)) {
                d.discordant = 1;
                // The NaN test has to come first: a NaN compares false with 0 and would otherwise
                // land in masked. The product is NaN when either statistic is, and also when one
                // equals c exactly while the other is infinite (0 times infinity). Each discordant
                // point thus gets exactly one of the three directions.
                if (std::isnan((x.X1 - c) * (x.X2 - c)))
                    d.undefined = 1;
                else if (x.X1 - c > 0)
                    d.spurious = 1;
                else
                    d.masked = 1;
            }
            for (std::size_t m = 0; m < pairs.size(); ++m) {
                // The grid numbers its indices from 1, the cells from 0.
                const std::int32_t ix = point.index[pairs[m].x - 1] - 1;
                const std::int32_t iy = point.index[pairs[m].y - 1] - 1;
                // Row-major place: with 3 values of y, ix 2 and iy 1 give cell 2 * 3 + 1 = 7. Each
                // point adds to one cell of every map, which is what makes the margins comparable
                // later.
                L[m][j][static_cast<std::size_t>(ix) * as_read[pairs[m].y - 1].count + iy] += d;
            }
        }
    });
    return L;
}

using admixsweep_test::same;
using admixsweep_test::text;

::testing::AssertionResult same_maps(const LevelTally& t, const LiteralMaps& L) {
    // Stops at the first differing cell and names it with indices from 1, as in the parameter
    // numbering of the grid. The dimensions come from the tally's own layout, so the literal maps
    // must have been built from the same pairs, in the same order, and from the same table.
    const admixsweep::MapLayout& layout = t.maps();
    for (std::size_t m = 0; m < layout.pairs().size(); ++m) {
        const MapPair& p = layout.pairs()[m];
        for (int j = 0; j < t.criticals(); ++j)
            for (std::int32_t ix = 0; ix < layout.count(p.x); ++ix)
                for (std::int32_t iy = 0; iy < layout.count(p.y); ++iy) {
                    const DirectionCounts got =
                        admixsweep::map_cell(layout, t.map_data(), m, j, ix, iy);
                    const DirectionCounts& want =
                        L[m][j][static_cast<std::size_t>(ix) * layout.count(p.y) + iy];
                    if (!same(got, want))
                        return ::testing::AssertionFailure()
                               << "map " << admixsweep::parameter_symbol(p.x) << ":"
                               << admixsweep::parameter_symbol(p.y) << " critical " << j
                               << " cell (" << ix + 1 << ", " << iy + 1 << "): " << text(got)
                               << " instead of " << text(want);
                }
    }
    return ::testing::AssertionSuccess();
}

// Each row of a map sums to the tally's counts of its x index, each column
// to those of its y index.
::testing::AssertionResult margins_match(const LevelTally& t) {
    const admixsweep::MapLayout& layout = t.maps();
    for (std::size_t m = 0; m < layout.pairs().size(); ++m) {
        const MapPair& p = layout.pairs()[m];
        for (int j = 0; j < t.criticals(); ++j) {
            // A point falls into one cell of a map, so summing a row over y leaves all points with
            // that x index, and likewise for columns. This needs no literal count. Together with
            // same_maps it also ties the per-level counts to the literal ones for every parameter
            // that occurs in a pair.
            std::vector<DirectionCounts> rows(layout.count(p.x)), columns(layout.count(p.y));
            for (std::int32_t ix = 0; ix < layout.count(p.x); ++ix)
                for (std::int32_t iy = 0; iy < layout.count(p.y); ++iy) {
                    const DirectionCounts c =
                        admixsweep::map_cell(layout, t.map_data(), m, j, ix, iy);
                    rows[ix] += c;
                    columns[iy] += c;
                }
            for (std::int32_t ix = 0; ix < layout.count(p.x); ++ix)
                if (!same(rows[ix], t.counts(p.x, j, ix)))
                    return ::testing::AssertionFailure() << "map " << m << " row " << ix + 1;
            for (std::int32_t iy = 0; iy < layout.count(p.y); ++iy)
                if (!same(columns[iy], t.counts(p.y, j, iy)))
                    return ::testing::AssertionFailure() << "map " << m << " column " << iy + 1;
        }
    }
    return ::testing::AssertionSuccess();
}

// A few pairs of each kind, in both orientations, so that every family of
// the kernel (and none, some or all at once) is exercised.
std::vector<MapPair> draw_pairs(Rng& rng) {
    using namespace admixsweep;
    const int plane_levels[] = {kT,    kG,    kTheta, kP1,   kQ1,   kP2,  kQ2,
                                kF0_1, kF1_1, kF2_1,  kF0_2, kF1_2, kF2_2};
    // The order matters: below(2) picks h(1) or h(2) from the first two entries and leaves out N,
    // which has cases of its own.
    const int inner[] = {kH1, kH2, kN};
    auto plane_level = [&] { return plane_levels[rng.below(13)]; };
    std::vector<MapPair> pairs;
    // A parameter paired with itself is dropped, and so is an exact repeat. The orientation is
    // drawn before the check for repeats, so X:Y and Y:X may both stay in the list as two separate
    // maps.
    auto push = [&](int a, int b) {
        if (a == b) return;
        MapPair p = rng.chance(0.5) ? MapPair{a, b} : MapPair{b, a};
        for (const MapPair& q : pairs)
            if (q == p) return;
        pairs.push_back(p);
    };
    // Kinds 0 to 4 ask for a single pair, kind 5 for five and kind 6 for up to eleven. Kind 0 can
    // draw the same plane level twice, which leaves the list empty; that is the sweep with a tally
    // but no maps.
    const int kind = rng.below(7);  // 0..4 one kind only, 5..6 every kind
    if (kind == 0 || kind >= 5) push(plane_level(), plane_level());
    if (kind == 1 || kind >= 5) push(plane_level(), inner[rng.below(2)]);
    if (kind == 2 || kind >= 5) push(plane_level(), kN);
    if (kind == 3 || kind >= 5) push(kH1, kH2);
    if (kind == 4 || kind >= 5) push(inner[rng.below(2)], kN);
    if (kind == 6)
        for (int i = 0; i < 6; ++i) push(1 + rng.below(16), 1 + rng.below(16));
    return pairs;
}

// The literal maps are built once per round, and every combination of kernel and thread count is
// held against them.
TEST(MapTally, GeneratedTablesGiveTheLiteralMaps) {
    Rng rng{1812};
    std::int64_t discordant = 0;
    for (int round = 0; round < 120; ++round) {
        const ParamTable table = generate_sweepable_table(rng, round % 10 == 0 ? 20000 : 2500);
        std::vector<double> critical = {admixsweep::kThreshold5, admixsweep::kThreshold1};
        if (rng.chance(0.5)) critical.push_back(0.05 + 20 * rng.uniform());
        const std::vector<MapPair> pairs = draw_pairs(rng);
        const LiteralMaps L = literal_maps(table, critical, pairs);
        // Only the first critical value is summed, over all maps, so one discordant point counts
        // once per pair. The total merely guards against tables on which nothing is ever counted.
        for (const auto& map : L)
            for (const DirectionCounts& d : map[0]) discordant += d.discordant;
        for (KernelVariant kernel : admixsweep_test::supported_kernels()) {
            for (int threads : {1, 3}) {
                SweepOptions options;
                options.threads = threads;
                options.kernel = kernel;
                // The shapes come from the same generator as the tables, so the number of kernels
                // this machine supports influences the tables of later rounds. To reproduce a
                // failure, use the table printed in the label rather than the round number.
                options.shape = draw_shape(rng);
                options.critical = critical;
                // Settled rectangles of the h plane as well as points.
                options.certification = threads == 1 ? admixsweep::Certification::kForced
                                                     : admixsweep::Certification::kOff;
                // A fresh tally for each run, since a sweep adds to what is there. Its number of
                // critical values must match options.critical, and it has to outlive run_sweep,
                // which reaches it through a pointer.
                LevelTally tally(table, static_cast<int>(critical.size()), pairs);
                options.tally = &tally;
                // The sweep raises lows in the table it is given; the copy lets every
                // configuration start from the same input.
                ParamTable copy = table;
                admixsweep::run_sweep(copy, options);
                const std::string label =
                    "round " + std::to_string(round) + " " + admixsweep::kernel_name(kernel) + " " +
                    std::to_string(threads) + " threads (certification " +
                    (threads == 1 ? "forced" : "off") + "), tile " +
                    std::to_string(options.shape.tile_points) + ", chunk " +
                    std::to_string(options.shape.n_chunk) + "\n" + describe(table);
                EXPECT_TRUE(same_maps(tally, L)) << label;
                EXPECT_TRUE(margins_match(tally)) << label;
            }
        }
        // Returning skips the final check as well, whose bound is meant for the sum over all 120
        // rounds.
        if (HasFailure()) return;
    }
    EXPECT_GT(discordant, 5000);
}

// Several tiles and chunks of N, full batches of planes, lanes over points,
// with rectangles of the h plane certified where they pay and everywhere.
TEST(MapTally, LargeLevelsGiveTheLiteralMaps) {
    ParamTable table = admixsweep_test::several_tiles_table();
    table[admixsweep::kN - 1].count = 9;  // the literal count stays quick
    using namespace admixsweep;
    // Every kind of pair appears, several in either orientation, so both the x and the y side of a
    // map are fed by plane levels, h(1), h(2) and N.
    const std::vector<MapPair> pairs = {{kT, kP2},  {kH1, kT}, {kF0_1, kH2}, {kN, kP1},
                                        {kH1, kH2}, {kH2, kN}, {kN, kH1},    {kF2_1, kF1_2}};
    const std::vector<double> critical = {kThreshold5, kThreshold1, 1.5};
    const LiteralMaps L = literal_maps(table, critical, pairs);
    for (int threads : {1, 4}) {
        SweepOptions options;
        options.threads = threads;
        options.certification = threads == 1 ? Certification::kOn : Certification::kForced;
        // Nine values of N do not fit into one chunk of 4, so maps with N must be put together
        // from several chunks.
        options.shape.n_chunk = 4;
        options.critical = critical;
        LevelTally tally(table, 3, pairs);
        options.tally = &tally;
        ParamTable copy = table;
        run_sweep(copy, options);
        EXPECT_TRUE(same_maps(tally, L)) << threads << " threads";
        EXPECT_TRUE(margins_match(tally)) << threads << " threads";
    }
}

// A settled rectangle credits every pair as its points one by one would.
TEST(MapCredit, RectangleCreditsAsItsPoints) {
    using namespace admixsweep;
    ParamTable table = admixsweep_test::example_table();
    // The counts are the largest ends the spans below can draw: 3 + 4 = 7 rows, 2 + 3 = 5 columns
    // and 2 + 2 = 4 sizes. As they all differ, a mixed-up stride would show.
    table[kH1 - 1].count = 7;
    table[kH2 - 1].count = 5;
    table[kN - 1].count = 4;
    const std::vector<MapPair> pairs = {{kT, kG},   {kP2, kH1}, {kH2, kF1_1}, {kN, kQ1},
                                        {kH1, kH2}, {kH2, kH1}, {kN, kH2},    {kH1, kN}};
    const int criticals = 3;
    const MapLayout layout(table, criticals, pairs);
    // Both blocks start at zero and collect all 20 rounds. The credit object keeps writing through
    // the pointer to the first, so that vector must not be resized.
    std::vector<std::int64_t> whole(layout.size()), pointwise(layout.size());
    MapCredit rectangle(layout, whole.data());
    Rng rng{5};
    for (int round = 0; round < 20; ++round) {
        std::int32_t where[13];
        for (int s = 0; s < 13; ++s) where[s] = rng.below(2);
        // Spans are half open and never empty here: the largest first row is 2 and the smallest
        // end is 3, and the other two spans leave the same gap.
        const IndexSpan rows{rng.below(3), 3 + rng.below(5)};
        const IndexSpan columns{rng.below(2), 2 + rng.below(4)};
        const IndexSpan sizes{rng.below(2), 2 + rng.below(3)};
        PointVerdict v = {};
        // Spurious and undefined imply discordant and exclude each other, the same rule by which
        // literal_maps classifies a point.
        for (int j = 0; j < criticals; ++j) {
            v.discordant[j] = rng.below(2);
            v.spurious[j] = v.discordant[j] && rng.chance(0.5);
            v.undefined[j] = v.discordant[j] && !v.spurious[j] && rng.chance(0.3);
        }
        // With rows 2 to 5, columns 1 to 3 and sizes 0 to 2, ends excluded, the rectangle holds 3
        // * 2 * 2 = 12 points. A pair of plane levels then gets 12 in a single cell, a plane level
        // with h(1) gets 4 in each of three cells, and h(1) with h(2) gets 2 in each of six.
        rectangle.rectangle(where, rows, columns, sizes, v);
        // Point by point, straight into the cells: the indices of each point
        // by parameter.
        const int slots[7] = {kT, kG, kTheta, kP1, kQ1, kP2, kQ2};
        // Seventeen elements let the parameter numbers 1 to 16 serve as subscripts directly;
        // element 0 stays unused.
        std::int32_t index[17] = {};
        for (int s = 0; s < 7; ++s) index[slots[s]] = where[s];
        // The last six entries of the position follow the order of the penetrance levels, which
        // kLevelEntry turns into parameter numbers.
        for (int l = 0; l < 6; ++l) index[kLevelEntry[l]] = where[7 + l];
        for (std::int32_t r = rows.first; r < rows.end; ++r)
            for (std::int32_t c = columns.first; c < columns.end; ++c)
                for (std::int32_t n = sizes.first; n < sizes.end; ++n) {
                    index[kH1] = r;
                    index[kH2] = c;
                    index[kN] = n;
                    for (std::size_t m = 0; m < pairs.size(); ++m) {
                        const std::size_t cell =
                            static_cast<std::size_t>(index[pairs[m].x]) * layout.count(pairs[m].y) +
                            index[pairs[m].y];
                        for (int j = 0; j < criticals; ++j) {
                            // Words 0, 1 and 2 hold discordant, spurious and undefined. Masked has
                            // no word of its own: it is what remains of discordant after the other
                            // two.
                            pointwise[layout.at(m, j, 0) + cell] += v.discordant[j];
                            pointwise[layout.at(m, j, 1) + cell] += v.spurious[j];
                            pointwise[layout.at(m, j, 2) + cell] += v.undefined[j];
                        }
                    }
                }
    }
    // Comparing the whole blocks also catches a credit written to a cell that no point of the
    // rectangle belongs to.
    EXPECT_EQ(whole, pointwise);
}

TEST(MapPairs, EveryPairOfTheLevelsWithSeveralValues) {
    using namespace admixsweep;
    ParamTable table = admixsweep_test::example_table();
    EXPECT_EQ(every_map_pair(table).size(), 120u);  // 16 * 15 / 2
    // Levels with one value form no pairs. Entries 15 and 16, h(1) and h(2), keep their three
    // values, and kG gets several again, so three levels leave three pairs in ascending order.
    for (int k = 1; k <= 14; ++k) table[k - 1].count = 1;
    table[kG - 1].count = 4;
    const std::vector<MapPair> want = {{kG, kH1}, {kG, kH2}, {kH1, kH2}};
    EXPECT_EQ(every_map_pair(table), want);
    // Two critical values times three words times 12 + 12 + 9 = 33 cells, 198 counts in all.
    EXPECT_EQ(map_counts(table, want, 2), 2 * 3 * (4 * 3 + 4 * 3 + 3 * 3));
}

}  // namespace
