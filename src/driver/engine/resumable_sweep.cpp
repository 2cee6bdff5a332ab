#include "driver/engine/resumable_sweep.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "driver/engine/progress_line.h"
#include "driver/engine/sweep_plan.h"

namespace admixsweep {

namespace {

// The units not yet done, in increasing order, `piece` at a time, until the
// pause check says pause; remembers what it handed out.
class StretchRanges : public UnitRanges {
  public:
    StretchRanges(std::vector<UnitSpan> todo, std::int64_t piece, const PauseCheck& pause,
                  std::atomic<std::int64_t>& handed_out)
        : todo_(std::move(todo)), piece_(piece), pause_(pause), handed_out_(handed_out) {
        if (!todo_.empty()) at_ = todo_[0].first;
    }

    bool next(std::int64_t& first, std::int64_t& last) override {
        if (span_ == todo_.size()) return false;
        if (pause_ && pause_()) {
            paused_ = true;
            return false;
        }
        const std::int64_t end = todo_[span_].last;
        first = at_;
        last = end - at_ > piece_ ? at_ + piece_ : end;
        given_.push_back({first, last});
        handed_out_.fetch_add(last - first, std::memory_order_relaxed);
        at_ = last;
        if (at_ == end && ++span_ < todo_.size()) at_ = todo_[span_].first;
        return true;
    }

    bool paused() const { return paused_; }
    const std::vector<UnitSpan>& given() const { return given_; }

  private:
    const std::vector<UnitSpan> todo_;
    const std::int64_t piece_;
    const PauseCheck& pause_;
    std::atomic<std::int64_t>& handed_out_;
    std::size_t span_ = 0;
    std::int64_t at_ = 0;
    bool paused_ = false;
    std::vector<UnitSpan> given_;
};

// The progress line of a resumable run, redrawn four times a second from a
// thread of its own: the share of the units left at the start that has been
// handed out, so that the rate and the time left are this run's.
class StretchProgress {
  public:
    StretchProgress(bool enabled, std::int64_t units_left, std::int64_t unit_points)
        : line_(stderr, enabled), units_left_(units_left), unit_points_(unit_points) {
        if (line_.active()) ticker_ = std::thread([this] { tick(); });
    }
    ~StretchProgress() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            over_ = true;
        }
        changed_.notify_all();
        if (ticker_.joinable()) ticker_.join();
        line_.clear();
    }

    std::atomic<std::int64_t>& handed_out() { return handed_out_; }

    // Erases the line and keeps it away until resume(), for a snapshot's
    // messages.
    void hold() {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = true;
        line_.clear();
    }
    void resume() {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = false;
    }

  private:
    void tick() {
        const auto start = std::chrono::steady_clock::now();
        std::unique_lock<std::mutex> lock(mutex_);
        while (!changed_.wait_for(lock, std::chrono::milliseconds(250), [this] { return over_; })) {
            if (held_) continue;
            const double elapsed =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // In points, as the line counts them (saturating far beyond any real grid).
            const double points = static_cast<double>(unit_points_);
            const auto scaled = [&](std::int64_t units) {
                return static_cast<std::int64_t>(
                    std::min(static_cast<double>(units) * points, 9.2e18));
            };
            line_.update(scaled(handed_out_.load(std::memory_order_relaxed)), scaled(units_left_),
                         elapsed);
        }
    }

    ProgressLine line_;
    const std::int64_t units_left_, unit_points_;
    std::atomic<std::int64_t> handed_out_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool over_ = false;
    bool held_ = false;
    std::thread ticker_;
};

}  // namespace

bool run_resumable(ParamTable& table, SweepProgress& progress, const SweepOptions& options,
                   const PauseCheck& pause, const SnapshotHandler& snapshot,
                   std::int64_t range_points) {
    const SweepPlan plan = make_plan(table, options.shape);
    const std::int64_t units = unit_count(plan);
    const std::int64_t unit_points =
        plan.units_per_tuple > 0
            ? std::max<std::int64_t>(plan.points_per_tuple / plan.units_per_tuple, 1)
            : 1;
    const std::int64_t piece = std::max<std::int64_t>(range_points / unit_points, 1);
    SweepOptions engine = options;
    engine.progress = false;
    // Stops come through the pause check: the engine's own stop would leave
    // units handed out but not run.
    engine.stop = nullptr;
    StretchProgress progress_line(options.progress, units - progress.done.size(), unit_points);
    for (;;) {
        std::vector<UnitSpan> todo = progress.done.complement(units);
        if (todo.empty()) {
            PenetranceWalk(table).finish();
            return true;
        }
        // Each stretch walks the penetrances afresh from the table as read.
        ParamTable stretch_table = table;
        StretchRanges ranges(std::move(todo), piece, pause, progress_line.handed_out());
        const Counts counts = run_unit_ranges(stretch_table, ranges, engine);
        progress.counts += counts;
        for (const UnitSpan& s : ranges.given()) progress.done.add(s.first, s.last);
        if (!ranges.paused()) {
            table = stretch_table;
            return true;
        }
        progress_line.hold();
        if (!snapshot(progress)) return false;
        progress_line.resume();
    }
}

}  // namespace admixsweep
