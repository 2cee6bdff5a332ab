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

// ---------------------------------------------------------------------------
// Compound draws. Arrays follow the index-range convention of arrays.h and are
// owned by the caller; each routine takes one scratch vector from the vector
// allocators and releases it before it returns. A failed scratch allocation
// ends the process through runerror.
// ---------------------------------------------------------------------------

// dirichrand: a Dirichlet(alpha[1..n]) draw into p[1..n]. For i = 1..n in
// turn g_i = chisqrand(2 * alpha[i]) (twice a standard gamma deviate of shape
// alpha[i]; the factor 2 cancels), total = g_1 + ... + g_n summed in order,
// then p[i] = g_i / total. Entries are positive and sum to 1 to rounding;
// n = 1 gives p[1] = 1 exactly. Cost: 2 * sum(alpha) normal deviates.
// Scratch: dvector(1, n), so n < 0 ends the process through runerror.
// alpha[i] <= 0: chisqrand ends the process with its message on standard
// output (exit status 1) after the draws for the entries before i; p is left
// unwritten.
void dirichrand(double* p, const std::int32_t* alpha, std::int32_t n);

// multinomrand: ndraw multinomial trials over categories 1..ncat into
// count[1..ncat]. With running sums cum[j] = prob[1] + ... + prob[j] (from 0,
// in order), each draw u counts in every bin j with cum[j-1] < u <= cum[j]
// (bin 1: u <= cum[1]); all bins are tested, in order. Probabilities are used
// as given, not normalised or checked: if they sum to less than 1, draws
// above cum[ncat] are counted nowhere; with a negative probability the sums
// are not monotone and a draw can count in more than one bin. A draw equal to
// cum[j] counts in bin j.
// Exactly ndraw draws (none for ndraw <= 0, the counts then all 0).
// Cost: ndraw * ncat comparisons. Scratch: dvector(1, ncat), so ncat < 0 ends
// the process through runerror.
void multinomrand(std::int32_t ndraw, const double* prob, std::int32_t* count, std::int32_t ncat);

// permrand: a uniformly random permutation of 1..n into perm[1..n], drawn
// without replacement from the ordered pool 1..n: for place j with m values
// left, k = trunc(u * m) + 1, perm[j] = pool[k], and the pool closes the gap
// by shifting pool[k+1..m] down one, keeping increasing order. Exactly n
// draws (the last place always takes the one value left); n = 0 writes and
// draws nothing. Cost: order n^2 element moves. Scratch: ivector(1, n), so
// n < 0 ends the process through runerror.
void permrand(std::int32_t n, std::int32_t* perm);

// ---------------------------------------------------------------------------
// Randomized quicksorts, ascending, in place. Every block of three or more
// elements draws one pivot position u from unirand (offset trunc(u * size)
// within the block), is copied to its own scratch and written back as
//   [keys < pivot, in order of appearance] pivot [keys >= pivot, reversed],
// then its front is sorted completely (with all its draws) before its back.
// Blocks of 1 element are left alone and blocks of 2 are swapped only when the
// first key is greater; neither draws. The number of draws is the number of
// blocks of three or more that occur. Not stable. Comparisons with a NaN key
// are false: such an element goes to the front of its block (every element
// does when the pivot is NaN) and a pair holding one is not swapped, so NaN
// keys can end anywhere.
// Cost: order n log n for distinct keys with random pivots, n^2 in the worst
// case; n equal keys take n - 2 draws and about n^2/2 moves, since keys equal
// to the pivot all go to the back. Blocks are kept on an explicit stack, not
// the call stack, and each block's scratch is released as soon as the block is
// written back, so memory stays proportional to n at any depth.
// Scratch per block of size m: dvector(1, m) and ivector(1, m) for rqsort2,
// dvector(0, m) for rqsort, ivector(0, m) for irqsort; the whole array's
// scratch is taken before n is examined, so n <= -1 for rqsort2 and n <= -2
// for the others end the process through runerror. An allocation failure ends
// it the same way.
// ---------------------------------------------------------------------------

// rqsort2: sorts the keys x[1..n] and moves the companions y[1..n] with them.
void rqsort2(double* x, std::int32_t* y, std::int32_t n);

// rqsort: sorts x[0..n-1].
void rqsort(double* x, std::int32_t n);

// irqsort: sorts the integers x[0..n-1].
void irqsort(std::int32_t* x, std::int32_t n);

}  // namespace numlib

#endif
