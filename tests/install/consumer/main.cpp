// Prints ln Gamma(10) and the chi-square distribution function at the 5%
// critical value with one degree of freedom, from the installed numlib.
#include <cstdio>

#include "numlib/specfun.h"

int main() {
    std::printf("%.17g %.17g\n", numlib::loggam(10.0), numlib::chisqcdf(1, 3.8414));
    return 0;
}
