#include "driver/model/rejection_probability.h"

#include <cmath>
#include <limits>

namespace admixsweep {

double rejection_probability(double x, double c) {
    if (!(x >= 0)) return std::numeric_limits<double>::quiet_NaN();
    if (std::isinf(x)) return 1;
    const double sx = std::sqrt(x);
    const double sc = std::sqrt(c);
    // Phi(z) = erfc(-z / sqrt 2) / 2.
    return 0.5 * std::erfc((sc - sx) / std::sqrt(2.0)) +
           0.5 * std::erfc((sx + sc) / std::sqrt(2.0));
}

}  // namespace admixsweep
