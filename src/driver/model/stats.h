#ifndef ADMIXSWEEP_STATS_H
#define ADMIXSWEEP_STATS_H

#include "driver/model/thresholds.h"

namespace admixsweep {

// Pearson chi-square, without continuity correction, of the 2x2 table of
// allele counts a = x*N, b = y*N, c = (1-x)*N, d = (1-y)*N (total 2N):
// (N+N)*(ad-bc)*(ad-bc) / ((a+b)*(c+d)*(a+c)*(b+d)), numerator and denominator
// each left to right, then one division. 0/0 gives NaN; nothing is checked.
inline double allele_chisq(double x, double y, double N) {
    double a = x * N;
    double b = y * N;
    double c = (1 - x) * N;
    double d = (1 - y) * N;
    return (N + N) * (a * d - b * c) * (a * d - b * c) / ((a + b) * (c + d) * (a + c) * (b + d));
}

// True when the point counts as discordant at `threshold`: unless
// (X1 - threshold) * (X2 - threshold) >= 0. A negative product counts, and so
// does a NaN product (a NaN statistic, or infinity times an exact zero); a
// product of exactly 0 does not.
inline bool discordant(double X1, double X2, double threshold) {
    return !((X1 - threshold) * (X2 - threshold) >= 0);
}

}  // namespace admixsweep

#endif
