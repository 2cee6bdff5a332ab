// A stop requested through SweepOptions::stop: the workers finish the units
// they were handed and take no more, and no further range is asked for.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

#include "driver/engine/sweep.h"
#include "driver/engine/sweep_engine.h"
#include "driver/engine/sweep_reference.h"
#include "support/table_testing.h"

namespace {

using admixsweep::count_units;
using admixsweep::Counts;
using admixsweep::ParamTable;
using admixsweep::SweepOptions;
using admixsweep_test::example_table;

// Unit 0 alone, then, raising the stop flag as it answers, all the others:
// what a stop signal arriving while the first unit runs looks like.
class StopAfterFirstUnit : public admixsweep::UnitRanges {
  public:
    StopAfterFirstUnit(std::atomic<bool>& stop, std::int64_t units) : stop_(stop), units_(units) {}
    bool next(std::int64_t& first, std::int64_t& last) override {
        ++asked_;
        if (asked_ == 1) {
            first = 0;
            last = 1;
            return true;
        }
        stop_.store(true);
        if (asked_ > 2) return false;
        first = 1;
        last = units_;
        return true;
    }
    int asked() const { return asked_; }

  private:
    std::atomic<bool>& stop_;
    const std::int64_t units_;
    int asked_ = 0;
};

TEST(EngineStop, RaisedBeforeTheRunNothingIsEvaluated) {
    for (int threads : {1, 3}) {
        std::atomic<bool> stop{true};
        SweepOptions options;
        options.threads = threads;
        options.stop = &stop;
        ParamTable table = example_table();
        const Counts c = admixsweep::run_sweep(table, options);
        EXPECT_EQ(c.at5, 0) << threads << " threads";
        EXPECT_EQ(c.at1, 0) << threads << " threads";
    }
}

TEST(EngineStop, NeverRaisedChangesNothing) {
    ParamTable literal = example_table();
    const Counts want = admixsweep::sweep_reference(literal);
    std::atomic<bool> stop{false};
    SweepOptions options;
    options.threads = 4;
    options.stop = &stop;
    ParamTable table = example_table();
    const Counts got = admixsweep::run_sweep(table, options);
    EXPECT_EQ(got.at5, want.at5);
    EXPECT_EQ(got.at1, want.at1);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(table[k].low, literal[k].low) << "entry " << k + 1;
}

TEST(EngineStop, UnitsHandedOutAreFinishedAndNoMoreAreTaken) {
    ParamTable first_only = example_table();
    SweepOptions plain;
    plain.threads = 1;
    const Counts want = admixsweep::run_units(first_only, 0, 1, plain);
    ASSERT_GT(want.at5, 0);  // the unit holds discordant points: a lost unit would show
    for (int threads : {1, 4}) {
        std::atomic<bool> stop{false};
        ParamTable table = example_table();
        StopAfterFirstUnit ranges(stop, count_units(table));
        SweepOptions options;
        options.threads = threads;
        options.stop = &stop;
        const Counts got = admixsweep::run_unit_ranges(table, ranges, options);
        EXPECT_EQ(got.at5, want.at5) << threads << " threads";
        EXPECT_EQ(got.at1, want.at1) << threads << " threads";
        EXPECT_EQ(ranges.asked(), 2) << threads << " threads";
    }
}

}  // namespace
