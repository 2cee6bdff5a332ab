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
// the place where the code enforces them, is written in certify_proof.h.
//
// This header is included by sources compiled once per instruction set, like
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

// Which N give a verdict at all: those with 0 < N <= 2^100 and
// 0 < NN <= 2^101 (NN = N + N); any other N gets kUndecided.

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
// stands for: bit w of `n_mask` for word w, N[w] of the run (one word per N).
struct PlacedRect {
    std::int32_t plane, row0, rows, col0, cols;
    std::uint64_t n_mask;
};

// What certify_tile finds. The caller provides the arrays: settled and
// undecided each with room for batch.planes * certify_room(...) entries,
// words with room for that many times the words per rectangle (the N of the
// run). The walk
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

// The certifier of one variant, one table per variant (like KernelTable):
//
// certify_tile: every plane of `batch` over the whole tile `grid`, coarse to
//   fine, into `out` (its counts and `checks` are set, not added to). The walk
//   starts from the whole tile and subdivides a rectangle into its four quadrants
//   (each side of more than min_side points halved, min_side >= 1; a smaller
//   value is taken as 1), each N of the run checked on its own. A rectangle
//   is settled for the words it decides at every critical value; its
//   children inherit the words it leaves, down to the smallest rectangles,
//   which are left undecided at them. The tree is walked breadth first over
//   all planes at once; within a plane the lists hold the rectangles level by
//   level, the same in every variant. Uses memory of its own that it keeps
//   per thread (it grows to the largest batch and tile seen and is never
//   given back).
//
// All variants give exactly the same words: every operation is an IEEE
// double operation in the order the point evaluation uses. The walk's other
// strategies, and the checks of single rectangles, are in
// certify_experiments.h (for the benchmark and the tests).
struct CertifyTable {
    void (*certify_tile)(const PlaneBatch& batch, const TileGrid& grid, const GroupSizes& sizes,
                         const CriticalList& critical, std::int32_t min_side, CertifyOutput& out);
};

// The geometry of certify_tile's subdivision tree, the same in every variant
// (certify_tree.cpp, compiled once):
//
// certify_room: the most entries certify_tile can put in each of the
//   settled and undecided lists per plane, for a tile of rows x cols points
//   and that min_side (the rectangles of the full subdivision tree); 0 for an
//   empty tile.
//
// certify_order: the points of a tile of rows x cols points in the order of
//   the walk's subdivision tree, order[m] for m = 0..rows * cols - 1 being the
//   row-major index (row * cols + col) of the m-th: the leaves depth first,
//   each leaf's points row by row. Every rectangle certify_tile can put in
//   either list covers a contiguous run of this order, which starts at the
//   rectangle's top-left point, so that its points can be handed on without
//   gathering them one by one. Writes nothing for an empty tile.
std::int32_t certify_room(std::int32_t rows, std::int32_t cols, std::int32_t min_side);
void certify_order(std::int32_t rows, std::int32_t cols, std::int32_t min_side,
                   std::int32_t* order);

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
