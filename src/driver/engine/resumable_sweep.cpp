#include "driver/engine/resumable_sweep.h"

#include <algorithm>
#include <vector>

#include "driver/engine/sweep_plan.h"

namespace admixsweep {

namespace {

// The units not yet done, in increasing order, `piece` at a time, until the
// pause check says pause; remembers what it handed out.
class StretchRanges : public UnitRanges {
  public:
    StretchRanges(std::vector<UnitSpan> todo, std::int64_t piece, const PauseCheck& pause)
        : todo_(std::move(todo)), piece_(piece), pause_(pause) {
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
    std::size_t span_ = 0;
    std::int64_t at_ = 0;
    bool paused_ = false;
    std::vector<UnitSpan> given_;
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
    for (;;) {
        std::vector<UnitSpan> todo = progress.done.complement(units);
        if (todo.empty()) {
            PenetranceWalk(table).finish();
            return true;
        }
        // Each stretch walks the penetrances afresh from the table as read.
        ParamTable stretch_table = table;
        StretchRanges ranges(std::move(todo), piece, pause);
        const Counts counts = run_unit_ranges(stretch_table, ranges, engine);
        progress.counts.at5 += counts.at5;
        progress.counts.at1 += counts.at1;
        for (const UnitSpan& s : ranges.given()) progress.done.add(s.first, s.last);
        if (!ranges.paused()) {
            table = stretch_table;
            return true;
        }
        if (!snapshot(progress)) return false;
    }
}

}  // namespace admixsweep
