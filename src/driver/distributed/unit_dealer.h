#ifndef ADMIXSWEEP_UNIT_DEALER_H
#define ADMIXSWEEP_UNIT_DEALER_H

// Sharing the work units of one sweep among processes: a dealer that hands
// out unit ranges in increasing order to whoever asks, and a queue through
// which a process's communicating thread feeds the ranges it was dealt to the
// engine (driver/engine/sweep_engine.h, run_unit_ranges).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "driver/engine/resumable_sweep.h"
#include "driver/engine/unit_set.h"
#include "driver/engine/unit_source.h"

namespace admixsweep {

// Deals the units 0..units-1 out as consecutive ranges in increasing order,
// guided self-scheduling: a taker with t of the T threads of all takers gets
// t / (4 T) of the units not yet dealt, so the first ranges are long (few
// requests) and the last ones short (no taker is left with a long range while
// the others idle), but never fewer units than `min_units_per_thread` * t
// (nor more than are left). Thread-safe.
class UnitDealer {
  public:
    // units >= 0; total_threads and min_units_per_thread are raised to 1.
    UnitDealer(std::int64_t units, std::int64_t total_threads, std::int64_t min_units_per_thread);

    // Deals only the units of `todo` (increasing, disjoint spans, such as
    // the units a resumed sweep has left), the share reckoned from the units
    // of `todo` not yet dealt; a range never spans a gap. When `pause` is
    // given, it is asked before each range (with the dealer's lock held);
    // once it says pause, nothing more is dealt. A range holds at most
    // `max_units_per_thread` * t units (0: no limit), so that a pause waits
    // for short ranges only.
    UnitDealer(std::vector<UnitSpan> todo, std::int64_t total_threads,
               std::int64_t min_units_per_thread, PauseCheck pause = PauseCheck(),
               std::int64_t max_units_per_thread = 0);

    // The next range [first, last), first < last, for a taker with `threads`
    // threads (raised to 1, lowered to total_threads); false when every unit
    // has been dealt, or the pause check said pause.
    bool deal(std::int64_t threads, std::int64_t& first, std::int64_t& last);

    // Whether the pause check stopped the dealing.
    bool paused();

    // Deals nothing more from now on (another process was asked to stop, so
    // the sweep's counts will be dropped): deal() returns false.
    void stop();

    // The units dealt so far.
    UnitSet dealt();

  private:
    std::mutex mutex_;
    const std::vector<UnitSpan> todo_;
    const std::int64_t total_threads_, min_units_, max_units_;
    const PauseCheck pause_;
    std::size_t span_ = 0;   // span of todo_ being dealt
    std::int64_t next_ = 0;  // next unit to deal in it
    std::int64_t left_ = 0;  // units of todo_ not dealt
    bool paused_ = false;
    bool stopped_ = false;
    UnitSet dealt_;
};

// The units per thread in the shortest range dealt: enough for about
// `min_points` grid points when one unit holds `unit_points` points
// (both raised to 1).
std::int64_t min_units_for(std::int64_t min_points, std::int64_t unit_points);

// The engine's ranges straight from a dealer in the same process.
class DealtRanges : public UnitRanges {
  public:
    DealtRanges(UnitDealer& dealer, std::int64_t threads) : dealer_(dealer), threads_(threads) {}
    bool next(std::int64_t& first, std::int64_t& last) override {
        return dealer_.deal(threads_, first, last);
    }

  private:
    UnitDealer& dealer_;
    const std::int64_t threads_;
};

// A queue of at most one range between a producer (the thread that asks the
// dealer in another process) and the engine. The producer waits for room,
// pushes, and closes the queue after the last range; the engine's next()
// blocks until a range is there or the queue is closed and empty.
class RangeQueue : public UnitRanges {
  public:
    bool next(std::int64_t& first, std::int64_t& last) override;

    // Blocks until the queue is empty, i.e. the engine has taken the range
    // pushed before, so the producer can ask for the next one ahead of need;
    // true then. With `stop` set, also looks at it every 50 ms and returns
    // false once it is raised (a stopped engine takes no more ranges).
    bool wait_for_room(const std::atomic<bool>* stop = nullptr);
    // Waits at most `patience` for the queue to be empty; true when it is.
    bool room_within(std::chrono::milliseconds patience);
    // Adds a range; the queue must have room and be open.
    void push(std::int64_t first, std::int64_t last);
    // No more ranges will come.
    void close();

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool full_ = false;
    bool closed_ = false;
    std::int64_t first_ = 0, last_ = 0;
};

}  // namespace admixsweep

#endif
