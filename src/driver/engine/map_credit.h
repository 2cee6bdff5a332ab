#ifndef ADMIXSWEEP_MAP_CREDIT_H
#define ADMIXSWEEP_MAP_CREDIT_H

// How the unit runner adds its counts to the two-parameter maps laid out by
// a MapLayout (map_tally.h).

#include <cstdint>
#include <vector>

#include "driver/engine/kernel/power_tally.h"
#include "driver/engine/map_tally.h"
#include "driver/engine/tally_schema.h"
#include "driver/model/thresholds.h"

namespace admixsweep {

// A half-open range of 0-based indices.
struct IndexSpan {
    std::int32_t first, end;
    std::int32_t size() const { return end - first; }
};

// The counts of one kind of verdict at every critical value: each point of
// a settled part of the grid adds discordant[j], spurious[j], undefined[j]
// (each 0 or 1).
struct PointVerdict {
    std::int64_t discordant[kMaxCriticalValues];
    std::int64_t spurious[kMaxCriticalValues];
    std::int64_t undefined[kMaxCriticalValues];
};

// The slots of a plane's levels (tally_schema.h) in the order the unit
// runner (sweep_unit.cpp) nests them, outermost first: the penetrances, t, g,
// theta, then (inside N) p1, q1, q2, p2. Consecutive planes of a batch share
// their levels down to some depth of this nest, mostly all but the last.
// (Any order of the slots would give the same sums; this one the fewest.)
inline constexpr int kNestedSlots[kPlaneSlots] = {7, 8, 9, 10, 11, 12, 0, 1, 2, 3, 4, 6, 5};

// Adds the unit runner's counts to the maps. The planes' levels are those of
// the inner nest (t, g, theta, p1, q1, p2, q2: slots 0..6) and the six
// penetrances in sweep order (slots 7..12); h(1) runs over the rows of the h
// plane, h(2) over its columns.
//
// Which families of the splitting kernel (kernel_plane.h) a set of pairs
// needs: plane counts for two plane levels, plane x point for a plane level
// with h(1) or h(2), plane x N for a plane level with N, point counts for
// h(1) with h(2), point x N for h(1) or h(2) with N.
class MapCredit {
  public:
    // Inert (no maps).
    MapCredit() = default;
    // Adds to `data` (laid out by `layout`, outliving this).
    MapCredit(const MapLayout& layout, std::int64_t* data);

    bool active() const { return data_ != nullptr; }
    bool wants_plane_point() const { return !plane_h_.empty(); }
    bool wants_plane_size() const { return !plane_n_.empty(); }
    bool wants_point_size() const { return !point_n_.empty(); }

    // Plane counts (discordant, spurious, undefined at critical value j):
    // credits the pairs of two plane levels.
    void plane(const std::int32_t* where, int j, std::int64_t discordant, std::int64_t spurious,
               std::int64_t undefined);
    // The plane counts of a run of consecutive planes that share their
    // levels down to depth `depth` of kNestedSlots (those of `where`), but
    // not the next: credits the pairs of two plane levels whose deeper slot
    // lies at that depth. Crediting every run of a batch at every depth
    // credits each pair as plane() does plane by plane.
    void plane_run(const std::int32_t* where, int depth, int j, const TallyCounts& c) {
        for (std::size_t k = plane_depth_[depth]; k < plane_depth_[depth + 1]; ++k) {
            const PlaneRunTarget& t = planes_by_depth_[k];
            std::int64_t* w = data_ + t.first + static_cast<std::size_t>(j) * t.per_critical +
                              static_cast<std::size_t>(where[t.a]) * t.a_step + where[t.b];
            w[0] += c.discordant;
            w[t.stride] += c.spurious;
            w[2 * t.stride] += c.undefined;
        }
    }
    // Counts of one plane at row r (0-based h(1) index) or column c (h(2)).
    void plane_row(const std::int32_t* where, std::int32_t r, int j, std::int64_t discordant,
                   std::int64_t spurious, std::int64_t undefined);
    void plane_column(const std::int32_t* where, std::int32_t c, int j, std::int64_t discordant,
                      std::int64_t spurious, std::int64_t undefined);
    // Counts of one plane at N index n.
    void plane_size(const std::int32_t* where, std::int32_t n, int j, std::int64_t discordant,
                    std::int64_t spurious, std::int64_t undefined);
    // Counts of the point (r, c) over planes and N: the h(1) x h(2) pairs.
    void point(std::int32_t r, std::int32_t c, int j, std::int64_t discordant,
               std::int64_t spurious, std::int64_t undefined);
    // Counts at row r (or column c) and N index n, over the planes.
    void row_size(std::int32_t r, std::int32_t n, int j, std::int64_t discordant,
                  std::int64_t spurious, std::int64_t undefined);
    void column_size(std::int32_t c, std::int32_t n, int j, std::int64_t discordant,
                     std::int64_t spurious, std::int64_t undefined);

    // A settled rectangle: every point of the plane `where` in rows `rows`,
    // columns `columns` and N indices `ns` has the verdict `v` at every
    // critical value of the layout. Credits every pair as the point-by-point
    // counts would; with `finer_only`, only the pairs that need the finer
    // families (a plane level with h(1), h(2) or N; h(1) or h(2) with N),
    // for a caller whose plane and point counts already hold the rectangle.
    void rectangle(const std::int32_t* where, IndexSpan rows, IndexSpan columns, IndexSpan ns,
                   const PointVerdict& v, bool finer_only = false);

    // A settled rectangle of a certified batch, for a caller whose plane and
    // point counts already hold it: every point of the plane `where` in rows
    // `rows` and columns `columns` is, at N index first_n + w (w < n_count) and
    // critical value j, discordant when discordant[w * kMaxCriticalValues +
    // j] is 1, and spurious when spurious[...] is (never undefined). Credits
    // the pairs that need the finer families, as rectangle() would N by N.
    void settled(const std::int32_t* where, IndexSpan rows, IndexSpan columns, std::int32_t first_n,
                 std::int32_t n_count, const unsigned char* discordant,
                 const unsigned char* spurious);

    // The families of cells, by what indexes them: two plane levels; a plane
    // level with h(1) (a row), h(2) (a column) or N; h(1) with h(2); h(1) or
    // h(2) with N.
    enum Family { kPlanes, kPlaneRow, kPlaneColumn, kPlaneSize, kPoints, kRowSize, kColumnSize };
    // Whether some pair is of `family`.
    bool wants(Family family) const;
    // Adds `amount` (points of a count, units of a fixed sum) to quantity q
    // of the layout's schema at critical value j in the cells of `family`:
    // those of plane `where` (kPlanes), of plane `where` at index `first` of
    // its other member (kPlaneRow, kPlaneColumn, kPlaneSize), or at `first`
    // and `second` (kPoints: row, column; kRowSize, kColumnSize: h index, N
    // index).
    void quantity(Family family, const std::int32_t* where, std::int32_t first, std::int32_t second,
                  int j, int q, PowerUnits amount);
    // The same for `count` (at most kMaxQuantitiesAtOnce) quantities from
    // q_first on at once: amount[i] to quantity q_first + i.
    static constexpr int kMaxQuantitiesAtOnce = 8;
    void quantities(Family family, const std::int32_t* where, std::int32_t first,
                    std::int32_t second, int j, int q_first, int count, const PowerUnits* amount);

  private:
    // A pair and whether its x is the second member of the family (y first).
    struct Target {
        std::size_t m;
        int a, b;      // the slots (plane levels) or -1
        bool swapped;  // the family's first index is the pair's y
    };
    void add(const Target& t, std::int32_t first, std::int32_t second, int j, std::int64_t d,
             std::int64_t s, std::int64_t u);
    // Adds d and s (no undefined) to a run of cells of target t: the
    // family's first index `fixed` and its second over `span`, or with
    // vary_first its first over `span` and its second `fixed`.
    void add_run(const Target& t, std::int32_t fixed, IndexSpan span, bool vary_first, int j,
                 std::int64_t d, std::int64_t s);

    const MapLayout* layout_ = nullptr;
    std::int64_t* data_ = nullptr;
    std::vector<Target> planes_;  // two plane levels: a, b
    // planes_ by the depth of its deeper slot in kNestedSlots: depth d at
    // planes_by_depth_[plane_depth_[d] .. plane_depth_[d + 1]), with where
    // its cells lie: cell (where[a], where[b]) at critical value j from
    // data_[first + j * per_critical + where[a] * a_step + where[b]], its
    // three counts `stride` apart.
    struct PlaneRunTarget {
        int a, b;
        std::size_t a_step, first, per_critical, stride;
    };
    std::vector<PlaneRunTarget> planes_by_depth_;
    std::size_t plane_depth_[kPlaneSlots + 1] = {};
    std::vector<Target> plane_h_;  // a plane level with h(1) (b = 0) or h(2) (b = 1)
    std::vector<Target> plane_n_;  // a plane level with N
    std::vector<Target> points_;   // h(1) with h(2)
    std::vector<Target> point_n_;  // h(1) (a = 0) or h(2) (a = 1) with N
};

}  // namespace admixsweep

#endif
