#ifndef ADMIXSWEEP_GRID_H
#define ADMIXSWEEP_GRID_H

#include <cmath>
#include <cstdint>

namespace admixsweep {

// The smaller of a and b as the sweep defines it: a when a < b, otherwise b
// (so b when they compare equal, which decides the sign of a zero), and a
// whenever either argument is NaN. The larger of x and y is -dmin(-x, -y).
inline double dmin(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return a;
    return a < b ? a : b;
}

// The larger of x and y, written through dmin so that NaNs and signed zeros
// behave exactly as the sweep's raising rule prescribes.
inline double dmax_by_dmin(double x, double y) {
    return -dmin(-x, -y);
}

// Value of a grid level at index i (1..count) over lo..hi: lo when count is 1,
// otherwise ((hi - lo) * (i - 1)) / (count - 1) + lo in exactly this order.
// hi < lo gives a descending grid.
inline double grid_value(double lo, double hi, std::int32_t i, std::int32_t count) {
    if (count == 1) return lo;
    return ((hi - lo) * static_cast<double>(i - 1)) / static_cast<double>(count - 1) + lo;
}

}  // namespace admixsweep

#endif
