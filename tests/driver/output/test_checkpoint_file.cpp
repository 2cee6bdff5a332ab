// The checkpoint text: what it holds read back exactly, and every way a
// checkpoint can fail to belong to a run (cut short, a byte changed, another
// parameter file, other options, another version or plan) refused with its
// reason. The files on disk: the previous checkpoint kept, a failed write
// leaving both as they were.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/engine/level_tally.h"
#include "driver/model/critical_values.h"
#include "driver/output/checkpoint_file.h"
#include "driver/output/checkpoint_store.h"
#include "driver/output/sha256.h"
#include "driver/output/unnamed_file.h"
#include "support/direction_counts.h"
#include "support/run_program.h"
#include "support/table_testing.h"

namespace {

using admixsweep::checkpoint_text;
using admixsweep::CheckpointState;
using admixsweep::LevelTally;
using admixsweep::ParamTable;
using admixsweep::parse_checkpoint;
using admixsweep::RunIdentity;
using admixsweep::sha256_hex;

// Builds matching pieces of a run (a table, an identity, a state and its tally), turns them into
// checkpoint text and parses that text back, either for the same run or for one that differs in a
// single respect. The text tests share one method: the totals, the split and the breakdown are
// made to agree, so a refusal can be traced to the one edit a case makes. Edited text usually gets
// a fresh checksum, because a wrong checksum would be reported before the contents are judged. The
// store tests work on real files in a directory of their own, which must be empty again at the
// end.
ParamTable small_table() {
    return admixsweep_test::ragged_table(3);
}

// The flag switches the breakdown and the split together; a case that needs one without the other
// changes the field on a copy. The other fields are the same on each call, so two identities built
// with the same flag describe the same run.
RunIdentity identity(bool tally) {
    RunIdentity id;
    id.program = "admixsweep";
    id.version = "1.2.3";
    id.parameter_sha256 = sha256_hex(std::string("parameter file"));
    // NaN as alpha marks a value given directly rather than through a level; such an entry is
    // written with its value alone, as {"value":3.8414}.
    id.critical = {{3.8414, std::nan("")}, {6.6345, std::nan("")}};
    id.tally = tally;
    id.split = tally;
    id.units = 9000000000LL;  // beyond 32 bits
    return id;
}

// A state with counts beyond 2^53, and its tally: each parameter's counts
// sum to the totals.
CheckpointState state_and_tally(LevelTally& tally) {
    CheckpointState state;
    state.segments = 4;
    // The gap between 1000 and 5000 keeps two separate entries in 'done'. The refusal cases edit
    // these very digits, so changing the ranges here means changing the strings searched for
    // there.
    state.progress.done.add(0, 1000);
    state.progress.done.add(5000, 8999999999LL);
    // Doubles near 2^60 are 256 apart, so the odd last unit is lost if the count passes through
    // floating point anywhere on its way out or back.
    state.progress.counts.at5 = (std::int64_t{1} << 60) + 1;
    state.progress.counts.at1 = 12345;
    // In each entry the last three numbers sum to the first: 1 + (at5 - 4) + 3 = at5, and 12000 +
    // 300 + 45 = 12345. The first numbers also equal at5 and at1, as a split has to match the
    // counts.
    state.progress.counts.critical = {
        {state.progress.counts.at5, 1, state.progress.counts.at5 - 4, 3}, {12345, 12000, 300, 45}};
    for (int k = 1; k <= 16; ++k) {
        const std::int32_t n = tally.count(k);
        for (std::int32_t i = 0; i < n; ++i) {
            // The last index takes what the others leave, so the sum is right for whatever number
            // of entries a parameter has. With n = 3 the first critical value gets 1, 1 and at5 -
            // 2, the second 2, 2 and 12341. With n = 1 the single entry takes the whole total.
            const bool last = i == n - 1;
            // Only the first count is made to reach the total. The two after it just put ones at
            // the earlier indices, so that the other kinds have something nonzero to read back.
            tally.add(k, i, 0, last ? state.progress.counts.at5 - (n - 1) : 1, last ? 0 : 1, 0);
            tally.add(k, i, 1, last ? state.progress.counts.at1 - 2 * (n - 1) : 2, last ? 0 : 1,
                      last ? 0 : 1);
        }
    }
    return state;
}

// The counts of critical value j read back as written.
void expect_same(const admixsweep::DirectionCounts& got, const admixsweep::DirectionCounts& want,
                 std::size_t j) {
    EXPECT_TRUE(admixsweep_test::same(got, want))
        << "critical value " << j << ": " << admixsweep_test::text(got) << ", written "
        << admixsweep_test::text(want);
}

TEST(CheckpointFile, ReadsBackWhatItWrote) {
    // Without the tally flag the split and the tally are still handed to the writer, yet must come
    // back empty and zero: the identity decides what a checkpoint carries, not the arguments.
    for (bool tallied : {false, true}) {
        const ParamTable table = small_table();
        LevelTally tally(table);
        const CheckpointState state = state_and_tally(tally);
        const std::string text = checkpoint_text(identity(tallied), state, &tally);
        CheckpointState back;
        // Starts at zero, so in the run without a breakdown any nonzero word found later must have
        // been put there by the parser.
        LevelTally read_tally(table);
        std::string error;
        // Stops the test on a refusal, since the comparisons below would otherwise only describe
        // an unfilled state.
        ASSERT_TRUE(parse_checkpoint(text, identity(tallied), back, &read_tally, error)) << error;
        EXPECT_EQ(back.segments, 4);
        EXPECT_TRUE(back.progress.done == state.progress.done);
        EXPECT_EQ(back.progress.counts.at5, state.progress.counts.at5);
        EXPECT_EQ(back.progress.counts.at1, state.progress.counts.at1);
        ASSERT_EQ(back.progress.counts.critical.size(), tallied ? 2u : 0u);
        for (std::size_t j = 0; j < back.progress.counts.critical.size(); ++j)
            expect_same(back.progress.counts.critical[j], state.progress.counts.critical[j], j);
        for (int k = 1; k <= 16; ++k)
            for (std::int32_t i = 0; i < tally.count(k); ++i) {
                for (int j = 0; j < 2; ++j)
                    for (int kind = 0; kind < admixsweep::kTallyKinds; ++kind)
                        EXPECT_EQ(read_tally.at(k, j, kind)[i],
                                  tallied ? tally.at(k, j, kind)[i] : 0)
                            << k << " " << j << " " << i;
            }
        // The text is readable: one member per line, then the checksum line.
        EXPECT_NE(text.find("\n\"done\": [[0,1000],[5000,8999999999]],\n"), std::string::npos);
        // The checksum line is 72 bytes long: 7 for "sha256 ", 64 hexadecimal digits and the line
        // feed.
        EXPECT_EQ(text.substr(text.size() - 72, 7), "sha256 ");
    }
}

// `text` with its body edited by `edit` and the checksum made right again.
std::string resigned(const std::string& text, const std::string& from, const std::string& to);

// The seconds of all segments: the earlier ones' as read plus this run's, kept
// as one sum that the next run reads as its earlier seconds. A checkpoint
// without the member (an earlier build) or with null leaves the total unknown.
TEST(CheckpointFile, CarriesTheSecondsOfAllSegments) {
    const ParamTable table = small_table();
    LevelTally tally(table);
    CheckpointState state = state_and_tally(tally);
    // Both numbers and their sum, 1230.75, are exact in binary, so the text can be searched for
    // literally and the value read back compared with plain equality.
    state.earlier_seconds = 1200.25;
    state.segment_seconds = 30.5;
    const std::string text = checkpoint_text(identity(false), state, nullptr);
    EXPECT_NE(text.find("\n\"elapsed_seconds_total\": 1230.75,\n"), std::string::npos) << text;
    // The last two cases edit the text written above and sign it again, so they reach the parser
    // as whole, undamaged checkpoints.
    const struct {
        const char* name;
        std::string text;
        double earlier;  // NaN: unknown
    } cases[] = {
        {"written by this build", text, 1230.75},
        {"of an earlier build", resigned(text, "\"elapsed_seconds_total\": 1230.75,\n", ""),
         std::nan("")},
        {"with null", resigned(text, "1230.75", "null"), std::nan("")},
    };
    for (const auto& c : cases) {
        CheckpointState back;
        // A value the parser has to overwrite: the check for 0 below would pass by itself on a
        // state that already held 0.
        back.segment_seconds = 7;
        std::string error;
        ASSERT_TRUE(parse_checkpoint(c.text, identity(false), back, nullptr, error))
            << c.name << ": " << error;
        // NaN compares unequal even to itself, so an unknown total needs a test of its own.
        if (std::isnan(c.earlier))
            EXPECT_TRUE(std::isnan(back.earlier_seconds)) << c.name << ": " << back.earlier_seconds;
        else
            EXPECT_EQ(back.earlier_seconds, c.earlier) << c.name;
        EXPECT_EQ(back.segment_seconds, 0) << c.name;
        // An unknown total stays unknown in the next save.
        back.segment_seconds = 1;
        // The total read back now counts as the earlier seconds: 1230.75 + 1 gives 1231.75, while
        // NaN plus 1 stays NaN and is written as null.
        const std::string next = checkpoint_text(identity(false), back, nullptr);
        EXPECT_NE(next.find(std::isnan(c.earlier) ? "\"elapsed_seconds_total\": null,"
                                                  : "\"elapsed_seconds_total\": 1231.75,"),
                  std::string::npos)
            << c.name;
    }
    std::string error;
    // The negative total carries a correct checksum, so the refusal comes from the check on the
    // member itself.
    CheckpointState back;
    EXPECT_FALSE(
        parse_checkpoint(resigned(text, "1230.75", "-1"), identity(false), back, nullptr, error));
    EXPECT_EQ(error, "inconsistent: 'elapsed_seconds_total' is not a number of seconds");
}

std::string resigned(const std::string& text, const std::string& from, const std::string& to) {
    // Drops the 72-byte checksum line; what remains is exactly the part the digest covers.
    std::string body = text.substr(0, text.size() - 72);
    // Only the first occurrence is replaced, so `from` must be long enough to hit the intended
    // place.
    const std::size_t at = body.find(from);
    // A search string that no longer occurs is reported, as the case would otherwise run on
    // unedited text. It is an EXPECT because ASSERT needs a function returning void.
    EXPECT_NE(at, std::string::npos) << from;
    // The guard matters because replacing at npos throws std::out_of_range.
    if (at != std::string::npos) body.replace(at, from.size(), to);
    return body + "sha256 " + sha256_hex(body) + "\n";
}

TEST(CheckpointFile, RefusesWhatDoesNotBelongToTheRun) {
    const ParamTable table = small_table();
    LevelTally tally(table);
    const CheckpointState state = state_and_tally(tally);
    const std::string good = checkpoint_text(identity(true), state, &tally);
    // Gives the matching identity with one thing changed, so each such case differs from the
    // writing run in that respect alone.
    auto other = [](auto change) {
        RunIdentity id = identity(true);
        change(id);
        return id;
    };
    std::string flipped = good;
    // Flipping the lowest bit turns the digit 8 into 9. The text stays well-formed with a
    // plausible number in it, so the checksum is what has to notice.
    flipped[good.find("8999999999")] ^= 0x01;
    std::string flipped_sum = good;
    // Ten bytes from the end lies within the hexadecimal digits, and the replacement is again such
    // a digit but a different one: the line keeps its form and only its value is wrong.
    flipped_sum[good.size() - 10] = flipped_sum[good.size() - 10] == 'a' ? 'b' : 'a';
    // An edit meant for a late check must satisfy the earlier ones. For the breakdown case at1,
    // the discordant count and masked all go up by one: 12000 + 301 + 45 = 12346 agrees with both,
    // and only the breakdown still sums to 12345. Raising masked alone breaks the split's own sum;
    // raising masked and discordant but not at1 breaks the match with the counts.
    const struct {
        const char* what;
        // Edits keep the JSON well-formed unless that is the point. Putting 9000000001 for
        // 8999999999 ends a range beyond the 9000000000 units, and the missing split entry is made
        // by closing the list early and moving the second entry to a member "x".
        std::string text;
        // The run that tries to read the text; the run that wrote it is fixed by the text.
        RunIdentity run;
        // A part of the expected reason, searched for anywhere in the error, so a case can leave
        // out what follows, such as a digest.
        const char* message;
    } cases[] = {
        {"empty", "", identity(true), "incomplete: it does not end in its checksum line"},
        {"cut after one byte", good.substr(0, 1), identity(true), "incomplete"},
        {"cut in the middle", good.substr(0, good.size() / 2), identity(true), "incomplete"},
        {"cut inside the checksum", good.substr(0, good.size() - 20), identity(true), "incomplete"},
        {"no final line feed", good.substr(0, good.size() - 1), identity(true), "incomplete"},
        {"text appended", good + "x\n", identity(true), "incomplete"},
        {"a byte of a range changed", flipped, identity(true),
         "damaged: its contents do not match their SHA-256 checksum"},
        {"a digit of the checksum changed", flipped_sum, identity(true), "damaged"},
        {"not JSON", resigned(good, "\"format\":", "format:"), identity(true),
         "not a checkpoint of this program"},
        {"another format", resigned(good, "admixsweep checkpoint", "other"), identity(true),
         "not a checkpoint of this program"},
        {"a later format version", resigned(good, "\"format_version\": 3", "\"format_version\": 4"),
         identity(true), "checkpoint format version 4; this program reads version 3"},
        {"the format before the extra critical values",
         resigned(good, "\"format_version\": 3", "\"format_version\": 2"), identity(true),
         "checkpoint format version 2; this program reads version 3"},
        {"another program version", good, other([](RunIdentity& id) { id.version = "1.2.4"; }),
         "written by version 1.2.3 of the program; this is version 1.2.4"},
        {"another parameter file", good,
         other([](RunIdentity& id) { id.parameter_sha256 = sha256_hex(std::string("other")); }),
         "written for a parameter file with SHA-256 "},
        {"other critical values", good,
         other([](RunIdentity& id) { id.critical[1].value = 6.6349; }),
         "written with the critical values 3.8414 and 6.6345; this run uses 3.8414 and 6.6349"},
        {"a critical value one ulp away", good,
         other([](RunIdentity& id) { id.critical[0].value = 3.8414000000000006; }),
         "this run uses 3.8414000000000006 and 6.6345"},
        {"a critical value more", good, other([](RunIdentity& id) {
             // The first two values still agree, so a comparison that stopped at the shorter list
             // would miss the difference.
             id.critical.push_back({2.5, std::nan("")});
         }),
         "written with the critical values 3.8414 and 6.6345; this run uses 3.8414, 6.6345 and "
         "2.5"},
        {"critical values that are not a list", resigned(good, "[{\"value\":3.8414},", "[3.8414,"),
         identity(true), "inconsistent: 'critical_values' is not a list of critical values"},
        {"made with a breakdown, run without", good,
         other([](RunIdentity& id) { id.tally = false; }),
         "written by a run with --breakdown or --plot; this run tallies no breakdown"},
        {"made without a breakdown, run with", checkpoint_text(identity(false), state, nullptr),
         identity(true), "written by a run without --breakdown or --plot"},
        {"another unit count", good, other([](RunIdentity& id) { id.units = 9000000001LL; }),
         "written for a plan of 9000000000 work units (unit_points 32768, tile_points 4096, "
         "n_chunk 64, max_table 65536); this run's is 9000000001 work units"},
        {"another unit shape", good, other([](RunIdentity& id) { id.shape.n_chunk = 8; }),
         "this run's is 9000000000 work units (unit_points 32768, tile_points 4096, n_chunk 8,"},
        {"ranges beyond the plan", resigned(good, "8999999999", "9000000001"), identity(true),
         "inconsistent: the unit ranges in 'done' are not increasing within the plan"},
        {"ranges out of order", resigned(good, "[[0,1000],[5000", "[[5000,5001],[0"),
         identity(true), "inconsistent: the unit ranges"},
        {"a negative count", resigned(good, "\"at1\":12345", "\"at1\":-1"), identity(true),
         "inconsistent: 'at1' is out of range"},
        {"a breakdown that does not sum to the counts",
         resigned(resigned(good, "\"at1\":12345", "\"at1\":12346"),
                  "\"discordant\":12345,\"masked\":300", "\"discordant\":12346,\"masked\":301"),
         identity(true), "inconsistent: the breakdown of entry 1 does not sum to the counts"},
        {"made with the split, run without", good, other([](RunIdentity& id) { id.split = false; }),
         "written by a run with --record, which this run lacks (that run counted the split of the "
         "discordant points for its record); run with --record to go on from it"},
        {"made without the split, run with",
         checkpoint_text(other([](RunIdentity& id) { id.split = false; }), state, &tally),
         identity(true),
         "written by a run without --record, which this run has (a record needs the split of the "
         "discordant points at every critical value, which that run did not count); run without "
         "--record to go on from it"},
        {"a split that does not sum to its discordant count",
         resigned(good, "\"masked\":300", "\"masked\":301"), identity(true),
         "inconsistent: a split does not sum to its discordant count"},
        {"a split that does not match the counts",
         resigned(good, "\"discordant\":12345,\"masked\":300",
                  "\"discordant\":12346,\"masked\":301"),
         identity(true), "inconsistent: the split does not match the counts"},
        {"a split missing a critical value",
         resigned(good, ",{\"discordant\":12345", "],\"x\":[{\"discordant\":12345"), identity(true),
         "inconsistent: 'critical' does not have an entry per critical value"},
        {"a member missing", resigned(good, "\"segments\"", "\"segment\""), identity(true),
         "inconsistent: no member 'segments'"},
    };
    for (const auto& c : cases) {
        // State, tally and error are new for each case, so nothing a refused parse may have left
        // behind reaches the next one.
        CheckpointState back;
        LevelTally read_tally(table);
        std::string error;
        EXPECT_FALSE(parse_checkpoint(c.text, c.run, back, &read_tally, error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos)
            << c.what << ": got \"" << error << "\"";
    }
}

// A run with two more critical values, 5e-8's upper point (from --alpha) and
// 2.5: every value keeps its bits and its alpha, every value's split and
// breakdown come back, and a run whose list differs in any value, alpha or
// length is refused.
TEST(CheckpointFile, KeepsEveryCriticalValueWithItsAlpha) {
    double genome_wide = 0;
    // Computes the value from the level instead of using a typed constant, which gives a number
    // with many digits whose bits have to survive the text.
    ASSERT_TRUE(admixsweep::chisq1_upper_point(5e-8, genome_wide));
    RunIdentity run = identity(true);
    run.critical.push_back({genome_wide, 5e-8});
    run.critical.push_back({2.5, std::nan("")});
    const ParamTable table = small_table();
    // Sized for four critical values, as the run has; the size has to follow the length of the
    // run's list.
    LevelTally tally(table, 4);
    // Needed only because state_and_tally fills a tally for two values. It is not written out; the
    // four-value tally is filled below from the extended state.
    LevelTally two(table);
    CheckpointState state = state_and_tally(two);
    // The split adds up: 6 + 1 + 0 = 7.
    state.progress.counts.critical.push_back({7, 6, 1, 0});
    // Doubles near 2^55 are 8 apart, so the added 3 shows any loss of exactness. The zero is a
    // placeholder that the next statement fills.
    state.progress.counts.critical.push_back({(std::int64_t{1} << 55) + 3, 5, 0, 8});
    // The other two parts are 5 and 8, so taking 13 from the discordant count makes the split sum
    // exactly.
    state.progress.counts.critical.back().masked =
        state.progress.counts.critical.back().discordant - 13;
    for (int k = 1; k <= 16; ++k)
        for (std::int32_t i = 0; i < tally.count(k); ++i)
            for (int j = 0; j < 4; ++j) {
                const bool last = i == tally.count(k) - 1;
                // The totals that each parameter's entries have to reach for this critical value.
                const admixsweep::DirectionCounts& d = state.progress.counts.critical[j];
                // Index 0 holds 1 + j (half of it spurious), the last index the rest.
                const std::int64_t here =
                    last ? d.discordant - (1 + j) * (tally.count(k) - 1) : 1 + j;
                // Integer division gives 0, 1, 1 and 2 for j from 0 to 3, so the critical values
                // differ in this kind too and a mix-up between them shows.
                tally.add(k, i, j, here, last ? 0 : (1 + j) / 2, last && j == 3 ? 8 : 0);
            }
    const std::string text = checkpoint_text(run, state, &tally);
    // The search stops before the digits of the computed value; that its bits survive is shown by
    // the parse below, which accepts the text for the same run.
    EXPECT_NE(
        text.find("\n\"critical_values\": [{\"value\":3.8414},{\"value\":6.6345},{\"alpha\":5e-08,"
                  "\"value\":"),
        std::string::npos)
        << text.substr(0, 400);

    CheckpointState back;
    LevelTally read_tally(table, 4);
    std::string error;
    ASSERT_TRUE(parse_checkpoint(text, run, back, &read_tally, error)) << error;
    ASSERT_EQ(back.progress.counts.critical.size(), 4u);
    for (std::size_t j = 0; j < 4; ++j)
        expect_same(back.progress.counts.critical[j], state.progress.counts.critical[j], j);
    for (int k = 1; k <= 16; ++k)
        for (int j = 0; j < 4; ++j)
            for (int kind = 0; kind < admixsweep::kTallyKinds; ++kind)
                for (std::int32_t i = 0; i < tally.count(k); ++i)
                    EXPECT_EQ(read_tally.at(k, j, kind)[i], tally.at(k, j, kind)[i])
                        << k << " " << j << " " << i;

    // Copies the four-value run, not identity(true), so the extra values stay in place unless a
    // case changes them.
    auto other = [&](auto change) {
        RunIdentity id = run;
        change(id);
        return id;
    };
    // 29.716785...: the upper 5e-8 point.
    const std::string listed = "written with the critical values 3.8414, 6.6345, 29.71";
    // The text is the same for all the cases; only the run that reads it varies. An alpha that
    // differs in its last digit is enough for a refusal even though the value beside it is
    // identical.
    const struct {
        const char* what;
        RunIdentity run;
        const char* message;
    } cases[] = {
        {"the level given as its value",
         other([](RunIdentity& id) { id.critical[2].alpha = std::nan(""); }),
         " (alpha 5e-08) and 2.5; this run uses 3.8414, 6.6345, 29.71"},
        {"another level with the same value",
         other([](RunIdentity& id) { id.critical[2].alpha = 5.000000000000001e-8; }),
         " (alpha 5.000000000000001e-08) and 2.5"},
        {"a value fewer", other([](RunIdentity& id) { id.critical.pop_back(); }),
         " (alpha 5e-08) and 2.5; this run uses 3.8414, 6.6345 and 29.71"},
        {"the extra values in another order",
         other([](RunIdentity& id) { std::swap(id.critical[2], id.critical[3]); }),
         "this run uses 3.8414, 6.6345, 2.5 and 29.71"},
    };
    for (const auto& c : cases) {
        CheckpointState refused;
        // Follows the length of the reading run's list, so the shorter run gets a tally for three
        // values and the refusal is about the list.
        LevelTally refused_tally(table, static_cast<int>(c.run.critical.size()));
        EXPECT_FALSE(parse_checkpoint(text, c.run, refused, &refused_tally, error)) << c.what;
        // rfind from position 0 can match only at the very start, so this checks that the error
        // begins with the list the checkpoint was written with.
        EXPECT_EQ(error.rfind(listed, 0), 0u) << c.what << ": got \"" << error << "\"";
        EXPECT_NE(error.find(c.message), std::string::npos)
            << c.what << ": got \"" << error << "\"";
    }
    // The other way round: written with the value, run with the level.
    const std::string as_value = checkpoint_text(
        other([](RunIdentity& id) { id.critical[2].alpha = std::nan(""); }), state, &tally);
    CheckpointState refused;
    LevelTally refused_tally(table, 4);
    EXPECT_FALSE(parse_checkpoint(as_value, run, refused, &refused_tally, error));
    // The written side goes from its last digits straight to "and 2.5" with no alpha, while the
    // run's side names it. Without that difference the message would show two equal lists.
    EXPECT_NE(error.find("062 and 2.5; this run uses 3.8414, 6.6345, 29.716785489763062 (alpha "
                         "5e-08) and 2.5"),
              std::string::npos)
        << error;
}

std::string temp_dir() {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char name[] = "/tmp/checkpoint_test.XXXXXX";
    EXPECT_NE(mkdtemp(name), nullptr);
    // Converts to std::string, so the caller gets a copy and not a pointer into the local array.
    // The caller also has to remove the directory.
    return name;
}

std::string contents(const std::string& path) {
    // Binary mode compares the bytes as stored. A file that cannot be opened gives an empty
    // string, which differs from the nonempty texts expected here and so fails the comparison.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// The parameter says whether the checkpoint is written as an unnamed file
// or, as where the file system has none, as FILE.tmp.
class CheckpointStore : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override { admixsweep::set_unnamed_files_enabled(GetParam()); }
    // The setting outlives the fixture object, so unnamed files are switched back on for whatever
    // test runs next.
    void TearDown() override { admixsweep::set_unnamed_files_enabled(true); }
};

INSTANTIATE_TEST_SUITE_P(Temporaries, CheckpointStore, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // Puts a word in place of the index in the test's name, so a failure
                             // tells which way of writing it concerns.
                             return info.param ? "Unnamed" : "Named";
                         });

TEST_P(CheckpointStore, KeepsThePreviousAndReadsItWhenTheFileIsMissing) {
    const std::string dir = temp_dir();
    const std::string path = dir + "/run.ckpt";
    std::string used, text, error;
    // Before the first save neither file exists, which has to be told apart from a successful
    // read.
    EXPECT_EQ(admixsweep::read_stored_checkpoint(path, used, text, error),
              admixsweep::StoredCheckpoint::kNone);
    ASSERT_TRUE(admixsweep::save_checkpoint(path, "first\n", error)) << error;
    // The first save has no earlier checkpoint to keep, so no .prev may appear.
    EXPECT_FALSE(exists(path + ".prev"));
    ASSERT_TRUE(admixsweep::save_checkpoint(path, "second\n", error)) << error;
    ASSERT_TRUE(admixsweep::save_checkpoint(path, "third\n", error)) << error;
    EXPECT_EQ(contents(path), "third\n");
    // Each save moves the current file to .prev, so after three saves "second" is kept and "first"
    // is gone.
    EXPECT_EQ(contents(path + ".prev"), "second\n");
    ASSERT_EQ(admixsweep::read_stored_checkpoint(path, used, text, error),
              admixsweep::StoredCheckpoint::kRead);
    EXPECT_EQ(used, path);
    EXPECT_EQ(text, "third\n");
    // Stopped between the renames: FILE is gone, FILE.prev complete.
    std::remove(path.c_str());
    ASSERT_EQ(admixsweep::read_stored_checkpoint(path, used, text, error),
              admixsweep::StoredCheckpoint::kRead);
    // `used` names the file the text really came from, so a caller can tell that it got the older
    // checkpoint.
    EXPECT_EQ(used, path + ".prev");
    EXPECT_EQ(text, "second\n");
    // Nothing but the two files is left in the directory.
    ASSERT_TRUE(admixsweep::save_checkpoint(path, "fourth\n", error)) << error;
    // This save found no current file to move aside; the listing shows that it left the existing
    // .prev in place.
    EXPECT_EQ(dir_entries(dir), (std::vector<std::string>{"run.ckpt", "run.ckpt.prev"}));
    EXPECT_EQ(contents(path), "fourth\n");
    admixsweep::remove_checkpoints(path);
    // rmdir succeeds only on an empty directory, so this also checks that both checkpoints were
    // removed.
    EXPECT_EQ(rmdir(dir.c_str()), 0) << "files left in " << dir;
}

// A write that runs out of room (a file size limit stands in for a full
// disk) keeps both earlier checkpoints and leaves no temporary behind.
TEST_P(CheckpointStore, FailedWriteKeepsTheEarlierFiles) {
    const std::string dir = temp_dir();
    const std::string path = dir + "/run.ckpt";
    std::string error;
    // Two saves, so that there is a current file and a .prev whose survival can be checked.
    ASSERT_TRUE(admixsweep::save_checkpoint(path, "older\n", error));
    ASSERT_TRUE(admixsweep::save_checkpoint(path, "newer\n", error));

    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored the write fails with an error that save_checkpoint can report.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered; the hard limit stays, so the old value can be restored
    // without privileges. The 1000 bytes written below do not fit into 100.
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and judged only after the limit is lifted, because the limit holds for
    // the whole process and a failure message going to a file could run into it as well.
    const bool saved_ok = admixsweep::save_checkpoint(path, std::string(1000, 'x'), error);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(saved_ok);
    EXPECT_NE(error.find("cannot write the checkpoint '" + path + "': File too large"),
              std::string::npos)
        << error;
    // Neither file may have moved: had the current one been renamed before the new text was
    // complete, .prev would now read "newer".
    EXPECT_EQ(contents(path), "newer\n");
    EXPECT_EQ(contents(path + ".prev"), "older\n");
    EXPECT_EQ(dir_entries(dir), (std::vector<std::string>{"run.ckpt", "run.ckpt.prev"}));

    // A directory that does not exist.
    EXPECT_FALSE(admixsweep::save_checkpoint(dir + "/missing/run.ckpt", "x", error));
    // The system's own reason has to reach the caller here too, for a failure that comes before
    // anything is written.
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    admixsweep::remove_checkpoints(path);
    EXPECT_EQ(rmdir(dir.c_str()), 0) << "files left in " << dir;
}

}  // namespace
