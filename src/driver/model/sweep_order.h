#ifndef ADMIXSWEEP_SWEEP_ORDER_H
#define ADMIXSWEEP_SWEEP_ORDER_H

// The order of the sweep's sixteen nested loops and the lows they raise.
//
// The penetrances are the six outermost levels. After setting its value, each
// of the first four raises the low of the next penetrance of its
// subpopulation (f1(1) to f0(1), f1(2) to f0(2), f2(1) to f1(1), f2(2) to
// f1(2)), and the raised low is never lowered again: it stays in force for
// the rest of the sweep. Through the raised lows the grid values depend on
// the order of the visits, so this order is part of the result.

#include "driver/input/params.h"
#include "driver/model/grid.h"

namespace admixsweep {

constexpr int kSweepLevels = 16;
constexpr int kPenetranceLevels = 6;

// The entry each level runs over, outermost first (level L + 1 at [L]).
inline constexpr int kLevelEntry[kSweepLevels] = {
    kF0_1, kF0_2, kF1_1, kF1_2, kF2_1, kF2_2, kT, kG, kTheta, kN, kP1, kP2, kQ1, kQ2, kH1, kH2};

// The entry whose low level L + 1 raises to its value, or 0 (levels 5 and
// up raise none).
constexpr int raised_entry(int L) {
    constexpr int kRaised[4] = {kF1_1, kF1_2, kF2_1, kF2_2};
    return L < 4 ? kRaised[L] : 0;
}

// Raises the low of `range` to v: the old low when it is greater than v,
// else v, formed as -dmin(-low, -v).
inline void raise_low(ParamRange& range, double v) {
    range.low = dmax_by_dmin(range.low, v);
}

}  // namespace admixsweep

#endif
