// The geometry of the certifier's subdivision tree (certify_tree.h,
// tile_certify.h, certify_experiments.h): the same in every variant, so
// compiled once.

#include "driver/engine/kernel/certify_tree.h"

#include "driver/engine/kernel/certify_experiments.h"
#include "driver/engine/kernel/certify_subdivide.h"
#include "driver/engine/kernel/tile_certify.h"

namespace admixsweep {

namespace {

// Rectangles of the full subdivision tree of `r` (settled and undecided lists each
// hold at most one entry per rectangle of it).
std::int32_t tree_size(const PlaneRect& r, const CertifyStrategy& strategy, std::int32_t min_side) {
    PlaneRect child[4];
    const std::int32_t k = subdivide_rect(r, strategy, min_side, child);
    std::int32_t n = 1;
    for (std::int32_t j = 0; j < k; ++j) n += tree_size(child[j], strategy, min_side);
    return n;
}

// The points of the subdivision tree of `r` (of a tile `cols` wide) in the walk's
// order, from `out` on; returns the end.
std::int32_t* order_of(const PlaneRect& r, const CertifyStrategy& strategy, std::int32_t min_side,
                       std::int32_t cols, std::int32_t* out) {
    PlaneRect child[4];
    const std::int32_t k = subdivide_rect(r, strategy, min_side, child);
    if (k == 0) {
        for (std::int32_t row = r.row0; row < r.row0 + r.rows; ++row)
            for (std::int32_t col = r.col0; col < r.col0 + r.cols; ++col) *out++ = row * cols + col;
        return out;
    }
    for (std::int32_t j = 0; j < k; ++j) out = order_of(child[j], strategy, min_side, cols, out);
    return out;
}

}  // namespace

std::int32_t certify_room(std::int32_t rows, std::int32_t cols, const CertifyStrategy& strategy) {
    if (rows < 1 || cols < 1) return 0;
    const std::int32_t min_side = strategy.min_side < 1 ? 1 : strategy.min_side;
    const std::int32_t side = strategy.first_side;
    if (side <= 0 || (side >= rows && side >= cols))
        return tree_size({0, 0, 0, 0, 0, rows, 0, cols}, strategy, min_side);
    std::int32_t n = 0;
    for (std::int32_t r0 = 0; r0 < rows; r0 += side)
        for (std::int32_t c0 = 0; c0 < cols; c0 += side)
            n += tree_size({0, 0, 0, 0, r0, side < rows - r0 ? side : rows - r0, c0,
                            side < cols - c0 ? side : cols - c0},
                           strategy, min_side);
    return n;
}

// certify_room for the walk, kept for the last tile shape and strategy seen
// by the thread (a sweep's tiles have one or a few shapes).
std::int32_t certify_room_cached(std::int32_t rows, std::int32_t cols,
                                 const CertifyStrategy& strategy) {
    struct Last {
        std::int32_t rows = 0, cols = 0, first_side = 0, min_side = 0;
        bool halves = false;
        std::int32_t room = 0;
    };
    static thread_local Last last;
    if (last.rows != rows || last.cols != cols || last.first_side != strategy.first_side ||
        last.min_side != strategy.min_side || last.halves != strategy.halves)
        last = {rows,
                cols,
                strategy.first_side,
                strategy.min_side,
                strategy.halves,
                certify_room(rows, cols, strategy)};
    return last.room;
}

void certify_order(std::int32_t rows, std::int32_t cols, const CertifyStrategy& strategy,
                   std::int32_t* order) {
    if (rows < 1 || cols < 1) return;
    const std::int32_t min_side = strategy.min_side < 1 ? 1 : strategy.min_side;
    const std::int32_t side = strategy.first_side;
    if (side <= 0 || (side >= rows && side >= cols)) {
        order_of({0, 0, 0, 0, 0, rows, 0, cols}, strategy, min_side, cols, order);
        return;
    }
    for (std::int32_t r0 = 0; r0 < rows; r0 += side)
        for (std::int32_t c0 = 0; c0 < cols; c0 += side)
            order = order_of({0, 0, 0, 0, r0, side < rows - r0 ? side : rows - r0, c0,
                              side < cols - c0 ? side : cols - c0},
                             strategy, min_side, cols, order);
}

CertifyStrategy product_strategy(std::int32_t min_side) {
    CertifyStrategy s;
    s.first_side = 0;
    s.min_side = min_side;
    s.halves = false;
    s.sizes = SizeMode::kEachSize;
    return s;
}

std::int32_t certify_room(std::int32_t rows, std::int32_t cols, std::int32_t min_side) {
    return certify_room(rows, cols, product_strategy(min_side));
}

void certify_order(std::int32_t rows, std::int32_t cols, std::int32_t min_side,
                   std::int32_t* order) {
    certify_order(rows, cols, product_strategy(min_side), order);
}

}  // namespace admixsweep
