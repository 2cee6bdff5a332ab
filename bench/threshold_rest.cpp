#include "threshold_rest.h"

#include <algorithm>
#include <cmath>
#if defined(__AVX2__)
#include <immintrin.h>
#endif

#include "bench_grids.h"
#include "driver/model/stats.h"
#include "driver/model/thresholds.h"

// Why each interval check below encloses every double the point evaluation
// forms: rounding to nearest is monotone, and each operation is monotone in
// the operand that varies, with a direction fixed by the plane's constants.
//
// - X2 over hm in [ha, hb]: D = cm + Rqm * hm, P = D * Am, qA = (P + Bpm) / Km,
//   qU = (oneBpm - P) / oneKm are each monotone in hm (Km, oneKm > 0), so
//   their values at ha and hb bound them.
// - X1 over S in [Sa, Sb]: pA = S / K is non-decreasing in S (K > 0). T is
//   bounded by L - Sb <= T <= U - Sa, where L <= S + T <= U holds at every
//   point of the plane (bounds from the rows' and columns' terms below), and
//   pU = T / oneK is non-decreasing in T (oneK > 0).
// - The statistic over x in [x0, x1], y in [y0, y1] inside [0, 1], N > 0:
//   a, b non-decreasing in x, y; c, d non-increasing; the products and sums of
//   non-negative operands non-decreasing in each; e = ad - bc non-decreasing in
//   ad and non-increasing in bc; (NN * e) * e non-decreasing in |e| on each
//   side of 0 and >= 0; the quotient of a numerator >= 0 by a denominator > 0
//   non-decreasing in the one and non-increasing in the other.
// - A side is taken only from finite ends strictly on one side of c, and c is
//   far above 2^-460, so a discordant product cannot round to 0.

namespace bench {

namespace as = admixsweep;

namespace {

const double kCritical[2] = {as::kThreshold5, as::kThreshold1};

// Encloses allele_chisq(x, y, N) for x in [x0, x1] and y in [y0, y1]; false
// when the conditions above fail or an end is not finite.
bool chisq_range(double x0, double x1, double y0, double y1, double N, double& lo, double& hi) {
    if (!(0 <= x0 && x0 <= x1 && x1 <= 1 && 0 <= y0 && y0 <= y1 && y1 <= 1)) return false;
    const double a0 = x0 * N, a1 = x1 * N, b0 = y0 * N, b1 = y1 * N;
    const double c0 = (1 - x1) * N, c1 = (1 - x0) * N, d0 = (1 - y1) * N, d1 = (1 - y0) * N;
    const double e0 = a0 * d0 - b1 * c1, e1 = a1 * d1 - b0 * c0;
    const double NN = N + N;
    const double s0 = NN * e0 * e0, s1 = NN * e1 * e1;
    double n0, n1;
    if (e0 >= 0) {
        n0 = s0;
        n1 = s1;
    } else if (e1 <= 0) {
        n0 = s1;
        n1 = s0;
    } else {
        n0 = 0;
        n1 = std::max(s0, s1);
    }
    const double den0 = (a0 + b0) * (c0 + d0) * (a0 + c0) * (b0 + d0);
    const double den1 = (a1 + b1) * (c1 + d1) * (a1 + c1) * (b1 + d1);
    if (!(den0 > 0) || !std::isfinite(den1) || !std::isfinite(n1)) return false;
    lo = n0 / den1;
    hi = n1 / den0;
    return std::isfinite(hi);
}

// The frequency ranges of one interval of the value axis (see the argument
// at the top): x for pA or qA, y for pU or qU.
inline void ranges_one(int statistic, const double* p, double L, double U, double lo, double hi,
                       double& xl, double& xh, double& yl, double& yh, bool& valid) {
    if (statistic == 0) {
        const double span = 0x1p-50;
        const double Ta = (L - hi) - span * (std::fabs(L) + std::fabs(hi)) - 0x1p-1000;
        const double Tb = (U - lo) + span * (std::fabs(U) + std::fabs(lo)) + 0x1p-1000;
        xl = lo / p[as::kTermK];
        xh = hi / p[as::kTermK];
        yl = Ta / p[as::kTermOneK];
        yh = Tb / p[as::kTermOneK];
        valid = true;
        return;
    }
    const double P0 = (p[as::kTermCm] + p[as::kTermRqm] * lo) * p[as::kTermAm];
    const double P1 = (p[as::kTermCm] + p[as::kTermRqm] * hi) * p[as::kTermAm];
    const double a = (P0 + p[as::kTermBpm]) / p[as::kTermKm];
    const double b = (P1 + p[as::kTermBpm]) / p[as::kTermKm];
    const double c = (p[as::kTermOneBpm] - P0) / p[as::kTermOneKm];
    const double d = (p[as::kTermOneBpm] - P1) / p[as::kTermOneKm];
    valid = a == a && b == b && c == c && d == d;
    xl = std::min(a, b);
    xh = std::max(a, b);
    yl = std::min(c, d);
    yh = std::max(c, d);
}

// The sides of one interval at both critical values (+1 above, -1 below,
// 0 undecided).
inline void sides_one(int statistic, const double* p, double L, double U, double lo, double hi,
                      double N, double& s5, double& s1) {
    double xl, xh, yl, yh, Xl = 0, Xh = 0;
    bool valid;
    ranges_one(statistic, p, L, U, lo, hi, xl, xh, yl, yh, valid);
    const bool ok = valid && chisq_range(xl, xh, yl, yh, N, Xl, Xh);
    s5 = ok && Xl > kCritical[0] ? 1.0 : ok && Xh < kCritical[0] ? -1.0 : 0.0;
    s1 = ok && Xl > kCritical[1] ? 1.0 : ok && Xh < kCritical[1] ? -1.0 : 0.0;
}

#if defined(__AVX2__)
// sides_one for four intervals at once, the same operations lane by lane.
inline void sides_four(int statistic, const double* p, double L, double U, const double* lo,
                       const double* hi, const double* N, double* s5, double* s1) {
    const __m256d vlo = _mm256_loadu_pd(lo), vhi = _mm256_loadu_pd(hi);
    const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
    const __m256d absmask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL));
    const __m256d big = _mm256_set1_pd(0x1.fffffffffffffp+1023);
    __m256d x0, x1, y0, y1, valid;
    if (statistic == 0) {
        const __m256d vL = _mm256_set1_pd(L), vU = _mm256_set1_pd(U);
        const __m256d span = _mm256_set1_pd(0x1p-50), tiny = _mm256_set1_pd(0x1p-1000);
        const __m256d K = _mm256_set1_pd(p[as::kTermK]), oneK = _mm256_set1_pd(p[as::kTermOneK]);
        const __m256d aL = _mm256_and_pd(vL, absmask), aU = _mm256_and_pd(vU, absmask);
        const __m256d Ta = _mm256_sub_pd(
            _mm256_sub_pd(_mm256_sub_pd(vL, vhi),
                          _mm256_mul_pd(span, _mm256_add_pd(aL, _mm256_and_pd(vhi, absmask)))),
            tiny);
        const __m256d Tb = _mm256_add_pd(
            _mm256_add_pd(_mm256_sub_pd(vU, vlo),
                          _mm256_mul_pd(span, _mm256_add_pd(aU, _mm256_and_pd(vlo, absmask)))),
            tiny);
        x0 = _mm256_div_pd(vlo, K);
        x1 = _mm256_div_pd(vhi, K);
        y0 = _mm256_div_pd(Ta, oneK);
        y1 = _mm256_div_pd(Tb, oneK);
        valid = _mm256_cmp_pd(zero, zero, _CMP_EQ_OQ);
    } else {
        const __m256d cm = _mm256_set1_pd(p[as::kTermCm]), Rqm = _mm256_set1_pd(p[as::kTermRqm]);
        const __m256d Am = _mm256_set1_pd(p[as::kTermAm]), Bpm = _mm256_set1_pd(p[as::kTermBpm]);
        const __m256d oneBpm = _mm256_set1_pd(p[as::kTermOneBpm]);
        const __m256d Km = _mm256_set1_pd(p[as::kTermKm]);
        const __m256d oneKm = _mm256_set1_pd(p[as::kTermOneKm]);
        const __m256d P0 = _mm256_mul_pd(_mm256_add_pd(cm, _mm256_mul_pd(Rqm, vlo)), Am);
        const __m256d P1 = _mm256_mul_pd(_mm256_add_pd(cm, _mm256_mul_pd(Rqm, vhi)), Am);
        const __m256d a = _mm256_div_pd(_mm256_add_pd(P0, Bpm), Km);
        const __m256d b = _mm256_div_pd(_mm256_add_pd(P1, Bpm), Km);
        const __m256d c = _mm256_div_pd(_mm256_sub_pd(oneBpm, P0), oneKm);
        const __m256d d = _mm256_div_pd(_mm256_sub_pd(oneBpm, P1), oneKm);
        valid = _mm256_and_pd(_mm256_cmp_pd(a, b, _CMP_ORD_Q), _mm256_cmp_pd(c, d, _CMP_ORD_Q));
        x0 = _mm256_min_pd(a, b);
        x1 = _mm256_max_pd(a, b);
        y0 = _mm256_min_pd(c, d);
        y1 = _mm256_max_pd(c, d);
    }
    const __m256d vN = _mm256_loadu_pd(N), NN = _mm256_add_pd(vN, vN);
    __m256d in = _mm256_and_pd(valid, _mm256_cmp_pd(zero, x0, _CMP_LE_OQ));
    in = _mm256_and_pd(in, _mm256_cmp_pd(x0, x1, _CMP_LE_OQ));
    in = _mm256_and_pd(in, _mm256_cmp_pd(x1, one, _CMP_LE_OQ));
    in = _mm256_and_pd(in, _mm256_cmp_pd(zero, y0, _CMP_LE_OQ));
    in = _mm256_and_pd(in, _mm256_cmp_pd(y0, y1, _CMP_LE_OQ));
    in = _mm256_and_pd(in, _mm256_cmp_pd(y1, one, _CMP_LE_OQ));
    const __m256d a0 = _mm256_mul_pd(x0, vN), a1 = _mm256_mul_pd(x1, vN);
    const __m256d b0 = _mm256_mul_pd(y0, vN), b1 = _mm256_mul_pd(y1, vN);
    const __m256d c0 = _mm256_mul_pd(_mm256_sub_pd(one, x1), vN);
    const __m256d c1 = _mm256_mul_pd(_mm256_sub_pd(one, x0), vN);
    const __m256d d0 = _mm256_mul_pd(_mm256_sub_pd(one, y1), vN);
    const __m256d d1 = _mm256_mul_pd(_mm256_sub_pd(one, y0), vN);
    const __m256d e0 = _mm256_sub_pd(_mm256_mul_pd(a0, d0), _mm256_mul_pd(b1, c1));
    const __m256d e1 = _mm256_sub_pd(_mm256_mul_pd(a1, d1), _mm256_mul_pd(b0, c0));
    const __m256d q0 = _mm256_mul_pd(_mm256_mul_pd(NN, e0), e0);
    const __m256d q1 = _mm256_mul_pd(_mm256_mul_pd(NN, e1), e1);
    const __m256d pos = _mm256_cmp_pd(e0, zero, _CMP_GE_OQ);
    const __m256d neg = _mm256_cmp_pd(e1, zero, _CMP_LE_OQ);
    const __m256d qmax = _mm256_blendv_pd(q0, q1, _mm256_cmp_pd(q0, q1, _CMP_LT_OQ));
    const __m256d n0 = _mm256_blendv_pd(_mm256_blendv_pd(zero, q1, neg), q0, pos);
    const __m256d n1 = _mm256_blendv_pd(_mm256_blendv_pd(qmax, q0, neg), q1, pos);
    const __m256d den0 =
        _mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(_mm256_add_pd(a0, b0), _mm256_add_pd(c0, d0)),
                                    _mm256_add_pd(a0, c0)),
                      _mm256_add_pd(b0, d0));
    const __m256d den1 =
        _mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(_mm256_add_pd(a1, b1), _mm256_add_pd(c1, d1)),
                                    _mm256_add_pd(a1, c1)),
                      _mm256_add_pd(b1, d1));
    const __m256d Xl = _mm256_div_pd(n0, den1), Xh = _mm256_div_pd(n1, den0);
    __m256d ok = _mm256_and_pd(in, _mm256_cmp_pd(den0, zero, _CMP_GT_OQ));
    ok = _mm256_and_pd(ok, _mm256_cmp_pd(_mm256_and_pd(den1, absmask), big, _CMP_LE_OQ));
    ok = _mm256_and_pd(ok, _mm256_cmp_pd(_mm256_and_pd(n1, absmask), big, _CMP_LE_OQ));
    ok = _mm256_and_pd(ok, _mm256_cmp_pd(_mm256_and_pd(Xh, absmask), big, _CMP_LE_OQ));
    const __m256d minus = _mm256_set1_pd(-1.0);
    for (int k = 0; k < 2; ++k) {
        const __m256d c = _mm256_set1_pd(kCritical[k]);
        const __m256d above = _mm256_and_pd(ok, _mm256_cmp_pd(Xl, c, _CMP_GT_OQ));
        const __m256d below = _mm256_and_pd(ok, _mm256_cmp_pd(Xh, c, _CMP_LT_OQ));
        const __m256d side = _mm256_blendv_pd(_mm256_blendv_pd(zero, minus, below), one, above);
        _mm256_storeu_pd(k == 0 ? s5 : s1, side);
    }
}
#endif

}  // namespace

// Checks the four quarters of [lo, hi] at N (in one vector where there is
// one) and appends the decided ones to the runs of table `w`, in order; an
// undecided quarter is split again, down to max_depth_ levels.
void ThresholdRest::split(int statistic, double N, double lo, double hi, int depth, Runs* runs) {
    const double w = hi - lo;
    double qlo[4], qhi[4], n4[4] = {N, N, N, N}, s5[4], s1[4];
    qlo[0] = lo;
    for (int k = 1; k < 4; ++k) {
        const double m = std::min(lo + (0.25 * k) * w, hi);
        qlo[k] = m;
        qhi[k - 1] = m;
    }
    qhi[3] = hi;
    figures.checks += 4;
#if defined(__AVX2__)
    sides_four(statistic, term_, L_, U_, qlo, qhi, n4, s5, s1);
#else
    for (int k = 0; k < 4; ++k)
        sides_one(statistic, term_, L_, U_, qlo[k], qhi[k], n4[k], s5[k], s1[k]);
#endif
    for (int k = 0; k < 4; ++k) {
        const bool decided = s5[k] != 0 && s1[k] != 0;
        if (!decided && depth + 1 < max_depth_ && qlo[k] < qhi[k]) {
            split(statistic, N, qlo[k], qhi[k], depth + 1, runs);
            continue;
        }
        const double side[2] = {s5[k], s1[k]};
        for (int c = 0; c < 2; ++c) {
            Runs& r = runs[c];
            if (r.side.empty() || r.side.back() != side[c]) {
                r.start.push_back(qlo[k]);
                r.side.push_back(side[c]);
            }
            r.end = qhi[k];
        }
    }
}

// The tables of one statistic at every N w with want[w], over the windows
// w0[w]..w1[w].
void ThresholdRest::build(int statistic, const double* N, const char* want, const double* w0,
                          const double* w1, std::int32_t count) {
    for (std::int32_t w = 0; w < count; ++w) {
        if (!want[w]) continue;
        ++figures.tables;
        Runs* runs = statistic == 0 ? tables_[w].x1 : tables_[w].x2;
        for (int c = 0; c < 2; ++c) {
            runs[c].start.clear();
            runs[c].side.clear();
        }
        split(statistic, N[w], w0[w], w1[w], 0, runs);
    }
}

// The segments of `runs` that the value range [lo, hi] meets, as at most
// kEdges edges: a value v is on side[0], or on side[j + 1] when
// v >= edge[j] (the later edges overriding); unused edges are +infinity. A
// value on the edge of two segments lies in both, and either's side holds.
// False when the range leaves the window or meets more segments.
bool ThresholdRest::edges(const Runs& runs, double lo, double hi, Edges& e) {
    if (!(lo >= runs.start.front() && hi <= runs.end)) return false;
    std::size_t first = 0;
    while (first + 1 < runs.start.size() && runs.start[first + 1] <= lo) ++first;
    std::size_t last = first;
    while (last + 1 < runs.start.size() && runs.start[last + 1] <= hi) ++last;
    if (last - first > static_cast<std::size_t>(kEdges)) return false;
    e.count = static_cast<int>(last - first);
    e.side[0] = runs.side[first];
    for (int j = 0; j < kEdges; ++j) {
        const bool used = j < e.count;
        e.edge[j] = used ? runs.start[first + 1 + j] : INFINITY;
        e.side[j + 1] = used ? runs.side[first + 1 + j] : 0;
    }
    return true;
}

namespace {

// One subpopulation's terms along the rows (h1, share t) or the columns (h2,
// share u): J = Jcase * share and J2 = Jctrl * share, the parts of S and T,
// and hs = share * h, the part of hm; with the range of fl(J + J2), the
// largest |J| + |J2| + |fl(J + J2)|, and whether all are finite.
struct LineTerms {
    double lo, hi, mag;
    bool finite;
};

LineTerms line_terms(const double* h, std::int32_t n, double c, double Rq, double A, double Bp,
                     double oneBp, double share, double* J, double* J2, double* hs) {
    LineTerms out{INFINITY, -INFINITY, 0, true};
    for (std::int32_t i = 0; i < n; ++i) {
        const double P = (c + Rq * h[i]) * A;
        J[i] = (P + Bp) * share;
        J2[i] = (oneBp - P) * share;
        hs[i] = share * h[i];
        const double f = J[i] + J2[i];
        out.lo = std::min(out.lo, f);
        out.hi = std::max(out.hi, f);
        out.mag = std::max(out.mag, std::fabs(J[i]) + std::fabs(J2[i]) + std::fabs(f));
        out.finite = out.finite && std::isfinite(f) && std::isfinite(hs[i]);
    }
    return out;
}

}  // namespace

void ThresholdRest::count(const as::PlaneBatch& batch, std::int32_t plane, const as::TileGrid& grid,
                          const as::GroupSizes& sizes, const as::PlacedRect* rects, std::int32_t n,
                          as::KernelCounts& counts) {
    for (int j = 0; j < as::kPlaneTermCount; ++j) term_[j] = batch.term[j][plane];
    const double* p = term_;
    const double t = p[as::kTermT], u = p[as::kTermU];
    const std::int32_t rows = grid.rows, cols = grid.cols;
    a_.resize(rows);
    a2_.resize(rows);
    th_.resize(rows);
    b_.resize(cols);
    b2_.resize(cols);
    uh_.resize(cols);
    const LineTerms rows_of =
        line_terms(grid.h1, rows, p[as::kTermC1], p[as::kTermRq1], p[as::kTermA1], p[as::kTermBp1],
                   p[as::kTermOneBp1], t, a_.data(), a2_.data(), th_.data());
    const LineTerms cols_of =
        line_terms(grid.h2, cols, p[as::kTermC2], p[as::kTermRq2], p[as::kTermA2], p[as::kTermBp2],
                   p[as::kTermOneBp2], u, b_.data(), b2_.data(), uh_.data());
    const double fa_lo = rows_of.lo, fa_hi = rows_of.hi, fb_lo = cols_of.lo, fb_hi = cols_of.hi;
    const double mag = rows_of.mag, magb = cols_of.mag;
    bool finite = rows_of.finite && cols_of.finite;
    // S + T differs from (a + a2) + (b + b2) by the two roundings of S and T,
    // and each fl(a + a2), fl(b + b2) from its real sum by one rounding: each
    // at most 2^-53 of magnitudes that mag + magb bounds, as are the roundings
    // in forming L and U themselves; 2^-48 leaves room for all of them (and
    // 2^-1000 for subnormal sums).
    const double slack = 0x1p-48 * (mag + magb) + 0x1p-1000;
    L_ = (fa_lo + fb_lo) - slack;
    U_ = (fa_hi + fb_hi) + slack;
    for (int j = 0; j < as::kPlaneTermCount; ++j) finite = finite && std::isfinite(p[j]);
    const bool usable = finite && p[as::kTermK] > 0 && p[as::kTermOneK] > 0 && p[as::kTermKm] > 0 &&
                        p[as::kTermOneKm] > 0;

    std::uint64_t masks = 0;
    for (std::int32_t k = 0; k < n; ++k) masks |= rects[k].sizes;
    tables_.resize(static_cast<std::size_t>(sizes.count));
    // The tables of every N some rectangle is undecided at, over the hull of
    // those rectangles' values (S and hm are monotone in the row and in the
    // column, so a rectangle's corners bound its values).
    const double start = now();
    const std::size_t W = static_cast<std::size_t>(sizes.count);
    w0_.assign(W, INFINITY);
    w1_.assign(W, -INFINITY);
    v0_.assign(W, INFINITY);
    v1_.assign(W, -INFINITY);
    want_.assign(W, 0);
    for (std::int32_t k = 0; k < n; ++k) {
        const as::PlacedRect& q = rects[k];
        const std::int32_t r[2] = {q.row0, q.row0 + q.rows - 1};
        const std::int32_t c[2] = {q.col0, q.col0 + q.cols - 1};
        double s0 = INFINITY, s1 = -INFINITY, m0 = INFINITY, m1 = -INFINITY;
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                const double S = a_[r[i]] + b_[c[j]];
                const double hm = th_[r[i]] + uh_[c[j]];
                s0 = std::min(s0, S);
                s1 = std::max(s1, S);
                m0 = std::min(m0, hm);
                m1 = std::max(m1, hm);
            }
        for (std::size_t w = 0; w < W; ++w) {
            if (!((q.sizes >> w) & 1)) continue;
            w0_[w] = std::min(w0_[w], s0);
            w1_[w] = std::max(w1_[w], s1);
            v0_[w] = std::min(v0_[w], m0);
            v1_[w] = std::max(v1_[w], m1);
        }
    }
    tables_.resize(W);
    for (std::size_t w = 0; w < W; ++w) {
        const double N = sizes.N[w];
        want_[w] = ((masks >> w) & 1) && usable && N > 0 && N <= 0x1p100;
        tables_[w].usable = want_[w] != 0;
    }
    build(0, sizes.N, want_.data(), w0_.data(), w1_.data(), sizes.count);
    build(1, sizes.N, want_.data(), v0_.data(), v1_.data(), sizes.count);
    table_seconds += now() - start;

    for (std::int32_t k = 0; k < n; ++k) {
        const as::PlacedRect& q = rects[k];
        const std::int32_t m = q.rows * q.cols;
        const std::int32_t r0 = q.row0, r1 = q.row0 + q.rows - 1;
        const std::int32_t c0 = q.col0, c1 = q.col0 + q.cols - 1;
        const double S00 = a_[r0] + b_[c0], S01 = a_[r0] + b_[c1], S10 = a_[r1] + b_[c0],
                     S11 = a_[r1] + b_[c1];
        const double h00 = th_[r0] + uh_[c0], h01 = th_[r0] + uh_[c1], h10 = th_[r1] + uh_[c0],
                     h11 = th_[r1] + uh_[c1];
        const double slo = std::min(std::min(S00, S01), std::min(S10, S11));
        const double shi = std::max(std::max(S00, S01), std::max(S10, S11));
        const double hlo = std::min(std::min(h00, h01), std::min(h10, h11));
        const double hhi = std::max(std::max(h00, h01), std::max(h10, h11));
        for (std::int32_t w = 0; w < sizes.count; ++w) {
            if (!((q.sizes >> w) & 1)) continue;
            figures.point_sizes += m;
            const Tables& tw = tables_[w];
            const double N = sizes.N[w];
            Edges e[2][2];  // [critical value][statistic]
            bool known = tw.usable;
            for (int c = 0; c < 2 && known; ++c)
                known = edges(tw.x1[c], slo, shi, e[c][0]) && edges(tw.x2[c], hlo, hhi, e[c][1]);
            std::int64_t yes[2] = {0, 0}, none[2] = {0, 0};
            if (!known) {
                none[0] = none[1] = m;
            } else if (e[0][0].count + e[0][1].count + e[1][0].count + e[1][1].count == 0) {
                for (int c = 0; c < 2; ++c) {
                    const double prod = e[c][0].side[0] * e[c][1].side[0];
                    yes[c] = prod > 0 ? m : 0;
                    none[c] = prod == 0 ? m : 0;
                    undecided_[c] = ~0ull;
                }
            } else {
                tally_rect(q, e, yes, none);
            }
            std::int64_t agree[2] = {yes[0], yes[1]};
            for (int c = 0; c < 2; ++c) {
                if (none[c] == 0) continue;
                (known ? figures.exact : figures.fallback) += c == 0 ? none[c] : 0;
                for (std::int32_t x = 0; x < m; ++x) {
                    // Only the points the tally marked (all of them when the
                    // rectangle has more than 64 or a side is not known).
                    if (known && m <= 64 && !((undecided_[c] >> x) & 1)) {
                        const std::uint64_t rest = undecided_[c] >> x;
                        if (rest == 0) break;
                        x += __builtin_ctzll(rest) - 1;
                        continue;
                    }
                    const std::int32_t row = q.row0 + x / q.cols, col = q.col0 + x % q.cols;
                    const double S = a_[row] + b_[col], hm = th_[row] + uh_[col];
                    if (known && side_of(e[c][0], S) * side_of(e[c][1], hm) != 0) continue;
                    // In an undecided segment: the point evaluation itself.
                    const double pA = S / p[as::kTermK];
                    const double pU = (a2_[row] + b2_[col]) / p[as::kTermOneK];
                    const double D = p[as::kTermCm] + p[as::kTermRqm] * hm;
                    const double P = D * p[as::kTermAm];
                    const double qA = (P + p[as::kTermBpm]) / p[as::kTermKm];
                    const double qU = (p[as::kTermOneBpm] - P) / p[as::kTermOneKm];
                    const double X1 = as::allele_chisq(pA, pU, N);
                    const double X2 = as::allele_chisq(qA, qU, N);
                    agree[c] += !as::discordant(X1, X2, kCritical[c]);
                }
            }
            counts.agree5 += agree[0];
            counts.agree1 += agree[1];
        }
    }
}

double ThresholdRest::side_of(const Edges& e, double v) {
    double s = e.side[0];
    for (int j = 0; j < e.count; ++j) s = v >= e.edge[j] ? e.side[j + 1] : s;
    return s;
}

// For both critical values, the points of rectangle q whose two sides are
// known and agree (yes) and those with a side unknown (none).
void ThresholdRest::tally_rect(const as::PlacedRect& q, const Edges (&e)[2][2], std::int64_t yes[2],
                               std::int64_t none[2]) {
    std::int32_t j0 = 0;
    undecided_[0] = undecided_[1] = 0;
#if defined(__AVX2__)
    const std::int32_t vec_cols = q.cols & ~3;
    if (vec_cols > 0) {
        const __m256d zero = _mm256_setzero_pd();
        __m256i vy[2] = {_mm256_setzero_si256(), _mm256_setzero_si256()};
        __m256i vz[2] = {_mm256_setzero_si256(), _mm256_setzero_si256()};
        __m256d edge[2][2][kEdges], side[2][2][kEdges + 1];
        for (int c = 0; c < 2; ++c)
            for (int t = 0; t < 2; ++t) {
                for (int j = 0; j < kEdges; ++j) edge[c][t][j] = _mm256_set1_pd(e[c][t].edge[j]);
                for (int j = 0; j <= kEdges; ++j) side[c][t][j] = _mm256_set1_pd(e[c][t].side[j]);
            }
        for (std::int32_t i = 0; i < q.rows; ++i) {
            const __m256d ai = _mm256_set1_pd(a_[q.row0 + i]);
            const __m256d ti = _mm256_set1_pd(th_[q.row0 + i]);
            for (std::int32_t j = 0; j < vec_cols; j += 4) {
                const __m256d S = _mm256_add_pd(ai, _mm256_loadu_pd(&b_[q.col0 + j]));
                const __m256d hm = _mm256_add_pd(ti, _mm256_loadu_pd(&uh_[q.col0 + j]));
                for (int c = 0; c < 2; ++c) {
                    __m256d s1 = side[c][0][0], s2 = side[c][1][0];
                    for (int k = 0; k < e[c][0].count; ++k)
                        s1 = _mm256_blendv_pd(s1, side[c][0][k + 1],
                                              _mm256_cmp_pd(S, edge[c][0][k], _CMP_GE_OQ));
                    for (int k = 0; k < e[c][1].count; ++k)
                        s2 = _mm256_blendv_pd(s2, side[c][1][k + 1],
                                              _mm256_cmp_pd(hm, edge[c][1][k], _CMP_GE_OQ));
                    const __m256d prod = _mm256_mul_pd(s1, s2);
                    vy[c] = _mm256_sub_epi64(
                        vy[c], _mm256_castpd_si256(_mm256_cmp_pd(prod, zero, _CMP_GT_OQ)));
                    const __m256d z = _mm256_cmp_pd(prod, zero, _CMP_EQ_OQ);
                    vz[c] = _mm256_sub_epi64(vz[c], _mm256_castpd_si256(z));
                    const int at = i * q.cols + j;
                    if (at < 64)
                        undecided_[c] |= static_cast<std::uint64_t>(_mm256_movemask_pd(z)) << at;
                }
            }
        }
        for (int c = 0; c < 2; ++c) {
            alignas(32) std::int64_t ly[4], lz[4];
            _mm256_store_si256(reinterpret_cast<__m256i*>(ly), vy[c]);
            _mm256_store_si256(reinterpret_cast<__m256i*>(lz), vz[c]);
            yes[c] = ly[0] + ly[1] + ly[2] + ly[3];
            none[c] = lz[0] + lz[1] + lz[2] + lz[3];
        }
        j0 = vec_cols;
    }
#endif
    for (std::int32_t i = 0; i < q.rows; ++i)
        for (std::int32_t j = j0; j < q.cols; ++j) {
            const double S = a_[q.row0 + i] + b_[q.col0 + j];
            const double hm = th_[q.row0 + i] + uh_[q.col0 + j];
            for (int c = 0; c < 2; ++c) {
                const double prod = side_of(e[c][0], S) * side_of(e[c][1], hm);
                yes[c] += prod > 0;
                none[c] += prod == 0;
                const int at = i * q.cols + j;
                if (prod == 0 && at < 64) undecided_[c] |= 1ull << at;
            }
        }
}

}  // namespace bench
