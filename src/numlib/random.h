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

}  // namespace numlib

#endif
