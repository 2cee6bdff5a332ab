#ifndef ADMIXSWEEP_COUPLED_RANGES_H
#define ADMIXSWEEP_COUPLED_RANGES_H

// Warnings about the ranges of p2 and q2, which are not grids of their own:
// the sweep takes their low and high as factors of the current p1 (q1) and
// keeps the products within the low and high of p1 (q1). With p1 fixed at
// one value that rule often cancels the factors, which a file rarely means.

#include <vector>

#include "driver/input/param_domains.h"
#include "driver/input/params.h"

namespace admixsweep {

// For entry k (kP2 or kQ2) with `factors` (its range as read) and `limits`
// (the range of entry kP1 or kQ1 as read): when the limits hold one value v
// (count 1, or low equal to high) and the bounds the sweep forms at v,
// max(factors.low * v, limits.low) and min(factors.high * v, limits.high),
// are not the products factors.low * v and (for a count above 1)
// factors.high * v, appends one warning at `line` saying which values k then
// takes: "every p2 equals p1 (v)", "every p2 is x", or "p2 runs from a to b".
// Nothing for values that are not finite (the domain warnings speak of them).
void check_coupled_range(int k, const ParamRange& factors, const ParamRange& limits, int line,
                         std::vector<ReadWarning>& warnings);

}  // namespace admixsweep

#endif
