// Sweeping the units in ranges supplied one after another (run_unit_ranges),
// as the processes of a shared sweep do: one process with any increasing
// partition, or several processes each with the ranges a dealer gave it,
// must give the literal sweep's counts and final table. Also the dealer's
// ranges and the queue that passes them on.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "driver/distributed/unit_dealer.h"
#include "driver/engine/sweep.h"
#include "driver/engine/sweep_engine.h"
#include "driver/engine/sweep_plan.h"
#include "driver/engine/sweep_reference.h"
#include "driver/engine/unit_set.h"
#include "support/table_testing.h"

namespace {

using admixsweep_test::example_table;
using admixsweep_test::Rng;
using admixsweep_test::same_table;

using admixsweep::count_units;
using admixsweep::Counts;
using admixsweep::ParamTable;
using admixsweep::PlanShape;
using admixsweep::RangeQueue;
using admixsweep::run_unit_ranges;
using admixsweep::sweep_reference;
using admixsweep::SweepOptions;
using admixsweep::UnitDealer;
using Range = std::pair<std::int64_t, std::int64_t>;

// A fixed list of ranges, handed out in order.
class ListedRanges : public admixsweep::UnitRanges {
  public:
    explicit ListedRanges(std::vector<Range> ranges) : ranges_(std::move(ranges)) {}
    bool next(std::int64_t& first, std::int64_t& last) override {
        if (at_ == ranges_.size()) {
            ++asked_after_end_;
            return false;
        }
        first = ranges_[at_].first;
        last = ranges_[at_].second;
        ++at_;
        return true;
    }
    std::size_t taken() const { return at_; }
    int asked_after_end() const { return asked_after_end_; }

  private:
    std::vector<Range> ranges_;
    std::size_t at_ = 0;
    int asked_after_end_ = 0;
};

struct TableCase {
    const char* name;
    ParamTable table;  // theta already a fraction
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Two or three values per level, and entries 9 to 12 (f0(1), f1(1), f2(1),
// f0(2)) as given.
ParamTable with_penetrances(const admixsweep::ParamRange (&f)[4]) {
    ParamTable P = {{{0.2, 0.8, 2},
                     {1, 10, 2},
                     {0, 0.04, 2},
                     {200, 1000, 2},
                     {0.1, 0.5, 2},
                     {0.05, 0.3, 2},
                     {0.5, 1.5, 2},
                     {0.6, 1.8, 2},
                     {},
                     {},
                     {},
                     {},
                     {0.05, 0.1, 2},
                     {0.1, 0.4, 2},
                     {0.1, 0.9, 3},
                     {0.2, 0.7, 3}}};
    for (int i = 0; i < 4; ++i) P[8 + i] = f[i];
    return P;
}

// Grids that stress the walk: lows raised by descending penetrances, a
// penetrance grid much larger than the inner one (units of one point), t at 0
// and 1 with theta above 100 percent, NaN in the penetrances, and an empty grid.
const TableCase kTables[] = {
    {"example", example_table()},
    {"raising",
     {{{0.3, 0.7, 2},
       {5, 5, 1},
       {0.01, 0.01, 1},
       {500, 500, 1},
       {0.2, 0.4, 2},
       {0.1, 0.3, 2},
       {0.5, 2.0, 2},
       {0.5, 2.0, 2},
       {0.3, 0.1, 3},
       {0.0, 0.5, 2},
       {0.0, 1.0, 2},
       {0.2, 0.05, 2},
       {0.1, 0.3, 3},
       {0.0, 0.6, 2},
       {0.1, 0.9, 2},
       {0.9, 0.1, 2}}}},
    {"penetrances only",
     {{{0.4, 0.4, 1},
       {3, 3, 1},
       {0.02, 0.02, 1},
       {800, 800, 1},
       {0.3, 0.3, 1},
       {0.2, 0.2, 1},
       {0.5, 1.5, 1},
       {0.5, 1.5, 1},
       {0.3, 0.0, 7},
       {0.0, 0.6, 6},
       {0.0, 1.0, 5},
       {0.25, 0.0, 6},
       {0.0, 0.5, 5},
       {0.1, 0.9, 4},
       {0.6, 0.6, 1},
       {0.3, 0.3, 1}}}},
    {"edges",
     {{{0, 1, 3},
       {0, 2.5, 2},
       {0, 1.5, 3},
       {-100, 800, 3},
       {0, 0.6, 3},
       {0.1, 0.5, 2},
       {2.0, 3.0, 2},
       {0.1, 0.2, 2},
       {0, 0, 1},
       {0, 0.9, 2},
       {0, 1, 2},
       {0.0, 0.2, 2},
       {0.1, 0.1, 1},
       {0.5, 0.5, 1},
       {0, 1, 2},
       {0.5, 0.5, 1}}}},
    {"NaN penetrance",
     with_penetrances({{kNaN, 0.05, 2}, {0.02, 0.2, 2}, {0.1, kNaN, 2}, {0.01, 0.05, 1}})},
    {"empty", with_penetrances({{0.3, 0.1, 2}, {0.02, 0.2, 0}, {0.1, 0.5, 2}, {0.4, 0.05, 3}})},
};

const PlanShape kShapes[] = {
    PlanShape(),
    {1, 3, 2},   // one point per unit where it can be: many units
    {40, 5, 1},  // small tiles and chunks
};

// A random increasing partition of [0, units): ranges of 0 to units / 4 + 1
// units (empty ones included), the last reaching past the end.
std::vector<Range> random_partition(Rng& rng, std::int64_t units) {
    std::vector<Range> ranges;
    std::int64_t first = 0;
    do {
        const std::int64_t last = first + rng.below(units / 4 + 2);
        ranges.push_back({first, last});
        first = last;
    } while (first < units);
    ranges.back().second += 3;
    return ranges;
}

std::string label(const TableCase& c, int shape, int threads) {
    return std::string(c.name) + ", shape " + std::to_string(shape) + ", " +
           std::to_string(threads) + " threads";
}

TEST(UnitRanges, OneProcessWithAnyIncreasingPartition) {
    Rng rng{11};
    for (const TableCase& c : kTables) {
        ParamTable ref = c.table;
        const Counts expected = sweep_reference(ref);
        for (int s = 0; s < 3; ++s) {
            for (int threads : {1, 3}) {
                SweepOptions options;
                options.threads = threads;
                options.shape = kShapes[s];
                const std::int64_t units = count_units(c.table, options.shape);
                for (int trial = 0; trial < 3; ++trial) {
                    ListedRanges ranges(random_partition(rng, units));
                    ParamTable table = c.table;
                    const Counts got = run_unit_ranges(table, ranges, options);
                    EXPECT_EQ(got.at5, expected.at5) << label(c, s, threads);
                    EXPECT_EQ(got.at1, expected.at1) << label(c, s, threads);
                    EXPECT_TRUE(same_table(table, ref)) << label(c, s, threads);
                    EXPECT_EQ(ranges.asked_after_end(), 1) << label(c, s, threads);
                }
            }
        }
    }
}

// Processes that each take ranges from one dealer, in turn at random, each
// sweeping its own copy of the table: the sum is the single sweep's.
TEST(UnitRanges, ProcessesSharingADealerSumToTheReference) {
    Rng rng{23};
    for (const TableCase& c : kTables) {
        ParamTable ref = c.table;
        const Counts expected = sweep_reference(ref);
        for (int s = 0; s < 3; ++s) {
            for (int processes : {2, 3, 5}) {
                SweepOptions options;
                options.threads = 2;
                options.shape = kShapes[s];
                const std::int64_t units = count_units(c.table, options.shape);
                UnitDealer dealer(units, 2 * processes, 1 + rng.below(3));
                std::vector<std::vector<Range>> dealt(processes);
                std::int64_t first, last;
                while (dealer.deal(2, first, last))
                    dealt[rng.below(processes)].push_back({first, last});
                Counts sum;
                for (int p = 0; p < processes; ++p) {
                    ListedRanges ranges(dealt[p]);
                    ParamTable table = c.table;
                    const Counts got = run_unit_ranges(table, ranges, options);
                    sum.at5 += got.at5;
                    sum.at1 += got.at1;
                    EXPECT_TRUE(same_table(table, ref)) << label(c, s, 2) << ", process " << p;
                }
                EXPECT_EQ(sum.at5, expected.at5) << label(c, s, 2) << ", " << processes;
                EXPECT_EQ(sum.at1, expected.at1) << label(c, s, 2) << ", " << processes;
            }
        }
    }
}

// A range that starts below the end of the one before continues from that end
// (the walk has passed those units), and units beyond the grid are ignored:
// [0, 2U/3), [U/3, 2U) covers every unit once.
TEST(UnitRanges, OverlappingRangesCountEachUnitOnce) {
    const TableCase& c = kTables[1];
    ParamTable ref = c.table;
    const Counts expected = sweep_reference(ref);
    SweepOptions options;
    options.threads = 3;
    options.shape = kShapes[1];
    const std::int64_t units = count_units(c.table, options.shape);
    ASSERT_GT(units, 10);
    ListedRanges ranges({{0, 2 * units / 3}, {units / 3, 2 * units}, {units / 2, units}});
    ParamTable table = c.table;
    const Counts got = run_unit_ranges(table, ranges, options);
    EXPECT_EQ(got.at5, expected.at5);
    EXPECT_EQ(got.at1, expected.at1);
    EXPECT_EQ(ranges.taken(), 3u);
}

// With no units at all the ranges are still asked for to the end, so a
// process that is dealt nothing still answers its dealer to the last request.
TEST(UnitRanges, EmptyGridStillTakesEveryRange) {
    const TableCase& c = kTables[5];
    ASSERT_EQ(count_units(c.table), 0);
    ParamTable ref = c.table;
    sweep_reference(ref);
    ListedRanges ranges({{0, 5}, {5, 9}});
    ParamTable table = c.table;
    const Counts got = run_unit_ranges(table, ranges, SweepOptions());
    EXPECT_EQ(got.at5, 0);
    EXPECT_EQ(got.at1, 0);
    EXPECT_EQ(ranges.taken(), 2u);
    EXPECT_EQ(ranges.asked_after_end(), 1);
    EXPECT_TRUE(same_table(table, ref));
}

// The engine fed through the queue by a producer thread, as a worker process
// feeds the ranges it is dealt.
TEST(UnitRanges, RangesThroughTheQueue) {
    const TableCase& c = kTables[0];
    ParamTable ref = c.table;
    const Counts expected = sweep_reference(ref);
    SweepOptions options;
    options.threads = 4;
    const std::int64_t units = count_units(c.table, options.shape);
    Rng rng{5};
    const std::vector<Range> partition = random_partition(rng, units);
    RangeQueue queue;
    std::thread producer([&] {
        for (const Range& r : partition) {
            queue.wait_for_room();
            queue.push(r.first, r.second);
        }
        queue.close();
    });
    ParamTable table = c.table;
    const Counts got = run_unit_ranges(table, queue, options);
    producer.join();
    EXPECT_EQ(got.at5, expected.at5);
    EXPECT_EQ(got.at1, expected.at1);
    EXPECT_TRUE(same_table(table, ref));
}

TEST(RangeQueue, DeliversInOrderThenReportsTheEnd) {
    RangeQueue queue;
    std::vector<Range> got;
    std::thread consumer([&] {
        std::int64_t first, last;
        while (queue.next(first, last)) got.push_back({first, last});
    });
    const std::vector<Range> sent = {{0, 3}, {3, 4}, {10, 20}, {20, 21}};
    for (const Range& r : sent) {
        queue.wait_for_room();
        queue.push(r.first, r.second);
    }
    queue.close();
    consumer.join();
    EXPECT_EQ(got, sent);
    std::int64_t first, last;
    EXPECT_FALSE(queue.next(first, last));
}

// room_within, with which a worker's main thread waits for room while it
// watches for stops: no room while a range waits for the engine, room once
// the engine has taken it.
TEST(RangeQueue, RoomWithinOnlyOnceTheRangeIsTaken) {
    RangeQueue queue;
    EXPECT_TRUE(queue.room_within(std::chrono::milliseconds(0)));
    queue.push(0, 5);
    EXPECT_FALSE(queue.room_within(std::chrono::milliseconds(0)));
    std::int64_t first = -1, last = -1;
    ASSERT_TRUE(queue.next(first, last));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 5);
    EXPECT_TRUE(queue.room_within(std::chrono::milliseconds(0)));
}

// Every range of a dealer: consecutive from 0 to the end, never empty.
std::vector<Range> deal_all(UnitDealer& dealer, std::int64_t threads) {
    std::vector<Range> ranges;
    std::int64_t first, last;
    while (dealer.deal(threads, first, last)) ranges.push_back({first, last});
    return ranges;
}

TEST(UnitDealer, RangeSizes) {
    struct Case {
        std::int64_t units, total_threads, min_units, threads;
        std::vector<std::int64_t> sizes;  // of the first ranges
    } cases[] = {
        // 1000 / (4 * 10) * 5 = 125, then 875 / 40 * 5 = 105, 770 / 40 * 5 = 95.
        {1000, 10, 1, 5, {125, 105, 95}},
        // The minimum: 3 units per thread.
        {1000, 10, 3, 1, {25, 24, 23}},
        {100, 10, 3, 1, {3, 3, 3}},
        // Fewer units left than the minimum: all of them.
        {7, 2, 5, 2, {7}},
        {12, 2, 5, 2, {10, 2}},
        // A taker cannot claim more threads than all takers together.
        {80, 4, 1, 100, {20, 12, 12}},
        // No units: nothing to deal.
        {0, 4, 1, 1, {}},
    };
    for (const Case& c : cases) {
        UnitDealer dealer(c.units, c.total_threads, c.min_units);
        const std::vector<Range> ranges = deal_all(dealer, c.threads);
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            ASSERT_LT(i, ranges.size()) << c.units;
            EXPECT_EQ(ranges[i].second - ranges[i].first, c.sizes[i]) << c.units << " range " << i;
        }
        std::int64_t end = 0;
        for (const Range& r : ranges) {
            EXPECT_EQ(r.first, end) << c.units;
            EXPECT_LT(r.first, r.second) << c.units;
            end = r.second;
        }
        EXPECT_EQ(end, c.units);
        if (c.sizes.empty()) {
            EXPECT_TRUE(ranges.empty());
        }
    }
}

// Guided: with equal takers the ranges never grow, and their number grows
// only with the logarithm of the units (here 4 * 8 * ln(2^40 / 32) ~ 770).
TEST(UnitDealer, FewRangesForHugeGrids) {
    const std::int64_t units = std::int64_t{1} << 40;
    UnitDealer dealer(units, 8, 4);
    const std::vector<Range> ranges = deal_all(dealer, 1);
    EXPECT_LT(ranges.size(), 1000u);
    for (std::size_t i = 1; i < ranges.size(); ++i)
        EXPECT_LE(ranges[i].second - ranges[i].first, ranges[i - 1].second - ranges[i - 1].first);
    EXPECT_EQ(ranges.back().second, units);
    // No overflow at the very top.
    UnitDealer top(std::numeric_limits<std::int64_t>::max(), 3, std::int64_t{1} << 62);
    const std::vector<Range> all = deal_all(top, 3);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back().second, std::numeric_limits<std::int64_t>::max());
}

// Takers on several threads at once get disjoint ranges covering every unit.
TEST(UnitDealer, ConcurrentTakersCoverEveryUnitOnce) {
    const std::int64_t units = 200000;
    UnitDealer dealer(units, 8, 1);
    std::vector<std::vector<Range>> got(8);
    std::vector<std::thread> takers;
    for (int i = 0; i < 8; ++i) takers.emplace_back([&, i] { got[i] = deal_all(dealer, 1); });
    for (std::thread& t : takers) t.join();
    std::vector<Range> all;
    for (const auto& g : got) {
        for (std::size_t i = 1; i < g.size(); ++i) EXPECT_GE(g[i].first, g[i - 1].second);
        all.insert(all.end(), g.begin(), g.end());
    }
    std::sort(all.begin(), all.end());
    std::int64_t end = 0;
    for (const Range& r : all) {
        EXPECT_EQ(r.first, end);
        end = r.second;
    }
    EXPECT_EQ(end, units);
}

TEST(UnitDealer, MinimumUnitsForPoints) {
    struct Case {
        std::int64_t points, unit_points, units;
    } cases[] = {
        {1 << 21, 1 << 15, 64},
        {1 << 21, 3, 699051},
        {100, 100, 1},
        {100, 1000, 1},
        {0, 5, 1},
        {7, 0, 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(admixsweep::min_units_for(c.points, c.unit_points), c.units)
            << c.points << " " << c.unit_points;
}

}  // namespace

// A resumed sweep's dealer: only the units left, a range never across a gap,
// the share reckoned from the units left; a pause ends the dealing, and what
// was dealt is exactly what the takers got.
TEST(UnitDealer, DealsTheUnitsLeftUntilPaused) {
    using admixsweep::UnitSpan;
    const std::vector<UnitSpan> todo = {{10, 20}, {25, 26}, {40, 1000}};
    UnitDealer all(todo, 2, 3);
    const std::vector<Range> ranges = deal_all(all, 1);
    // 1 / 8 of the units left (971, then 960 after two ranges), clipped at the gaps.
    ASSERT_GE(ranges.size(), 4u);
    EXPECT_EQ(ranges[0], Range(10, 20));
    EXPECT_EQ(ranges[1], Range(25, 26));
    EXPECT_EQ(ranges[2], Range(40, 40 + 960 / 8));
    std::int64_t units = 0;
    for (const Range& r : ranges) {
        const bool inside = std::any_of(todo.begin(), todo.end(), [&](const UnitSpan& s) {
            return s.first <= r.first && r.second <= s.last;
        });
        EXPECT_TRUE(inside) << r.first << " " << r.second;
        units += r.second - r.first;
    }
    EXPECT_EQ(units, 10 + 1 + 960);
    EXPECT_FALSE(all.paused());
    EXPECT_EQ(all.dealt().size(), units);

    // At most 50 units per thread in a range.
    UnitDealer capped(todo, 2, 3, admixsweep::PauseCheck(), 50);
    const std::vector<Range> short_ranges = deal_all(capped, 2);
    EXPECT_EQ(short_ranges[2], Range(40, 140));
    for (const Range& r : short_ranges) EXPECT_LE(r.second - r.first, 100);
    EXPECT_EQ(capped.dealt().size(), units);

    int asked = 0;
    UnitDealer paused(todo, 4, 1, [&] { return ++asked > 3; });
    const std::vector<Range> before = deal_all(paused, 1);
    EXPECT_EQ(before.size(), 3u);
    EXPECT_TRUE(paused.paused());
    std::int64_t first, last;
    EXPECT_FALSE(paused.deal(1, first, last));
    EXPECT_EQ(asked, 4);  // not asked again once paused
    admixsweep::UnitSet got;
    for (const Range& r : before) got.add(r.first, r.second);
    EXPECT_TRUE(paused.dealt() == got);

    // Stopped (another process was): nothing more for anyone, and not a pause.
    UnitDealer stopped(todo, 2, 3);
    ASSERT_TRUE(stopped.deal(1, first, last));
    stopped.stop();
    EXPECT_FALSE(stopped.deal(1, first, last));
    EXPECT_FALSE(stopped.deal(2, first, last));
    EXPECT_FALSE(stopped.paused());
    EXPECT_EQ(stopped.dealt().size(), 10);
}
