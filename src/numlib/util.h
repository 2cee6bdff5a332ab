#ifndef NUMLIB_UTIL_H
#define NUMLIB_UTIL_H

// Small stateless integer and real routines: minimum and maximum, powers by an integer exponent,
// and mixed-radix index packing. They allocate nothing and report nothing. All integer
// arithmetic is 32-bit two's complement.

namespace numlib {

// imin(a, b): b if a > b, otherwise a. imax(a, b): b if a < b, otherwise a. Signed comparison;
// equal arguments give their common value. Exact, cannot fail.
int imin(int a, int b);
int imax(int a, int b);

// ipow(base, n) = base^n by n repeated multiplications starting from 1, each product wrapped to
// 32-bit two's complement (ipow(2, 31) = -2^31, ipow(2, 32) = 0). n <= 0 gives 1, ipow(0, 0)
// included. Exact modulo 2^32; no undefined behaviour on overflow. Takes max(n, 0) steps.
int ipow(int base, int n);

// dpow(x, n) = x^n as (((1.0 * x) * x) * ... ) * x, n factors, every product rounded to double:
// not squaring and not pow(), so the last bits can differ from a correctly rounded power
// (relative error at most about (n - 1) * 2^-53 while no product overflows or underflows). n <= 0
// gives 1.0; there is no reciprocal for negative n (dpow(2.0, -1) = 1.0). IEEE special values
// propagate as the products give them (dpow(0.0, 0) = 1.0). Takes max(n, 0) steps.
double dpow(double x, int n);

// Mixed-radix codes over positions 1..n, least significant first: digits d[1..n], radices
// r[1..n] (digit k has r[k] values 0..r[k]-1; element 0 of either vector is never read).
//   code = d[1] + r[1] d[2] + r[1] r[2] d[3] + ... + (r[1] ... r[n-1]) d[n].
// r[n] bounds the code range 0 <= code < r[1] ... r[n] but enters no place value.
//
// packindex: the code of d[1..n]; reads d[1..n] and r[1..n-1]. n <= 1 gives d[1]. No digit is
// compared with its radix. Every place value times its digit, and the sum, must fit in 32 bits.
int packindex(const int* d, int n, const int* r);

// unpackindex: writes into d[1..n] the digits of code, from position n down, each the quotient
// (truncated toward zero) by its place value and the remainder carried on with the sign of code.
// d[n] is the full quotient, not reduced modulo r[n], so codes beyond the range give d[n] >= r[n];
// a negative code gives digits that are negative or zero. packindex of the digits written gives
// code back for every code; digits 0 <= d[k] < r[k] survive packing and unpacking unchanged.
// Requires n >= 1, r[k] >= 1 for k = 1..n, and r[1] ... r[n] within 32 bits: outside that the
// result is undefined (checked only by assertions in debug builds). Reads r[1..n], writes d[1..n].
void unpackindex(int code, int* d, int n, const int* r);

}  // namespace numlib

#endif
