/*
 * Works out, from the ranges as read, which values the sweep will give p2 or q2 when p1 or q1
 * holds one value. It repeats the sweep's clamping on the two products and, if that moves a bound
 * that counts, appends a warning built from the factors, the products and the values that result.
 * Nothing but the warning list changes.
 */
#include "driver/input/coupled_ranges.h"

#include <cmath>

#include "driver/input/diagnostics.h"

namespace admixsweep {

void check_coupled_range(int k, const ParamRange& factors, const ParamRange& limits, int line,
                         std::vector<ReadWarning>& warnings) {
    // A count of 1 makes v the low even where the high differs, so hi may still exceed v: limits
    // 0.25 and 0.5 with factors 0.5 to 1.5 give products 0.125 and 0.375, and p2 runs from 0.25 to
    // 0.375.
    const bool one_value = limits.count == 1 || limits.low == limits.high;
    if (!one_value || limits.count < 1 || factors.count < 1) return;
    const double v = limits.low;
    const double products[2] = {factors.low * v, factors.high * v};
    // Finite factors and limits can still overflow when multiplied, so the products are tested
    // too.
    for (const double x : {v, limits.high, factors.low, factors.high, products[0], products[1]})
        if (!std::isfinite(x)) return;
    // The sweep's bounds (derived_bounds.h), here for finite values only.
    const double lo = products[0] > limits.low ? products[0] : limits.low;
    const double hi = products[1] < limits.high ? products[1] : limits.high;
    const bool single = factors.count == 1;
    // Exact comparison is right here, since an unclamped bound is a copy of its product. A single
    // factor uses only the lower bound.
    if (lo == products[0] && (single || hi == products[1])) return;

    const char* const x2 = parameter_symbol(k);
    const char* const x1 = parameter_symbol(k == kP2 ? kP1 : kQ1);
    const std::string sv = shortest_text(v);
    std::string written =
        single
            ? "the factor " + shortest_text(factors.low) + " gives " + shortest_text(products[0])
            : "the factors " + shortest_text(factors.low) + " to " + shortest_text(factors.high) +
                  " give " + shortest_text(products[0]) + " to " + shortest_text(products[1]);
    std::string takes;
    if (single || lo == hi)
        takes = lo == v ? std::string("every ") + x2 + " equals " + x1 + " (" + sv + ")"
                        : std::string("every ") + x2 + " is " + shortest_text(lo);
    else
        takes = std::string(x2) + " runs from " + shortest_text(lo) + " to " + shortest_text(hi);
    warnings.push_back({line, "parameter " + std::to_string(k) + " (" + x2 + "): " + x1 +
                                  " has the one value " + sv + "; " + written + ", but " + x2 +
                                  " is kept within the low and high of " + x1 + " (" +
                                  shortest_text(limits.low) + " and " + shortest_text(limits.high) +
                                  "): " + takes});
}

}  // namespace admixsweep
