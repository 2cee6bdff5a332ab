// The breakdown side of the unit runner (unit_tally.h) on one hand-made
// kernel call: each family's packed counts land at the indices of the
// runner's place in the grid, the planes' at once and the points' and N's
// when it folds, and nothing is counted twice.

#include <gtest/gtest.h>

#include <vector>

#include "driver/engine/level_tally.h"
#include "driver/engine/sweep_plan.h"
#include "driver/engine/tally_schema.h"
#include "driver/engine/unit_tally.h"
#include "support/rng.h"

namespace {

using admixsweep::DirectionCounts;
using admixsweep::kPlaneBatch;
using admixsweep::LevelTally;
using admixsweep::pack_split;
using admixsweep::ParamTable;
using admixsweep::TilePlace;
using admixsweep::UnitTally;

struct Expected {
    const char* label;
    int k, j;
    std::int32_t index;
    std::int64_t discordant, spurious, undefined;
};

void expect_counts(const LevelTally& tally, const Expected& e) {
    const DirectionCounts c = tally.counts(e.k, e.j, e.index);
    EXPECT_EQ(c.discordant, e.discordant) << e.label;
    EXPECT_EQ(c.spurious, e.spurious) << e.label;
    EXPECT_EQ(c.undefined, e.undefined) << e.label;
    EXPECT_EQ(c.masked, e.discordant - e.spurious - e.undefined) << e.label;
}

TEST(UnitTally, CountsLandAtTheIndicesOfTheRunnersPlace) {
    ParamTable table{};
    for (auto& r : table) r = {0.1, 0.2, 1};
    table[admixsweep::kT - 1].count = 3;
    table[admixsweep::kH1 - 1].count = 5;
    table[admixsweep::kH2 - 1].count = 4;
    table[admixsweep::kN - 1].count = 4;
    admixsweep::PlanShape shape;
    shape.tile_points = 2;  // tiles of 1 x 2 points
    shape.n_chunk = 2;
    const admixsweep::SweepPlan plan = admixsweep::make_plan(table, shape);
    ASSERT_EQ(plan.tile_rows, 1);
    ASSERT_EQ(plan.tile_cols, 2);
    LevelTally tally(table, 2);
    UnitTally unit(plan, 2, tally);

    // Plane 0 of the batch at t index 2 (0 elsewhere); the tile of row 3,
    // columns 2 and 3; the chunk of N indices 2 and 3.
    std::int32_t* levels = unit.plane_levels(0);
    for (int s = 0; s < admixsweep::kPlaneSlots; ++s)
        levels[s] = admixsweep::plane_slot_parameter(s) == admixsweep::kT ? 2 : 0;
    TilePlace place;
    place.row0 = 3;
    place.col0 = 2;
    place.cols = 2;
    place.points = 2;
    place.first_n = 2;
    place.n_count = 2;
    const std::int32_t padded = 4;  // the tile's arrays, in whole kernel vectors

    // One kernel call (opposite, spurious, undefined): plane 0 at both
    // critical values, point 1 and N 1 at the first, point 0 at the second.
    EXPECT_EQ(unit.begin_call(false), nullptr);
    const admixsweep::SplitTally k = unit.kernel_tally();
    k.plane[0] = pack_split(3, 1, 1);
    k.plane[kPlaneBatch] = pack_split(1, 0, 1);
    k.point[1] = pack_split(2, 1, 0);
    k.point[padded + 0] = pack_split(1, 0, 1);
    k.size[1] = pack_split(3, 1, 1);
    unit.take_call(1, place);
    for (const Expected& e : {Expected{"plane at its t", admixsweep::kT, 0, 2, 4, 1, 1},
                              Expected{"plane, second value", admixsweep::kT, 1, 2, 2, 0, 1},
                              Expected{"plane at its theta", admixsweep::kTheta, 0, 0, 4, 1, 1},
                              Expected{"point held", admixsweep::kH1, 0, 3, 0, 0, 0},
                              Expected{"N held", admixsweep::kN, 0, 3, 0, 0, 0}})
        expect_counts(tally, e);

    unit.fold(place, nullptr);
    // Twice more, with nothing new: every array was cleared as it was taken.
    unit.begin_call(false);
    unit.take_call(1, place);
    unit.fold(place, nullptr);
    unit.fold(place, nullptr);
    const Expected folded[] = {
        {"plane once", admixsweep::kT, 0, 2, 4, 1, 1},
        {"point 1: h(1) of its row", admixsweep::kH1, 0, 3, 2, 1, 0},
        {"point 1: h(2) of its column", admixsweep::kH2, 0, 3, 2, 1, 0},
        {"point 0: h(2) of its column", admixsweep::kH2, 1, 2, 2, 0, 1},
        {"point 0 at the first value: none", admixsweep::kH2, 0, 2, 0, 0, 0},
        {"point 0: h(1) of its row", admixsweep::kH1, 1, 3, 2, 0, 1},
        {"N 1 of the chunk", admixsweep::kN, 0, 3, 4, 1, 1},
        {"N 0 of the chunk: none", admixsweep::kN, 0, 2, 0, 0, 0},
        {"no other row", admixsweep::kH1, 0, 0, 0, 0, 0},
    };
    for (const Expected& e : folded) expect_counts(tally, e);
}

// Batches of planes whose levels change as the runner's nest changes them
// (an outer level with the inner ones set anew, sometimes to the same values;
// sometimes a plane's levels repeated) and planes counting nowhere among
// them: every plane level and every map of two plane levels holds what adding
// plane by plane gives.
TEST(UnitTally, BatchesCountAsPlaneByPlane) {
    using admixsweep::kPlaneSlots;
    ParamTable table{};
    for (auto& r : table) r = {0.1, 0.2, 1};
    admixsweep_test::Rng rng{34};
    for (int s = 0; s < kPlaneSlots; ++s)
        table[admixsweep::plane_slot_parameter(s) - 1].count = 1 + rng.below(4);
    const std::vector<admixsweep::MapPair> pairs = {
        {admixsweep::kT, admixsweep::kP2},    {admixsweep::kP1, admixsweep::kQ1},
        {admixsweep::kG, admixsweep::kTheta}, {admixsweep::kP2, admixsweep::kQ2},
        {admixsweep::kQ2, admixsweep::kF0_1}, {admixsweep::kF2_2, admixsweep::kT}};
    const int criticals = 3;
    const admixsweep::SweepPlan plan = admixsweep::make_plan(table, admixsweep::PlanShape{});
    LevelTally tally(table, criticals, pairs);
    LevelTally want = tally.zeroed();
    UnitTally unit(plan, criticals, tally);
    TilePlace place;
    place.cols = place.points = place.n_count = 1;

    std::int32_t levels[kPlaneSlots] = {};
    for (int call = 0; call < 40; ++call) {
        const std::int32_t planes = 1 + rng.below(kPlaneBatch);
        unit.begin_call(false);
        const admixsweep::SplitTally k = unit.kernel_tally();
        for (std::int32_t i = 0; i < planes; ++i) {
            // A slot set anew and, at random, slots after it (in the order
            // of the slots, not of the nest: the sums must not depend on it).
            if (!rng.chance(0.1)) {
                const int from = rng.below(kPlaneSlots);
                for (int s = from; s < kPlaneSlots; ++s) {
                    const int parameter = admixsweep::plane_slot_parameter(s);
                    if (s == from || rng.chance(0.5))
                        levels[s] = rng.below(table[parameter - 1].count);
                }
            }
            std::int32_t* at = unit.plane_levels(i);
            for (int s = 0; s < kPlaneSlots; ++s) at[s] = levels[s];
            for (int j = 0; j < criticals; ++j) {
                const bool none = rng.chance(0.3);
                const std::int64_t opposite = none ? 0 : rng.below(50);
                const std::int64_t spurious = none ? 0 : rng.below(opposite + 1);
                const std::int64_t undefined = none ? 0 : rng.below(3);
                k.plane[j * kPlaneBatch + i] = pack_split(opposite, spurious, undefined);
                const std::int64_t discordant = opposite + undefined;
                for (int s = 0; s < kPlaneSlots; ++s)
                    want.add(admixsweep::plane_slot_parameter(s), levels[s], j, discordant,
                             spurious, undefined);
                const admixsweep::MapLayout& layout = want.maps();
                for (std::size_t m = 0; m < pairs.size(); ++m) {
                    const std::int32_t ix = levels[admixsweep::plane_slot(pairs[m].x)];
                    const std::int32_t iy = levels[admixsweep::plane_slot(pairs[m].y)];
                    const std::size_t cell =
                        static_cast<std::size_t>(ix) * layout.count(pairs[m].y) + iy;
                    const std::int64_t add[3] = {discordant, spurious, undefined};
                    for (int w = 0; w < 3; ++w)
                        want.map_data()[layout.at(m, j, w) + cell] += add[w];
                }
            }
        }
        unit.take_call(planes, place);
        unit.fold(place, nullptr);
    }
    ASSERT_EQ(tally.size(), want.size());
    for (std::size_t w = 0; w < tally.size(); ++w)
        ASSERT_EQ(tally.data()[w], want.data()[w]) << "word " << w;
}

}  // namespace
