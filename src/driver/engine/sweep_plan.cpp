/*
 * Turns a parameter table into a plan for cutting the sweep into numbered work units, and walks
 * the penetrance tuples in sweep order. make_plan copies the table, counts tuples and points,
 * chooses the plane tiles and the depth of the cut, then tabulates the inner grid values that fit.
 * unit_count gives the range of unit numbers, and unit_ranges turns a unit's number within its
 * tuple back into index ranges. The walk is kept apart because it raises lows in the table as it
 * goes, so its tuples must be taken one after another.
 */
#include "driver/engine/sweep_plan.h"

#include <cmath>
#include <limits>

#include "driver/model/derived_bounds.h"
#include "driver/model/grid.h"
#include "driver/model/plane_terms.h"
#include "driver/model/sweep_order.h"

namespace admixsweep {

namespace {

// Sticks at the int64 maximum on overflow, so a huge grid reads as very large rather than as a
// wrapped, possibly negative count.
std::int64_t saturating_product(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (__builtin_mul_overflow(a, b, &r)) return std::numeric_limits<std::int64_t>::max();
    return r;
}

// Division rounded up, without the overflow that adding size - 1 first could cause: 25 rows in
// tiles of 10 make 2 + 1 = 3 blocks.
std::int32_t blocks(std::int32_t n, std::int32_t size) {
    return n / size + (n % size != 0);
}

}  // namespace

PenetranceWalk::PenetranceWalk(ParamTable& table)
    : table_(table), level_(-1), done_(false), index_{}, value_{}, ordinal_(0) {}

// Works like an odometer over six nested loops: the first call starts at the outermost level,
// later ones resume at the innermost. An exhausted level steps back to its parent, and a level
// entered from above restarts at index 0. The order must stay that of the nested loops, since the
// lows raised on the way change later values.
bool PenetranceWalk::next(PenetranceTuple& tuple) {
    if (done_) return false;
    int L;
    if (level_ < 0) {
        L = 0;
        index_[0] = 0;
    } else {
        L = 5;
    }
    for (;;) {
        ParamRange& e = table_[kLevelEntry[L] - 1];
        if (++index_[L] > e.count) {
            if (L == 0) {
                done_ = true;
                return false;
            }
            --L;
            continue;
        }
        // The low is read afresh at each visit, so it includes what the outer levels have raised
        // so far.
        value_[L] = grid_value(e.low, e.high, index_[L], e.count);
        // Done before descending, so that the levels below see the raised low. It also happens
        // when an inner level has no values and no tuple results.
        if (raised_entry(L) != 0) raise_low(table_[raised_entry(L) - 1], value_[L]);
        if (L == 5) break;
        ++L;
        index_[L] = 0;
    }
    level_ = 5;
    tuple.f0_1 = value_[0];
    tuple.f0_2 = value_[1];
    tuple.f1_1 = value_[2];
    tuple.f1_2 = value_[3];
    tuple.f2_1 = value_[4];
    tuple.f2_2 = value_[5];
    // The walk counts from 1, the tuple's indices from 0.
    for (int l = 0; l < 6; ++l) tuple.index[l] = index_[l] - 1;
    tuple.ordinal = ordinal_++;
    return true;
}

// Drains the remaining tuples for their effect on the table's lows; after the last tuple it does
// nothing.
void PenetranceWalk::finish() {
    PenetranceTuple ignored;
    while (next(ignored)) {
    }
}

namespace {

// The penetrance tuples, and the points under each: the products of the
// counts of levels 1..6 and of levels 7..16 (0 when a count is below 1).
void count_points(const ParamTable& table, SweepPlan& plan) {
    auto product = [&](int first, int last) {
        std::int64_t p = 1;
        for (int L = first; L < last; ++L) {
            const std::int32_t n = table[kLevelEntry[L] - 1].count;
            // Once 0, the product stays 0 whatever the later counts are.
            p = n < 1 ? 0 : saturating_product(p, n);
        }
        return p;
    };
    plan.tuples = product(0, kPenetranceLevels);
    plan.points_per_tuple = product(kPenetranceLevels, kSweepLevels);
}

// The tiles of the h(1) x h(2) plane, the iterations of every inner level,
// and how deep the units divide them. The grid under a tuple holds a point.
void cut_units(const ParamTable& table, const PlanShape& shape, SweepPlan& plan) {
    auto n = [&](int k) { return table[k - 1].count; };
    // A tile holds whole rows of the plane when a row fits, otherwise part
    // of one row.
    plan.tile_cols = n(kH2) < shape.tile_points ? n(kH2) : shape.tile_points;
    // With 1000 points to a tile, 300 columns give 3 rows; 5000 columns give tiles of 1000 columns
    // and 1 row.
    plan.tile_rows = shape.tile_points / plan.tile_cols;
    if (plan.tile_rows > n(kH1)) plan.tile_rows = n(kH1);
    plan.row_blocks = blocks(n(kH1), plan.tile_rows);
    plan.col_blocks = blocks(n(kH2), plan.tile_cols);

    plan.count[kLevelTile] = static_cast<std::int64_t>(plan.row_blocks) * plan.col_blocks;
    plan.count[kLevelT] = n(kT);
    plan.count[kLevelG] = n(kG);
    plan.count[kLevelTheta] = n(kTheta);
    plan.count[kLevelNChunk] = blocks(n(kN), shape.n_chunk);
    plan.count[kLevelP1] = n(kP1);
    plan.count[kLevelQ1] = n(kQ1);
    plan.count[kLevelQ2] = n(kQ2);
    plan.count[kLevelP2] = n(kP2);

    // Divide until a unit is small enough to balance the load over threads.
    plan.units_per_tuple = 1;
    // With 1000000 points, a limit of 100000 and leading counts 4 and 5, the units shrink to
    // 250000 and then 50000 points: 20 units, depth 2.
    while (plan.part_depth < kInnerLevels &&
           plan.points_per_tuple / plan.units_per_tuple > shape.unit_points) {
        plan.units_per_tuple *= plan.count[plan.part_depth];
        ++plan.part_depth;
    }
}

// The tables of values that hold at most `max_table` values.
void tabulate(const ParamTable& table, std::int64_t max_table, SweepPlan& plan) {
    auto fits = [&](std::int64_t a, std::int64_t b) { return a * b <= max_table; };
    auto values = [&](int k, std::vector<double>& out) {
        const ParamRange& e = table[k - 1];
        // A table over the limit is left empty.
        if (!fits(e.count, 1)) return;
        out.resize(e.count);
        for (std::int32_t i = 0; i < e.count; ++i)
            out[i] = grid_value(e.low, e.high, i + 1, e.count);
    };
    values(kT, plan.t);
    values(kP1, plan.p1);
    values(kQ1, plan.q1);
    // The frequencies of subpopulation 2, from their bounds at each value of
    // subpopulation 1, exactly as the literal nest forms them.
    auto derived = [&](int k, std::vector<double>& out) {
        const ParamRange& e1 = table[derived_from(k) - 1];
        const ParamRange& ef = table[k - 1];
        if (!fits(e1.count, ef.count)) return;
        // Stored row by row, one row per value of subpopulation 1: with 4 values in a row, i = 2
        // and j = 1 land at 9.
        out.resize(static_cast<std::size_t>(e1.count) * ef.count);
        for (std::int32_t i = 0; i < e1.count; ++i) {
            const double x1 = grid_value(e1.low, e1.high, i + 1, e1.count);
            const DerivedBounds b = derived_bounds(ef, e1, x1);
            for (std::int32_t j = 0; j < ef.count; ++j)
                out[static_cast<std::size_t>(i) * ef.count + j] =
                    grid_value(b.lo, b.hi, j + 1, ef.count);
        }
    };
    derived(kP2, plan.p2);
    derived(kQ2, plan.q2);
    const ParamRange& eg = table[kG - 1];
    const ParamRange& et = table[kTheta - 1];
    if (fits(eg.count, et.count)) {
        plan.R.resize(static_cast<std::size_t>(eg.count) * et.count);
        for (std::int32_t i = 0; i < eg.count; ++i) {
            const double g = grid_value(eg.low, eg.high, i + 1, eg.count);
            for (std::int32_t j = 0; j < et.count; ++j) {
                const double theta = grid_value(et.low, et.high, j + 1, et.count);
                plan.R[static_cast<std::size_t>(i) * et.count + j] = ld_retention(g, theta);
            }
        }
    }
}

}  // namespace

SweepPlan make_plan(const ParamTable& table, const PlanShape& shape) {
    SweepPlan plan;
    plan.entries = table;
    plan.n_chunk = shape.n_chunk;
    count_points(table, plan);
    // Must come before cut_units, which divides by the tile's column count and would divide by
    // zero on an empty level.
    if (plan.points_per_tuple == 0) return plan;
    cut_units(table, shape, plan);
    tabulate(table, shape.max_table, plan);
    return plan;
}

std::int64_t unit_count(const SweepPlan& plan) {
    return saturating_product(plan.tuples, plan.units_per_tuple);
}

// Reads `part`, from 0 to units_per_tuple - 1, as a mixed-radix number whose last digit belongs to
// the deepest divided level. With depth 2 and counts 4 and 5, part 13 gives 13 % 5 = 3 at level 1,
// then 2 at level 0. Deeper levels keep their whole range, hi being exclusive.
void unit_ranges(const SweepPlan& plan, std::int64_t part, std::int64_t lo[kInnerLevels],
                 std::int64_t hi[kInnerLevels]) {
    for (int l = kInnerLevels - 1; l >= 0; --l) {
        if (l < plan.part_depth) {
            lo[l] = part % plan.count[l];
            hi[l] = lo[l] + 1;
            part /= plan.count[l];
        } else {
            lo[l] = 0;
            hi[l] = plan.count[l];
        }
    }
}

}  // namespace admixsweep
