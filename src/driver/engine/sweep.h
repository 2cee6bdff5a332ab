#ifndef ADMIXSWEEP_SWEEP_H
#define ADMIXSWEEP_SWEEP_H

// The entry point of the sweep: its options and its counts.

#include <atomic>
#include <cstdint>
#include <vector>

#include "driver/engine/kernel/kernel_dispatch.h"
#include "driver/engine/sweep_plan.h"
#include "driver/input/params.h"

namespace admixsweep {

// The discordant grid points at one critical value c, and which way the two
// tests disagree there (X1 admixed, X2 homogeneous statistic):
//   spurious:  X1 - c > 0 and X2 - c < 0 (admixture made the test significant);
//   masked:    X1 - c < 0 and X2 - c > 0 (admixture hid a significant result);
//   undefined: (X1 - c) * (X2 - c) is not a number.
// The three add up to discordant.
struct DirectionCounts {
    std::int64_t discordant = 0;
    std::int64_t spurious = 0;
    std::int64_t masked = 0;
    std::int64_t undefined = 0;

    DirectionCounts& operator+=(const DirectionCounts& other);
};

// Numbers of discordant grid points at the 5% and the 1% threshold, and, from
// a sweep that asked for them (SweepOptions::critical or a tally), the
// directional counts at every critical value of the run, in its order:
// critical[0] and critical[1] are those of 3.8414 and 6.6345.
struct Counts {
    std::int64_t at5 = 0;
    std::int64_t at1 = 0;
    std::vector<DirectionCounts> critical;

    // Adds every count of `other`; `critical` takes the longer length.
    Counts& operator+=(const Counts& other);
};

class LevelTally;

// Whether whole rectangles of the h(1) x h(2) plane are decided at once by an
// interval certificate (certified_batch.h) instead of point by point. The
// counts are the same either way, bit for bit.
//   kOn      tiles large enough for it to pay; the others point by point;
//   kOff     every point evaluated (the plain path, for comparisons);
//   kForced  every tile, whatever its size and shape, and on tiles of at most
//            256 points down to single points (tests).
enum class Certification { kOn, kOff, kForced };

// Whether the verdicts of points far from every critical value are decided
// by the kernel's filter (a bracket of each statistic with a proven error
// bound, kernel_plane.h) instead of by evaluating the statistics. The counts
// are the same either way, bit for bit.
//   kOn   the counting and splitting kernels filter every point they get;
//   kOff  every statistic evaluated (for comparisons and benchmarks).
enum class Filter { kOn, kOff };

// How a sweep runs. None of it changes the counts.
struct SweepOptions {
    int threads = 0;        // worker threads; 0 or below: every hardware thread it may use
    bool progress = false;  // progress line on standard error, if it is a terminal
    // Must be supported (kernel_supported); an unsupported one falls back to
    // the baseline.
    KernelVariant kernel = KernelVariant::kAuto;
    // How the grid is cut into units; it fixes the unit numbering.
    PlanShape shape;
    // When set, the discordant points of the units run are also counted per
    // parameter, index and critical value, with their direction, and added to
    // it (shaped by the table as read and the number of critical values;
    // level_tally.h), with the splitting kernel of the same variant. The
    // counts do not depend on the thread count.
    LevelTally* tally = nullptr;
    // When set and raised, a stop is requested: the workers finish the units
    // they hold and take no more, so the run ends early with the counts of the
    // units done (an incomplete result) and `table` left as the walk stood.
    // Checked as units are handed out, outside the kernels.
    const std::atomic<bool>* stop = nullptr;
    // When set, the points of every unit evaluated are added to it as the
    // workers finish their units (relaxed order), for a caller that watches
    // the run from another thread.
    std::atomic<std::int64_t>* points_done = nullptr;
    // The critical values to split the counts at, Counts::critical: empty, or
    // 3.8414 and 6.6345 followed by up to kMaxCriticalValues - 2 more (as
    // CriticalValues::values() gives them). Empty with a tally means the two.
    // Non-empty or with a tally, the sweep runs the splitting kernel (at5 and
    // at1 stay exactly the same); otherwise the plain one, and
    // Counts::critical stays empty. Throws std::invalid_argument for a list
    // of another form.
    std::vector<double> critical;
    Certification certification = Certification::kOn;
    Filter filter = Filter::kOn;
    // With a tally that has the power quantities (power_schema.h) and no
    // maps: false when the tally will be read only for the power table
    // (power_table.h: the totals over the grid and the extremes; no
    // breakdown or checkpoint of it), so that the sums go to the N's indices
    // alone, the other levels' power quantities stay 0 and the counts are
    // not tallied by level (all 0). The totals, extremes and Counts are the
    // same.
    bool power_by_level = true;
};

// The production sweep: the same counts as sweep_reference for every table,
// bit for bit, leaving `table` as sweep_reference leaves it; run_units
// (sweep_engine.h) over all units.
Counts run_sweep(ParamTable& table, const SweepOptions& options);

}  // namespace admixsweep

#endif
