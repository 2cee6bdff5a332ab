#include "driver/engine/certified_batch.h"

#include <algorithm>

#include "driver/engine/tally_schema.h"

namespace admixsweep {

namespace {

// Forced on a plan whose tiles have at most this many points, the walk goes
// down to single points, so that every way of settling part of a tile is
// reached on small grids.
constexpr std::int32_t kFinestTile = 256;

inline unsigned verdict_at(VerdictWord word, std::int32_t j) {
    return (word >> (2 * j)) & 3u;
}

inline std::uint64_t all_words(std::int32_t count) {
    return count >= 64 ? ~0ull : (1ull << count) - 1;
}

// Padding planes repeat the last one (the kernels mask them out).
void pad(PlaneBatch& b) {
    for (std::int32_t i = b.planes; i % kKernelLanes != 0; ++i)
        for (int j = 0; j < kPlaneTermCount; ++j) b.term[j][i] = b.term[j][b.planes - 1];
}

void copy_plane(const PlaneBatch& from, std::int32_t i, PlaneBatch& to) {
    for (int j = 0; j < kPlaneTermCount; ++j) to.term[j][to.planes] = from.term[j][i];
    ++to.planes;
}

}  // namespace

CertifiedBatch::CertifiedBatch(const SweepPlan& plan, const CertifyTable& table, Certification mode,
                               const CriticalList& critical, bool tallied)
    : table_(table), tallied_(tallied) {
    const std::int32_t rows = plan.tile_rows, cols = plan.tile_cols;
    const std::int32_t points = rows * cols;
    min_side_ = mode == Certification::kForced && points <= kFinestTile ? 1 : 8;
    forced_ = mode == Certification::kForced;
    values_ = critical;
    // The largest tile has the largest tree of halves (its size grows with
    // each side).
    const std::size_t room =
        static_cast<std::size_t>(rows > 0 && cols > 0 ? certify_room(rows, cols, min_side_) : 0) *
        kPlaneBatch;
    const std::size_t words = static_cast<std::size_t>(std::min(plan.n_chunk, kMaxN));
    settled_.resize(room);
    undecided_.resize(room);
    words_.resize(room * words);
    row_h1_.resize(rows);
    col_h2_.resize(cols);
    // The walk's arrays as a kernel tile: a run of n points from s (s + n at
    // most the points) is read, and tallied, up to s + n rounded up to whole
    // vectors, so at most kKernelLanes - 1 past the last point.
    walk_padded_ = (points + 2 * kKernelLanes - 2) / kKernelLanes * kKernelLanes;
    const std::size_t padded = std::max(static_cast<std::size_t>(points) + kKernelLanes,
                                        static_cast<std::size_t>(walk_padded_));
    walk_h1_.resize(padded);
    walk_h2_.resize(padded);
    // A plane's undecided rectangles (at most room / kPlaneBatch), their
    // runs and their groups, at most one of each per rectangle.
    run_start_.resize(room);
    run_points_.resize(room);
    rect_start_.resize(room);
    rect_points_.resize(room);
    run_group_.resize(room);
    group_fill_.resize(room);
    masks_.resize(room);
    group_first_.resize(room);
    group_runs_.resize(room);
    group_points_.resize(room);
    order_.resize(points);
    position_.resize(points);
    N_.resize(words);
    NN_.resize(words);
    n_index_.resize(words);
    single_.planes = whole_.planes = 0;
    if (tallied_) {
        const std::size_t m = static_cast<std::size_t>(critical.count);
        plane_scratch_.assign(m * kPlaneBatch, 0);
        walk_point_.assign(m * walk_padded_, 0);
        scratch_points_ = padded;
        size_scratch_.assign(m * words, 0);
        difference_.assign(2 * m * (rows + 1) * (cols + 1), 0);
    }
}

void CertifiedBatch::walk(const PlaneBatch& batch, const PlaneTile& tile, std::int32_t cols,
                          const GroupSizes& sizes) {
    const std::int32_t rows = tile.points / cols;
    for (std::int32_t r = 0; r < rows; ++r) row_h1_[r] = tile.h1[r * cols];
    for (std::int32_t c = 0; c < cols; ++c) col_h2_[c] = tile.h2[c];
    const TileGrid grid = {row_h1_.data(), col_h2_.data(), rows, cols};
    out_ = {settled_.data(), words_.data(), undecided_.data(), 0, 0, 0};
    table_.certify_tile(batch, grid, sizes, values_, min_side_, out_);
    last_n_count_ = sizes.count;
    certified_points_ += static_cast<std::int64_t>(batch.planes) * tile.points * sizes.count;
}

void CertifiedBatch::lay_out(const PlaneTile& tile, std::int32_t cols) {
    const std::int32_t rows = tile.points / cols;
    if (rows != order_rows_ || cols != order_cols_) {
        certify_order(rows, cols, min_side_, order_.data());
        for (std::int32_t m = 0; m < tile.points; ++m) position_[order_[m]] = m;
        order_rows_ = rows;
        order_cols_ = cols;
    }
    for (std::int32_t m = 0; m < tile.points; ++m) {
        walk_h1_[m] = tile.h1[order_[m]];
        walk_h2_[m] = tile.h2[order_[m]];
    }
    // Padding past the last point, as the kernel may read it.
    for (std::int32_t m = tile.points; m < walk_padded_; ++m) {
        walk_h1_[m] = walk_h1_[tile.points - 1];
        walk_h2_[m] = walk_h2_[tile.points - 1];
    }
    laid_out_ = true;
}

// Two passes: the plane's rectangles in the walk's list as runs of the
// walk's order, a rectangle joined to the run before it when it has the same
// N mask and starts where that run ends; then the runs placed group by group
// (a counting sort over the groups, masks_ in the order they first appear).
// The kernel takes runs in any order. The walk lists a plane's rectangles in
// the walk's order when they all lie at one depth of its tree (the usual
// case), and then every group's neighbouring runs are joined, without
// sorting.
std::int32_t CertifiedBatch::group_runs(std::int32_t first, std::int32_t end, std::int32_t cols,
                                        std::uint64_t all) {
    std::int32_t runs = 0, groups = 0, g = 0;
    std::uint64_t last_mask = 0;
    // Where the last run ends (-1: no run yet; no run starts there).
    std::int32_t last_end = -1;
    for (std::int32_t e = first; e < end; ++e) {
        const PlacedRect& r = undecided_[e];
        const std::uint64_t mask = r.n_mask & all;
        const std::int32_t start = position_[r.row0 * cols + r.col0], points = r.rows * r.cols;
        if (start == last_end && mask == last_mask) {
            rect_points_[runs - 1] += points;
        } else {
            if (runs == 0 || mask != last_mask) {
                g = 0;
                while (g < groups && masks_[g] != mask) ++g;
                if (g == groups) {
                    masks_[groups] = mask;
                    group_runs_[groups] = group_points_[groups] = 0;
                    ++groups;
                }
            }
            rect_start_[runs] = start;
            rect_points_[runs] = points;
            run_group_[runs++] = g;
            ++group_runs_[g];
            last_mask = mask;
        }
        group_points_[g] += points;
        last_end = start + points;
    }
    for (std::int32_t i = 0, at = 0; i < groups; ++i) {
        group_first_[i] = at;
        group_fill_[i] = at;
        at += group_runs_[i];
    }
    for (std::int32_t i = 0; i < runs; ++i) {
        const std::int32_t at = group_fill_[run_group_[i]]++;
        run_start_[at] = rect_start_[i];
        run_points_[at] = rect_points_[i];
    }
    return groups;
}

// Calls evaluate(b, t, g, plane, point, size) on the undecided points of the
// walk: b's plane i is plane plane[i] of `batch`, t's point k point point[k]
// of `tile` (null: the same point), g's N n is N n_index[n] of `sizes` (null:
// the same N). A plane with nothing settled joins the others like it over the
// whole tile; any other plane's undecided points go to the kernel in the
// walk's order of the tile (lay_out), those undecided at the same N together,
// at those N: a rectangle is a run of that order, and the kernel takes the
// runs where they lie (t's arrays are the walk's, `point` is order_).
template <typename Evaluate>
void CertifiedBatch::evaluate_rest(const PlaneBatch& batch, const PlaneTile& tile,
                                   std::int32_t cols, const GroupSizes& sizes, Evaluate evaluate) {
    const std::uint64_t all = all_words(sizes.count);
    whole_.planes = 0;
    for (std::int32_t k = 0; k < out_.undecided_count;) {
        const std::int32_t plane = undecided_[k].plane;
        std::int32_t end = k;
        while (end < out_.undecided_count && undecided_[end].plane == plane) ++end;
        const PlacedRect& first = undecided_[k];
        if (end == k + 1 && first.rows * first.cols == tile.points && (first.n_mask & all) == all) {
            whole_plane_[whole_.planes] = plane;
            copy_plane(batch, plane, whole_);
            k = end;
            continue;
        }
        if (!laid_out_) lay_out(tile, cols);
        single_.planes = 0;
        copy_plane(batch, plane, single_);
        pad(single_);
        const std::int32_t groups = group_runs(k, end, cols, all);
        for (std::int32_t g = 0; g < groups; ++g) {
            const std::uint64_t mask = masks_[g];
            const PointRuns runs = {&run_start_[group_first_[g]], &run_points_[group_first_[g]],
                                    group_runs_[g]};
            const PlaneTile t = {walk_h1_.data(), walk_h2_.data(), group_points_[g], walk_padded_,
                                 &runs};
            std::int32_t count = 0;
            for (std::int32_t i = 0; i < sizes.count; ++i)
                if ((mask >> i) & 1) {
                    N_[count] = sizes.N[i];
                    NN_[count] = sizes.NN[i];
                    n_index_[count++] = i;
                }
            evaluate(single_, t, GroupSizes{N_.data(), NN_.data(), count}, &plane, order_.data(),
                     n_index_.data());
        }
        k = end;
    }
    if (whole_.planes == batch.planes) {
        // Nothing settled anywhere: the batch as it came (whole_plane_ is
        // then 0, 1, 2, ...).
        evaluate(batch, tile, sizes, whole_plane_, nullptr, nullptr);
    } else if (whole_.planes > 0) {
        pad(whole_);
        evaluate(whole_, tile, sizes, whole_plane_, nullptr, nullptr);
    }
}

void CertifiedBatch::count(const PlaneBatch& batch, const PlaneTile& tile, std::int32_t cols,
                           const GroupSizes& sizes, PlaneKernel kernel, KernelCounts& agree) {
    walk(batch, tile, cols, sizes);
    const std::int32_t W = sizes.count;
    std::int64_t agree5 = 0, agree1 = 0, settled = 0;
    // Without a branch per word (which N a rectangle settles varies from
    // one to the next): a word outside its N mask is 0, undecided at both
    // values.
    for (std::int32_t k = 0; k < out_.settled_count; ++k) {
        const PlacedRect& r = settled_[k];
        const std::int64_t points = static_cast<std::int64_t>(r.rows) * r.cols;
        const VerdictWord* word = &words_[static_cast<std::size_t>(k) * W];
        std::int64_t at = 0, at5 = 0, at1 = 0;
        for (std::int32_t w = 0; w < W; ++w) {
            at += (r.n_mask >> w) & 1;
            at5 += verdict_at(word[w], 0) == kAgree;
            at1 += verdict_at(word[w], 1) == kAgree;
        }
        settled += points * at;
        agree5 += points * at5;
        agree1 += points * at1;
    }
    agree.agree5 += agree5;
    agree.agree1 += agree1;
    settled_points_ += settled;
    evaluate_rest(
        batch, tile, cols, sizes,
        [&](const PlaneBatch& b, const PlaneTile& t, const GroupSizes& g, const std::int32_t*,
            const std::int32_t*, const std::int32_t*) { kernel(b, t, g, agree); });
}
// The settled rectangles of the last walk (W N, M critical values), credited
// whole: to `counts`, and to `tally` when not null (its plane and N families
// at once, its point family through the difference arrays).
void CertifiedBatch::credit_settled(std::int32_t W, std::int32_t M, SplitCounts& counts,
                                    const SplitTally* tally) {
    std::int64_t opposite[kMaxCriticalValues] = {}, spurious[kMaxCriticalValues] = {};
    std::int64_t settled = 0;
    for (std::int32_t k = 0; k < out_.settled_count; ++k) {
        const PlacedRect& r = settled_[k];
        const std::int64_t points = static_cast<std::int64_t>(r.rows) * r.cols;
        const VerdictWord* word = &words_[static_cast<std::size_t>(k) * W];
        // Per critical value, the N at which the rectangle's points are
        // discordant, and spurious.
        std::int64_t discordant_n[kMaxCriticalValues] = {}, spurious_n[kMaxCriticalValues] = {};
        for (std::int32_t w = 0; w < W; ++w) {
            if (!((r.n_mask >> w) & 1)) continue;
            settled += points;
            for (std::int32_t j = 0; j < M; ++j) {
                const unsigned v = verdict_at(word[w], j);
                if (v == kAgree) continue;
                const std::int64_t s = v == kSpurious;
                ++discordant_n[j];
                spurious_n[j] += s;
                if (tally) tally->size[j * W + w] += pack_split(points, s * points);
            }
        }
        for (std::int32_t j = 0; j < M; ++j) {
            if (discordant_n[j] == 0) continue;
            opposite[j] += points * discordant_n[j];
            spurious[j] += points * spurious_n[j];
            if (tally) credit_tallies(*tally, r, j, discordant_n[j], spurious_n[j]);
        }
    }
    for (std::int32_t j = 0; j < M; ++j) {
        counts.n[j][kSplitOpposite] += opposite[j];
        counts.n[j][kSplitSpurious] += spurious[j];
    }
    settled_points_ += settled;
}

// One kernel call of the undecided rest, tallied: its own tally in the
// scratch arrays, then moved to where its planes, points and N lie in the
// batch.
void CertifiedBatch::evaluate_tallied(const RestCall& call, const GroupSizes& g,
                                      const SplitCall& split, const BatchTally& to) {
    const PlaneBatch& b = call.batch;
    const PlaneTile& t = call.tile;
    const SplitTally* tally = &to.tally;
    const PlaneSplitKernel kernel = split.kernel, near = split.near;
    const CriticalList& critical = split.critical;
    SplitCounts& counts = split.counts;
    // The point family where the points lie: the whole tile's straight to
    // the tally, the runs' in the walk's order (moved to the tile's order
    // once per batch, place_walk_points). A call over runs has one plane, so
    // its point and N families are that plane's: the finer plane x point and
    // plane x N follow from them (credit_one_plane) without the kernel
    // keeping them.
    const bool one_plane = call.point != nullptr;
    SplitTally own = {plane_scratch_.data(), one_plane ? walk_point_.data() : tally->point,
                      size_scratch_.data()};
    if (one_plane && tally->plane_point) own.point = call_point_.data();
    if (tally->plane_point && !one_plane) own.plane_point = plane_point_scratch_.data();
    if (tally->plane_size && !one_plane) own.plane_size = plane_size_scratch_.data();
    if (tally->point_size) own.point_size = point_size_scratch_.data();
    (one_plane ? near : kernel)(b, t, g, critical, counts, &own);
    move_finer(own, call, to);
    if (one_plane) credit_one_plane(call, to);
    move_plane_and_n(call, to);
    walk_point_held_ = walk_point_held_ || one_plane;
}

void CertifiedBatch::split(const PlaneBatch& batch, const PlaneTile& tile, std::int32_t cols,
                           const GroupSizes& sizes, PlaneSplitKernel kernel, PlaneSplitKernel near,
                           const CriticalList& critical, SplitCounts& counts,
                           const SplitTally* tally, const PlaneLines* lines) {
    walk(batch, tile, cols, sizes);
    if (tally) hold_point_tally(tile.points / cols, cols);
    credit_settled(sizes.count, critical.count, counts, tally);
    if (!tally) {
        evaluate_rest(batch, tile, cols, sizes,
                      [&](const PlaneBatch& b, const PlaneTile& t, const GroupSizes& g,
                          const std::int32_t*, const std::int32_t* point, const std::int32_t*) {
                          (point ? near : kernel)(b, t, g, critical, counts, nullptr);
                      });
        return;
    }
    make_finer_scratch(*tally, critical.count);
    const BatchTally to = {
        *tally, lines, tile.padded, sizes.count, critical.count, tile.points / cols, cols};
    const SplitCall split = {kernel, near, critical, counts};
    evaluate_rest(
        batch, tile, cols, sizes,
        [&](const PlaneBatch& b, const PlaneTile& t, const GroupSizes& g, const std::int32_t* plane,
            const std::int32_t* point, const std::int32_t* n_index) {
            evaluate_tallied({b, t, g.count, plane, point, n_index}, g, split, to);
        });
    place_walk_points(*tally, tile, critical.count);
}

}  // namespace admixsweep
