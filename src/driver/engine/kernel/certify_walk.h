#ifndef ADMIXSWEEP_CERTIFY_WALK_H
#define ADMIXSWEEP_CERTIFY_WALK_H

// The coarse-to-fine walk of certify_tile over a batch of planes and a tile.
//
// Included by the certifier's entry file only (tile_certify.cpp, compiled
// once per instruction set): everything here has internal linkage in the
// variant's namespace (vector_ops.h).

#include <cstdint>
#include <cstring>
#include <vector>

#include "driver/engine/kernel/certify_check.h"
#include "driver/engine/kernel/certify_experiments.h"
#include "driver/engine/kernel/certify_subdivide.h"
#include "driver/engine/kernel/interval_model.h"
#include "driver/engine/kernel/tile_certify.h"
#include "driver/engine/kernel/vector_ops.h"

namespace admixsweep {
namespace ADMIXSWEEP_KERNEL_NS {
namespace {

// The coarse-to-fine walk of certify_tile over one batch and tile. Every
// rectangle carries the words (N) still to settle; it is settled for those it
// decides at every critical value, and its children inherit the rest.
//
// The walk is breadth first, one level of the subdivision tree at a time over all
// the planes of the batch, the lanes of a vector over (plane, rectangle)
// pairs, in two passes per level: first every check of the level (their
// inputs are fixed before the pass starts, so that no check waits for
// another's verdicts and many are in flight at once), then the verdicts read
// back to put out the settled rectangles and lay out the next level. A
// depth-first walk cannot start its next check before it knows which
// children to push, so it paid each check's whole chain of dependent
// operations (two divisions deep). A level holds each plane's rectangles
// together, the planes in increasing order (level 0 does, and each
// rectangle's children take its place), so that most vectors hold one plane
// and take its terms by broadcast.
class Walk {
  public:
    Walk(const PlaneBatch& batch, const TileGrid& grid, const SizeWords& sizes,
         const Critical& critical, const CertifyStrategy& strategy, CertifyOutput& out,
         std::int32_t room)
        : batch_(batch),
          grid_(grid),
          sizes_(sizes),
          critical_(critical),
          strategy_(strategy),
          out_(out),
          min_side_(strategy.min_side < 1 ? 1 : strategy.min_side),
          all_(sizes.count >= 64 ? ~0ull : (1ull << sizes.count) - 1),
          room_(room),
          b_(buffers()) {}

    void run() {
        const std::int32_t rows = grid_.rows, cols = grid_.cols, side = strategy_.first_side;
        const bool whole = side <= 0 || (side >= rows && side >= cols);
        // Each plane's rectangles go to its own stretch of the caller's
        // lists, room_ entries from plane * room_ on, and are moved together
        // at the end (gather).
        for (std::int32_t i = 0; i < batch_.planes; ++i) settled_[i] = undecided_[i] = i * room_;
        Level* level = &b_.level[0];
        Level* next = &b_.level[1];
        level->count = 0;
        // Condition 3(a) for the terms, once per plane: a plane that fails
        // it is undecided over the whole tile, and only the planes that meet
        // it enter the walk (so that check() may take their terms as valid).
        for (std::int32_t i = 0; i < batch_.planes; i += kLanes) {
            const Plane s = planes_at(batch_, i);
            for (std::int32_t l = 0; l < kLanes && i + l < batch_.planes; ++l) {
                const std::int32_t p = i + l;
                if (!s.ok[l]) {
                    out_.undecided[undecided_[p]++] = {p, 0, rows, 0, cols, all_};
                    continue;
                }
                if (whole) {
                    level->push(p, {0, rows, 0, cols}, all_, grid_);
                    continue;
                }
                for (std::int32_t r0 = 0; r0 < rows; r0 += side)
                    for (std::int32_t c0 = 0; c0 < cols; c0 += side)
                        level->push(p,
                                    {r0, side < rows - r0 ? side : rows - r0, c0,
                                     side < cols - c0 ? side : cols - c0},
                                    all_, grid_);
            }
        }
        while (level->count > 0) {
            check_level(*level);
            next->count = 0;
            next->room(4 * static_cast<std::size_t>(level->count) + kLanes);
            emit_level(*level, *next);
            Level* t = level;
            level = next;
            next = t;
        }
        gather();
    }

  private:
    // The rows and columns of a rectangle.
    struct Cell {
        std::int32_t row0, rows, col0, cols;
    };

    // One level of the walk, by column. The kLanes entries past `count`
    // repeat the last one (seal), so that a level's last vector loads
    // initialized values in its dead lanes.
    struct Level {
        std::vector<Cell> cell;
        std::vector<std::int32_t> plane;
        std::vector<std::uint64_t> todo, settled;
        std::vector<double> h1_lo, h1_hi, h2_lo, h2_hi;
        std::int32_t count = 0;

        // Room for n entries.
        void room(std::size_t n) {
            if (plane.size() >= n) return;
            n = n < 2 * plane.size() ? 2 * plane.size() : n;
            cell.resize(n);
            plane.resize(n);
            todo.resize(n);
            settled.resize(n);
            h1_lo.resize(n);
            h1_hi.resize(n);
            h2_lo.resize(n);
            h2_hi.resize(n);
        }

        // Entry e (within the room made), with the h ranges of its end rows
        // and columns (grid values are monotone in the index). Where an end
        // is not a number, a < b is false and the NaN becomes one end of the
        // range (lo = b, hi = a), so that rect_ok fails.
        void put(std::int32_t e, std::int32_t p, const Cell& c, std::uint64_t words,
                 const TileGrid& grid) {
            const double a1 = grid.h1[c.row0], b1 = grid.h1[c.row0 + c.rows - 1];
            const double a2 = grid.h2[c.col0], b2 = grid.h2[c.col0 + c.cols - 1];
            cell[e] = c;
            plane[e] = p;
            todo[e] = words;
            h1_lo[e] = a1 < b1 ? a1 : b1;
            h1_hi[e] = a1 < b1 ? b1 : a1;
            h2_lo[e] = a2 < b2 ? a2 : b2;
            h2_hi[e] = a2 < b2 ? b2 : a2;
        }

        void push(std::int32_t p, const Cell& c, std::uint64_t words, const TileGrid& grid) {
            room(static_cast<std::size_t>(count) + 1 + kLanes);
            put(count++, p, c, words, grid);
        }

        void seal() {
            for (std::int32_t e = count; e < count + kLanes; ++e) {
                plane[e] = plane[count - 1];
                h1_lo[e] = h1_lo[count - 1];
                h1_hi[e] = h1_hi[count - 1];
                h2_lo[e] = h2_lo[count - 1];
                h2_hi[e] = h2_hi[count - 1];
            }
        }
    };

    // The levels and the verdict words of the level being walked, kept from
    // call to call by each thread (they only grow).
    struct Buffers {
        Level level[2];
        // Word w of entry e at [((e / kLanes) * W + w) * kLanes + e % kLanes].
        std::vector<long long> words;
    };

    static Buffers& buffers() {
        static thread_local Buffers b;
        return b;
    }

    // The terms of the planes of entries e .. e + kLanes - 1, one per lane:
    // a broadcast when they share a plane (the level is in plane order, so
    // the first and last lanes tell), a gather otherwise.
    Plane terms_of(const Level& v, std::int32_t e) const {
        Plane s;
        const std::int32_t p = v.plane[e];
        if (p == v.plane[e + kLanes - 1]) {
            for (int j = 0; j < kPlaneTermCount; ++j) s.v[j] = splat(batch_.term[j][p]);
        } else {
            for (int j = 0; j < kPlaneTermCount; ++j)
                for (int l = 0; l < kLanes; ++l) s.v[j][l] = batch_.term[j][v.plane[e + l]];
        }
        s.ok = ~vl{};  // every plane of the walk meets 3(a) for its terms (run)
        return s;
    }

    // The first pass: every check of the level, entry e's verdict words to
    // b_.words[e * W ..] and the words it settles to v.settled[e].
    void check_level(Level& v) {
        v.seal();
        const std::int32_t W = sizes_.count;
        const std::size_t words = static_cast<std::size_t>(v.count + kLanes) * W;
        if (b_.words.size() < words) b_.words.resize(2 * words);
        for (std::int32_t e = 0; e < v.count; e += kLanes) {
            const std::int32_t n = v.count - e < kLanes ? v.count - e : kLanes;
            std::uint64_t wanted = 0;
            for (std::int32_t l = 0; l < n; ++l) wanted |= v.todo[e + l];
            const Ranges r = {{load(&v.h1_lo[e]), load(&v.h1_hi[e])},
                              {load(&v.h2_lo[e]), load(&v.h2_hi[e])}};
            const vl done = check(terms_of(v, e), r, sizes_, critical_, lanes_below(n), wanted,
                                  ToVectors{&b_.words[static_cast<std::size_t>(e) * W]});
            for (std::int32_t l = 0; l < n; ++l)
                v.settled[e + l] = static_cast<std::uint64_t>(done[l]) & v.todo[e + l];
        }
        out_.checks += v.count;
    }

    // The second pass: the settled rectangles of the level out, the children
    // of the others into `next` (with room for four per entry of `v`) with
    // the words left, or, too small to subdivide, out as undecided at them.
    void emit_level(const Level& v, Level& next) {
        const std::int32_t W = sizes_.count;
        std::int32_t pushed = next.count;
        for (std::int32_t e = 0; e < v.count; ++e) {
            const Cell& c = v.cell[e];
            const std::int32_t p = v.plane[e];
            const std::uint64_t settled = v.settled[e], rest = v.todo[e] & ~settled;
            if (settled) {
                const long long* words =
                    &b_.words[static_cast<std::size_t>(e - e % kLanes) * W + e % kLanes];
                const std::int32_t k = settled_[p]++;
                VerdictWord* to = out_.words + static_cast<std::int64_t>(k) * W;
                // Words outside `settled` go out as 0: only the settled ones
                // are complete.
                for (std::int32_t w = 0; w < W; ++w)
                    to[w] =
                        w >= 64 || ((settled >> w) & 1)
                            ? static_cast<VerdictWord>(words[static_cast<std::size_t>(w) * kLanes])
                            : 0;
                out_.settled[k] = {p, c.row0, c.rows, c.col0, c.cols, settled};
            }
            if (!rest) continue;
            PlaneRect child[4];
            const std::int32_t k = subdivide_rect({0, 0, 0, 0, c.row0, c.rows, c.col0, c.cols},
                                                  strategy_, min_side_, child);
            if (k == 0) {
                out_.undecided[undecided_[p]++] = {p, c.row0, c.rows, c.col0, c.cols, rest};
                continue;
            }
            for (std::int32_t j = 0; j < k; ++j)
                next.put(pushed++, p, {child[j].row0, child[j].rows, child[j].col0, child[j].cols},
                         rest, grid_);
        }
        next.count = pushed;
    }

    // Each plane's stretch of both lists moved down to follow the previous
    // plane's, so that the lists hold each plane's rectangles together in
    // increasing order of planes (within a plane, the walk's order, level by
    // level). A stretch only ever moves towards the front.
    void gather() {
        const std::int32_t W = sizes_.count;
        std::int32_t s = 0, u = 0;
        for (std::int32_t i = 0; i < batch_.planes; ++i) {
            const std::int32_t from = i * room_;
            const std::int32_t ns = settled_[i] - from, nu = undecided_[i] - from;
            if (s != from && ns > 0) {
                std::memmove(out_.settled + s, out_.settled + from, ns * sizeof(PlacedRect));
                std::memmove(out_.words + static_cast<std::int64_t>(s) * W,
                             out_.words + static_cast<std::int64_t>(from) * W,
                             static_cast<std::size_t>(ns) * W * sizeof(VerdictWord));
            }
            if (u != from && nu > 0)
                std::memmove(out_.undecided + u, out_.undecided + from, nu * sizeof(PlacedRect));
            s += ns;
            u += nu;
        }
        out_.settled_count = s;
        out_.undecided_count = u;
    }

    const PlaneBatch& batch_;
    const TileGrid& grid_;
    const SizeWords& sizes_;
    const Critical& critical_;
    const CertifyStrategy& strategy_;
    CertifyOutput& out_;
    const std::int32_t min_side_;
    const std::uint64_t all_;  // every word of the run
    const std::int32_t room_;  // entries per plane in each list
    Buffers& b_;
    // Per plane, the next free entry of its stretch of each list.
    std::int32_t settled_[kPlaneBatch], undecided_[kPlaneBatch];
};

}  // namespace
}  // namespace ADMIXSWEEP_KERNEL_NS
}  // namespace admixsweep

#endif
