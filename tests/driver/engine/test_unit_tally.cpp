// The breakdown side of the unit runner (unit_tally.h) on one hand-made
// kernel call: each family's packed counts land at the indices of the
// runner's place in the grid, the planes' at once and the points' and N's
// when it folds, and nothing is counted twice.

#include <gtest/gtest.h>

#include "driver/engine/level_tally.h"
#include "driver/engine/sweep_plan.h"
#include "driver/engine/tally_schema.h"
#include "driver/engine/unit_tally.h"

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

}  // namespace
