#ifndef ADMIXSWEEP_CERTIFY_SUBDIVIDE_H
#define ADMIXSWEEP_CERTIFY_SUBDIVIDE_H

// How the certifier's walk subdivides a rectangle: the one rule of its subdivision
// tree, for the tree's geometry (certify_tree.cpp, compiled once) and the
// walk itself (certify_walk.h, per instruction set), which inlines it. It
// depends on no instruction set; its functions have internal linkage, so that
// no two variants share a copy under one name.

#include <cstdint>

#include "driver/engine/kernel/certify_experiments.h"
#include "driver/engine/kernel/tile_certify.h"

namespace admixsweep {
namespace {

// The first part of a side of n > min_side points: half of it, rounded
// up to a multiple of min_side (60 = 32 + 28, 28 = 16 + 12, 12 = 8 + 4
// with sides of 8), so that the leaves are min_side x min_side where the
// tile allows, not 8 x 7 or 7 x 7, and hold whole vectors of points when
// min_side is a multiple of the lanes. It is below n: min_side itself
// when n <= 2 * min_side, below half + min_side <= n otherwise.
inline std::int32_t first_part(std::int32_t n, std::int32_t min_side) {
    const std::int32_t half = (n + 1) / 2;
    return (half + min_side - 1) / min_side * min_side;
}

// Splits the rows and columns of `r` by `strategy` into child[0..k-1],
// returning k (2 or 4); 0 when it is not to be split (no side exceeds
// min_side, which must be at least 1). Only the row and column fields are
// read and written.
inline std::int32_t subdivide_rect(const PlaneRect& r, const CertifyStrategy& strategy,
                                   std::int32_t min_side, PlaneRect* child) {
    bool by_rows = r.rows > min_side, by_cols = r.cols > min_side;
    if (!by_rows && !by_cols) return 0;
    if (strategy.halves) {
        by_rows = r.rows >= r.cols;
        by_cols = !by_rows;
    }
    const std::int32_t rows1 = by_rows ? first_part(r.rows, min_side) : r.rows;
    const std::int32_t cols1 = by_cols ? first_part(r.cols, min_side) : r.cols;
    std::int32_t k = 0;
    for (int i = 0; i < (by_rows ? 2 : 1); ++i)
        for (int j = 0; j < (by_cols ? 2 : 1); ++j) {
            PlaneRect& c = child[k++];
            c.row0 = i == 0 ? r.row0 : r.row0 + rows1;
            c.rows = i == 0 ? rows1 : r.rows - rows1;
            c.col0 = j == 0 ? r.col0 : r.col0 + cols1;
            c.cols = j == 0 ? cols1 : r.cols - cols1;
        }
    return k;
}

}  // namespace
}  // namespace admixsweep

#endif
