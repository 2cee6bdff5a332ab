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
//   F1 = fl(x~ + y~), F2 = fl(cx~ + cy~), F3 = fl(x~ + cx~), F4 = fl(y~ + cy~),
//   W~ = fl(fl(F1 * F2) * fl(F3 * F4)), r_W = fl(1 / W~),
//   lo = max(fl(t~ - kFilterSigma), 0), hi = fl(t~ + kFilterSigma),
//   S_lo = fl(fl(fl(lo * lo) * r_W) * kFilterDown),
//   S_hi = fl(fl(fl(hi * hi) * r_W) * kFilterUp),
// and at each N decides X_e > c where fl(N * S_lo) > c and X_e < c where
// fl(N * S_hi) < c; anywhere else the point is undecided and evaluated
// literally.
//
// Conditions (each tested as a comparison that NaN fails):
//   (C1) x~, y~, cx~, cy~ >= 2^-40 (so all four lie in [2^-40, 1]);
//   (C2) F1 >= 2^-20 and F2 >= 2^-20 (F3, F4 >= 1/2 follow from C1: one of
//        x~, 1 - x~ is at least 1/2);
//   (C3) every N of the call in [2^-60, 2^60];
//   (C4) every critical value in [2^-460, 2^512] (split_sink.h: the range in
//        which comparisons count as the products do).
// A lane failing C1 or C2 gets S_lo = 0 and S_hi = +infinity: it is decided
// at no N and no critical value. A call failing C3 or C4 is not filtered at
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
// Step 4, W. Each literal factor is the filter's up to 2 delta absolutely and
// one rounding: by C2 (F >= 2^-20) F_e = F (1 + phi), |phi| <= 2^-29 + 1.01 u;
// with the three roundings of W~, |W_e / W~ - 1| <= 2^-26 = omega.
//
// Step 5, the scales. The chain to S_hi has five roundings (hi, the square,
// r_W, the product, the factor; the factor 2 is exact), none underflowing:
// hi >= sigma, 2^-80 <= W~ <= 4.01 so r_W <= 2^80. A nonzero lo is at least
// 2^-99 (t~ and sigma are multiples of 2^-99 when t~ > sigma), so S_lo >=
// 2^-203. With kFilterUp = 2 (1 + 2^-24) and kFilterDown = 2 (1 - 2^-24),
//   (1 + 2^-24)(1 - u)^5 >= (1 + gamma_16) / (1 - omega) and
//   (1 - 2^-24)(1 + u)^5 <= (1 - gamma_16) / (1 + omega),
// so S_lo <= X_e / N <= S_hi in real arithmetic.
//
// Step 6, the decision. Rounding is monotone and c is a double: fl(N * S) >
// c implies N * S > c, and fl(N * S) < c implies N * S < c. So a decided X_e
// is finite and strictly on the decided side of c, and N * S stays below
// 2^142. For N >= N_min, fl(N * S_lo) >= fl(N_min * S_lo) (S_lo >= 0), and
// for N <= N_max, fl(N * S_hi) <= fl(N_max * S_hi): a side decided at the
// least N of a call (above) or at the greatest (below) holds at every N of it.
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

#endif
