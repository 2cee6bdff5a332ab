#ifndef ADMIXSWEEP_DERIVED_BOUNDS_H
#define ADMIXSWEEP_DERIVED_BOUNDS_H

// The grids of p2 and q2 are derived from the value of their subpopulation-1
// counterpart: the low and high of entry 7 (p2) are factors applied to p1 and
// bounded by the low and high of entry 5 (p1), and likewise entry 8 (q2) with
// q1 and entry 6 (q1). The bounds are formed anew at every value of p1 and q1.

#include "driver/input/params.h"
#include "driver/model/grid.h"

namespace admixsweep {

// The derived levels: `entry` holds the factors and the count, `from` is the
// entry of the subpopulation-1 value, whose low and high are the limits.
struct DerivedLevel {
    int entry;
    int from;
};
inline constexpr DerivedLevel kDerivedLevels[2] = {{kP2, kP1}, {kQ2, kQ1}};

// The entry whose value entry k is derived from (kP1 for kP2, kQ1 for kQ2),
// or 0 when entry k has a grid of its own.
constexpr int derived_from(int k) {
    for (const DerivedLevel& d : kDerivedLevels)
        if (d.entry == k) return d.from;
    return 0;
}

struct DerivedBounds {
    double lo, hi;
};

// The bounds of a derived level at subpopulation-1 value x1: the larger of
// factors.low * x1 and limits.low, and the smaller of factors.high * x1 and
// limits.high, formed exactly as -dmin(-factors.low * x1, -limits.low) and
// dmin(factors.high * x1, limits.high) (so NaNs and signed zeros follow dmin).
// Nothing is checked: lo above hi makes the level's grid descend.
inline DerivedBounds derived_bounds(const ParamRange& factors, const ParamRange& limits,
                                    double x1) {
    return {-dmin(-factors.low * x1, -limits.low), dmin(factors.high * x1, limits.high)};
}

}  // namespace admixsweep

#endif
