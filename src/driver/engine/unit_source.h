#ifndef ADMIXSWEEP_UNIT_SOURCE_H
#define ADMIXSWEEP_UNIT_SOURCE_H

// Where the workers of a sweep take their units from: ranges of unit numbers
// (sweep_plan.h) supplied one after another, turned into units in sweep order
// by walking the penetrance levels as far as the units need.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "driver/engine/sweep_plan.h"
#include "driver/input/params.h"

namespace admixsweep {

// A supplier of unit ranges for run_unit_ranges, such as a share of the units
// dealt out by another process.
class UnitRanges {
  public:
    virtual ~UnitRanges() = default;
    // Stores the next range [first, last) and returns true, or returns false
    // when there are no more. Ranges come in increasing order: first is not
    // below the last of the range before (units below it are skipped). Called
    // by one worker thread at a time; may block until a range is available.
    virtual bool next(std::int64_t& first, std::int64_t& last) = 0;
};

// One range, supplied once.
class SingleRange : public UnitRanges {
  public:
    SingleRange(std::int64_t first, std::int64_t last) : first_(first), last_(last) {}
    bool next(std::int64_t& first, std::int64_t& last) override;

  private:
    const std::int64_t first_, last_;
    bool given_ = false;
};

// A unit: part index `part` (sweep_plan.h) of penetrance tuple `tuple`.
struct WorkItem {
    PenetranceTuple tuple;
    std::int64_t part;
};

// Hands out the units of the ranges that `ranges` supplies, in sweep order,
// walking the penetrance levels (and so raising the lows of `table`) as far
// as the units handed out need; `per_tuple` units per tuple, `units` in all
// (units of a range beyond them are ignored). Thread-safe; `ranges` is asked
// with the lock held. `table` and `ranges` outlive the source. Once `stop`
// (when set) is raised, no unit is handed out and no range asked for.
class UnitSource {
  public:
    UnitSource(ParamTable& table, std::int64_t per_tuple, std::int64_t units, UnitRanges& ranges,
               const std::atomic<bool>* stop = nullptr)
        : walk_(table), per_tuple_(per_tuple), units_(units), ranges_(ranges), stop_(stop) {}

    // Up to `max` next units into `out`; returns how many (0: none left, or
    // a stop was requested).
    int take(WorkItem* out, int max);

    // Completes the walk (after the last take), leaving the table final; a
    // stopped source leaves it where the walk stood.
    void finish();

  private:
    std::mutex mutex_;
    PenetranceWalk walk_;
    const std::int64_t per_tuple_, units_;
    UnitRanges& ranges_;
    const std::atomic<bool>* const stop_;
    bool stopped_ = false;
    PenetranceTuple tuple_{};
    bool have_ = false;
    bool exhausted_ = false;
    std::int64_t next_ = 0;  // next unit to hand out
    std::int64_t end_ = 0;   // end of the current range
};

}  // namespace admixsweep

#endif
