#ifndef ADMIXSWEEP_FILTER_PROOF_H
#define ADMIXSWEEP_FILTER_PROOF_H

// The verdict filter of the plane kernel (filter_bound.h, plane_block.h):
// why a point it decides has exactly the verdict of the literal evaluation,
// and the constants the argument fixes. Plain constants only: any source may
// include it.
//
// Notation. u = 2^-53, gamma_k = k u / (1 - k u), theta_k any real with
// |theta_k| <= gamma_k; (1 + theta_j)(1 + theta_k) = 1 + theta_(j+k) and
// (1 + theta_j) / (1 + theta_k) = 1 + theta_(j+k) (standard rounding-error
// algebra: every IEEE operation whose result is normal has a relative error
// of at most u).
//
// The literal evaluation (plane_model.h). The numerators n of pA, pU, qA, qU
// are formed, then x_e = fl(n / K) for each frequency with its denominator K,
// cx_e = fl(1 - x_e), and chisq_c(x, y, cx, cy, N, NN) with NN = N + N.
//
// The filter. It forms the same numerators with the same operations (the
// same bits), the reciprocal r = fl(1 / K) once per plane (set to NaN when
// |r| < 2^-1021, so that a subnormal reciprocal never enters), and
//   x~ = fl(n * r),  cx~ = fl(1 - x~)    (the same for y),
//   D~ = fl(fl(x~ * cy~) - fl(y~ * cx~)), t~ = |D~|,
//   F1 = fl(x~ + y~), F2 = fl(cx~ + cy~), W~ = fl(F1 * F2),
//   lo = max(fl(t~ - kFilterSigma), 0), hi = fl(t~ + kFilterSigma),
//   A_lo = fl(fl(lo * lo) * kFilterDown), A_hi = fl(fl(hi * hi) * kFilterUp),
// and at each N and critical value c decides X_e > c where
// fl(N * A_lo) > fl(c * W~) and X_e < c where fl(N * A_hi) < fl(c * W~);
// anywhere else the point is undecided and evaluated literally.
//
// Conditions (tested on minima, which pass over a NaN operand; but a NaN x~
// or y~ makes F1, F2 and so W~ NaN, and every comparison with c * W~ fails):
//   (C1) x~, y~, cx~, cy~ >= 2^-40 (so all four lie in [2^-40, 1]);
//   (C2) F1 >= 2^-20 and F2 >= 2^-20 (F3, F4 >= 1/2 follow from C1: one of
//        x~, 1 - x~ is at least 1/2);
//   (C3) every N of the call in [2^-60, 2^60];
//   (C4) every critical value in [2^-460, 2^512] (split_sink.h: the range in
//        which comparisons count as the products do).
// A lane failing C1 or C2 gets W~ = NaN: it is decided at no N and no
// critical value. A call failing C3 or C4 is not filtered at
// all. So a zero divisor (r infinite or NaN), an infinite or NaN operand, a
// frequency outside (0, 1) or within 2^-40 of its ends, and critical values
// near the underflow limit all end undecided, never with a wrong verdict.
//
// Step 1, the frequencies. r = (1/K)(1 + theta_1) is normal by the guard, and
// x~ = (n/K)(1 + theta_2) is normal by C1, x_e = (n/K)(1 + theta_1), so
// |x_e - x~| <= 3.1 u (x~ <= 1). cx~ = (1 - x~)(1 + theta_1) and
// cx_e = (1 - x_e)(1 + theta_1) give |cx_e - cx~| <= 3.1 u + 2.01 u. So each
// literal frequency and complement lies within delta = 2^-50 = 8 u of the
// filter's; by C1 all eight are positive (>= 2^-40 - 2^-50).
//
// Step 2, the literal statistic. With positive operands and no underflow
// (below), a = x N (1 + theta_1) etc.; the sums have no cancellation, so
// den = N^4 W_e (1 + theta_11) with W_e = (x+y)(cx+cy)(x+cx)(y+cy) over the
// literal frequencies; fl(a * d) = x cy N^2 (1 + theta_3), so
// diff = N^2 (D_e + E)(1 + theta_1) with D_e = x cy - y cx and
// |E| <= gamma_3 M_e, M_e = x cy + y cx <= 2.01; the numerator is
// 2 N^5 (D_e + E)^2 (1 + theta_4) (N + N is exact) and
//   X_e = 2 N (D_e + E)^2 / W_e (1 + theta_16).
// Underflow: by C1 and C3 a >= 2^-101, products of two >= 2^-202, den >=
// 2^-404; a nonzero diff is a difference of doubles >= 2^-202 and so at least
// 2^-254, the numerator at least 2^-567 and X_e at least 2^-811; a zero diff
// gives X_e = 0 and E = -D_e, within the bound. Overflow: a <= 2^60, den <=
// 2^244, numerator <= 2^302.
//
// Step 3, the filter's |D|. |D_e - (x~ cy~ - y~ cx~)| <= 4 delta + 2 delta^2
// (each operand <= 1), the two roundings of D~ add at most 4.1 u, and
// gamma_3 M_e <= 6.1 u: so |D_e| - gamma_3 M_e >= t~ - 42.3 u and
// |D_e| + gamma_3 M_e <= t~ + 42.3 u, inside kFilterSigma = 64 u. Hence
//   2 N (t~ - sigma)_+^2 / W_e (1 - gamma_16) <= X_e
//                                  <= 2 N (t~ + sigma)^2 / W_e (1 + gamma_16).
//
// Step 4, W. The literal (x + cx)(y + cy) is within (1 +- u)^2 of 1 in real
// arithmetic (cx_e = 1 - x_e up to u (1 - x_e)), so W_e = F1_e F2_e (1 +-
// 2.01 u). Each of F1_e, F2_e is the filter's up to 2 delta absolutely and
// one rounding: by C2 (F >= 2^-20) F_e = F (1 + phi), |phi| <= 2^-29 + 1.01 u;
// with the rounding of W~, |W_e / W~ - 1| <= 2^-27 = omega.
//
// Step 5, the bracket. The chains to A_lo and A_hi have three roundings each
// (lo or hi, the square, the factor), c * W~ one and N * A one, none
// underflowing or overflowing: hi >= sigma; a nonzero lo is at least 2^-99
// (t~ and sigma are multiples of 2^-99 when t~ > sigma), so A_lo >= 2^-198
// and N * A_lo >= 2^-258; A_hi <= 2.01 and N * A_hi <= 2^62; 2^-500 <= c * W~
// <= 2^515. If fl(N * A_lo) > fl(c * W~), then
//   c < N A_lo (1 + u) / ((1 - u) W~)
//     <= N 2 (t~ - sigma)^2 (1 - 2^-24)(1 + u)^5 / ((1 - u) W~)
//     <= 2 N (t~ - sigma)^2 (1 - gamma_16) / (W_e) <= X_e,
// as (1 - 2^-24)(1 + u)^5 / (1 - u) <= (1 - gamma_16) / (1 + omega); and if
// fl(N * A_hi) < fl(c * W~), then by the same steps with kFilterUp = 2 (1 +
// 2^-24) and (1 + 2^-24)(1 - u)^5 / (1 + u) >= (1 + gamma_16) / (1 - omega),
// X_e < c. (Rounding is monotone and both sides are rounded products; the
// slack 2^-24 dwarfs every u term.)
//
// Step 6, every N at once. A decided X_e is finite and strictly on the
// decided side of c. For N >= N_min, fl(N * A_lo) >= fl(N_min * A_lo)
// (A_lo >= 0), and for N <= N_max, fl(N * A_hi) <= fl(N_max * A_hi): a side
// decided at the least N of a call (above) or at the greatest (below) holds
// at every N of it.
//
// Step 7, the verdict. For finite statistics strictly off every critical
// value in C4's range, the counting rule's product (X1 - c)(X2 - c) is
// nonzero with the sign of its factors and never NaN (split_sink.h), so the
// verdicts follow from the sides alone. The sinks receive, for a decided
// statistic, a stand-in with the same sides of every critical value: 0 below
// the least, else nextafter(c_k, +inf) for the greatest c_k below X_e. X_e is
// a double above c_k and below the next critical value, so the stand-in lies
// in the same interval; the sinks' X1 > X2 weight matters only for statistics
// on opposite sides of a value, where it follows from the sides too.
//
// Step 8, counts from the sides (counting kernels). For one statistic of one
// lane and one critical value c, let Above be the N of the call with
// fl(N * A_lo) > fl(c * W~) and Below those with fl(N * A_hi) < fl(c * W~).
// By C3 every N is positive, and A_lo, A_hi >= 0, so fl(N * A) is a
// nondecreasing function of N (monotone rounding): Above is an upper set of
// the call's N by value (with N in it, every N' >= N of the call), Below a
// lower set, whatever the order and repetitions of the N. A_lo <= A_hi
// (lo <= hi, kFilterDown < kFilterUp, monotone rounding), so no N is in
// both; and |Above| + |Below| equals the number of N exactly when every N is
// decided. A NaN W~ fails every comparison and leaves both empty. Two upper
// sets of the same N are nested, so the N at which both statistics are
// decided above c number min(|Above1|, |Above2|), and those at which both are
// decided below min(|Below1|, |Below2|). When every N is decided for both, the
// counting rule agrees (Step 7: the product is positive) exactly at those N
// and disagrees at the others, so the count of agreeing N is the sum of the
// two minima: the vector's counts are taken whole, with no statistic formed.
// A lane with any N undecided leaves its vector to the per-N path above.
//
// Step 9, sides from a progression (counting kernels, SizeProgression in
// filter_bound.h). Let S_0 <= ... <= S_(n-1) be the call's N sorted, n >= 2,
// f = S_0, d = fl(fl(S_(n-1) - f) / (n - 1)) > 0, E_i = fl(fl(i * d) + f)
// for integers i, dev the greatest fl(|fl(S_i - E_i)|) over i < n, and
// m = fl(2 dev + S_(n-1) 2^-50). (The progression is used only where
// dev <= d 2^-20, so that its quotients are rarely wrong; correctness does
// not depend on it.) For one lane, statistic and critical value take any
// integer k in [0, n] held in a double (the kernel takes the quotient
// ceil((c W~ / A_hi - f) / d) clamped to [0, n], a NaN going to 0: right or
// wrong, it is only a guess). The lane is proven at k when
//   (k = n or fl(fl(E_k - m) * A_lo) > fl(c W~)) and
//   (k = 0 or fl(fl(E_(k-1) + m) * A_hi) < fl(c W~)),
// E_k formed by the same operations on the same operands as above (so the
// same bits: no contraction). Then fl(E_k - m) <= S_k: |S_i - E_i| <= dev /
// (1 - u), m >= (2 dev + S_(n-1) 2^-50)(1 - u), so E_k - m <= S_k -
// S_(n-1) 2^-50 (1 - u), and the rounding of E_k - m adds at most u |E_k -
// m| <= 2 S_(n-1) 2^-53 (dev <= S_(n-1) 2^-20); in the same way
// fl(E_(k-1) + m) >= S_(k-1). By monotone rounding (A_lo, A_hi >= 0, any
// sign of the bounds) fl(S_k * A_lo) > fl(c W~) and fl(S_(k-1) * A_hi) <
// fl(c W~): S_k is in Above and S_(k-1) in Below, so (Step 8: upper and
// lower sets) the n - k sorted N from S_k on are in Above and the k before
// it in Below; the sets are disjoint, so |Above| = n - k and |Below| = k
// exactly and every N is decided. A NaN W~ fails every comparison, and
// k = 0 and k = n cannot both hold, so such a lane is never proven. A bound
// that is negative or underflows only makes its product smaller (or not
// larger) and the lane unproven, never wrongly proven. By C3 nothing
// overflows (E_k <= 2^61, A <= 2.01). A vector with a lane not proven is
// counted as in Step 8.
namespace admixsweep {

// The least run of N for which the filter pays: its work per point (the
// bracket, about as many operations as the frequencies' four divisions and
// the statistics at three N) is repaid only over longer runs of N, where
// most points are decided once for every N (measured on the benchmark's
// coarse grid: break-even near 9 N; bench/filter_bench.cpp). Shorter runs
// are evaluated literally.
constexpr int kFilterLeastSizes = 10;

// The same for the counting kernels, whose vectors over a progression of N
// are counted from the sides at once (Step 9): measured break-even near 5 N
// on the benchmark's coarse grid (1.02x at 5 N, 1.42x at 8, 0.74x at 3).
constexpr int kFilterLeastSizesCounts = 6;

constexpr double kFilterFloor = 0x1p-40;          // C1
constexpr double kFilterSumFloor = 0x1p-20;       // C2
constexpr double kFilterNFrom = 0x1p-60;          // C3
constexpr double kFilterNTo = 0x1p60;             // C3
constexpr double kFilterCriticalFrom = 0x1p-460;  // C4
constexpr double kFilterCriticalTo = 0x1p512;     // C4
constexpr double kFilterReciprocalFloor = 0x1p-1021;
constexpr double kFilterSigma = 0x1p-47;  // 64 u, the slack of |D|
constexpr double kFilterUp = 2.0 * (1.0 + 0x1p-24);
constexpr double kFilterDown = 2.0 * (1.0 - 0x1p-24);

}  // namespace admixsweep

#endif
