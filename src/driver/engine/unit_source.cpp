/*
 * Turns ranges of unit numbers into pairs of tuple and split under one lock, moving a forward-only
 * walk just far enough for each unit.
 */
#include "driver/engine/unit_source.h"

#include <algorithm>

namespace admixsweep {

bool SingleRange::next(std::int64_t& first, std::int64_t& last) {
    if (given_) return false;
    given_ = true;
    first = first_;
    last = last_;
    return true;
}

int UnitSource::take(WorkItem* out, int max) {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    while (n < max && !exhausted_) {
        // Tested before each unit and each request for a range; units already written to out are
        // still returned.
        if (stop_ != nullptr && stop_->load(std::memory_order_relaxed)) {
            stopped_ = true;
            break;
        }
        if (next_ >= end_) {
            std::int64_t first = 0, last = 0;
            if (!ranges_.next(first, last)) {
                exhausted_ = true;
                break;
            }
            // The walk cannot go back: units below the position are skipped.
            next_ = std::max(next_, first);
            end_ = std::min(last, units_);
            // Looping again passes over a range left empty by the clamping.
            continue;
        }
        // With 4 units per tuple, unit 10 is split 2 of ordinal 2; units sharing a tuple reuse
        // tuple_ without another step.
        const std::int64_t ordinal = next_ / per_tuple_;
        while (!have_ || tuple_.ordinal < ordinal) {
            if (!walk_.next(tuple_)) {
                exhausted_ = true;
                break;
            }
            have_ = true;
        }
        if (exhausted_) break;
        out[n++] = {tuple_, next_ - ordinal * per_tuple_};
        ++next_;
    }
    return n;
}

void UnitSource::finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Depends on take() having seen the stop, not on the flag's present value.
    if (!stopped_) walk_.finish();
}

}  // namespace admixsweep
