// Pausing and resuming the sweep: the completed units and their counts at
// every pause, and the result of a sweep paused, stopped and resumed any
// number of times with other thread counts, against one uninterrupted sweep.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "driver/engine/level_tally.h"
#include "driver/engine/resumable_sweep.h"
#include "driver/engine/sweep_engine.h"
#include "driver/engine/sweep_reference.h"
#include "driver/engine/unit_set.h"
#include "support/table_testing.h"

namespace {

using admixsweep::count_units;
using admixsweep::Counts;
using admixsweep::LevelTally;
using admixsweep::ParamTable;
using admixsweep::run_resumable;
using admixsweep::run_sweep;
using admixsweep::SweepOptions;
using admixsweep::SweepProgress;
using admixsweep::UnitSet;
using admixsweep::UnitSpan;
using admixsweep_test::describe;
using admixsweep_test::draw_shape;
using admixsweep_test::example_table;
using admixsweep_test::Rng;
using admixsweep_test::shrink_counts;

std::vector<std::int64_t> flat(const UnitSet& set) {
    std::vector<std::int64_t> out;
    for (const UnitSpan& s : set.spans()) {
        out.push_back(s.first);
        out.push_back(s.last);
    }
    return out;
}

TEST(UnitSet, AddJoinsOverlappingAndTouchingSpans) {
    const struct {
        const char* what;
        std::vector<UnitSpan> added;
        std::vector<std::int64_t> spans;
    } cases[] = {
        {"empty and reversed ranges add nothing", {{3, 3}, {5, 2}}, {}},
        {"apart, added out of order", {{10, 12}, {0, 2}, {5, 6}}, {0, 2, 5, 6, 10, 12}},
        {"touching on both sides", {{0, 2}, {4, 6}, {2, 4}}, {0, 6}},
        {"one covering several", {{1, 2}, {4, 5}, {7, 8}, {0, 9}}, {0, 9}},
        {"overlapping the end of one and the start of the next",
         {{0, 5}, {8, 12}, {3, 9}},
         {0, 12}},
        {"inside one", {{0, 10}, {2, 3}}, {0, 10}},
    };
    for (const auto& c : cases) {
        UnitSet set;
        for (const UnitSpan& s : c.added) set.add(s.first, s.last);
        EXPECT_EQ(flat(set), c.spans) << c.what;
    }
}

TEST(UnitSet, ComplementSizeAndBounds) {
    UnitSet set;
    EXPECT_EQ(set.complement(4).size(), 1u);
    EXPECT_TRUE(set.complement(0).empty());
    set.add(0, 2);
    set.add(5, 7);
    set.add(9, 10);
    EXPECT_EQ(set.size(), 5);
    const std::vector<UnitSpan> gaps = set.complement(12);
    ASSERT_EQ(gaps.size(), 3u);
    EXPECT_EQ(gaps[0].first, 2);
    EXPECT_EQ(gaps[0].last, 5);
    EXPECT_EQ(gaps[1].first, 7);
    EXPECT_EQ(gaps[1].last, 9);
    EXPECT_EQ(gaps[2].first, 10);
    EXPECT_EQ(gaps[2].last, 12);
    EXPECT_TRUE(set.complement(10).size() == 2 && set.complement(10)[1].last == 9);
    EXPECT_TRUE(set.within(10));
    EXPECT_FALSE(set.within(9));
}

// A small grid with raised lows (descending penetrances) and many units.
ParamTable small_table(Rng& rng) {
    ParamTable table = example_table();
    for (int k = 8; k < 14; ++k)
        if (rng.chance(0.5)) std::swap(table[k].low, table[k].high);
    shrink_counts(table, 20000 + rng.below(40000));
    return table;
}

bool same_direction(const admixsweep::DirectionCounts& x, const admixsweep::DirectionCounts& y) {
    return x.discordant == y.discordant && x.spurious == y.spurious && x.masked == y.masked &&
           x.undefined == y.undefined;
}

// The same split counts, a critical value missing from one counting as zero
// there (the sum over no units has none).
bool same_split(const Counts& a, const Counts& b) {
    const admixsweep::DirectionCounts none;
    for (std::size_t j = 0; j < std::max(a.critical.size(), b.critical.size()); ++j)
        if (!same_direction(j < a.critical.size() ? a.critical[j] : none,
                            j < b.critical.size() ? b.critical[j] : none))
            return false;
    return true;
}

bool same_tally(const LevelTally& a, const LevelTally& b) {
    for (int k = 1; k <= 16; ++k)
        for (int i = 0; i < a.count(k); ++i)
            for (int j = 0; j < a.criticals(); ++j)
                if (!same_direction(a.counts(k, j, i), b.counts(k, j, i))) return false;
    return true;
}

// Paused at random ranges, stopped at random pauses and resumed with another
// thread count each time: the counts, the tally and the final table are those
// of one uninterrupted sweep, and at every pause the progress is exactly the
// units it names.
TEST(ResumableSweep, InterruptedAnyNumberOfTimesGivesTheUninterruptedResult) {
    Rng rng{1606};
    for (int round = 0; round < 12; ++round) {
        const ParamTable table = small_table(rng);
        SweepOptions options;
        options.shape = draw_shape(rng);
        options.shape.unit_points = 50;
        const bool tallied = round % 2 == 0;
        // The split at both critical values, as --record asks for it, with
        // and without the tally.
        if (round % 4 != 3) options.critical = {3.8414, 6.6345};

        ParamTable ref_table = table;
        LevelTally ref_tally(table);
        SweepOptions plain = options;
        if (tallied) plain.tally = &ref_tally;
        const Counts expected = run_sweep(ref_table, plain);
        ParamTable literal = table;
        const Counts literal_counts = admixsweep::sweep_reference(literal);
        ASSERT_EQ(expected.at5, literal_counts.at5);

        SweepProgress progress;
        LevelTally tally(table);
        ParamTable swept = table;
        int stops = 0, pauses = 0;
        bool complete = false;
        while (!complete) {
            options.threads = 1 + rng.below(4);
            options.tally = tallied ? &tally : nullptr;
            const double pause_chance = 0.05 + 0.3 * rng.uniform();
            std::atomic<std::uint64_t> seed{rng.next()};
            auto pause = [&] {
                std::uint64_t s = seed.fetch_add(0x9e3779b97f4a7c15ull);
                Rng r{s};
                return r.chance(pause_chance);
            };
            auto snapshot = [&](const SweepProgress& p) {
                ++pauses;
                // The counts are exactly those of the units done, run afresh.
                Counts check;
                for (const UnitSpan& s : p.done.spans()) {
                    SweepOptions one = options;
                    one.tally = nullptr;
                    ParamTable copy = table;
                    const Counts c = admixsweep::run_units(copy, s.first, s.last, one);
                    check += c;
                }
                EXPECT_EQ(check.at5, p.counts.at5);
                EXPECT_EQ(check.at1, p.counts.at1);
                EXPECT_TRUE(same_split(check, p.counts));
                if (tallied) {
                    EXPECT_EQ(tally.totals(5)[0].discordant, p.counts.at5);
                    EXPECT_EQ(tally.totals(16)[1].discordant, p.counts.at1);
                }
                return !rng.chance(0.3);
            };
            complete = run_resumable(swept, progress, options, pause, snapshot, 200);
            if (!complete) {
                ++stops;
                // A stopped sweep leaves the table as it was given.
                for (int k = 0; k < 16; ++k) ASSERT_EQ(swept[k].low, table[k].low) << k;
            }
            ASSERT_FALSE(HasFailure()) << describe(table);
        }
        EXPECT_EQ(progress.counts.at5, expected.at5) << describe(table);
        EXPECT_EQ(progress.counts.at1, expected.at1) << describe(table);
        EXPECT_EQ(progress.counts.critical.size(), options.critical.size());
        EXPECT_TRUE(same_split(progress.counts, expected)) << describe(table);
        EXPECT_EQ(progress.done.size(), count_units(table, options.shape));
        for (int k = 0; k < 16; ++k) {
            EXPECT_EQ(swept[k].low, ref_table[k].low) << "entry " << k + 1;
            EXPECT_EQ(swept[k].high, ref_table[k].high) << "entry " << k + 1;
        }
        if (tallied) {
            EXPECT_TRUE(same_tally(tally, ref_tally)) << describe(table);
        }
        EXPECT_GT(pauses, 2);
        EXPECT_GT(stops, 0);
    }
}

// Resumed from a set of completed units with holes in it (as another process
// may have left): only the missing units run.
TEST(ResumableSweep, RunsOnlyTheUnitsNotDone) {
    Rng rng{77};
    const ParamTable table = small_table(rng);
    SweepOptions options;
    options.shape.unit_points = 7;
    options.threads = 3;
    const std::int64_t units = count_units(table, options.shape);
    ASSERT_GT(units, 40);
    SweepProgress progress;
    for (std::int64_t first : {units / 10, units / 3, units - 5}) {
        ParamTable copy = table;
        const Counts c = admixsweep::run_units(copy, first, first + 4, options);
        progress.counts.at5 += c.at5;
        progress.counts.at1 += c.at1;
        progress.done.add(first, first + 4);
    }
    ParamTable swept = table;
    int pauses = 0;
    ASSERT_TRUE(run_resumable(
        swept, progress, options, [] { return false; },
        [&](const SweepProgress&) { return ++pauses, true; }));
    ParamTable ref = table;
    const Counts expected = run_sweep(ref, options);
    EXPECT_EQ(progress.counts.at5, expected.at5);
    EXPECT_EQ(progress.counts.at1, expected.at1);
    EXPECT_EQ(pauses, 0);
    EXPECT_EQ(progress.done.size(), units);

    // Everything done already: nothing runs, the table is still walked to its end.
    ParamTable again = table;
    const Counts before = progress.counts;
    ASSERT_TRUE(run_resumable(
        again, progress, options, [] { return true; },
        [&](const SweepProgress&) { return ++pauses, false; }));
    EXPECT_EQ(pauses, 0);
    EXPECT_EQ(progress.counts.at5, before.at5);
    EXPECT_EQ(again[9].low, ref[9].low);
}

// A pause requested before the first range: nothing runs, and a stop there
// leaves the progress as it was.
TEST(ResumableSweep, StopBeforeAnyUnit) {
    Rng rng{5};
    const ParamTable table = small_table(rng);
    SweepOptions options;
    options.threads = 2;
    SweepProgress progress;
    ParamTable swept = table;
    int pauses = 0;
    EXPECT_FALSE(run_resumable(
        swept, progress, options, [] { return true; },
        [&](const SweepProgress& p) {
            ++pauses;
            EXPECT_EQ(p.done.size(), 0);
            return false;
        }));
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(progress.counts.at5, 0);
    EXPECT_EQ(progress.counts.at1, 0);
}

}  // namespace
