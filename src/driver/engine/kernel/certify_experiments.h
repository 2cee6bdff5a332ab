#ifndef ADMIXSWEEP_CERTIFY_EXPERIMENTS_H
#define ADMIXSWEEP_CERTIFY_EXPERIMENTS_H

// The rectangle certifier's experiments: the strategies of the walk that the
// product fixes (certify_tile in tile_certify.h walks the whole tile in
// quadrants, each N on its own), the checks of single rectangles and their
// enclosures. The benchmark (bench/certify_bench.cpp) compares the
// strategies; the tests check the walk and the checks against every point.
//
// Like tile_certify.h, this header is included by sources compiled once per
// instruction set: it holds only plain data and declarations.

#include <cstdint>

#include "driver/engine/kernel/kernel_dispatch.h"
#include "driver/engine/kernel/kernel_plane.h"
#include "driver/engine/kernel/tile_certify.h"

namespace admixsweep {

// How the N of a GroupSizes run are checked:
//   kEachSize    one by one, one VerdictWord per N (words_per_rect = count);
//   kWholeRun    as one interval from the smallest to the largest N of the
//                run (and NN likewise), one VerdictWord valid for every N of
//                the run (words_per_rect = 1).
enum class SizeMode { kEachSize, kWholeRun };

// With kWholeRun, a run that holds an N without a verdict (tile_certify.h)
// gets kUndecided.

// How certify_tile walks a tile.
struct CertifyStrategy {
    // The tile is first cut into blocks of first_side x first_side points
    // (the last row and column of blocks may be smaller); 0, or a side at
    // least the tile's, starts from the whole tile.
    std::int32_t first_side = 0;
    // A rectangle that is not settled at every word is subdivided as long as one
    // of its sides exceeds min_side (at least 1); then it is left undecided at
    // the words it has not settled.
    std::int32_t min_side = 4;
    // Split into two halves across the longer side (false: into the four
    // quadrants, each side halved when it exceeds min_side).
    bool halves = false;
    SizeMode sizes = SizeMode::kEachSize;
};

// The strategy of tile_certify.h's certify_tile for that min_side: the whole
// tile first, quadrants, each N on its own (certify_tree.cpp).
CertifyStrategy product_strategy(std::int32_t min_side);

// The enclosures of one rectangle (tests and diagnostics): for
// pA, pU, qA, qU, X1, X2 in this order, lo[j] <= hi[j]. When `valid` is true,
// every value the point evaluation computes for that quantity at any point
// of the rectangle (and any N of the interval) lies in [lo[j], hi[j]]; when
// false, the conditions of the argument do not hold and the numbers mean
// nothing.
struct RectEnclosure {
    double lo[6], hi[6];
    bool valid;
};

// The experiments of one variant, one table per variant (like CertifyTable):
//
// certify_planes: rectangle `rect` of every plane of `batch`, the lanes of a
//   vector over planes. Writes the VerdictWords of plane i to
//   words[i * W .. i * W + W - 1], W = words per rectangle of `mode`
//   (GroupSizes::count or 1). The padding planes, from batch.planes up to
//   the next multiple of kKernelLanes, are computed in their lanes and never
//   written or used, so they may hold any initialized doubles.
//
// certify_rects: rects[0..count-1] of plane `plane` of `batch`, the lanes
//   over rectangles. Writes the words of rects[r] to words[r * W ..].
//
// certify_tile: tile_certify.h's certify_tile, walking the tile by
//   `strategy` (the product's is product_strategy(min_side)). With
//   kWholeRun a rectangle has one word, bit 0 of `sizes` in the lists. The
//   words of the settled rectangles are those that certify_rects gives for
//   them.
//
// certify_room, certify_order: tile_certify.h's, for the subdivision tree of
//   `strategy` (the same functions in every variant's table).
//
// certify_enclosures: the enclosures of rects[0..count-1] of plane `plane`
//   at the group sizes N in [N_lo, N_hi], NN in [NN_lo, NN_hi].
struct CertifyExperiments {
    void (*certify_planes)(const PlaneBatch& batch, const PlaneRect& rect, const GroupSizes& sizes,
                           SizeMode mode, const CriticalList& critical, VerdictWord* words);
    void (*certify_rects)(const PlaneBatch& batch, std::int32_t plane, const PlaneRect* rects,
                          std::int32_t count, const GroupSizes& sizes, SizeMode mode,
                          const CriticalList& critical, VerdictWord* words);
    void (*certify_tile)(const PlaneBatch& batch, const TileGrid& grid, const GroupSizes& sizes,
                         const CriticalList& critical, const CertifyStrategy& strategy,
                         CertifyOutput& out);
    std::int32_t (*certify_room)(std::int32_t rows, std::int32_t cols,
                                 const CertifyStrategy& strategy);
    void (*certify_order)(std::int32_t rows, std::int32_t cols, const CertifyStrategy& strategy,
                          std::int32_t* order);
    void (*certify_enclosures)(const PlaneBatch& batch, std::int32_t plane, const PlaneRect* rects,
                               std::int32_t count, double N_lo, double N_hi, double NN_lo,
                               double NN_hi, RectEnclosure* out);
};

// certify_room and certify_order of tile_certify.h for the subdivision tree of
// `strategy` (certify_tree.cpp, compiled once).
std::int32_t certify_room(std::int32_t rows, std::int32_t cols, const CertifyStrategy& strategy);
void certify_order(std::int32_t rows, std::int32_t cols, const CertifyStrategy& strategy,
                   std::int32_t* order);

// The experiments of the same variant as certify_table(variant)
// (kernel_dispatch.h).
const CertifyExperiments& certify_experiments(KernelVariant variant);

// The table of each variant built into the program.
namespace kernel_baseline {
extern const CertifyExperiments kCertifyExperiments;
}  // namespace kernel_baseline

#if defined(ADMIXSWEEP_KERNEL_AVX2)
namespace kernel_avx2 {
extern const CertifyExperiments kCertifyExperiments;
}  // namespace kernel_avx2
#endif

}  // namespace admixsweep

#endif
