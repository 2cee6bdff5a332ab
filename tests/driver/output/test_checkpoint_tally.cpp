// The checkpoint's tally for a schema with further quantities (a count and a
// fixed-point sum, support/extended_tally.h): every word of the levels and
// the maps read back as written, negative sums included; a fixed sum that
// is missing or has a negative low word refused.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/engine/level_tally.h"
#include "driver/engine/power_schema.h"
#include "driver/output/checkpoint_file.h"
#include "driver/output/sha256.h"
#include "support/extended_tally.h"
#include "support/rng.h"
#include "support/table_testing.h"

namespace {

using admixsweep::checkpoint_text;
using admixsweep::CheckpointState;
using admixsweep::LevelTally;
using admixsweep::MapPair;
using admixsweep::ParamTable;
using admixsweep::parse_checkpoint;
using admixsweep::RunIdentity;

ParamTable small_table() {
    return admixsweep_test::ragged_table(3);
}

const std::vector<MapPair> kPairs = {{1, 2}, {3, 16}};

RunIdentity identity() {
    RunIdentity id;
    id.program = "admixsweep";
    id.version = "1.2.3";
    id.parameter_sha256 = admixsweep::sha256_hex(std::string("parameter file"));
    id.critical = {{3.8414, std::nan("")}, {6.6345, std::nan("")}, {10.0, std::nan("")}};
    id.tally = true;
    id.split = false;
    id.units = 100;
    return id;
}

// A tally of made-up points and the state that counts them.
CheckpointState made_up(LevelTally& tally, int points) {
    admixsweep_test::Rng rng{99};
    CheckpointState state;
    state.segments = 2;
    state.progress.done.add(0, 40);
    for (int n = 0; n < points; ++n)
        admixsweep_test::add_point(tally, admixsweep_test::draw_point(rng, tally),
                                   state.progress.counts.at5, state.progress.counts.at1);
    return state;
}

std::string resigned(const std::string& text, const std::string& from, const std::string& to) {
    std::string body = text.substr(0, text.size() - 72);
    const std::size_t at = body.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) body.replace(at, from.size(), to);
    return body + "sha256 " + admixsweep::sha256_hex(body) + "\n";
}

TEST(CheckpointTally, ReadsBackEveryWordOfEveryQuantity) {
    const LevelTally shape(small_table(), 3, kPairs, admixsweep_test::extended_schema());
    LevelTally tally = shape.zeroed();
    const CheckpointState state = made_up(tally, 5000);
    // Some sums below zero, so that a top word is negative.
    bool negative = false;
    for (std::int32_t i = 0; i < tally.count(1); ++i)
        negative = negative || tally.quantity(1, 0, i, admixsweep_test::kScoreQuantity) < 0;
    ASSERT_TRUE(negative);
    const std::string text = checkpoint_text(identity(), state, &tally);
    EXPECT_NE(text.find("\"score\":[["), std::string::npos);
    EXPECT_NE(text.find("\"tested\":["), std::string::npos);

    LevelTally back = shape.zeroed();
    CheckpointState read;
    std::string error;
    ASSERT_TRUE(parse_checkpoint(text, identity(), read, &back, error)) << error;
    EXPECT_TRUE(std::vector<std::int64_t>(back.data(), back.data() + back.size()) ==
                std::vector<std::int64_t>(tally.data(), tally.data() + tally.size()));
}

TEST(CheckpointTally, RefusesAFixedSumThatIsMissingOrMalformed) {
    const LevelTally shape(small_table(), 3, kPairs, admixsweep_test::extended_schema());
    LevelTally tally = shape.zeroed();
    const CheckpointState state = made_up(tally, 200);
    const std::string good = checkpoint_text(identity(), state, &tally);
    // The first level's first list of its score: its low words at index 0.
    const std::size_t score = good.find("\"score\":[[");
    ASSERT_NE(score, std::string::npos);
    const std::string first = good.substr(score, good.find(']', score) - score);
    std::string negative_low = first;
    negative_low.insert(std::string("\"score\":[[").size(), "-");
    const struct {
        const char* what;
        std::string text;
        const char* message;
    } cases[] = {
        {"no score", resigned(good, "\"score\":", "\"scores\":"),
         "inconsistent: no member 'score'"},
        {"a negative low word", resigned(good, first, negative_low),
         "inconsistent: a count of entry 1 is out of range"},
        {"two words", resigned(good, first + "],[", "\"score\":[["),
         "inconsistent: the breakdown of entry 1 does not have 1 counts"},
    };
    for (const auto& c : cases) {
        LevelTally back = shape.zeroed();
        CheckpointState read;
        std::string error;
        EXPECT_FALSE(parse_checkpoint(c.text, identity(), read, &back, error)) << c.what;
        EXPECT_EQ(error, c.message) << c.what;
    }
}

}  // namespace

namespace {

// The power extremes read back exactly: values that JSON numbers cannot
// carry (NaN, infinities, -0), a key above 2^64, a critical value with no
// defined point; a checkpoint without them refused.
TEST(CheckpointTally, ReadsBackThePowerExtremesBitForBit) {
    const LevelTally shape(small_table(), 3, {}, admixsweep::power_schema());
    LevelTally tally = shape.zeroed();
    CheckpointState state;
    state.segments = 1;
    admixsweep::PowerExtreme e;
    e.any = true;
    e.max.difference = 0.75;
    e.max.key = (admixsweep::SweepKey{3} << 64) + 5;
    e.min.difference = -0.0;
    e.min.key = 7;
    for (int k = 0; k < admixsweep::kParameterCount; ++k) {
        e.max.values[k] = 0.1 * k;
        e.min.values[k] = k % 3 == 0 ? NAN : k % 3 == 1 ? -INFINITY : -0.0;
    }
    tally.power_extremes()[0] = e;
    tally.power_extremes()[2] = e;
    tally.power_extremes()[2].max.difference = 1.0;
    const std::string text = checkpoint_text(identity(), state, &tally);
    LevelTally back = shape.zeroed();
    CheckpointState read;
    std::string error;
    ASSERT_TRUE(parse_checkpoint(text, identity(), read, &back, error)) << error;
    EXPECT_TRUE(back.power_extremes() == tally.power_extremes());
    EXPECT_FALSE(back.power_extremes()[1].any);

    // A checkpoint of a run without --power: refused by one with it, saying so.
    LevelTally plain = LevelTally(small_table(), 3).zeroed();
    const std::string without = checkpoint_text(identity(), state, &plain);
    EXPECT_FALSE(parse_checkpoint(without, identity(), read, &back, error));
    EXPECT_EQ(error,
              "written by a run without --power, which this run has (the power sums of the points "
              "done are not in it); run without --power to go on from it");
}

}  // namespace
