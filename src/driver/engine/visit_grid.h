#ifndef ADMIXSWEEP_VISIT_GRID_H
#define ADMIXSWEEP_VISIT_GRID_H

// The literal sweep: the sixteen nested loops of the sweep order
// (driver/model/sweep_order.h), every grid point visited in turn.
//
// Each level runs its index from 1 while it is at most its entry's count and
// takes its value by the grid rule from the entry's current low and high at
// the start of every iteration; after setting it, each of the first four
// levels raises the low it controls; p2 and q2 run over the bounds derived
// at the current p1 and q1 (driver/model/derived_bounds.h). A count below 1
// gives no iteration at its level, and so nothing inside it, while the outer
// levels still run and raise.

#include <cstdint>

#include "driver/input/params.h"
#include "driver/model/derived_bounds.h"
#include "driver/model/grid.h"
#include "driver/model/model.h"
#include "driver/model/stats.h"
#include "driver/model/sweep_order.h"

namespace admixsweep {

// The current values and 1-based indices of a grid point, by entry:
// value[k - 1] and index[k - 1] for entry k.
struct GridPoint {
    double value[kParameterCount];
    std::int32_t index[kParameterCount];
};

namespace visit_grid_detail {

// Level L + 1 of the nest and everything inside it.
template <int L, typename Visitor>
inline void level(ParamTable& table, GridPoint& point, Visitor& visit) {
    if constexpr (L == kSweepLevels) {
        visit(static_cast<const GridPoint&>(point));
    } else {
        constexpr int k = kLevelEntry[L];
        ParamRange& e = table[k - 1];
        if constexpr (derived_from(k) != 0) {
            // Formed once per value of the enclosing p1 or q1, whose level
            // is the one just outside.
            constexpr int from = derived_from(k);
            const DerivedBounds b = derived_bounds(e, table[from - 1], point.value[from - 1]);
            for (std::int32_t i = 1; i <= e.count; ++i) {
                point.index[k - 1] = i;
                point.value[k - 1] = grid_value(b.lo, b.hi, i, e.count);
                level<L + 1>(table, point, visit);
            }
        } else {
            for (std::int32_t i = 1; i <= e.count; ++i) {
                point.index[k - 1] = i;
                point.value[k - 1] = grid_value(e.low, e.high, i, e.count);
                if constexpr (raised_entry(L) != 0)
                    raise_low(table[raised_entry(L) - 1], point.value[k - 1]);
                level<L + 1>(table, point, visit);
            }
        }
    }
}

}  // namespace visit_grid_detail

// Visits every grid point of `table` in sweep order, calling visit(point)
// with its sixteen values and indices (a const GridPoint&). Raises the lows
// of entries 10, 11, 13 and 14 in `table` as it goes: the table is left as
// the sweep leaves it. Allocates nothing.
template <typename Visitor>
void visit_grid(ParamTable& table, Visitor&& visit) {
    GridPoint point{};
    visit_grid_detail::level<0>(table, point, visit);
}

// The values of `point` that the model reads.
inline ModelPoint model_point(const GridPoint& point) {
    const double* v = point.value;
    ModelPoint x;
    x.t = v[kT - 1];
    x.g = v[kG - 1];
    x.theta = v[kTheta - 1];
    x.p1 = v[kP1 - 1];
    x.q1 = v[kQ1 - 1];
    x.p2 = v[kP2 - 1];
    x.q2 = v[kQ2 - 1];
    x.f0_1 = v[kF0_1 - 1];
    x.f1_1 = v[kF1_1 - 1];
    x.f2_1 = v[kF2_1 - 1];
    x.f0_2 = v[kF0_2 - 1];
    x.f1_2 = v[kF1_2 - 1];
    x.f2_2 = v[kF2_2 - 1];
    x.h1 = v[kH1 - 1];
    x.h2 = v[kH2 - 1];
    return x;
}

// The two statistics of `point`, evaluated literally: X1 of the mixed
// population and X2 of the homogeneous one (model.h, stats.h).
struct PointStatistics {
    double X1, X2;
};

inline PointStatistics point_statistics(const GridPoint& point) {
    const CaseControl f = evaluate_model(model_point(point));
    const double N = point.value[kN - 1];
    return {allele_chisq(f.pA, f.pU, N), allele_chisq(f.qA, f.qU, N)};
}

}  // namespace admixsweep

#endif
