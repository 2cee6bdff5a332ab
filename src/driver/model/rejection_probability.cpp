#include "driver/model/rejection_probability.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "driver/model/rejection_formula.h"

namespace admixsweep {

double rejection_probability(double x, double c) {
    if (!(c > 0 && c <= std::numeric_limits<double>::max()))
        return std::numeric_limits<double>::quiet_NaN();
    return rejection_probability_sqrt(x, c, std::sqrt(c));
}

double rejection_probability_sqrt(double x, double c, double sqrt_c) {
    // std::sqrt of a negative or NaN x is NaN, which the formula passes on.
    return rejection_formula<double, std::uint64_t>(x, std::sqrt(x), c, sqrt_c);
}

}  // namespace admixsweep
