#include "driver/engine/certified_batch.h"

#include <algorithm>

namespace admixsweep {

namespace {

// Forced on a plan whose tiles have at most this many points, the walk goes
// down to single points, so that every way of settling part of a tile is
// reached on small grids.
constexpr std::int32_t kFinestTile = 256;

// The three counts of a SplitTally entry, packed as kernel_plane.h packs them.
constexpr std::int64_t packed(std::int64_t opposite, std::int64_t spurious) {
    return opposite + (spurious << kSplitFieldBits);
}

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
    // The largest tile has the largest split tree (its size grows with each
    // side).
    const std::size_t room =
        static_cast<std::size_t>(rows > 0 && cols > 0 ? certify_room(rows, cols, min_side_) : 0) *
        kPlaneBatch;
    const std::size_t words = static_cast<std::size_t>(std::min(plan.n_chunk, kMaxSizes));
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
    size_of_.resize(words);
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
    last_sizes_ = sizes.count;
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
        const std::uint64_t mask = r.sizes & all;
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
// of `tile` (null: the same point), g's N n is N size[n] of `sizes` (null:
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
        if (end == k + 1 && first.rows * first.cols == tile.points && (first.sizes & all) == all) {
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
                    size_of_[count++] = i;
                }
            evaluate(single_, t, GroupSizes{N_.data(), NN_.data(), count}, &plane, order_.data(),
                     size_of_.data());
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
    // one to the next): a word outside its sizes is 0, undecided at both
    // values.
    for (std::int32_t k = 0; k < out_.settled_count; ++k) {
        const PlacedRect& r = settled_[k];
        const std::int64_t points = static_cast<std::int64_t>(r.rows) * r.cols;
        const VerdictWord* word = &words_[static_cast<std::size_t>(k) * W];
        std::int64_t at = 0, at5 = 0, at1 = 0;
        for (std::int32_t w = 0; w < W; ++w) {
            at += (r.sizes >> w) & 1;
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

// The tallies of settled rectangle `r` at critical value j, whose points are
// discordant at `discordant` of its N and spurious at `spurious` of them (the
// counts per N are credited word by word, in split()). One call per family of
// tallies kept from the walk: a new family is credited here.
void CertifiedBatch::credit_tallies(const SplitTally& tally, const PlacedRect& r, std::int32_t j,
                                    std::int64_t discordant, std::int64_t spurious) {
    const std::int64_t points = static_cast<std::int64_t>(r.rows) * r.cols;
    // Per plane: every point of the rectangle.
    tally.plane[j * kPlaneBatch + r.plane] += packed(points * discordant, points * spurious);
    // Per point (to the h(1) and h(2) indices when the runner folds).
    credit_point_tally(r, j, discordant, spurious);
}

// Per point of the tile, through the 2-D difference arrays: four updates,
// resolved by fold().
void CertifiedBatch::credit_point_tally(const PlacedRect& r, std::int32_t j,
                                        std::int64_t discordant, std::int64_t spurious) {
    const std::size_t stride = static_cast<std::size_t>(held_cols_) + 1;
    const std::size_t slot = stride * (static_cast<std::size_t>(held_rows_) + 1);
    std::int64_t* d = &difference_[2 * j * slot];
    const std::size_t r0 = r.row0, r1 = r.row0 + r.rows, c0 = r.col0, c1 = r.col0 + r.cols;
    d[r0 * stride + c0] += discordant;
    d[r0 * stride + c1] -= discordant;
    d[r1 * stride + c0] -= discordant;
    d[r1 * stride + c1] += discordant;
    if (spurious == 0) return;
    d += slot;
    d[r0 * stride + c0] += spurious;
    d[r0 * stride + c1] -= spurious;
    d[r1 * stride + c0] -= spurious;
    d[r1 * stride + c1] += spurious;
}

void CertifiedBatch::split(const PlaneBatch& batch, const PlaneTile& tile, std::int32_t cols,
                           const GroupSizes& sizes, PlaneSplitKernel kernel, PlaneSplitKernel near,
                           const CriticalList& critical, SplitCounts& counts,
                           const SplitTally* tally, const PlaneLines* lines) {
    walk(batch, tile, cols, sizes);
    if (tally) {
        held_rows_ = tile.points / cols;
        held_cols_ = cols;
        held_ = true;
    }
    const std::int32_t W = sizes.count, M = critical.count;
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
            if (!((r.sizes >> w) & 1)) continue;
            settled += points;
            for (std::int32_t j = 0; j < M; ++j) {
                const unsigned v = verdict_at(word[w], j);
                if (v == kAgree) continue;
                const std::int64_t s = v == kSpurious;
                ++discordant_n[j];
                spurious_n[j] += s;
                if (tally) tally->size[j * W + w] += packed(points, s * points);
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
    if (!tally) {
        evaluate_rest(batch, tile, cols, sizes,
                      [&](const PlaneBatch& b, const PlaneTile& t, const GroupSizes& g,
                          const std::int32_t*, const std::int32_t* point, const std::int32_t*) {
                          (point ? near : kernel)(b, t, g, critical, counts, nullptr);
                      });
        return;
    }
    // The finer families' scratch, sized as the plain families' (a tile's
    // points and a chunk's N at most).
    const std::size_t m = static_cast<std::size_t>(M);
    const std::size_t padded = scratch_points_, words = size_scratch_.size() / m;
    finer_planes_ = 0;
    if (tally->plane_point && plane_point_scratch_.empty()) {
        plane_point_scratch_.assign(m * kPlaneBatch * padded, 0);
        call_point_.assign(m * walk_padded_, 0);
    }
    if (tally->plane_size && plane_size_scratch_.empty())
        plane_size_scratch_.assign(m * words * kPlaneBatch, 0);
    if (tally->point_size && point_size_scratch_.empty())
        point_size_scratch_.assign(m * words * padded, 0);
    // Each call's tally in the scratch arrays, then moved to where its
    // planes, points and N lie in the batch.
    evaluate_rest(
        batch, tile, cols, sizes,
        [&](const PlaneBatch& b, const PlaneTile& t, const GroupSizes& g, const std::int32_t* plane,
            const std::int32_t* point, const std::int32_t* size) {
            // The point family where the points lie: the whole tile's
            // straight to the tally, the runs' in the walk's order (moved to
            // the tile's order once per batch, below). A call over runs has
            // one plane, so its point and N families are that plane's: the
            // finer plane x point and plane x N follow from them
            // (credit_one_plane) without the kernel keeping them.
            const bool one_plane = point != nullptr;
            SplitTally own = {plane_scratch_.data(), one_plane ? walk_point_.data() : tally->point,
                              size_scratch_.data()};
            if (one_plane && tally->plane_point) own.point = call_point_.data();
            if (tally->plane_point && !one_plane) own.plane_point = plane_point_scratch_.data();
            if (tally->plane_size && !one_plane) own.plane_size = plane_size_scratch_.data();
            if (tally->point_size) own.point_size = point_size_scratch_.data();
            (one_plane ? near : kernel)(b, t, g, critical, counts, &own);
            move_finer(own, b.planes, t, g.count, plane, point, size, *tally, tile.padded, W, M,
                       lines, tile.points / cols, cols);
            if (one_plane)
                credit_one_plane(t, g.count, plane[0], size, *tally, tile.padded, W, M, lines,
                                 tile.points / cols, cols);
            for (std::int32_t j = 0; j < M; ++j) {
                std::int64_t* from = &plane_scratch_[j * kPlaneBatch];
                for (std::int32_t i = 0; i < b.planes; ++i) {
                    tally->plane[j * kPlaneBatch + plane[i]] += from[i];
                    from[i] = 0;
                }
                from = &size_scratch_[static_cast<std::size_t>(j) * g.count];
                std::int64_t* to = tally->size + static_cast<std::size_t>(j) * W;
                for (std::int32_t n = 0; n < g.count; ++n) {
                    to[size ? size[n] : n] += from[n];
                    from[n] = 0;
                }
            }
            walk_point_held_ = walk_point_held_ || one_plane;
        });
    if (walk_point_held_) {
        for (std::int32_t j = 0; j < M; ++j) {
            std::int64_t* from = &walk_point_[static_cast<std::size_t>(j) * walk_padded_];
            std::int64_t* to = tally->point + static_cast<std::size_t>(j) * tile.padded;
            for (std::int32_t m = 0; m < tile.points; ++m) {
                to[order_[m]] += from[m];
                from[m] = 0;
            }
        }
        walk_point_held_ = false;
    }
}

// A call over runs (one plane, `sizes` N placed by `size`): its N family,
// still in size_scratch_, is the plane x N family; its point family, in
// call_point_ when plane_point is asked for, goes on to walk_point_ and to
// the plane's rows and columns (or plane_point).
void CertifiedBatch::credit_one_plane(const PlaneTile& t, std::int32_t sizes, std::int32_t plane,
                                      const std::int32_t* size, const SplitTally& to,
                                      std::int32_t padded, std::int32_t W, std::int32_t M,
                                      const PlaneLines* lines, std::int32_t rows,
                                      std::int32_t cols) {
    if (to.plane_point && lines) line_tables(padded, cols);
    for (std::int32_t j = 0; j < M; ++j) {
        if (to.plane_size)
            for (std::int32_t n = 0; n < sizes; ++n)
                to.plane_size[(static_cast<std::size_t>(j) * W + size[n]) * kPlaneBatch + plane] +=
                    size_scratch_[static_cast<std::size_t>(j) * sizes + n];
        if (!to.plane_point) continue;
        std::int64_t* from = &call_point_[static_cast<std::size_t>(j) * walk_padded_];
        std::int64_t* into = &walk_point_[static_cast<std::size_t>(j) * walk_padded_];
        // A plane that counted nowhere has nothing at any point.
        if (plane_scratch_[static_cast<std::size_t>(j) * kPlaneBatch] == 0) continue;
        finer_planes_ |= std::uint64_t{1} << plane;
        const std::size_t line = static_cast<std::size_t>(j) * kPlaneBatch + plane;
        const std::int32_t* order = order_.data();
        if (lines) {
            // Branch-free: near the boundaries most points count.
            const std::int32_t* row_of = row_of_.data();
            const std::int32_t* column_of = column_of_.data();
            std::int64_t* row = lines->row + line * rows;
            std::int64_t* column = lines->column + line * cols;
            for (std::int32_t r = 0; r < t.runs->count; ++r)
                for (std::int32_t k = t.runs->start[r], e = k + t.runs->points[r]; k < e; ++k) {
                    const std::int64_t v = from[k];
                    from[k] = 0;
                    into[k] += v;
                    const std::int32_t p = order[k];
                    row[row_of[p]] += v;
                    column[column_of[p]] += v;
                }
            continue;
        }
        std::int64_t* plane_point = to.plane_point + line * padded;
        for (std::int32_t r = 0; r < t.runs->count; ++r)
            for (std::int32_t k = t.runs->start[r], e = k + t.runs->points[r]; k < e; ++k) {
                const std::int64_t v = from[k];
                from[k] = 0;
                into[k] += v;
                plane_point[order[k]] += v;
            }
    }
}

void CertifiedBatch::line_tables(std::int32_t padded, std::int32_t cols) {
    if (lines_cols_ == cols && row_of_.size() == static_cast<std::size_t>(padded)) return;
    lines_cols_ = cols;
    row_of_.resize(static_cast<std::size_t>(padded));
    column_of_.resize(static_cast<std::size_t>(padded));
    for (std::int32_t p = 0; p < padded; ++p) {
        row_of_[p] = p / cols;
        column_of_[p] = p % cols;
    }
}

void CertifiedBatch::move_finer(const SplitTally& own, std::int32_t planes, const PlaneTile& t,
                                std::int32_t sizes, const std::int32_t* plane,
                                const std::int32_t* point, const std::int32_t* size,
                                const SplitTally& to, std::int32_t padded, std::int32_t W,
                                std::int32_t M, const PlaneLines* lines, std::int32_t rows,
                                std::int32_t cols) {
    const auto at_point = [&](std::int32_t k) { return point ? point[k] : k; };
    // Calls f(k) for every point k of the call: its runs', or 0 to t.points.
    const auto each_point = [&](auto f) {
        if (!t.runs) {
            for (std::int32_t k = 0; k < t.points; ++k) f(k);
            return;
        }
        for (std::int32_t r = 0; r < t.runs->count; ++r)
            for (std::int32_t k = t.runs->start[r], e = k + t.runs->points[r]; k < e; ++k) f(k);
    };
    const auto at_size = [&](std::int32_t n) { return size ? size[n] : n; };
    if (own.plane_point && lines) line_tables(padded, cols);
    for (std::int32_t j = 0; j < M; ++j) {
        if (own.plane_point)
            for (std::int32_t i = 0; i < planes; ++i) {
                // A plane's points sum to its count: a plane that counted
                // nowhere has nothing at any point.
                if (own.plane[j * kPlaneBatch + i] == 0) continue;
                finer_planes_ |= std::uint64_t{1} << plane[i];
                std::int64_t* from =
                    own.plane_point + (static_cast<std::size_t>(j) * kPlaneBatch + i) * t.padded;
                const std::size_t line = static_cast<std::size_t>(j) * kPlaneBatch + plane[i];
                if (lines) {
                    std::int64_t* row = lines->row + line * rows;
                    std::int64_t* column = lines->column + line * cols;
                    // Most points count nowhere: only the others are moved.
                    each_point([&](std::int32_t k) {
                        if (from[k] == 0) return;
                        const std::int32_t p = at_point(k);
                        row[row_of_[p]] += from[k];
                        column[column_of_[p]] += from[k];
                        from[k] = 0;
                    });
                    continue;
                }
                std::int64_t* into = to.plane_point + line * padded;
                each_point([&](std::int32_t k) {
                    into[at_point(k)] += from[k];
                    from[k] = 0;
                });
            }
        for (std::int32_t n = 0; n < sizes; ++n) {
            const std::size_t from_slot = static_cast<std::size_t>(j) * sizes + n;
            const std::size_t to_slot = static_cast<std::size_t>(j) * W + at_size(n);
            if (own.plane_size)
                for (std::int32_t i = 0; i < planes; ++i) {
                    std::int64_t& from = own.plane_size[from_slot * kPlaneBatch + i];
                    to.plane_size[to_slot * kPlaneBatch + plane[i]] += from;
                    from = 0;
                }
            if (own.point_size) {
                std::int64_t* from = own.point_size + from_slot * t.padded;
                std::int64_t* into = to.point_size + to_slot * padded;
                each_point([&](std::int32_t k) {
                    into[at_point(k)] += from[k];
                    from[k] = 0;
                });
            }
        }
    }
}

void CertifiedBatch::fold(std::int64_t* point_split, std::size_t padded) {
    if (!held_) return;
    const std::size_t rows = held_rows_, cols = held_cols_, stride = cols + 1;
    const std::size_t slot = stride * (rows + 1);
    const std::int32_t M = values_.count;
    std::vector<std::int64_t>& above = row_sums_;
    for (std::int32_t j = 0; j < M; ++j) {
        for (int kind = 0; kind < 2; ++kind) {
            std::int64_t* d = &difference_[(2 * j + kind) * slot];
            std::int64_t* to = point_split + (static_cast<std::size_t>(j) * kSplitCounts +
                                              (kind == 0 ? kSplitOpposite : kSplitSpurious)) *
                                                 padded;
            above.assign(cols, 0);
            // The count of point (r, c) is the sum of the differences at
            // rows <= r and columns <= c.
            for (std::size_t r = 0; r < rows; ++r) {
                std::int64_t run = 0;
                for (std::size_t c = 0; c < cols; ++c) {
                    run += d[r * stride + c];
                    above[c] += run;
                    to[r * cols + c] += above[c];
                }
            }
            std::fill(d, d + slot, 0);
        }
    }
    held_ = false;
}

}  // namespace admixsweep
