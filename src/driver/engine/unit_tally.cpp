#include "driver/engine/unit_tally.h"

#include <algorithm>
#include <array>

#include "driver/engine/level_tally.h"

namespace admixsweep {

namespace {

// Points of a runner's tile arrays: the plan's largest tile, padded to whole
// kernel vectors.
std::size_t padded_points(const SweepPlan& plan) {
    const std::size_t tile = static_cast<std::size_t>(plan.tile_rows) * plan.tile_cols;
    return (tile + kKernelLanes - 1) / kKernelLanes * kKernelLanes;
}

// The counts at entry `at` of each critical value of an unpacked array
// (slot j * kSplitCounts + kind, `stride` apart), as a tally's.
inline TallyCounts held_counts(const std::int64_t* counts, std::size_t at, std::size_t stride,
                               std::int32_t j) {
    const std::int64_t* c = counts + static_cast<std::size_t>(j) * kSplitCounts * stride + at;
    return tally_counts(c[kSplitOpposite * stride], c[kSplitSpurious * stride],
                        c[kSplitUndefined * stride]);
}

// The parameter of each slot of a plane's levels.
constexpr std::array<int, kPlaneSlots> slot_parameters() {
    std::array<int, kPlaneSlots> k = {};
    for (int s = 0; s < kPlaneSlots; ++s)
        k[s] = s < kPlaneInnerSlots ? kPlaneInnerEntries[s] : kLevelEntry[s - kPlaneInnerSlots];
    return k;
}
constexpr std::array<int, kPlaneSlots> kSlotParameters = slot_parameters();

// Adds the counts at entry `at` of an unpacked array to index i of parameter
// k, for every critical value, and clears them.
void add_held(LevelTally& tally, int k, std::int32_t i, std::int64_t* counts, std::size_t at,
              std::size_t stride, std::int32_t criticals) {
    for (std::int32_t j = 0; j < criticals; ++j) {
        const TallyCounts c = held_counts(counts, at, stride, j);
        tally.add(k, i, j, c.discordant, c.spurious, c.undefined);
    }
}

void clear_held(std::int64_t* counts, std::size_t at, std::size_t stride, std::int32_t criticals) {
    for (std::size_t s = 0; s < static_cast<std::size_t>(criticals) * kSplitCounts; ++s)
        counts[s * stride + at] = 0;
}

// Adds the packed words of a kernel family, `n` per critical value, to the
// unpacked `to` (slot j * kSplitCounts + kind, n apart) and clears them.
void unpack_family(std::int64_t* packed, std::int64_t* to, std::size_t n, std::int32_t criticals) {
    for (std::int32_t j = 0; j < criticals; ++j) {
        std::int64_t* from = packed + static_cast<std::size_t>(j) * n;
        std::int64_t* slot = to + static_cast<std::size_t>(j) * kSplitCounts * n;
        for (std::size_t e = 0; e < n; ++e) {
            for (int kind = 0; kind < kSplitCounts; ++kind)
                slot[kind * n + e] += split_field(from[e], kind);
            from[e] = 0;
        }
    }
}

}  // namespace

UnitTally::UnitTally(const SweepPlan& plan, std::int32_t criticals, LevelTally& tally)
    : tally_(tally), criticals_(criticals), padded_(padded_points(plan)) {
    const std::size_t m = static_cast<std::size_t>(criticals);
    const std::size_t slots = m * kSplitCounts;
    levels_.resize(static_cast<std::size_t>(kPlaneBatch) * kPlaneSlots);
    plane_packed_.assign(m * kPlaneBatch, 0);
    plane_counts_.assign(m * kPlaneBatch, TallyCounts{0, 0, 0});
    // The tally's discordant words of each plane level by depth of the nest;
    // the spurious and undefined ones follow, a level's count apart.
    level_words_.resize(m * kPlaneSlots);
    for (int d = 0; d < kPlaneSlots; ++d) {
        const int k = kSlotParameters[kNestedSlots[d]];
        level_stride_[d] = static_cast<std::size_t>(tally.count(k));
        for (std::int32_t j = 0; j < criticals; ++j)
            level_words_[static_cast<std::size_t>(j) * kPlaneSlots + d] =
                tally.at(k, j, kTallyDiscordant);
    }
    point_packed_.assign(m * padded_, 0);
    size_packed_.assign(m * plan.n_chunk, 0);
    point_split_.assign(slots * padded_, 0);
    size_split_.assign(slots * plan.n_chunk, 0);
    if (tally.maps().pairs().empty()) return;
    maps_ = MapCredit(tally.maps(), tally.map_data());
    if (maps_.wants_plane_point()) {
        plane_point_packed_.assign(m * kPlaneBatch * padded_, 0);
        plane_row_packed_.assign(m * kPlaneBatch * plan.tile_rows, 0);
        plane_column_packed_.assign(m * kPlaneBatch * plan.tile_cols, 0);
        lines_ = {plane_row_packed_.data(), plane_column_packed_.data()};
    }
    if (maps_.wants_plane_size()) plane_size_packed_.assign(m * plan.n_chunk * kPlaneBatch, 0);
    if (maps_.wants_point_size()) point_size_packed_.assign(m * plan.n_chunk * padded_, 0);
    row_sum_.assign(plan.tile_rows, 0);
    column_sum_.assign(plan.tile_cols, 0);
}

SplitTally UnitTally::kernel_tally() {
    SplitTally where = {plane_packed_.data(), point_packed_.data(), size_packed_.data()};
    if (!plane_point_packed_.empty()) where.plane_point = plane_point_packed_.data();
    if (!plane_size_packed_.empty()) where.plane_size = plane_size_packed_.data();
    if (!point_size_packed_.empty()) where.point_size = point_size_packed_.data();
    return where;
}

const PlaneLines* UnitTally::begin_call(bool certified) {
    finer_planes_ = ~std::uint64_t{0};
    // The certifier sums plane x point by row and column as it goes.
    lines_held_ = certified && !plane_point_packed_.empty();
    return lines_held_ ? &lines_ : nullptr;
}

void UnitTally::take_call(std::int32_t planes, const TilePlace& place) {
    unpack_planes(planes);
    // The maps of two plane levels are credited with the planes' levels.
    if (!plane_point_packed_.empty() || !plane_size_packed_.empty() || !point_size_packed_.empty())
        credit_maps(planes, place);
    tally_planes(planes);
    unpack_family(point_packed_.data(), point_split_.data(), padded_, criticals_);
    unpack_family(size_packed_.data(), size_split_.data(), static_cast<std::size_t>(place.n_count),
                  criticals_);
}

// The planes' packed counts, unpacked to plane_counts_, and cleared.
void UnitTally::unpack_planes(std::int32_t planes) {
    for (std::int32_t j = 0; j < criticals_; ++j) {
        for (std::int32_t i = 0; i < planes; ++i) {
            std::int64_t& packed = plane_packed_[static_cast<std::size_t>(j) * kPlaneBatch + i];
            plane_counts_[static_cast<std::size_t>(j) * kPlaneBatch + i] = unpack_split(packed);
            packed = 0;
        }
    }
}

// The planes of a batch follow the sweep's nest, so consecutive planes share
// most of their levels: the counts are summed over each run of planes that
// share their levels down to some depth of the nest (kNestedSlots), and each
// run is added once to the level at that depth (and to the maps' pairs whose
// deeper level lies there), then to the run of the depth above. Integer sums:
// the same as adding plane by plane.
void UnitTally::tally_planes(std::int32_t planes) {
    // change[i]: the outermost depth at which plane i's levels differ from
    // those of plane i - 1 (the innermost where they are all the same).
    std::int32_t change[kPlaneBatch];
    for (std::int32_t i = 1; i < planes; ++i) {
        const std::int32_t* before = plane_levels(i - 1);
        const std::int32_t* at = plane_levels(i);
        int d = 0;
        while (d + 1 < kPlaneSlots && before[kNestedSlots[d]] == at[kNestedSlots[d]]) ++d;
        change[i] = d;
    }
    for (std::int32_t j = 0; j < criticals_; ++j) {
        const TallyCounts* c = &plane_counts_[static_cast<std::size_t>(j) * kPlaneBatch];
        TallyCounts run[kPlaneSlots] = {};
        for (std::int32_t i = 0; i < planes; ++i) {
            if (i > 0) end_runs(change[i], i - 1, j, run);
            TallyCounts& inner = run[kPlaneSlots - 1];
            inner.discordant += c[i].discordant;
            inner.spurious += c[i].spurious;
            inner.undefined += c[i].undefined;
        }
        if (planes > 0) end_runs(0, planes - 1, j, run);
    }
    held_ = true;
}

// Ends the runs at depths `depth` and below, whose last plane is `plane`.
inline void UnitTally::end_runs(int depth, std::int32_t plane, std::int32_t j, TallyCounts* run) {
    const std::int32_t* levels = plane_levels(plane);
    std::int64_t* const* words = &level_words_[static_cast<std::size_t>(j) * kPlaneSlots];
    for (int d = kPlaneSlots - 1; d >= depth; --d) {
        TallyCounts& r = run[d];
        const int s = kNestedSlots[d];
        std::int64_t* w = words[d] + levels[s];
        const std::size_t stride = level_stride_[d];
        w[0] += r.discordant;
        w[stride] += r.spurious;
        w[2 * stride] += r.undefined;
        if (maps_.active()) maps_.plane_run(levels, d, j, r);
        if (d > 0) {
            run[d - 1].discordant += r.discordant;
            run[d - 1].spurious += r.spurious;
            run[d - 1].undefined += r.undefined;
        }
        r = {0, 0, 0};
    }
}

// Sums the packed `tile` (rows x cols) by row and by column into row_sum_
// and column_sum_, clearing it.
void UnitTally::sum_tile(std::int64_t* tile, std::int32_t rows, std::int32_t cols) {
    for (std::int32_t c = 0; c < cols; ++c) column_sum_[c] = 0;
    for (std::int32_t r = 0; r < rows; ++r) {
        std::int64_t* row = tile + static_cast<std::size_t>(r) * cols;
        std::int64_t sum = 0;
        for (std::int32_t c = 0; c < cols; ++c) {
            sum += row[c];
            column_sum_[c] += row[c];
            row[c] = 0;
        }
        row_sum_[r] = sum;
    }
}

// The packed sums by row and by column stay within their fields: a plane's
// point adds at most a chunk of N, an N's point at most a batch of planes,
// and a tile's row or column times either is below the field's limit
// (sweep_engine.cpp checks the shape).
void UnitTally::credit_maps(std::int32_t planes, const TilePlace& place) {
    const std::int32_t rows = place.points / place.cols;
    const bool plane_points = !plane_point_packed_.empty();
    for (std::int32_t j = 0; j < criticals_; ++j) {
        for (std::int32_t i = 0; i < planes; ++i) {
            const std::int32_t* levels = plane_levels(i);
            const std::size_t line = static_cast<std::size_t>(j) * kPlaneBatch + i;
            const TallyCounts& p = plane_counts_[line];
            // A plane's points sum to its count: one that counted nowhere
            // (most of them) has nothing by row, column or N either.
            if (p.discordant == 0 && p.spurious == 0 && p.undefined == 0) continue;
            if (plane_points && ((finer_planes_ >> i) & 1))
                credit_plane_lines(levels, line, rows, place, j);
            if (plane_size_packed_.empty()) continue;
            for (std::int32_t n = 0; n < place.n_count; ++n) {
                std::int64_t& e =
                    plane_size_packed_[(static_cast<std::size_t>(j) * place.n_count + n) *
                                           kPlaneBatch +
                                       i];
                const TallyCounts u = unpack_split(e);
                e = 0;
                maps_.plane_size(levels, place.first_n + n, j, u.discordant, u.spurious,
                                 u.undefined);
            }
        }
        if (!point_size_packed_.empty()) credit_point_n(place, j);
    }
}

// One plane's plane x point counts (plane `line` of critical value j), by
// row and column: as the certifier summed them, or summed here from the
// kernel's plane_point.
void UnitTally::credit_plane_lines(const std::int32_t* levels, std::size_t line, std::int32_t rows,
                                   const TilePlace& place, int j) {
    const std::int32_t cols = place.cols;
    if (lines_held_) {
        std::int64_t* row = &plane_row_packed_[line * rows];
        std::int64_t* column = &plane_column_packed_[line * cols];
        for (std::int32_t r = 0; r < rows; ++r) {
            row_sum_[r] = row[r];
            row[r] = 0;
        }
        for (std::int32_t c = 0; c < cols; ++c) {
            column_sum_[c] = column[c];
            column[c] = 0;
        }
    } else {
        sum_tile(&plane_point_packed_[line * padded_], rows, cols);
    }
    for (std::int32_t r = 0; r < rows; ++r) {
        if (row_sum_[r] == 0) continue;
        const TallyCounts u = unpack_split(row_sum_[r]);
        maps_.plane_row(levels, place.row0 + r, j, u.discordant, u.spurious, u.undefined);
    }
    for (std::int32_t c = 0; c < cols; ++c) {
        if (column_sum_[c] == 0) continue;
        const TallyCounts u = unpack_split(column_sum_[c]);
        maps_.plane_column(levels, place.col0 + c, j, u.discordant, u.spurious, u.undefined);
    }
}

// The point x N counts of critical value j, by row and column of the tile.
void UnitTally::credit_point_n(const TilePlace& place, int j) {
    const std::int32_t rows = place.points / place.cols;
    for (std::int32_t n = 0; n < place.n_count; ++n) {
        sum_tile(&point_size_packed_[(static_cast<std::size_t>(j) * place.n_count + n) * padded_],
                 rows, place.cols);
        const std::int32_t at = place.first_n + n;
        for (std::int32_t r = 0; r < rows; ++r) {
            const TallyCounts u = unpack_split(row_sum_[r]);
            maps_.row_size(place.row0 + r, at, j, u.discordant, u.spurious, u.undefined);
        }
        for (std::int32_t c = 0; c < place.cols; ++c) {
            const TallyCounts u = unpack_split(column_sum_[c]);
            maps_.column_size(place.col0 + c, at, j, u.discordant, u.spurious, u.undefined);
        }
    }
}

// The settled rectangles of the last certified batch, to the maps that need
// the finer families (the others have them in the plane and point counts).
void UnitTally::take_settled(const CertifiedBatch& certified, const TilePlace& place) {
    if (!maps_.active()) return;
    finer_planes_ = certified.finer_planes();
    if (plane_point_packed_.empty() && plane_size_packed_.empty() && point_size_packed_.empty())
        return;
    const std::int32_t n_count = place.n_count;
    for (std::int32_t k = 0; k < certified.settled_rects(); ++k) {
        if (!certified.settled_discordant(k)) continue;
        const PlacedRect& r = certified.settled_rect(k);
        const std::int32_t* levels = plane_levels(r.plane);
        const IndexSpan rows = {place.row0 + r.row0, place.row0 + r.row0 + r.rows};
        const IndexSpan columns = {place.col0 + r.col0, place.col0 + r.col0 + r.cols};
        // The verdicts at the N of the rectangle (none at the others).
        unsigned char discordant[64 * kMaxCriticalValues];
        unsigned char spurious[64 * kMaxCriticalValues];
        std::fill_n(discordant, n_count * kMaxCriticalValues, 0);
        std::fill_n(spurious, n_count * kMaxCriticalValues, 0);
        for (std::int32_t w = 0; w < n_count; ++w) {
            if (!((r.n_mask >> w) & 1)) continue;
            for (std::int32_t j = 0; j < criticals_; ++j) {
                const unsigned verdict = certified.settled_verdict(k, w, j);
                discordant[w * kMaxCriticalValues + j] = verdict == kSpurious || verdict == kMasked;
                spurious[w * kMaxCriticalValues + j] = verdict == kSpurious;
            }
        }
        maps_.settled(levels, rows, columns, place.first_n, n_count, discordant, spurious);
    }
}

void UnitTally::fold(const TilePlace& place, CertifiedBatch* certified) {
    if (!held_) return;
    if (certified) certified->fold(point_split_.data(), padded_);
    const std::int32_t cols = place.cols;
    if (maps_.active()) {
        for (std::int32_t k = 0; k < place.points; ++k)
            for (std::int32_t j = 0; j < criticals_; ++j) {
                const TallyCounts c = held_counts(point_split_.data(), k, padded_, j);
                maps_.point(place.row0 + k / cols, place.col0 + k % cols, j, c.discordant,
                            c.spurious, c.undefined);
            }
    }
    for (std::int32_t k = 0; k < place.points; ++k) {
        add_held(tally_, kH1, place.row0 + k / cols, point_split_.data(), k, padded_, criticals_);
        add_held(tally_, kH2, place.col0 + k % cols, point_split_.data(), k, padded_, criticals_);
        clear_held(point_split_.data(), k, padded_, criticals_);
    }
    // The kernel's N slots lie a chunk apart: the runner changes the chunk
    // only after folding.
    const std::size_t chunk = static_cast<std::size_t>(place.n_count);
    for (std::int32_t n = 0; n < place.n_count; ++n) {
        add_held(tally_, kN, place.first_n + n, size_split_.data(), n, chunk, criticals_);
        clear_held(size_split_.data(), n, chunk, criticals_);
    }
    held_ = false;
}

}  // namespace admixsweep
