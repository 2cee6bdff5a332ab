#ifndef NUMLIB_SPECFUN_H
#define NUMLIB_SPECFUN_H

#include <cstdint>

namespace numlib {

// ---------------------------------------------------------------------------
// Log-gamma and the regularized incomplete gamma function
//
//   P(a, x) = gamma(a, x) / Gamma(a) = 1/Gamma(a) * int_0^x t^(a-1) e^(-t) dt,
//   Q(a, x) = 1 - P(a, x).
//
// Accuracy: the two expansions stop once the last term (series) or the last
// correction factor (continued fraction) falls below a relative 3e-7, so the
// results are good to about that tolerance, not to double precision, relative
// to the quantity the expansion computes: P below the branch point x = a + 1,
// Q at and above it. The series stops with its tail unsummed; with terms
// shrinking by r = x / (a + n) that tail is up to 3e-7 * r / (1 - r) of the
// sum, which for x near a is about 3e-7 * 0.2 sqrt(a): within 6e-7 up to
// a = 200, 2e-6 at a = 1000. The fraction stays within 6e-7 of Q. The
// iteration limit is 200 terms or passes; beyond it a warning is printed and
// the last partial result is used.
//
// Messages go to standard output with printf; the process-ending ones leave
// through exit(1), so buffered output is flushed. Every routine here is
// stateless and reentrant.
// ---------------------------------------------------------------------------

// loggam: ln Gamma(x) by the six-term Lanczos approximation with shift 5.5:
//   t = x + 5.5 - (x + 0.5) ln(x + 5.5),
//   s = 1.000000000190015 + sum_{j=1..6} c_j / (x + j),
//   ln Gamma(x) = ln(2.5066282746310007 * s / x) - t.
// Domain: x > 0, not checked; x <= 0 gives whatever log and division yield
// (NaN or an infinity), with no message.
// Accuracy: absolute error below 2.5e-10 for 0 < x <= 1e5 (about 1e-12 for
// x of order one: loggam(1) is 6.1e-13 and loggam(2) 8.6e-13, not 0); beyond,
// the rounding of the two large terms leaves about 1e-16 * |ln Gamma(x)|.
double loggam(double x);

// gser: P(a, x) by the power series
//   P(a, x) = x^a e^(-x) / Gamma(a) * sum_{n>=0} x^n / (a (a+1) ... (a+n)),
// summed until a term falls below 3e-7 of the running sum, at most 200 terms
// after the first. Converges for every x, fast for x < a + 1.
// Writes *lg = loggam(a) first, before anything else, then *p.
// x == 0: *p = 0.0 without iterating.
// x < 0: prints "error input parameter in routing gser\n" on standard output
// and ends the process with exit status 1 (*lg already written).
// Not converged in 200 terms (x near a, a above about 1800): prints
// "a too large, ITMAX too small in routing gser\n" on standard output, writes
// *p from the last partial sum (201 terms) and returns.
// a is not checked: a <= 0 gives a meaningless *p (NaN for a = 0, after the
// non-convergence warning).
void gser(double* p, double a, double x, double* lg);

// gcf: Q(a, x) by its continued fraction
//   Q(a, x) = e^(-x) x^a / Gamma(a) *
//             1/(x+1-a-) 1*(1-a)/(x+3-a-) 2*(2-a)/(x+5-a-) ...,
// evaluated forward by the modified Lentz method (denominators whose
// magnitude falls below 1e-30 are replaced by +1e-30), at most 200 passes,
// stopping when a correction factor is within 3e-7 of 1. Converges fast for
// x >= a + 1.
// Writes *lg = loggam(a) first, then *q.
// Not converged in 200 passes (x near a + 1, a above about 5e4): prints
// "a too large, ITMAX too small in gcf\n" on standard output, writes *q
// from the last convergent and returns.
// Neither a nor x is checked.
void gcf(double* q, double a, double x, double* lg);

// gammp: P(a, x) for a > 0, x >= 0; gser when x < a + 1, else 1 - gcf (so
// x == a + 1 takes the continued fraction). gammp(a, 0) == 0.0 exactly.
// x < 0 or a <= 0: prints " error for the input parameter in gammp function\n"
// (leading blank) on standard output and ends the process with exit status 1.
// May print the non-convergence warnings of gser or gcf and still return.
// Accuracy: see above. Where Q < 2^-54 the result is 1.0 exactly.
double gammp(double a, double x);

// ---------------------------------------------------------------------------
// Distribution functions
// ---------------------------------------------------------------------------

// chisqcdf: chi-square distribution function with df degrees of freedom,
//   F(x; df) = P(df / 2.0, x / 2.0)  (gammp).
// df <= 0 or x < 0: the gammp message and exit status 1.
// Accuracy: that of gammp.
double chisqcdf(std::int32_t df, double x);

// normcdf: standard normal distribution function Phi(x), from
// P(1/2, x^2/2) = erf(|x| / sqrt 2):
//   x >= 0: 0.5 * P + 0.5;  x < 0: 0.5 - 0.5 * P.
// Defined for every real x, cannot fail. normcdf(0) == 0.5 exactly.
// Accuracy: half that of gammp(0.5, x^2/2): for |x| < sqrt(3) (the series) an
// absolute error within 3e-7 * erf(|x| / sqrt 2), beyond (the fraction)
// within 3e-7 * erfc(|x| / sqrt 2), 6e-7 relative to either tail there. The
// lower tail is a difference from 0.5, so it also carries an absolute rounding
// error of 2^-54 and is exactly 0.0 below about x = -8.37; the upper tail is
// 1.0 exactly from about x = 8.2 (normcdf(10) == 1.0, normcdf(-10) == 0.0).
double normcdf(double x);

// normpdf: normal density with mean `mean` and variance `var` (not the
// standard deviation):
//   exp(-(x - mean)^2 / (2 var)) / sqrt(2 pi var),
// with pi taken as 3.1415926535, which puts the result about 1.4e-11 relative
// above the true density (normpdf(0, 0, 1) = 0.398942280407134).
// var <= 0 is not checked: the result is NaN. Prints nothing.
double normpdf(double x, double mean, double var);

}  // namespace numlib

#endif
