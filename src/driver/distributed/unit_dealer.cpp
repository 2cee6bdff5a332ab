/*
 * Splits a sweep's work units into ranges and passes them between threads. The dealer hands out
 * its to-do spans in order, each range a share of what is left, so ranges tend to shrink towards
 * the end. One mutex guards its position, its record of dealt units and its two end states, paused
 * and stopped. The queue is a one-slot handoff: a producer waits for room, pushes and finally
 * closes, while a consumer blocks for the next range.
 */
#include "driver/distributed/unit_dealer.h"

#include <algorithm>
#include <chrono>

namespace admixsweep {

UnitDealer::UnitDealer(std::int64_t units, std::int64_t total_threads,
                       std::int64_t min_units_per_thread)
    : UnitDealer(units > 0 ? std::vector<UnitSpan>{{0, units}} : std::vector<UnitSpan>{},
                 total_threads, min_units_per_thread) {}

UnitDealer::UnitDealer(std::vector<UnitSpan> todo, std::int64_t total_threads,
                       std::int64_t min_units_per_thread, PauseCheck pause,
                       std::int64_t max_units_per_thread)
    : todo_(std::move(todo)),
      total_threads_(std::max<std::int64_t>(total_threads, 1)),
      min_units_(std::max<std::int64_t>(min_units_per_thread, 1)),
      max_units_(std::max<std::int64_t>(max_units_per_thread, 0)),
      pause_(std::move(pause)) {
    for (const UnitSpan& s : todo_) left_ += s.last - s.first;
    if (!todo_.empty()) next_ = todo_[0].first;
}

bool UnitDealer::deal(std::int64_t threads, std::int64_t& first, std::int64_t& last) {
    threads = std::clamp<std::int64_t>(threads, 1, total_threads_);
    std::lock_guard<std::mutex> lock(mutex_);
    const std::int64_t left = left_;
    if (left <= 0 || paused_ || stopped_) return false;
    // Runs under mutex_, so the check must not call back into this dealer. Once it says pause,
    // paused_ refuses every later request.
    if (pause_ && pause_()) {
        paused_ = true;
        return false;
    }
    // Divided first, so no product can overflow: share * threads <= left / 4.
    const std::int64_t share = left / (4 * total_threads_) * threads;
    // min_units_ * threads, or all that is left when that is less (compared
    // without forming the product, which could overflow).
    const std::int64_t floor = min_units_ > left / threads ? left : min_units_ * threads;
    // With 1000 units left, 8 threads in total and 2 asking, share is 1000 / 32 * 2 = 62; a
    // minimum of 50 per thread raises it to 100. A range never crosses the end of its span.
    std::int64_t n = std::min({std::max(share, floor), left, todo_[span_].last - next_});
    // max_units_ * threads, compared without forming the product.
    if (max_units_ > 0 && n / threads >= max_units_) n = max_units_ * threads;
    first = next_;
    last = next_ + n;
    left_ -= n;
    dealt_.add(first, last);
    next_ = last;
    if (next_ == todo_[span_].last && ++span_ < todo_.size()) next_ = todo_[span_].first;
    return true;
}

bool UnitDealer::paused() {
    std::lock_guard<std::mutex> lock(mutex_);
    return paused_;
}

void UnitDealer::stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
}

UnitSet UnitDealer::dealt() {
    std::lock_guard<std::mutex> lock(mutex_);
    return dealt_;
}

std::int64_t min_units_for(std::int64_t min_points, std::int64_t unit_points) {
    min_points = std::max<std::int64_t>(min_points, 1);
    unit_points = std::max<std::int64_t>(unit_points, 1);
    // Rounds up without a sum that could overflow: 10 points at 4 per unit give 2 + 1 = 3 units.
    return min_points / unit_points + (min_points % unit_points != 0);
}

bool RangeQueue::next(std::int64_t& first, std::int64_t& last) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return full_ || closed_; });
    // Testing full_ rather than closed_ lets a range pushed before close() still be taken.
    if (!full_) return false;
    first = first_;
    last = last_;
    full_ = false;
    changed_.notify_all();
    return true;
}

bool RangeQueue::wait_for_room(const std::atomic<bool>* stop) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (stop == nullptr) {
        changed_.wait(lock, [this] { return !full_; });
        return true;
    }
    // Raising `stop` does not notify changed_, hence the 50 ms wake-ups.
    while (!changed_.wait_for(lock, std::chrono::milliseconds(50), [this] { return !full_; }))
        if (stop->load(std::memory_order_relaxed)) return false;
    return true;
}

bool RangeQueue::room_within(std::chrono::milliseconds patience) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, patience, [this] { return !full_; });
}

// Overwrites a range not yet taken, so wait for room first.
void RangeQueue::push(std::int64_t first, std::int64_t last) {
    std::lock_guard<std::mutex> lock(mutex_);
    first_ = first;
    last_ = last;
    full_ = true;
    changed_.notify_all();
}

void RangeQueue::close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    changed_.notify_all();
}

}  // namespace admixsweep
