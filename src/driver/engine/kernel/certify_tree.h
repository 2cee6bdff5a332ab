#ifndef ADMIXSWEEP_CERTIFY_TREE_H
#define ADMIXSWEEP_CERTIFY_TREE_H

// The split tree of the certifier's walk, for the walk itself (certify_walk.h)
// and the entry points of each variant. Compiled once (certify_tree.cpp): the
// tree depends on no instruction set. Declarations only, as this header is
// included by sources compiled once per instruction set.

#include <cstdint>

#include "driver/engine/kernel/certify_experiments.h"
#include "driver/engine/kernel/tile_certify.h"

namespace admixsweep {

// Splits the rows and columns of `r` by `strategy` into child[0..k-1],
// returning k (2 or 4); 0 when it is not to be split (no side exceeds
// min_side, which must be at least 1). Only the row and column fields are
// read and written. The first part of a side of n > min_side points is half
// of it rounded up to a multiple of min_side (60 = 32 + 28, 28 = 16 + 12,
// 12 = 8 + 4 with sides of 8), so that the leaves are min_side x min_side
// where the tile allows, not 8 x 7 or 7 x 7, and hold whole vectors of points
// when min_side is a multiple of the lanes.
std::int32_t split_rect(const PlaneRect& r, const CertifyStrategy& strategy, std::int32_t min_side,
                        PlaneRect* child);

// certify_room(rows, cols, strategy), kept for the last tile shape and
// strategy seen by the calling thread (a sweep's tiles have one or a few
// shapes).
std::int32_t certify_room_cached(std::int32_t rows, std::int32_t cols,
                                 const CertifyStrategy& strategy);

}  // namespace admixsweep

#endif
