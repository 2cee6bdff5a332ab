#ifndef ADMIXSWEEP_CERTIFY_TREE_H
#define ADMIXSWEEP_CERTIFY_TREE_H

// The size of the certifier's subdivision tree, for the entry points of each
// variant. Compiled once (certify_tree.cpp): the tree depends on no
// instruction set (its rule is certify_subdivide.h). Declarations only, as this
// header is included by sources compiled once per instruction set.

#include <cstdint>

#include "driver/engine/kernel/certify_experiments.h"
#include "driver/engine/kernel/tile_certify.h"

namespace admixsweep {

// certify_room(rows, cols, strategy), kept for the last tile shape and
// strategy seen by the calling thread (a sweep's tiles have one or a few
// shapes).
std::int32_t certify_room_cached(std::int32_t rows, std::int32_t cols,
                                 const CertifyStrategy& strategy);

}  // namespace admixsweep

#endif
