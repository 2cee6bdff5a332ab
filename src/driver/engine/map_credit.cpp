/*
 * Adds verdict counts and power quantities to the cells of the two-parameter maps. The constructor
 * sorts the pairs into lists by what indexes their cells. A crediting call walks the list of its
 * family and turns the family's indices into a cell of each pair, swapping them where the pair
 * names its parameters the other way round. The amounts passed in must already hold the number of
 * points that fall in the cell, which rectangle() and settled() work out for whole blocks.
 */
#include "driver/engine/map_credit.h"

#include <algorithm>

#include "driver/engine/power_schema.h"
#include "driver/engine/tally_schema.h"
#include "driver/model/sweep_order.h"

namespace admixsweep {

MapCredit::MapCredit(const MapLayout& layout, std::int64_t* data) : layout_(&layout), data_(data) {
    for (std::size_t m = 0; m < layout.pairs().size(); ++m) {
        const MapPair& p = layout.pairs()[m];
        const int sx = plane_slot(p.x), sy = plane_slot(p.y);
        // h(1), h(2) and N as 0, 1, 2 for the pairs without a plane level.
        auto inner = [](int k) { return k == kH1 ? 0 : k == kH2 ? 1 : 2; };
        if (sx >= 0 && sy >= 0) {
            // With two plane levels a is the slot of x and b that of y, so nothing is swapped;
            // plane_run() relies on this when it multiplies where[a] by a_step.
            planes_.push_back({m, sx, sy, false});
        } else if (sx >= 0 || sy >= 0) {
            // The plane level is the family's first index. If it is the pair's y, sx is below 0
            // and the target is marked swapped, so that h or N still lands on x.
            const int s = sx >= 0 ? sx : sy;
            const int other = inner(sx >= 0 ? p.y : p.x);
            if (other == 2)
                plane_n_.push_back({m, s, -1, sx < 0});
            else
                plane_h_.push_back({m, s, other, sx < 0});
        } else if (inner(p.x) != 2 && inner(p.y) != 2) {
            points_.push_back({m, -1, -1, p.x == kH2});
        } else {
            // What is left pairs h(1) or h(2) with N. The h index comes first in the family, so a
            // pair with N as its x is swapped; a tells which h it is.
            const bool n_first = inner(p.x) == 2;
            point_n_.push_back({m, inner(n_first ? p.y : p.x), -1, n_first});
        }
    }
    // Inverts kNestedSlots: slot 6 stands at depth 11 and slot 5 at depth 12.
    int depth[kPlaneSlots];
    for (int d = 0; d < kPlaneSlots; ++d) depth[kNestedSlots[d]] = d;
    for (int d = 0; d < kPlaneSlots; ++d) {
        plane_depth_[d] = planes_by_depth_.size();
        for (const Target& t : planes_) {
            // A pair is filed under the deeper of its two slots, as both its levels are fixed only
            // from there on: slots 7 and 5, at depths 0 and 12, go under 12.
            if (std::max(depth[t.a], depth[t.b]) != d) continue;
            const std::size_t first = layout.at(t.m, 0, 0);
            planes_by_depth_.push_back(
                {t.a, t.b, static_cast<std::size_t>(layout.count(layout.pairs()[t.m].y)), first,
                 layout.at(t.m, 1, 0) - first, layout.cells(t.m)});
        }
    }
    // Closes the last range, so that plane_run() can read plane_depth_[depth + 1] at the deepest
    // slot too.
    plane_depth_[kPlaneSlots] = planes_by_depth_.size();
}

// Puts the indices back in the pair's order and adds to the first three words of the cell, which
// lie cells(m) apart. With count(y) = 5, ix = 2 and iy = 3 give cell 13.
inline void MapCredit::add(const Target& t, std::int32_t first, std::int32_t second, int j,
                           std::int64_t d, std::int64_t s, std::int64_t u) {
    const std::int32_t ix = t.swapped ? second : first;
    const std::int32_t iy = t.swapped ? first : second;
    const MapPair& p = layout_->pairs()[t.m];
    const std::size_t cell = static_cast<std::size_t>(ix) * layout_->count(p.y) + iy;
    const std::size_t stride = layout_->cells(t.m);
    std::int64_t* c = data_ + layout_->at(t.m, j, 0) + cell;
    c[0] += d;
    c[stride] += s;
    c[2 * stride] += u;
}

void MapCredit::add_run(const Target& t, std::int32_t fixed, IndexSpan span, bool vary_first, int j,
                        std::int64_t d, std::int64_t s) {
    const MapPair& p = layout_->pairs()[t.m];
    const std::size_t ny = static_cast<std::size_t>(layout_->count(p.y));
    // The varying index is the pair's x when it is the family's first and
    // the pair is not swapped, or the family's second and it is.
    const bool varies_x = vary_first != t.swapped;
    // Cells run along y, so a step in x passes a whole row of ny. With ny = 4, a fixed y of 2 and
    // the x indices 1 and 2, the run starts at cell 6 and goes on to cell 10.
    const std::size_t step = varies_x ? ny : 1;
    const std::size_t start = varies_x ? static_cast<std::size_t>(span.first) * ny + fixed
                                       : static_cast<std::size_t>(fixed) * ny + span.first;
    const std::size_t stride = layout_->cells(t.m);
    std::int64_t* c = data_ + layout_->at(t.m, j, 0) + start;
    for (std::int32_t i = 0; i < span.size(); ++i, c += step) {
        c[0] += d;
        c[stride] += s;
    }
}

void MapCredit::plane(const std::int32_t* where, int j, std::int64_t d, std::int64_t s,
                      std::int64_t u) {
    for (const Target& t : planes_) add(t, where[t.a], where[t.b], j, d, s, u);
}

void MapCredit::plane_row(const std::int32_t* where, std::int32_t r, int j, std::int64_t d,
                          std::int64_t s, std::int64_t u) {
    for (const Target& t : plane_h_)
        if (t.b == 0) add(t, where[t.a], r, j, d, s, u);
}

void MapCredit::plane_column(const std::int32_t* where, std::int32_t c, int j, std::int64_t d,
                             std::int64_t s, std::int64_t u) {
    for (const Target& t : plane_h_)
        if (t.b == 1) add(t, where[t.a], c, j, d, s, u);
}

void MapCredit::plane_size(const std::int32_t* where, std::int32_t n, int j, std::int64_t d,
                           std::int64_t s, std::int64_t u) {
    for (const Target& t : plane_n_) add(t, where[t.a], n, j, d, s, u);
}

void MapCredit::point(std::int32_t r, std::int32_t c, int j, std::int64_t d, std::int64_t s,
                      std::int64_t u) {
    for (const Target& t : points_) add(t, r, c, j, d, s, u);
}

void MapCredit::row_size(std::int32_t r, std::int32_t n, int j, std::int64_t d, std::int64_t s,
                         std::int64_t u) {
    for (const Target& t : point_n_)
        if (t.a == 0) add(t, r, n, j, d, s, u);
}

void MapCredit::column_size(std::int32_t c, std::int32_t n, int j, std::int64_t d, std::int64_t s,
                            std::int64_t u) {
    for (const Target& t : point_n_)
        if (t.a == 1) add(t, c, n, j, d, s, u);
}

bool MapCredit::wants(Family family) const {
    // plane_h_ tells h(1) from h(2) by b, while point_n_ does so by a, its b being -1; by_a picks
    // the member to test.
    auto any = [](const std::vector<Target>& targets, int b, bool by_a) {
        for (const Target& t : targets)
            if (b < 0 || (by_a ? t.a : t.b) == b) return true;
        return false;
    };
    switch (family) {
        case kPlanes:
            return !planes_.empty();
        case kPlaneRow:
            return any(plane_h_, 0, false);
        case kPlaneColumn:
            return any(plane_h_, 1, false);
        case kPlaneSize:
            return !plane_n_.empty();
        case kPoints:
            return !points_.empty();
        case kRowSize:
            return any(point_n_, 0, true);
        case kColumnSize:
            return any(point_n_, 1, true);
    }
    return false;
}

void MapCredit::quantity(Family family, const std::int32_t* where, std::int32_t first,
                         std::int32_t second, int j, int q, PowerUnits amount) {
    if (amount != 0) quantities(family, where, first, second, j, q, 1, &amount);
}

void MapCredit::quantities(Family family, const std::int32_t* where, std::int32_t first,
                           std::int32_t second, int j, int q_first, int count,
                           const PowerUnits* amount) {
    // The words and kinds of the quantities, once for every target.
    const TallySchema& schema = layout_->schema();
    std::size_t word[kMaxQuantitiesAtOnce];
    bool fixed[kMaxQuantitiesAtOnce];
    bool any = false;
    for (int i = 0; i < count; ++i) {
        word[i] = static_cast<std::size_t>(schema.word(q_first + i));
        fixed[i] = schema.quantity(q_first + i).kind != QuantityKind::kCount;
        any = any || amount[i] != 0;
    }
    if (!any) return;
    auto add_at = [&](const Target& t, std::int32_t f, std::int32_t s) {
        const std::int32_t ix = t.swapped ? s : f;
        const std::int32_t iy = t.swapped ? f : s;
        const MapPair& p = layout_->pairs()[t.m];
        const std::size_t cell = static_cast<std::size_t>(ix) * layout_->count(p.y) + iy;
        const std::size_t stride = layout_->cells(t.m);
        std::int64_t* base = data_ + layout_->at(t.m, j, 0) + cell;
        for (int i = 0; i < count; ++i) {
            if (amount[i] == 0) continue;
            std::int64_t* w = base + word[i] * stride;
            // A fixed sum goes through add_fixed_wide, which gets the stride to reach the
            // quantity's further words at this cell; a count is one word.
            if (fixed[i])
                add_fixed_wide(w, stride, amount[i]);
            else
                w[0] += static_cast<std::int64_t>(amount[i]);
        }
    };
    switch (family) {
        case kPlanes:
            for (const Target& t : planes_) add_at(t, where[t.a], where[t.b]);
            break;
        case kPlaneRow:
        case kPlaneColumn:
            for (const Target& t : plane_h_)
                if (t.b == (family == kPlaneRow ? 0 : 1)) add_at(t, where[t.a], first);
            break;
        case kPlaneSize:
            for (const Target& t : plane_n_) add_at(t, where[t.a], first);
            break;
        case kPoints:
            for (const Target& t : points_) add_at(t, first, second);
            break;
        case kRowSize:
        case kColumnSize:
            for (const Target& t : point_n_)
                if (t.a == (family == kRowSize ? 0 : 1)) add_at(t, first, second);
            break;
    }
}

// Credits a block of rows and columns without visiting its points. A cell indexed by a row stands
// for C points at each N, and one indexed by a column for R. With 3 rows, 4 columns, two
// discordant N and one of them spurious, a row's cell gets 8 and 4, a column's 6 and 3.
void MapCredit::settled(const std::int32_t* where, IndexSpan rows, IndexSpan columns,
                        std::int32_t first_n, std::int32_t n_count, const unsigned char* discordant,
                        const unsigned char* spurious) {
    const std::int64_t R = rows.size(), C = columns.size();
    const bool by_size = !plane_n_.empty() || !point_n_.empty();
    for (int j = 0; j < layout_->criticals(); ++j) {
        std::int64_t d = 0, s = 0;  // the N at which the points are discordant, spurious
        for (std::int32_t w = 0; w < n_count; ++w) {
            d += discordant[w * kMaxCriticalValues + j];
            s += spurious[w * kMaxCriticalValues + j];
        }
        // Spurious points are among the discordant ones, so without a discordant N there is
        // nothing to add for this critical value.
        if (d == 0) continue;
        for (const Target& t : plane_h_) {
            if (t.b == 0)
                add_run(t, where[t.a], rows, false, j, C * d, C * s);
            else
                add_run(t, where[t.a], columns, false, j, R * d, R * s);
        }
        if (!by_size) continue;
        for (std::int32_t w = 0; w < n_count; ++w) {
            if (!discordant[w * kMaxCriticalValues + j]) continue;
            const std::int64_t sw = spurious[w * kMaxCriticalValues + j];
            const std::int32_t n = first_n + w;
            plane_size(where, n, j, R * C, R * C * sw, 0);
            // Here the h index is the family's first, so the run varies the first index and keeps
            // n fixed, the reverse of the runs above.
            for (const Target& t : point_n_) {
                if (t.a == 0)
                    add_run(t, n, rows, true, j, C, C * sw);
                else
                    add_run(t, n, columns, true, j, R, R * sw);
            }
        }
    }
}

// Multiplies the verdict by the lengths of the ranges that a cell does not index. For 2 rows, 3
// columns and 4 N, a discordant verdict adds 24 to a plane cell, 12 to a plane cell at one row, 3
// to a row at one N and 4 to a point. An empty or reversed range adds nothing, nor does an inert
// object.
void MapCredit::rectangle(const std::int32_t* where, IndexSpan rows, IndexSpan columns,
                          IndexSpan ns, const PointVerdict& v, bool finer_only) {
    if (!active() || rows.size() <= 0 || columns.size() <= 0 || ns.size() <= 0) return;
    const std::int64_t R = rows.size(), C = columns.size(), S = ns.size();
    for (int j = 0; j < layout_->criticals(); ++j) {
        const std::int64_t d = v.discordant[j], s = v.spurious[j], u = v.undefined[j];
        if (d == 0 && s == 0 && u == 0) continue;
        if (!finer_only) plane(where, j, R * C * S * d, R * C * S * s, R * C * S * u);
        for (std::int32_t r = rows.first; r < rows.end; ++r) {
            plane_row(where, r, j, C * S * d, C * S * s, C * S * u);
            for (std::int32_t n = ns.first; n < ns.end; ++n) row_size(r, n, j, C * d, C * s, C * u);
            // Left out with finer_only, like the plane counts above, since the caller already
            // holds them and they would count twice.
            if (!finer_only)
                for (std::int32_t c = columns.first; c < columns.end; ++c)
                    point(r, c, j, S * d, S * s, S * u);
        }
        for (std::int32_t c = columns.first; c < columns.end; ++c) {
            plane_column(where, c, j, R * S * d, R * S * s, R * S * u);
            for (std::int32_t n = ns.first; n < ns.end; ++n)
                column_size(c, n, j, R * d, R * s, R * u);
        }
        for (std::int32_t n = ns.first; n < ns.end; ++n)
            plane_size(where, n, j, R * C * d, R * C * s, R * C * u);
    }
}

}  // namespace admixsweep
