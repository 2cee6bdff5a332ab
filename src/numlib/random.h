#ifndef NUMLIB_RANDOM_H
#define NUMLIB_RANDOM_H

#include <cstdint>

namespace numlib {

// State of the uniform generator: three multiplicative congruential streams
// (multipliers 171, 172, 170; moduli 30269, 30309, 30323). Zero at load; there
// is no seeding routine, callers assign the three variables directly. A valid
// state has each value in 0..modulus-1 of its stream; it is not checked.
// Unsynchronised global data: one sequence per process, one thread.
extern std::int32_t unirand_s1;
extern std::int32_t unirand_s2;
extern std::int32_t unirand_s3;

// unirand: advances all three streams by one step and returns the fractional
// part of s1/30269.0 + s2/30309.0 + s3/30323.0 (quotients rounded to double,
// summed left to right).
// Range: strictly inside (0, 1) while at least one stream is non-zero; 0.0 for
// ever from the all-zero state; negative state values (outside the contract)
// can give results in (-1, 0]. Cannot fail.
double unirand();

// ---------------------------------------------------------------------------
// Continuous variates. Every routine below draws only from unirand, in the
// order stated; the number and order of draws is part of the contract, since
// every later draw of the process depends on it. Results are the literal
// double evaluation of the formulas given (each operation rounded, in the
// order written), hence reproducible to the last bit from the generator state.
// None of them allocates. The rejection loops are unbounded and end with
// probability 1 from any valid state with a non-zero stream; from the
// all-zero state (every draw 0.0) they never accept.
// ---------------------------------------------------------------------------

// normrand: a normal deviate N(mean, sd^2) by the polar Box-Muller method.
// Each attempt draws u1, u2 and sets p = 2*u1 - 1, q = 2*u2 - 1,
// r = p*p + q*q; attempts with r >= 1 or r == 0 are rejected (acceptance
// probability pi/4). For the accepted pair f = sqrt(-2*ln(r) / r) and the
// result is p*f*sd + mean, evaluated left to right. The companion deviate q*f
// is discarded; nothing is carried between calls.
// Draws: 2 per attempt, so always an even number (8 from the seeds 1, 2, 3).
// sd = 0 gives mean exactly; a negative sd mirrors the deviate. No checks.
double normrand(double mean, double sd);

// chisqrand: a chi-square deviate with df degrees of freedom, the sum of df
// squares z*z of normrand(0.0, 1.0) deviates, accumulated from 0 in draw
// order. Mean df, variance 2*df. Cost: df normal deviates.
// df < 1: writes "The freedom of chi-square must be positive integer!\n" to
// standard output and ends the process with exit status 1, drawing nothing.
double chisqrand(std::int32_t df);

// gammarand: a standard gamma deviate of integer shape k, divided by rate
// (density rate^k x^(k-1) e^(-rate x) / (k-1)!, mean k/rate, variance
// k/rate^2).
// - k < 6: x = -ln(u1 * u2 * ... * uk), product from 1.0 in draw order;
//   exactly k draws.
// - k >= 6: rejection from a Cauchy-shaped envelope with a = k - 1,
//   s = sqrt(2a + 1). An attempt draws c and then d = 2*u - 1; it is rejected
//   when c*c + d*d > 1 (a sum of exactly 1 is kept); otherwise y = d / c,
//   x = s*y + a, rejected when x <= 0; otherwise
//   e = (1 + y*y) * exp(a*ln(x/a) - s*y) and one more draw above e rejects.
//   Two or three draws per attempt.
// Returns x / rate; rate is not checked (0 divides by zero in IEEE fashion).
// k < 1: writes "shape parameter must be greater than 1\n" to standard output
// and continues: no draw, the result is -ln(1.0) / rate, a zero (negative for
// rate > 0). k = 1 is accepted silently.
double gammarand(std::int32_t shape, double rate);

}  // namespace numlib

#endif
