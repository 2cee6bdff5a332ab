#ifndef ADMIXSWEEP_SWEEP_PLAN_H
#define ADMIXSWEEP_SWEEP_PLAN_H

// How the fast sweep cuts the grid into independent work units.
//
// Levels 1..6 of the literal nest (the penetrances) are the only ones that
// raise lows, so they are walked strictly in order by a PenetranceWalk, which
// applies every raise to the table exactly when the literal nest would. Once a
// penetrance tuple is fixed, levels 7..16 are a pure function of it and of
// entries 1..8, 15, 16, which are never written: the points under one tuple can
// be visited in any order and by any thread, and so can disjoint parts of them.
//
// The fast sweep visits them in its own nest, outermost first:
//   tile of the h(1) x h(2) plane, t, g, theta, chunk of N values, p1, q1, q2,
//   p2, and inside the kernel the points of the tile, each for every N of the
//   chunk.
// A work unit is one penetrance tuple together with fixed indices of the first
// `part_depth` levels of that nest. Units are numbered 0..U-1 in sweep order:
// unit = tuple ordinal * units_per_tuple + part index, the part index being
// the mixed-radix number of the fixed indices (first level most significant).
// The numbering depends only on the counts of the table, never on the thread
// count, so separate processes walking the same table agree on it.

#include <cstdint>
#include <vector>

#include "driver/input/params.h"

namespace admixsweep {

// The six penetrance values of one pass through levels 1..6, their 0-based
// indices (index[L] for level L + 1: f0(1), f0(2), f1(1), f1(2), f2(1), f2(2))
// and its 0-based position in sweep order.
struct PenetranceTuple {
    double f0_1, f0_2, f1_1, f1_2, f2_1, f2_2;
    std::int32_t index[6];
    std::int64_t ordinal;
};

// Walks levels 1..6 of the literal nest like its loops: each level starts at
// index 1, takes its value from the current low, high and count of its entry
// at the start of every iteration, and after setting it raises the low of
// entry 10 (level 1), 13 (level 2), 11 (level 3) or 14 (level 4) to that
// value, in the table passed to the constructor. A level whose count is below
// 1 runs no iteration, while the levels outside it still run and raise. After
// next() has returned false the table is exactly as the literal sweep leaves
// it. The table must outlive the walk.
class PenetranceWalk {
  public:
    explicit PenetranceWalk(ParamTable& table);

    // The next tuple in sweep order; false (and `tuple` untouched) when the
    // walk is over.
    bool next(PenetranceTuple& tuple);

    // Runs the walk to its end, applying the remaining raises.
    void finish();

  private:
    ParamTable& table_;
    int level_;  // level (0..5) to advance on the next call; -1 before the first
    bool done_;
    std::int32_t index_[6];
    double value_[6];
    std::int64_t ordinal_;
};

// The levels of the fast sweep's inner nest, outermost first.
enum InnerLevel {
    kLevelTile,
    kLevelT,
    kLevelG,
    kLevelTheta,
    kLevelNChunk,
    kLevelP1,
    kLevelQ1,
    kLevelQ2,
    kLevelP2,
    kInnerLevels
};

// The sizes that shape the units. The defaults suit production runs; the
// tests vary them to exercise every way of cutting a grid.
struct PlanShape {
    // The units divide the nest more finely until a unit has at most this many points (if it can).
    std::int64_t unit_points = 1 << 15;
    // At most this many points per tile of the plane (4096: two arrays of
    // 32 KiB). At least 1.
    std::int32_t tile_points = 4096;
    // At most this many N values per chunk. At least 1.
    std::int32_t n_chunk = 64;
    // The values of a level (or of a pair of levels) that no raise touches
    // are tabulated when there are at most this many, and computed in place
    // otherwise.
    std::int64_t max_table = 1 << 16;
};

struct SweepPlan {
    // The table as read; the fast sweep uses only entries 1..8, 15 and 16,
    // which the sweep never writes.
    ParamTable entries;
    // The numbers below are all 0 when the grid under a tuple is empty.
    // Iterations of each inner level; 64 bits for the tiles, which can
    // outnumber 2^31.
    std::int64_t count[kInnerLevels] = {};
    // Tiles: blocks of tile_rows h(1) values by tile_cols h(2) values;
    // row_blocks x col_blocks tiles, numbered row block first.
    std::int32_t tile_rows = 0, tile_cols = 0, row_blocks = 0, col_blocks = 0;
    std::int32_t n_chunk = 0;  // N values per chunk
    int part_depth = 0;
    std::int64_t units_per_tuple = 0;   // product of count[0..part_depth)
    std::int64_t tuples = 0;            // penetrance tuples (0 if a count is below 1)
    std::int64_t points_per_tuple = 0;  // product of entries 1..8, 15, 16 counts
    // Tables of values, each empty when it would exceed shape.max_table
    // (indices 0-based): t, p1 and q1 by their index; p2 for p1 index i and
    // p2 index j at p2[i * count(p2) + j], q2 likewise; R = pow(1 - theta, g)
    // for g index i and theta index j at R[i * count(theta) + j].
    std::vector<double> t, p1, q1, p2, q2, R;
};

// The plan of `table` (read before the sweep starts or at any time during
// it: the raised lows do not enter). The numbers of points must fit 64 bits.
SweepPlan make_plan(const ParamTable& table, const PlanShape& shape = PlanShape());

// Number of work units: tuples * units_per_tuple.
std::int64_t unit_count(const SweepPlan& plan);

// The index ranges [lo, hi) of every inner level for part index `part`
// (0 <= part < units_per_tuple): a fixed index for the part levels, the full
// range for the others.
void unit_ranges(const SweepPlan& plan, std::int64_t part, std::int64_t lo[kInnerLevels],
                 std::int64_t hi[kInnerLevels]);

}  // namespace admixsweep

#endif
