#include "driver/programs/run_estimate.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <optional>

#include "driver/engine/level_tally.h"
#include "driver/engine/sweep_engine.h"
#include "driver/engine/unit_source.h"
#include "driver/programs/output_registry.h"

namespace admixsweep {

namespace {

using Clock = std::chrono::steady_clock;

// The most penetrance tuples a spread sample walks across (the walk visits
// every tuple between two units, on one thread).
constexpr double kMaxSpreadTuples = 1 << 22;

// The most cells (level values and map cells) of a tally the sample keeps.
constexpr double kMaxSampleTallyCells = 1 << 22;

// The parts of the grid a spread sample visits, one after another.
constexpr std::int64_t kStrata = 8;

// Supplies units one at a time until the budget is spent, then raises `stop`
// (so that the walk stays where it is) and supplies no more. A spread sample
// cuts the units into kStrata parts and the budget into as many slices: in
// each slice it goes on from the start of its part (or from where the
// previous slices got to, if that is further), so that the sample sees every
// part of the grid, and units in runs long enough that starting a run costs
// little. A grid swept within the budget is swept whole.
class SampleRanges : public UnitRanges {
  public:
    SampleRanges(std::int64_t units, bool spread, std::atomic<bool>& stop)
        : units_(units),
          strata_(spread ? kStrata : 1),
          stop_(stop),
          start_(Clock::now()),
          slice_(std::chrono::duration_cast<Clock::duration>(
              std::chrono::duration<double>(kEstimateBudgetSeconds / strata_))) {}

    bool next(std::int64_t& first, std::int64_t& last) override {
        const Clock::duration spent = Clock::now() - start_;
        if (next_ > 0 && spent >= strata_ * slice_) {
            stop_.store(true);
            return false;
        }
        const std::int64_t stratum = std::min<std::int64_t>(spent / slice_, strata_ - 1);
        const auto part_start = static_cast<std::int64_t>(static_cast<double>(units_) *
                                                          static_cast<double>(stratum) / strata_);
        next_ = std::max(next_, part_start);
        if (next_ >= units_) return false;
        first = next_++;
        last = first + 1;
        return true;
    }

  private:
    const std::int64_t units_, strata_;
    std::atomic<bool>& stop_;
    const Clock::time_point start_;
    const Clock::duration slice_;
    std::int64_t next_ = 0;
};

}  // namespace

double estimate_run_seconds(const ParamTable& table, std::int64_t points, const Options& options,
                            const std::vector<MapPair>& maps, const SweepOptions& sweep) {
    SweepOptions sample = sweep;
    sample.progress = false;
    ParamTable copy = table;
    std::optional<LevelTally> tally;
    const bool tallied = outputs_need(options, &OutputRow::tallied);
    const int criticals = static_cast<int>(options.critical.list().size());
    // A tally as large as a huge level or map would take longer to make than
    // the sample runs; its cost per point is small beside the split's.
    double tally_cells = 0;
    for (const ParamRange& r : table) tally_cells += r.count;
    for (const MapPair& m : maps)
        tally_cells += static_cast<double>(table[m.x - 1].count) * table[m.y - 1].count;
    if (tallied && tally_cells <= kMaxSampleTallyCells) {
        tally.emplace(table, criticals, maps, run_tally_schema(options));
        sample.tally = &*tally;
    }
    if (outputs_need(options, &OutputRow::split)) sample.critical = options.critical.values();
    double tuples = 1;
    for (int k = kF0_1; k <= kF2_2; ++k) tuples *= table[k - 1].count;
    const std::int64_t units = count_units(table, sample.shape);
    std::atomic<bool> stop{false};
    std::atomic<std::int64_t> done{0};
    sample.stop = &stop;
    sample.points_done = &done;
    SampleRanges ranges(units, tuples <= kMaxSpreadTuples, stop);
    const Clock::time_point start = Clock::now();
    run_unit_ranges(copy, ranges, sample);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double measured = std::max(seconds, 1e-6);
    const std::int64_t sampled = std::max<std::int64_t>(done.load(), 1);
    return measured * (static_cast<double>(points) / static_cast<double>(sampled));
}

}  // namespace admixsweep
