#ifndef ADMIXSWEEP_CERTIFY_PROOF_H
#define ADMIXSWEEP_CERTIFY_PROOF_H

// The argument of the rectangle certifier (tile_certify.h): why its verdicts
// hold at every grid point. The steps are cited by number where the code
// enforces their conditions (interval_ops.h, interval_model.h,
// certify_check.h, certify_walk.h). This header holds no code.
//
// Why a verdict holds for every grid point of a rectangle
// -------------------------------------------------------
// 1. Rounding to nearest is monotone: x <= y implies fl(x) <= fl(y) for all
//    reals x, y, overflow to an infinity and subnormal results included.
//
// 2. Every operation of the point evaluation (the order of kernel_plane.h for
//    the frequencies, of allele_chisq in stats.h for the statistics) takes one
//    or two doubles that are themselves computed at the point, and plane terms
//    that are fixed over the rectangle. Suppose intervals [x] and [y] hold
//    those doubles at every point of the rectangle. Then the interval formed
//    by interval_ops.h holds the operation's result at every point:
//      s * x, x / s (s a plane term, s != 0 for the quotient): the real result
//        is monotone in x, rising or falling with the sign of s, so by 1. the
//        rounded one lies between the rounded results at x.lo and x.hi: the
//        smaller and the larger of the two (times, over);
//      x + s, x + y, s - x: monotone in each operand: [x.lo + y.lo,
//        x.hi + y.hi], [s - x.hi, s - x.lo] (plus, minus_from);
//      x * y with x, y >= 0: non-decreasing in both: [x.lo * y.lo,
//        x.hi * y.hi] (the smallest and largest of the four corner products);
//      x / y with x >= 0 and y >= y.lo > 0: [x.lo / y.hi, x.hi / y.lo];
//      (NN * d) * d, the same d twice, NN > 0: non-decreasing in NN; in d,
//        non-increasing where d <= 0 and non-decreasing where d >= 0, and
//        never below 0. Its least value is 0 when d may change sign and the
//        smaller value at the ends of [d] otherwise (at NN.lo); its largest
//        the larger value at the ends (at NN.hi) (squared_times).
//    A quantity used twice (x in a = x * N and in c = (1 - x) * N) is taken
//    as two independent ones: a wider interval, still enclosing. By induction
//    over the operations in the point evaluation's order, every double that
//    the point evaluation computes at any grid point of the rectangle (and at
//    any N of the run) lies in its interval: the doubles themselves, with no
//    change of rounding mode.
//
// 3. The steps of 2. speak of finite operands: an infinity or a NaN breaks
//    them (inf - inf and 0 * inf are NaN, and min/max drop a NaN end). The
//    conditions, each checked where it is named, and otherwise the verdict is
//    kUndecided:
//    (a) terms_ok, rect_ok: every plane term and every h end is at most 2^200
//        in magnitude (so none is a NaN or infinite), the h ranges are not
//        reversed, and the divisors K, 1 - K, K(m), 1 - K(m) are not 0. Then
//        every intermediate of the frequencies before the four divisions is
//        finite (the largest, Jcase(m), is below 2^804), and no division can
//        give a NaN;
//    (b) frequencies_ok: [pA], [pU], [qA], [qU] lie in [0, 1] (this also
//        rules out an overflow in a division), so every operand of the
//        statistic's products is >= 0, as 2. needs for x * y;
//    (c) sizes_ok: 0 < N <= 2^100 and 0 < NN <= 2^101, so that a, b, c, d lie
//        in [0, 2^100], (NN * d) * d below 2^502 and the denominator below
//        2^405: all finite;
//    (d) statistic: the divisor interval of X lies above 0, and X.hi is
//        finite.
//
// 4. The verdict at a finite c, with X1 in [l1, u1] and X2 in [l2, u2] at
//    every point (verdict):
//    - l1 > c and l2 > c: X1 - c and X2 - c are > 0 at every point (a
//      difference of two different doubles never rounds to 0: below 2^-1022
//      it is exact), so their product is > 0, or +0 on underflow, or +inf:
//      >= 0, kAgree. u1 < c and u2 < c likewise.
//    - l1 > c and fl(fl(l1 - c) * fl(u2 - c)) < 0: at every point
//      fl(X1 - c) >= fl(l1 - c) > 0 and fl(X2 - c) <= fl(u2 - c) < 0 (by 1.),
//      so the real product of the two is at most fl(l1 - c) * fl(u2 - c) and
//      the rounded one at most fl(fl(l1 - c) * fl(u2 - c)) < 0: discordant,
//      X1 above, X2 below: kSpurious. The bound matters only where the
//      product of the distances can underflow to -0 (which counts as
//      agreement): for c above about 2^-484 the distances are at least the
//      spacing of doubles near c and their product cannot underflow; below,
//      the test leaves such rectangles undecided. For c >= 2^-460 (the
//      bound the kernel's comparisons use) both distances are at least
//      2^-513, their product at most -2^-1026, and the test is u2 < c itself,
//      so verdict takes that comparison (the same words, one product fewer).
//    - u1 < c and fl(fl(u1 - c) * fl(l2 - c)) < 0: kMasked, the mirror case.
//    Anything else is kUndecided; a point on c, or with a NaN statistic, lies
//    only in rectangles left undecided.

#endif
