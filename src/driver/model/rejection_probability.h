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
//
// For c up to 20 (rejection_tabled) evaluated from c's table
// (rejection_table.h: piecewise polynomials in sqrt x, built once per c),
// otherwise by rejection_formula.h; either the same operations as every
// kernel variant's rejection_lanes (engine/kernel/rejection_lanes.h), so
// all give the same bits. Accuracy, measured against 50-digit values of the
// same function of the same doubles (exact square roots of x and c) on
// tests/driver/model/rejection_reference.tsv (4616 pairs: x from 0 and
// subnormal to 1e308 and +inf, c from 1e-3 to 1e3):
//   absolute error at most 4e-16 everywhere (worst measured 1.44e-16 by the
//   table, 9.0e-17 by the formula);
//   relative error at most 1e-13 where P >= 1e-30 (worst 5.1e-15 by the
//   table, 2.7e-14 by the formula) and at most 1e-10 where P >= 1e-300
//   (worst 1.4e-13, by the formula; every tabled P is above 7e-6).
// The table's own error is at most 0.6 ulp; the rest of it is the rounding
// of sqrt(x). By the formula, far in the tail nearly all of the relative error is the rounding of
// sqrt(x) and sqrt(c) themselves, which the reference does not have: an
// argument z of the tail that carries a relative error e moves Q(z) by about
// z^2 e, so the roots' half-ulp roundings alone cost up to about 2 u^2 ulps
// at the erfc argument u = z / sqrt 2 (2.9e-14 at P = 1e-30, 3e-13 at
// P = 1e-300). The worst errors measured are at or below that; the tail's
// own evaluation adds at most about 6e-16 relative. sqrt(x) - sqrt(c) is formed as
// (x - c) / (sqrt x + sqrt c), exact in x - c near c, so that the rounding
// of the roots does not become an absolute error of the difference there.
//
#include <memory>

namespace admixsweep {

struct RejectionTable;  // rejection_table.h

// P(x, c) as above. Domain: c > 0 finite; x >= 0 (x = +inf gives 1).
// x NaN or below 0 gives NaN (the caller treats such a point as undefined);
// so does a c that is not finite and above 0.
double rejection_probability(double x, double c);

// The same bits given sqrt_c = std::sqrt(c) as well, for callers that
// evaluate many statistics at one critical value. c must be finite and
// above 0 (not checked).
double rejection_probability_sqrt(double x, double c, double sqrt_c);

// What the evaluation needs of one critical value, formed once: its root and
// two thresholds on the statistic itself, so that the common exits cost one
// comparison and no square root.
struct RejectionCritical {
    double c;
    double sqrt_c;  // std::sqrt(c)
    // The least double x where the formula's sqrt x - sqrt c reaches 8.5;
    // P is exactly 1 from there on (Q(8.5) < 1e-17, well below the 2^-54
    // at which 1 - Q rounds to 1; the tests check it ulp by ulp above the
    // threshold and on a sweep to the largest double).
    double one;
    // The least double x at or above c where the far tail
    // Q(sqrt x + sqrt c) is below half an ulp of P and the formula adds
    // nothing for it: from here up only the near tail is evaluated.
    double near_only;
    // The table of c where c is tabled (rejection_tabled(c)), null
    // otherwise: what every evaluation at c then reads instead of the
    // formula.
    std::shared_ptr<const RejectionTable> table;
};

// The thresholds of c, found by bisection over the doubles with the
// function's own operations (so that an exit can never give other bits than
// the full evaluation), and its table (rejection_table_shared: built once
// per process, some 10 ms). For a c that is not finite and above 0 every
// field is NaN (the table null), and so is every probability evaluated with
// it.
RejectionCritical rejection_critical(double c);

// rejection_critical(c) without the table.
RejectionCritical rejection_thresholds(double c);

// rejection_probability(x[i], k.c) into out[i] for 0 <= i < n (n >= 0; out
// may be x): exits first by the thresholds, then the rest evaluated
// densely, in an order of its own. The kernel variants' rejection_batch_lanes
// (engine/kernel/rejection_lanes.h) give the same bits, faster.
void rejection_probability_batch(const double* x, int n, const RejectionCritical& k, double* out);

}  // namespace admixsweep

#endif
