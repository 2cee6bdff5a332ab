#ifndef NUMLIB_LINALG_H
#define NUMLIB_LINALG_H

#include <cstdint>

// Dense linear algebra on row-pointer matrices as made by dmatrix (arrays.h),
// indexed from 1 in both dimensions, and on vectors as made by dvector,
// indexed from 1. Element 0 of any row or vector is never touched. All
// arithmetic is plain IEEE double, each intermediate rounded, in the order
// written below: results are reproducible bit for bit. No routine allocates a
// matrix; scratch vectors come from dvector and are released before return.
// Nothing is validated: symmetry, definiteness, sizes and distinctness of the
// arguments are the caller's to guarantee.

namespace numlib {

// dsign: sign transfer. Returns |a| when b >= 0 and -|a| when b < 0; a
// negative zero b counts as >= 0 (result |a|), and so does a NaN b. Exact.
double dsign(double a, double b);

// tridiag: Householder reduction of a real symmetric matrix A of order n to
// tridiagonal form T, with A = Q * T * Q^T and Q orthogonal.
//   a: n x n matrix, in and out. Only the lower triangle, diagonal included
//      (a[i][j], j <= i), is read; the strict upper triangle is overwritten
//      without being read. On return a holds Q.
//   d: vector over 1..n, out: the diagonal of T.
//   e: vector over 1..n, out: e[i] (i = 2..n) couples rows i-1 and i of T;
//      e[1] = 0.
// A row whose off-diagonal part is exactly zero takes no transformation, so a
// diagonal input leaves Q = I and d equal to the diagonal. n = 1 gives
// d[1] = a[1][1] and Q = [1]. An order n < 1 lies outside the contract: the
// call returns without touching a, d or e. Cost about (4/3) n^3 for the
// reduction plus (4/3) n^3 for the accumulation of Q.
void tridiag(double** a, std::int32_t n, double* d, double* e);

// tqli: all eigenvalues and eigenvectors of a real symmetric matrix of order n,
// by Householder reduction (tridiag) followed by QL iteration with implicit
// shifts on the tridiagonal matrix, the rotations carried into a.
//   a: n x n matrix, in and out. Only the lower triangle, diagonal included,
//      is read (the strict upper triangle is overwritten unread). On return
//      column k (a[1..n][k]) is the normalized eigenvector of d[k].
//   d: vector over 1..n, out: the eigenvalues, in no particular order (not
//      sorted; a diagonal input returns them in the order of the diagonal).
// Convergence: a sub-diagonal e[m] counts as zero when |e[m]| + dd, rounded,
// equals dd = |d[m]| + |d[m+1]|. Each eigenvalue may take at most 30 QL
// passes; one that has not split off by then (for example because the input
// holds a NaN) ends the process through runerror with
// "Too many iterations in tqli" (three lines on stderr, exit status 1).
// Accuracy: residuals |A v - lambda v| of a small multiple of n * eps * |A|
// and departures from orthonormality of a small multiple of n * eps (measured
// on random matrices up to n = 200: below 0.2 n eps |A|_F and 0.7 n eps). Range: the hypotenuse of
// a plane rotation is formed as sqrt(f*f + g*g) without rescaling, so a matrix whose coupled
// entries exceed about 1e154 in magnitude overflows (Inf/NaN), and one whose entries all lie below
// about 1e-154 loses precision to subnormals and, below about 1e-162, gets rotations of length 0
// that make no progress; both usually end the process with the message above. Takes a scratch
// vector of n reals from dvector (allocation failure ends the process through dvector). An order n
// < 1 lies outside the contract: the call returns without touching a or d and allocates nothing.
void tqli(double** a, double* d, std::int32_t n);

// cholinv: inverse and determinant of a symmetric positive-definite matrix A
// of order n through its Cholesky factor L (A = L * L^T).
//   a: n x n matrix, in and out. Only the upper triangle, diagonal included
//      (a[i][j], j >= i), is read; the strict lower triangle is overwritten
//      without being read. On return a holds L^-1: its lower triangle and
//      diagonal, with 0.0 in every element above the diagonal.
//   b: n x n matrix distinct from a, out: A^-1 = (L^-1)^T * L^-1.
// Returns det A as the product of the n pivots (the squares of L's diagonal),
// taken from the first row to the last starting from 1.0; n = 0 returns 1.0
// and writes nothing. Positive definiteness is not checked and nothing is
// printed: a pivot of zero or below enters the determinant unchanged and its
// square root (0 or NaN) is divided by, so a and b then carry Inf or NaN and
// the result is <= 0 or NaN. Accuracy: for a well-conditioned A,
// |A * A^-1 - I| of a small multiple of n * eps * cond(A). Takes a scratch
// vector over 1..n from dvector (n < 0 therefore ends the process with
// dvector's allocation failure).
double cholinv(double** a, double** b, std::int32_t n);

// dmatprod: r = x * y, with r[i][j] = sum over k = 1..nk of x[i][k] * y[k][j],
// summed from k = 1 upward starting from 0.0.
//   r: nr x nc matrix, out, distinct from x and y.
//   x: nr x nk matrix; y: nk x nc matrix.
// nk = 0 sets every element of r to 0.0; nr or nc <= 0 leaves r untouched.
// Error: at most about nk * eps * sum_k |x[i][k] * y[k][j]| per element.
void dmatprod(double** r, double** x, double** y, std::int32_t nr, std::int32_t nc,
              std::int32_t nk);

// dtranspose: t = x^T, t[j][i] = x[i][j] for i = 1..nr, j = 1..nc; the 8 bytes
// of each element are copied unchanged (NaN payloads and -0.0 included).
//   t: nc x nr matrix, out, distinct from x.
//   x: nr x nc matrix.
// nr or nc <= 0 leaves t untouched. Exact.
void dtranspose(double** t, double** x, std::int32_t nr, std::int32_t nc);

}  // namespace numlib

#endif
