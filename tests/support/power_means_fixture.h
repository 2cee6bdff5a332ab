#ifndef ADMIXSWEEP_TESTS_SUPPORT_POWER_MEANS_FIXTURE_H
#define ADMIXSWEEP_TESTS_SUPPORT_POWER_MEANS_FIXTURE_H

// The power means of a fixture row (breakdown or map cell) for the pictures'
// tests: 100 points, the mean power difference d (NaN: no defined point),
// the mixed and averaged means either side of 0.5 by d / 2.

#include <cmath>

#include "driver/engine/power_schema.h"

namespace admixsweep_test {

inline admixsweep::PowerMeans power_means_with_difference(double d) {
    admixsweep::PowerMeans m{};
    m.defined = std::isnan(d) ? 0 : 100;
    m.null_defined = 100;
    m.power_mixed = 0.5 + d / 2;
    m.power_averaged = 0.5 - d / 2;
    m.power_difference = d;
    m.disagreement = 0.25;
    m.false_positive = 0.07;
    return m;
}

}  // namespace admixsweep_test

#endif
