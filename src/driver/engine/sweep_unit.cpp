/*
 * Evaluates parts of a penetrance tuple by walking the fast nest, forming each level's terms as
 * soon as their inputs are fixed, and gathering the finished planes into a batch for a vector
 * kernel. Control runs from run() through put_plane() to run_batch(), which takes the counting or
 * the splitting path and then feeds the power sums if there are any. A batch shares one tile of
 * h(1), h(2) points and one chunk of N, so changing either first flushes the waiting planes.
 * Results accumulate over units, and counts() is complete only after finish().
 */
#include "driver/engine/sweep_unit.h"

#include "driver/engine/certified_batch.h"
#include "driver/engine/level_tally.h"
#include "driver/engine/power_credit.h"
#include "driver/model/grid.h"
#include "driver/model/sweep_order.h"

namespace admixsweep {

namespace {

// grid_value numbers its points from 1, while the plan and this file count from 0, hence the added
// 1.
double value_at(const ParamRange& r, std::int32_t index0) {
    return grid_value(r.low, r.high, index0 + 1, r.count);
}

// Value `index0` of a level: from its table of values, or computed in place
// when the plan has none.
double level_value(const std::vector<double>& table, const ParamRange& e, std::int32_t index0) {
    return table.empty() ? value_at(e, index0) : table[index0];
}

// Value `index0` of the derived level of entry `e` at the index `from0` of
// the value it is derived from, whose bounds are `b`.
double derived_value(const std::vector<double>& table, const ParamRange& e, std::int32_t from0,
                     const DerivedBounds& b, std::int32_t index0) {
    // The table is laid out by rows of e.count values, one row per source index: with a count of
    // 5, source index 2 and own index 3 give entry 13. The widening to size_t comes before the
    // product so that it cannot overflow 32 bits.
    return table.empty() ? grid_value(b.lo, b.hi, index0 + 1, e.count)
                         : table[static_cast<std::size_t>(from0) * e.count + index0];
}

// The plane's terms where the kernel reads them: term j of plane `slot` at
// b.term[j][slot] (kernel_plane.h's PlaneTerm).
inline void store_terms(const PlaneTerms& s, PlaneBatch& b, std::int32_t slot) {
    b.term[kTermT][slot] = s.t;
    b.term[kTermU][slot] = s.u;
    b.term[kTermC1][slot] = s.c1;
    b.term[kTermRq1][slot] = s.Rq1;
    b.term[kTermA1][slot] = s.A1;
    b.term[kTermBp1][slot] = s.Bp1;
    b.term[kTermOneBp1][slot] = s.oneBp1;
    b.term[kTermC2][slot] = s.c2;
    b.term[kTermRq2][slot] = s.Rq2;
    b.term[kTermA2][slot] = s.A2;
    b.term[kTermBp2][slot] = s.Bp2;
    b.term[kTermOneBp2][slot] = s.oneBp2;
    b.term[kTermCm][slot] = s.cm;
    b.term[kTermRqm][slot] = s.Rqm;
    b.term[kTermAm][slot] = s.Am;
    b.term[kTermBpm][slot] = s.Bpm;
    b.term[kTermOneBpm][slot] = s.oneBpm;
    b.term[kTermK][slot] = s.K;
    b.term[kTermOneK][slot] = s.oneK;
    b.term[kTermKm][slot] = s.Km;
    b.term[kTermOneKm][slot] = s.oneKm;
}

}  // namespace

// The plan is held by reference and must outlive the runner. Without a separate `rest` kernel, the
// undecided points of certified batches go to the main one.
UnitRunner::UnitRunner(const SweepPlan& plan, PlaneKernel kernel, PlaneKernel rest)
    : plan_(plan),
      mode_(RunnerMode::kCounting),
      count_kernel_(kernel),
      rest_kernel_(rest ? rest : kernel) {
    const std::size_t tile = static_cast<std::size_t>(plan.tile_rows) * plan.tile_cols;
    // Rounds the tile size up to whole vectors, so the kernel can load full lanes at the end of a
    // tile; with 8 lanes, 10 points would take 16 entries.
    const std::size_t padded = (tile + kKernelLanes - 1) / kKernelLanes * kKernelLanes;
    h1_.resize(padded);
    h2_.resize(padded);
    N_.resize(plan.n_chunk);
    NN_.resize(plan.n_chunk);
    batch_.planes = 0;
}

// Delegates with a null counting kernel, which is never called because the mode leaves kCounting
// at once. Without a tally the runner stays in kSplitting.
UnitRunner::UnitRunner(const SweepPlan& plan, PlaneSplitKernel kernel, const CriticalList& critical,
                       LevelTally* tally, PlaneSplitKernel near, PlanePowerKernel power,
                       bool power_by_level)
    : UnitRunner(plan, nullptr) {
    mode_ = RunnerMode::kSplitting;
    split_kernel_ = kernel;
    near_kernel_ = near ? near : kernel;
    critical_ = critical;
    if (!tally) return;
    const bool with_power = power && has_power(tally->schema());
    // A tally read only for the power table's totals (no maps) needs no
    // counts by level: the splitting kernel then runs as without a tally.
    const bool totals = with_power && !power_by_level && tally->maps().pairs().empty();
    // When just the totals are wanted, tally_ stays empty and the mode stays kSplitting, so
    // tallying() is false and no level indices are recorded; the power sums still reach the tally
    // through power_.
    if (!totals) {
        tally_.emplace(plan, critical.count, *tally);
        mode_ = tally_->maps() ? RunnerMode::kMapping : RunnerMode::kTallying;
    }
    if (with_power) {
        power_kernel_ = power;
        power_ = std::make_unique<PowerCredit>(plan, critical, *tally, !totals);
    }
}

// Defined here rather than in the header because destroying the unique_ptr members needs the
// complete CertifiedBatch and PowerCredit types, which the header only declares.
UnitRunner::UnitRunner(UnitRunner&&) noexcept = default;
UnitRunner::~UnitRunner() = default;

void UnitRunner::certify(const CertifyTable& table, Certification mode) {
    if (mode == Certification::kOff || power_) {
        certified_.reset();
        return;
    }
    // A counting runner has no critical list of its own, so the certifier gets the two fixed
    // thresholds, the 5 value before the 1 value.
    const CriticalList two = {{kThreshold5, kThreshold1}, 2};
    certified_ = std::make_unique<CertifiedBatch>(
        plan_, table, mode, mode_ == RunnerMode::kCounting ? two : critical_, tallying());
}

void UnitRunner::select_tile(std::int64_t tile) {
    // Staying on the same tile keeps the waiting planes, which is what lets a batch span units and
    // even tuples: the penetrances enter through each plane's own terms.
    if (tile == tile_) return;
    // Must come before h1_, h2_ and place_ change, since the waiting planes and the tally's
    // pending counts belong to the old tile.
    finish();
    const ParamRange& e15 = plan_.entries[kH1 - 1];
    const ParamRange& e16 = plan_.entries[kH2 - 1];
    // Tiles are numbered along a row block first. With 3 column blocks and tiles of 64 by 64, tile
    // 7 lies in row block 2 and column block 1, so it starts at row 128 and column 64.
    const std::int32_t r0 = static_cast<std::int32_t>(tile / plan_.col_blocks * plan_.tile_rows);
    const std::int32_t c0 = static_cast<std::int32_t>(tile % plan_.col_blocks * plan_.tile_cols);
    // The last row block and the last column block may be cut short by the grid's edge.
    const std::int32_t r1 = r0 + plan_.tile_rows < e15.count ? r0 + plan_.tile_rows : e15.count;
    const std::int32_t c1 = c0 + plan_.tile_cols < e16.count ? c0 + plan_.tile_cols : e16.count;
    const std::int32_t cols = c1 - c0;
    place_.row0 = r0;
    place_.col0 = c0;
    place_.cols = cols;
    // The h(2) values of the tile's columns, then each row repeats them.
    for (std::int32_t c = c0; c < c1; ++c) h2_[c - c0] = value_at(e16, c);
    std::int32_t k = 0;
    for (std::int32_t r = r0; r < r1; ++r) {
        const double h1 = value_at(e15, r);
        for (std::int32_t c = 0; c < cols; ++c, ++k) {
            h1_[k] = h1;
            // The first row already holds its h(2) values, and later rows copy them. Points thus
            // lie row by row: point k is at row k / cols and column k % cols of the tile.
            if (r > r0) h2_[k] = h2_[c];
        }
    }
    place_.points = k;
    // Padding lanes repeat the last point (any value would do: the kernel
    // masks them out; a real point keeps them clear of slow subnormals).
    for (std::size_t p = k; p < h1_.size(); ++p) {
        // Reads point k - 1, so the tile must hold at least one point; tiles taken from the plan's
        // ranges do.
        h1_[p] = h1_[k - 1];
        h2_[p] = h2_[k - 1];
    }
    tile_ = tile;
    if (certified_) certified_->new_tile();
}

void UnitRunner::select_chunk(std::int32_t chunk) {
    if (chunk == chunk_) return;
    finish();
    const ParamRange& e4 = plan_.entries[kN - 1];
    const std::int32_t first = chunk * plan_.n_chunk;
    // Comparing what remains avoids forming first + n_chunk beyond the count, where it could
    // overflow. With 100 values in chunks of 64, chunk 1 starts at 64, has 36 left and ends at
    // 100, giving an n_count of 36.
    const std::int32_t last = e4.count - first < plan_.n_chunk ? e4.count : first + plan_.n_chunk;
    for (std::int32_t i = first; i < last; ++i) {
        const double N = value_at(e4, i);
        N_[i - first] = N;
        NN_[i - first] = N + N;
    }
    place_.first_n = first;
    place_.n_count = last - first;
    chunk_ = chunk;
}

// The waiting batch runs first so that its counts are in the tally's pending sums when they are
// folded. The fold uses place_, which must still describe the tile and chunk those sums came from.
void UnitRunner::finish() {
    run_batch();
    if (tally_) tally_->fold(place_, certified_.get());
}

void UnitRunner::run_batch() {
    const std::int32_t n = batch_.planes;
    if (n == 0) return;
    // Padding planes repeat the last one (any value would do: the kernel
    // masks them out).
    for (std::int32_t i = n; i % kKernelLanes != 0; ++i)
        for (int j = 0; j < kPlaneTermCount; ++j) batch_.term[j][i] = batch_.term[j][n - 1];
    const PlaneTile tile = {h1_.data(), h2_.data(), place_.points,
                            static_cast<std::int32_t>(h1_.size())};
    const GroupSizes sizes = {N_.data(), NN_.data(), place_.n_count};
    // Widened before multiplying, as points times N values times planes is summed over a whole
    // run.
    const std::int64_t per_plane = static_cast<std::int64_t>(place_.points) * place_.n_count;
    // Decided afresh for each batch from the size of the tile and chunk, so a short edge tile may
    // go to the plain kernel while full ones are certified.
    const bool certified =
        certified_ && certified_->applies(place_.points, place_.cols, place_.n_count);
    if (mode_ == RunnerMode::kCounting)
        count_batch(tile, sizes, certified);
    else
        split_batch(tile, sizes, certified);
    // Runs in whichever mode is set, on the same padded batch, and must precede the reset of
    // batch_.planes.
    if (power_) power_->run(power_kernel_, batch_, tile, sizes, place_);
    // Uses n, the real planes, so the padding never enters the total from which counts() subtracts
    // the agreements.
    points_ += per_plane * n;
    batch_.planes = 0;
}

void UnitRunner::count_batch(const PlaneTile& tile, const GroupSizes& sizes, bool certified) {
    // Both branches add to the same agree_, so certified and plain batches can alternate freely.
    if (certified)
        certified_->count(batch_, tile, place_.cols, sizes, rest_kernel_, agree_);
    else
        count_kernel_(batch_, tile, sizes, agree_);
}

void UnitRunner::split_batch(const PlaneTile& tile, const GroupSizes& sizes, bool certified) {
    if (!tallying()) {
        if (certified)
            certified_->split(batch_, tile, place_.cols, sizes, split_kernel_, near_kernel_,
                              critical_, split_, nullptr);
        else
            split_kernel_(batch_, tile, sizes, critical_, split_, nullptr);
        return;
    }
    // The tally supplies the places the kernel writes its breakdown to, and begin_call() learns
    // whether the batch is certified before any counting starts.
    const SplitTally where = tally_->kernel_tally();
    const PlaneLines* lines = tally_->begin_call(certified);
    if (certified) {
        certified_->split(batch_, tile, place_.cols, sizes, split_kernel_, near_kernel_, critical_,
                          split_, &where, lines);
        // What the rectangles settled is taken over separately from what the kernel counted, and
        // only a certified batch has such a share.
        tally_->take_settled(*certified_, place_);
    } else {
        split_kernel_(batch_, tile, sizes, critical_, split_, &where);
    }
    // Needs batch_.planes as it was for the call, so it has to run before run_batch() sets it back
    // to 0.
    tally_->take_call(batch_.planes, place_);
}

Counts UnitRunner::counts() const {
    Counts c;
    if (mode_ == RunnerMode::kCounting) {
        // The kernel counts agreements, so the discordant points are the remainder: 1000 points
        // with 990 agreeing give 10. This holds only when no planes are waiting.
        c.at5 = points_ - agree_.agree5;
        c.at1 = points_ - agree_.agree1;
        return c;
    }
    c.critical.resize(critical_.count);
    for (std::int32_t j = 0; j < critical_.count; ++j) {
        const std::int64_t* n = split_.n[j];
        DirectionCounts& d = c.critical[j];
        // Spurious, masked and undefined add up to discordant. With 10 opposite points, 4 of them
        // spurious, and 1 undefined, discordant is 11 and masked is 6.
        d.discordant = n[kSplitOpposite] + n[kSplitUndefined];
        d.spurious = n[kSplitSpurious];
        d.masked = n[kSplitOpposite] - n[kSplitSpurious];
        d.undefined = n[kSplitUndefined];
    }
    // The first two critical values supply at5 and at1, so the list needs at least two entries and
    // their order matters.
    c.at5 = c.critical[0].discordant;
    c.at1 = c.critical[1].discordant;
    return c;
}

void UnitRunner::put_power_plane(const std::int32_t (&inner)[kPlaneInnerSlots],
                                 const double (&values)[kPlaneInnerSlots],
                                 const PenetranceTuple& f) {
    // The inner indices come first and the penetrance indices after them, the same layout
    // put_plane() gives the tally.
    std::int32_t levels[kPlaneSlots];
    for (int j = 0; j < kPlaneInnerSlots; ++j) levels[j] = inner[j];
    for (int j = 0; j < kPenetranceLevels; ++j) levels[kPlaneInnerSlots + j] = f.index[j];
    // Addresses the slot the plane is about to take, so this must be called before put_plane(),
    // which advances batch_.planes.
    power_->plane(batch_.planes, levels, values, f);
}

// Inlined into run(), whose innermost loop it ends (the runner's hot path).
inline __attribute__((always_inline)) void UnitRunner::put_plane(
    const PlaneTerms& s, const std::int32_t (&inner)[kPlaneInnerSlots], const PenetranceTuple& f) {
    const std::int32_t slot = batch_.planes;
    store_terms(s, batch_, slot);
    // The level indices are stored per slot because the batch may mix planes of several units, and
    // they must be in place before the batch can run below.
    if (tallying()) {
        std::int32_t* w = tally_->plane_levels(slot);
        for (int j = 0; j < kPlaneInnerSlots; ++j) w[j] = inner[j];
        for (int j = 0; j < kPenetranceLevels; ++j) w[kPlaneInnerSlots + j] = f.index[j];
    }
    // Running as soon as the batch is full keeps the next slot within kPlaneBatch on every entry.
    if (++batch_.planes == kPlaneBatch) run_batch();
}

// The nest of the fast sweep (sweep_plan.h) over the ranges of one part of a
// tuple: one loop per level, each forming its level's terms (plane_terms.h).
// Kept in one function so that every level's values stay in registers.
std::int64_t UnitRunner::run(const PenetranceTuple& f, std::int64_t part) {
    std::int64_t lo[kInnerLevels], hi[kInnerLevels];
    unit_ranges(plan_, part, lo, hi);
    auto first = [&](int level) { return static_cast<std::int32_t>(lo[level]); };
    const ParamTable& P = plan_.entries;
    const ParamRange& e2 = P[kG - 1];
    const ParamRange& e3 = P[kTheta - 1];
    const Penetrances pen = {f.f0_1, f.f0_2, f.f1_1, f.f1_2, f.f2_1, f.f2_2};

    auto q1_value = [&](std::int32_t i13) { return level_value(plan_.q1, P[kQ1 - 1], i13); };
    std::int64_t points = 0;
    // One object serves the whole nest: each level overwrites its own terms and leaves those of
    // the outer levels standing, and store_terms() copies the result out before the next plane
    // changes it.
    PlaneTerms s;  // the terms of the current plane
    for (std::int64_t it = lo[kLevelTile]; it < hi[kLevelTile]; ++it) {
        select_tile(it);
        for (std::int32_t i7 = first(kLevelT); i7 < hi[kLevelT]; ++i7) {
            const TLevel t = t_level(level_value(plan_.t, P[kT - 1], i7), pen, s);
            for (std::int32_t i8 = first(kLevelG); i8 < hi[kLevelG]; ++i8) {
                for (std::int32_t i9 = first(kLevelTheta); i9 < hi[kLevelTheta]; ++i9) {
                    // R depends on g and theta alone, so it is fixed here for all the loops
                    // inside.
                    const double R = plan_.R.empty()
                                         ? ld_retention(value_at(e2, i8), value_at(e3, i9))
                                         : plan_.R[static_cast<std::size_t>(i8) * e3.count + i9];
                    const double omR = 1 - R;
                    for (std::int32_t in = first(kLevelNChunk); in < hi[kLevelNChunk]; ++in) {
                        // With a single chunk in range this returns at once and the batch keeps
                        // filling across theta, g and t. With several, each new theta goes back to
                        // the first chunk, which runs the waiting planes.
                        select_chunk(in);
                        for (std::int32_t i11 = first(kLevelP1); i11 < hi[kLevelP1]; ++i11) {
                            const P1Level p =
                                p1_level(level_value(plan_.p1, P[kP1 - 1], i11), omR, P);
                            for (std::int32_t i13 = first(kLevelQ1); i13 < hi[kLevelQ1]; ++i13) {
                                const Q1Level q1 = q1_level(level_value(plan_.q1, P[kQ1 - 1], i13),
                                                            p, R, pen, P, s);
                                for (std::int32_t i14 = first(kLevelQ2); i14 < hi[kLevelQ2];
                                     ++i14) {
                                    // The bounds of q2 come from the current q1, so its table row
                                    // is chosen by i13; p2 below depends on p1 and takes its row
                                    // from i11, although its loop lies inside that of q2.
                                    const Q2Level q2 = q2_level(
                                        derived_value(plan_.q2, P[kQ2 - 1], i13, q1.q2, i14), t, q1,
                                        R, pen, s);
                                    for (std::int32_t i12 = first(kLevelP2); i12 < hi[kLevelP2];
                                         ++i12) {
                                        p2_level(
                                            derived_value(plan_.p2, P[kP2 - 1], i11, p.p2, i12), t,
                                            p, q2, omR, s);
                                        // The power sums need the level values themselves, not
                                        // just the plane's terms, so they are formed again here,
                                        // and only when power is on.
                                        if (power_)
                                            put_power_plane({i7, i8, i9, i11, i13, i12, i14},
                                                            {level_value(plan_.t, P[kT - 1], i7),
                                                             value_at(e2, i8), value_at(e3, i9),
                                                             level_value(plan_.p1, P[kP1 - 1], i11),
                                                             q1_value(i13),
                                                             derived_value(plan_.p2, P[kP2 - 1],
                                                                           i11, p.p2, i12),
                                                             derived_value(plan_.q2, P[kQ2 - 1],
                                                                           i13, q1.q2, i14)},
                                                            f);
                                        // The indices go in the order p1, q1, p2, q2, which
                                        // differs from the nesting, where q2 is outside p2;
                                        // swapping i12 and i14 would credit counts to the wrong
                                        // level.
                                        put_plane(s, {i7, i8, i9, i11, i13, i12, i14}, f);
                                        // Counted when the plane is queued, so the returned number
                                        // covers this part in full even if its last planes are
                                        // still waiting for the kernel.
                                        points += static_cast<std::int64_t>(place_.n_count) *
                                                  place_.points;
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
    return points;
}

}  // namespace admixsweep
