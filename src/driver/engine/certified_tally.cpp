// The tally side of a certified batch (certified_batch.h): the settled
// rectangles' counts per plane and per point, and the kernel calls' own
// families moved to where their planes, points and N lie in the batch.

#include <algorithm>

#include "driver/engine/certified_batch.h"
#include "driver/engine/tally_schema.h"

namespace admixsweep {

// The tallies of settled rectangle `r` at critical value j, whose points are
// discordant at `discordant` of its N and spurious at `spurious` of them (the
// counts per N are credited word by word, in split()). One call per family of
// tallies kept from the walk: a new family is credited here.
void CertifiedBatch::credit_tallies(const SplitTally& tally, const PlacedRect& r, std::int32_t j,
                                    std::int64_t discordant, std::int64_t spurious) {
    const std::int64_t points = static_cast<std::int64_t>(r.rows) * r.cols;
    // Per plane: every point of the rectangle.
    tally.plane[j * kPlaneBatch + r.plane] += pack_split(points * discordant, points * spurious);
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
// The point counts of the rectangles settled from now on are those of a tile
// of `rows` x `cols` points (fold() resolves them).
void CertifiedBatch::hold_point_tally(std::int32_t rows, std::int32_t cols) {
    held_rows_ = rows;
    held_cols_ = cols;
    held_ = true;
}

// The finer families' scratch, sized as the plain families' (a tile's points
// and a chunk's N at most), made when `tally` first asks for them.
void CertifiedBatch::make_finer_scratch(const SplitTally& tally, std::int32_t M) {
    const std::size_t m = static_cast<std::size_t>(M);
    const std::size_t padded = scratch_points_, words = size_scratch_.size() / m;
    finer_planes_ = 0;
    if (tally.plane_point && plane_point_scratch_.empty()) {
        plane_point_scratch_.assign(m * kPlaneBatch * padded, 0);
        call_point_.assign(m * walk_padded_, 0);
    }
    if (tally.plane_size && plane_size_scratch_.empty())
        plane_size_scratch_.assign(m * words * kPlaneBatch, 0);
    if (tally.point_size && point_size_scratch_.empty())
        point_size_scratch_.assign(m * words * padded, 0);
}

// A call's plane and N families, still in plane_scratch_ and size_scratch_,
// to the batch's planes and N, clearing them.
void CertifiedBatch::move_plane_and_n(const RestCall& call, const BatchTally& to) {
    for (std::int32_t j = 0; j < to.criticals; ++j) {
        std::int64_t* from = &plane_scratch_[j * kPlaneBatch];
        for (std::int32_t i = 0; i < call.batch.planes; ++i) {
            to.tally.plane[j * kPlaneBatch + call.plane[i]] += from[i];
            from[i] = 0;
        }
        from = &size_scratch_[static_cast<std::size_t>(j) * call.n_count];
        std::int64_t* into = to.tally.size + static_cast<std::size_t>(j) * to.n_count;
        for (std::int32_t n = 0; n < call.n_count; ++n) {
            into[call.n_index ? call.n_index[n] : n] += from[n];
            from[n] = 0;
        }
    }
}

// The point family of the calls over runs, in the walk's order, to the
// tile's order in `tally`, clearing it.
void CertifiedBatch::place_walk_points(const SplitTally& tally, const PlaneTile& tile,
                                       std::int32_t M) {
    if (!walk_point_held_) return;
    for (std::int32_t j = 0; j < M; ++j) {
        std::int64_t* from = &walk_point_[static_cast<std::size_t>(j) * walk_padded_];
        std::int64_t* to = tally.point + static_cast<std::size_t>(j) * tile.padded;
        for (std::int32_t m = 0; m < tile.points; ++m) {
            to[order_[m]] += from[m];
            from[m] = 0;
        }
    }
    walk_point_held_ = false;
}

// A call over runs (one plane, its N placed by call.n_index): its N family,
// still in size_scratch_, is the plane x N family; its point family, in
// call_point_ when plane_point is asked for, goes on to walk_point_ and to
// the plane's rows and columns (or plane_point).
void CertifiedBatch::credit_one_plane(const RestCall& call, const BatchTally& to) {
    const PlaneTile& t = call.tile;
    const std::int32_t plane = call.plane[0];
    if (to.tally.plane_point && to.lines) line_tables(to.padded, to.cols);
    for (std::int32_t j = 0; j < to.criticals; ++j) {
        if (to.tally.plane_size)
            for (std::int32_t n = 0; n < call.n_count; ++n)
                to.tally.plane_size[(static_cast<std::size_t>(j) * to.n_count + call.n_index[n]) *
                                        kPlaneBatch +
                                    plane] +=
                    size_scratch_[static_cast<std::size_t>(j) * call.n_count + n];
        if (!to.tally.plane_point) continue;
        std::int64_t* from = &call_point_[static_cast<std::size_t>(j) * walk_padded_];
        std::int64_t* into = &walk_point_[static_cast<std::size_t>(j) * walk_padded_];
        // A plane that counted nowhere has nothing at any point.
        if (plane_scratch_[static_cast<std::size_t>(j) * kPlaneBatch] == 0) continue;
        finer_planes_ |= std::uint64_t{1} << plane;
        const std::size_t line = static_cast<std::size_t>(j) * kPlaneBatch + plane;
        const std::int32_t* order = order_.data();
        if (to.lines) {
            // Branch-free: near the boundaries most points count.
            const std::int32_t* row_of = row_of_.data();
            const std::int32_t* column_of = column_of_.data();
            std::int64_t* row = to.lines->row + line * to.rows;
            std::int64_t* column = to.lines->column + line * to.cols;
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
        std::int64_t* plane_point = to.tally.plane_point + line * to.padded;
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

void CertifiedBatch::move_finer(const SplitTally& own, const RestCall& call, const BatchTally& to) {
    const PlaneTile& t = call.tile;
    const std::int32_t* plane = call.plane;
    const std::int32_t* point = call.point;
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
    const auto at_n = [&](std::int32_t n) { return call.n_index ? call.n_index[n] : n; };
    if (own.plane_point && to.lines) line_tables(to.padded, to.cols);
    for (std::int32_t j = 0; j < to.criticals; ++j) {
        if (own.plane_point)
            for (std::int32_t i = 0; i < call.batch.planes; ++i) {
                // A plane's points sum to its count: a plane that counted
                // nowhere has nothing at any point.
                if (own.plane[j * kPlaneBatch + i] == 0) continue;
                finer_planes_ |= std::uint64_t{1} << plane[i];
                std::int64_t* from =
                    own.plane_point + (static_cast<std::size_t>(j) * kPlaneBatch + i) * t.padded;
                const std::size_t line = static_cast<std::size_t>(j) * kPlaneBatch + plane[i];
                if (to.lines) {
                    std::int64_t* row = to.lines->row + line * to.rows;
                    std::int64_t* column = to.lines->column + line * to.cols;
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
                std::int64_t* into = to.tally.plane_point + line * to.padded;
                each_point([&](std::int32_t k) {
                    into[at_point(k)] += from[k];
                    from[k] = 0;
                });
            }
        for (std::int32_t n = 0; n < call.n_count; ++n) {
            const std::size_t from_slot = static_cast<std::size_t>(j) * call.n_count + n;
            const std::size_t to_slot = static_cast<std::size_t>(j) * to.n_count + at_n(n);
            if (own.plane_size)
                for (std::int32_t i = 0; i < call.batch.planes; ++i) {
                    std::int64_t& from = own.plane_size[from_slot * kPlaneBatch + i];
                    to.tally.plane_size[to_slot * kPlaneBatch + plane[i]] += from;
                    from = 0;
                }
            if (own.point_size) {
                std::int64_t* from = own.point_size + from_slot * t.padded;
                std::int64_t* into = to.tally.point_size + to_slot * to.padded;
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
