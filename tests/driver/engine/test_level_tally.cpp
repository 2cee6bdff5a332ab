// The level tally and the maps laid out by a schema with further quantities
// (a count and a fixed-point sum, support/extended_tally.h): every word of
// every place has a place of its own in the block; the three counts read as
// with the program's schema; merging tallies in any order gives the same
// words, and the sums read from them are the exact sums of what was added.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include "driver/engine/level_tally.h"
#include "driver/engine/map_tally.h"
#include "driver/engine/tally_schema.h"
#include "support/direction_counts.h"
#include "support/extended_tally.h"
#include "support/rng.h"
#include "support/table_testing.h"

namespace {

using admixsweep::FixedUnits;
using admixsweep::LevelTally;
using admixsweep::MapLayout;
using admixsweep::MapPair;
using admixsweep::ParamTable;
using admixsweep_test::kScoreQuantity;
using admixsweep_test::kTestedQuantity;
using admixsweep_test::Rng;

ParamTable small_table() {
    return admixsweep_test::ragged_table(4);
}

const std::vector<MapPair> kPairs = {{1, 4}, {2, 3}, {4, 16}, {8, 12}};

// Every word that at() and MapLayout::at() name, for each schema: each
// element of the block between the two cache lines of padding is named
// exactly once.
TEST(LevelTally, EveryWordOfEveryQuantityHasAPlaceOfItsOwn) {
    for (const admixsweep::TallySchema& schema :
         {admixsweep::TallySchema(), admixsweep_test::extended_schema()}) {
        for (int criticals : {1, 3}) {
            LevelTally tally(small_table(), criticals, kPairs, schema);
            std::vector<int> named(tally.size(), 0);
            const std::int64_t* base = tally.data();
            for (int k = 1; k <= 16; ++k)
                for (int j = 0; j < criticals; ++j)
                    for (int w = 0; w < schema.words(); ++w)
                        for (std::int32_t i = 0; i < tally.count(k); ++i)
                            ++named[tally.at(k, j, w) + i - base];
            const MapLayout& layout = tally.maps();
            const std::size_t maps = tally.map_data() - base;
            for (std::size_t m = 0; m < kPairs.size(); ++m)
                for (int j = 0; j < criticals; ++j)
                    for (int w = 0; w < schema.words(); ++w)
                        for (std::size_t c = 0; c < layout.cells(m); ++c)
                            ++named[maps + layout.at(m, j, w) + c];
            ASSERT_GE(tally.size(), 16u);
            for (std::size_t e = 0; e < tally.size(); ++e)
                ASSERT_EQ(named[e], e < 8 || e >= tally.size() - 8 ? 0 : 1)
                    << "element " << e << " of " << tally.size() << ", " << schema.words()
                    << " words, " << criticals << " critical values";
            EXPECT_EQ(static_cast<std::int64_t>(layout.size()),
                      admixsweep::map_counts(small_table(), kPairs, criticals, schema));
        }
    }
}

// The sums the made-up points add, kept apart: per (k or map, critical
// value, place, quantity).
using Reference = std::map<std::tuple<int, int, std::size_t, int>, FixedUnits>;

void add_to_reference(Reference& ref, const LevelTally& shape,
                      const admixsweep_test::MadeUpPoint& p) {
    const std::int64_t score = admixsweep::to_fixed(p.score, admixsweep::kMaxFractionBits);
    for (int j = 0; j < shape.criticals(); ++j) {
        const int kind = p.kind[j];
        const FixedUnits amounts[] = {kind >= 0, kind == admixsweep::kTallySpurious,
                                      kind == admixsweep::kTallyUndefined, 1, score};
        for (int q = 0; q < 5; ++q) {
            for (int k = 1; k <= 16; ++k)
                if (shape.count(k) > 0)
                    ref[{k, j, static_cast<std::size_t>(p.index[k - 1]), q}] += amounts[q];
            for (std::size_t m = 0; m < kPairs.size(); ++m) {
                const std::size_t cell =
                    static_cast<std::size_t>(p.index[kPairs[m].x - 1]) * shape.count(kPairs[m].y) +
                    p.index[kPairs[m].y - 1];
                ref[{-1 - static_cast<int>(m), j, cell, q}] += amounts[q];
            }
        }
    }
}

// Tallies of many points merged forwards, backwards and pairwise give the
// same words, and every sum they hold is the exact sum of what was added;
// the three counts read through counts() as through the schema.
TEST(LevelTally, MergesFurtherQuantitiesExactlyInAnyOrder) {
    Rng rng{2027};
    const LevelTally shape(small_table(), 3, kPairs, admixsweep_test::extended_schema());
    std::vector<LevelTally> parts(7, shape.zeroed());
    Reference ref;
    std::int64_t at5 = 0, at1 = 0;
    for (LevelTally& part : parts)
        for (int n = 0; n < 3000; ++n) {
            const admixsweep_test::MadeUpPoint p = admixsweep_test::draw_point(rng, shape);
            admixsweep_test::add_point(part, p, at5, at1);
            add_to_reference(ref, shape, p);
        }
    LevelTally forward = shape.zeroed(), backward = shape.zeroed();
    for (const LevelTally& part : parts) forward.merge(part);
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) backward.merge(*it);
    std::vector<LevelTally> tree = parts;
    while (tree.size() > 1) {
        std::vector<LevelTally> next;
        for (std::size_t i = 0; i + 1 < tree.size(); i += 2) {
            next.push_back(tree[i + 1]);
            next.back().merge(tree[i]);
        }
        if (tree.size() % 2) next.push_back(tree.back());
        tree = next;
    }
    const auto words = [](LevelTally& t) {
        return std::vector<std::int64_t>(t.data(), t.data() + t.size());
    };
    EXPECT_TRUE(words(forward) == words(backward));
    EXPECT_TRUE(words(forward) == words(tree[0]));

    for (const auto& [where, want] : ref) {
        const auto [k, j, place, q] = where;
        const FixedUnits got =
            k > 0 ? forward.quantity(k, j, static_cast<std::int32_t>(place), q)
                  : admixsweep::map_quantity(
                        forward.maps(), forward.map_data(), static_cast<std::size_t>(-1 - k), j,
                        static_cast<std::int32_t>(place / forward.count(kPairs[-1 - k].y)),
                        static_cast<std::int32_t>(place % forward.count(kPairs[-1 - k].y)), q);
        ASSERT_TRUE(got == want) << "k " << k << " j " << j << " place " << place << " q " << q;
    }
    // The counts as the program's outputs read them.
    for (int k = 1; k <= 16; ++k) {
        const std::vector<admixsweep::DirectionCounts> totals = forward.totals(k);
        if (forward.count(k) == 0) continue;
        EXPECT_EQ(totals[0].discordant, at5);
        EXPECT_EQ(totals[1].discordant, at1);
        for (std::int32_t i = 0; i < forward.count(k); ++i) {
            const admixsweep::DirectionCounts c = forward.counts(k, 2, i);
            EXPECT_TRUE(ref.at({k, 2, i, admixsweep::kTallyDiscordant}) == c.discordant);
            EXPECT_TRUE(ref.at({k, 2, i, admixsweep::kTallySpurious}) == c.spurious);
            EXPECT_TRUE(ref.at({k, 2, i, admixsweep::kTallyUndefined}) == c.undefined);
        }
    }
}

}  // namespace
