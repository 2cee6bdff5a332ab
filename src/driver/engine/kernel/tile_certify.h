#ifndef ADMIXSWEEP_TILE_CERTIFY_H
#define ADMIXSWEEP_TILE_CERTIFY_H

// Deciding whole rectangles of the h(1) x h(2) plane at once, exactly.
//
// The plane kernel (kernel_plane.h) evaluates every grid point. Here the same
// formulas are evaluated once over a rectangle of a plane with interval
// operands, h(1) and h(2) each running over the smallest and largest grid
// value of the rectangle's rows and columns. When the intervals of X1 and X2
// lie wholly on known sides of a critical value c, every grid point of the
// rectangle has the same classification for c, and it is known without
// evaluating a point. The argument, with the conditions each step needs and
// the place where the code enforces them, is written in tile_certify.cpp.
//
// This header is included by a source compiled once per instruction set, like
// kernel_plane.h: it holds only plain data and declarations.

#include <cstdint>

#include "driver/engine/kernel/kernel_plane.h"
#include "driver/model/thresholds.h"  // kMaxCriticalValues: critical values per call at most

namespace admixsweep {

// What a rectangle's points do at one critical value c, for every point:
//   kAgree      (X1 - c) * (X2 - c) >= 0: not discordant;
//   kSpurious   discordant with X1 > c > X2 (the mixed population's test
//               rejects, the homogeneous one's does not);
//   kMasked     discordant with X1 < c < X2;
//   kUndecided  not shown for the whole rectangle: its points must be
//               evaluated (some may agree, some may not).
enum TileVerdict : unsigned {
    kUndecided = 0,
    kAgree = 1,
    kSpurious = 2,
    kMasked = 3,
};

// The verdicts of one rectangle at one N (or one run of N) for every
// critical value: bits 2k and 2k + 1 hold the TileVerdict at value k; the
// bits above 2 * count are 0.
using VerdictWord = std::uint16_t;

// The critical values of a call are a CriticalList (kernel_plane.h), as for
// the splitting kernels; here a count above kMaxCriticalValues is taken as
// kMaxCriticalValues, and a value that is not finite gets kUndecided
// everywhere.

// A rectangle of a tile: the rows row0..row0+rows-1 and the columns
// col0..col0+cols-1. h1_lo <= h1_hi must bound the h(1) of every one of its
// rows and h2_lo <= h2_hi the h(2) of every column (the certificate holds for
// the points whose values lie in these ranges; the row and column numbers
// only say which points those are). A range that is reversed, or has an end
// that is not a number or above 2^200 in magnitude, makes the rectangle
// kUndecided.
struct PlaneRect {
    double h1_lo, h1_hi, h2_lo, h2_hi;
    std::int32_t row0, rows, col0, cols;
};

// How the N of a GroupSizes run are checked:
//   kEachSize    one by one, one VerdictWord per N (words_per_rect = count);
//   kWholeRun    as one interval from the smallest to the largest N of the
//                run (and NN likewise), one VerdictWord valid for every N of
//                the run (words_per_rect = 1).
enum class SizeMode { kEachSize, kWholeRun };

// Which N give a verdict at all: those with 0 < N <= 2^100 and
// 0 < NN <= 2^101 (NN = N + N); any other N (and, with kWholeRun, a run that
// holds one) gets kUndecided.

// How certify_tile walks a tile.
struct CertifyStrategy {
    // The tile is first cut into blocks of first_side x first_side points
    // (the last row and column of blocks may be smaller); 0, or a side at
    // least the tile's, starts from the whole tile.
    std::int32_t first_side = 0;
    // A rectangle that is not settled at every word is split as long as one
    // of its sides exceeds min_side (at least 1); then it is left undecided at
    // the words it has not settled.
    std::int32_t min_side = 4;
    // Split into two halves across the longer side (false: into the four
    // quadrants, each side halved when it exceeds min_side).
    bool halves = false;
    SizeMode sizes = SizeMode::kEachSize;
};

// The grid of a tile: h1[r] is the h(1) of row r (rows values), h2[c] the
// h(2) of column c (cols values); point (r, c) is point r * cols + c of the
// flattened PlaneTile. Both sequences must be monotone (grid values are: see
// grid_value, each of whose operations is monotone in the index), so that the
// ends of a run of rows or columns bound it.
struct TileGrid {
    const double* h1;
    const double* h2;
    std::int32_t rows, cols;
};

// A rectangle of plane `plane` of the batch, and the words of the run it
// stands for: bit w of `sizes` for word w (N[w] with kEachSize; bit 0, the
// whole run, with kWholeRun).
struct PlacedRect {
    std::int32_t plane, row0, rows, col0, cols;
    std::uint64_t sizes;
};

// What certify_tile finds. The caller provides the arrays: settled and
// undecided each with room for batch.planes * certify_room(...) entries,
// words with room for that many times the words per rectangle. The walk
// handles runs of up to 64 words; with more, every plane's whole tile comes
// out undecided with `sizes` all ones.
struct CertifyOutput {
    // Rectangles whose every point is decided at every critical value for the
    // words of their `sizes`; their verdicts are words[k * words_per_rect + w]
    // for settled[k], 0 (undecided) at the words outside `sizes`.
    PlacedRect* settled;
    VerdictWord* words;
    // The rest, as rectangles whose points the point kernel must evaluate at
    // the words of their `sizes`. Per plane, every point is at every word in
    // exactly one rectangle, settled or undecided. Both lists hold each
    // plane's rectangles together, the planes in increasing order.
    PlacedRect* undecided;
    std::int32_t settled_count;
    std::int32_t undecided_count;
    // Rectangle checks made (one per rectangle and plane evaluated).
    std::int64_t checks;
};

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

// The entry points of one variant, one table per variant (like KernelTable):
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
// certify_tile: every plane of `batch` over the whole tile `grid`, coarse to
//   fine by `strategy`, into `out` (its counts and `checks` are set, not
//   added to). A rectangle is settled for the words it decides at every
//   critical value; its children (strategy) inherit the words it leaves, down
//   to the smallest rectangles, which are left undecided at them. The words
//   of the settled rectangles are those that certify_rects gives for them.
//   The tree is walked breadth first over all planes at once; within a
//   plane the lists hold the rectangles level by level, the same in every
//   variant. Uses memory of its own that it keeps per thread (it grows to
//   the largest batch and tile seen and is never given back).
//
// certify_room: the most entries certify_tile can put in each of the
//   settled and undecided lists per plane, for a tile of rows x cols points
//   (the rectangles of the full split tree).
//
// certify_order: the points of a tile of rows x cols points in the order of
//   the walk's split tree, order[m] for m = 0..rows * cols - 1 being the
//   row-major index (row * cols + col) of the m-th: the leaves depth first,
//   each leaf's points row by row. Every rectangle certify_tile can put in
//   either list covers a contiguous run of this order, which starts at the
//   rectangle's top-left point, so that its points can be handed on without
//   gathering them one by one.
//
// certify_enclosures: the enclosures of rects[0..count-1] of plane `plane`
//   at the group sizes N in [N_lo, N_hi], NN in [NN_lo, NN_hi].
//
// All variants give exactly the same words: every operation is an IEEE
// double operation in the order the point evaluation uses.
struct CertifyTable {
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

// The table of each variant built into the program.
namespace kernel_baseline {
extern const CertifyTable kCertify;
}  // namespace kernel_baseline

#if defined(ADMIXSWEEP_KERNEL_AVX2)
// Needs a CPU with AVX2 and FMA, like the plane kernel's variant.
namespace kernel_avx2 {
extern const CertifyTable kCertify;
}  // namespace kernel_avx2
#endif

}  // namespace admixsweep

#endif
