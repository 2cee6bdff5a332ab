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

// The current values and 1-based indices of a grid point. The values lie
// where the model reads them (and N beside them), so that a point goes to the
// model as it stands; value(k) is the value of entry k.
struct GridPoint {
    ModelPoint model;
    double N;
    std::int32_t index[kParameterCount];  // of entry k at index[k - 1]

    double& value(int k);
    double value(int k) const { return const_cast<GridPoint*>(this)->value(k); }
};

inline double& GridPoint::value(int k) {
    switch (k) {
        case kT:
            return model.t;
        case kG:
            return model.g;
        case kTheta:
            return model.theta;
        case kN:
            return N;
        case kP1:
            return model.p1;
        case kQ1:
            return model.q1;
        case kP2:
            return model.p2;
        case kQ2:
            return model.q2;
        case kF0_1:
            return model.f0_1;
        case kF1_1:
            return model.f1_1;
        case kF2_1:
            return model.f2_1;
        case kF0_2:
            return model.f0_2;
        case kF1_2:
            return model.f1_2;
        case kF2_2:
            return model.f2_2;
        case kH1:
            return model.h1;
        default:
            return model.h2;
    }
}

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
            const DerivedBounds b = derived_bounds(e, table[from - 1], point.value(from));
            for (std::int32_t i = 1; i <= e.count; ++i) {
                point.index[k - 1] = i;
                point.value(k) = grid_value(b.lo, b.hi, i, e.count);
                level<L + 1>(table, point, visit);
            }
        } else {
            for (std::int32_t i = 1; i <= e.count; ++i) {
                point.index[k - 1] = i;
                point.value(k) = grid_value(e.low, e.high, i, e.count);
                if constexpr (raised_entry(L) != 0)
                    raise_low(table[raised_entry(L) - 1], point.value(k));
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

// The two statistics of `point`, evaluated literally: X1 of the mixed
// population and X2 of the homogeneous one (model.h, stats.h).
struct PointStatistics {
    double X1, X2;
};

inline PointStatistics point_statistics(const GridPoint& point) {
    const CaseControl f = evaluate_model(point.model);
    return {allele_chisq(f.pA, f.pU, point.N), allele_chisq(f.qA, f.qU, point.N)};
}

}  // namespace admixsweep

#endif
