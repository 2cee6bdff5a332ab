#ifndef ADMIXSWEEP_REJECTION_PROBABILITY_H
#define ADMIXSWEEP_REJECTION_PROBABILITY_H

// The chance that a study rejects at critical value c when its expected
// statistic is x. The allele-count chi-square computed from expected counts
// is the noncentrality of the test's large-sample distribution, a noncentral
// chi-square with one degree of freedom: the square of a normal variable
// with mean sqrt(x) and variance 1. So
//
//     P(x, c) = Pr(chi2_1(x) > c) = Phi(sqrt(x) - sqrt(c)) + Phi(-sqrt(x) - sqrt(c)),
//
// and P(0, c) is the test's nominal level (0.05 at c = 3.8415).

namespace admixsweep {

// P(x, c) as above. Domain: c > 0 finite; x >= 0 (x = +inf gives 1).
// x NaN or below 0 gives NaN (the caller treats such a point as undefined).
double rejection_probability(double x, double c);

}  // namespace admixsweep

#endif
