// Interval certification of rectangles of the plane (tile_certify.h). This
// file is compiled once per instruction set, with ADMIXSWEEP_KERNEL_NS naming
// the variant's namespace, like kernel_plane.cpp; every helper has internal
// linkage. The arithmetic is written on generic vectors of kLanes doubles,
// each operator the elementwise IEEE operation, none fused
// (-ffp-contract=off), none reordered.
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
//    here holds the operation's result at every point:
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

#include "driver/engine/kernel/tile_certify.h"

#include <cstring>
#include <vector>

#include "driver/engine/kernel/vector_ops.h"

#ifndef ADMIXSWEEP_KERNEL_NS
#error "ADMIXSWEEP_KERNEL_NS must name the kernel variant"
#endif

namespace admixsweep {
namespace ADMIXSWEEP_KERNEL_NS {

namespace {

// Bounds of conditions 3(a) and 3(c).
constexpr double kTermBound = 0x1p200;
constexpr double kSizeBound = 0x1p100;
constexpr double kLargest = 0x1.fffffffffffffp1023;

// Runs of more than this many words certify_tile leaves undecided (a word's
// bit in a 64-bit mask says whether a rectangle has settled it); the engine's
// runs of N are no longer.
constexpr std::int32_t kMaxWords = 64;

inline __attribute__((always_inline)) vd vmin(vd a, vd b) {
    return a < b ? a : b;
}

inline __attribute__((always_inline)) vd vmax(vd a, vd b) {
    return a > b ? a : b;
}

// |x| <= bound, false for a NaN.
inline __attribute__((always_inline)) vl within(vd x, double bound) {
    const vd magnitude = (vd)((vl)x & 0x7fffffffffffffffll);
    return magnitude <= bound;
}

inline __attribute__((always_inline)) vl lanes_below(std::int32_t n) {
    vl lane;
    for (int l = 0; l < kLanes; ++l) lane[l] = l;
    return lane < static_cast<long long>(n);
}

inline __attribute__((always_inline)) bool any(vl m) {
    long long a = 0;
    for (int l = 0; l < kLanes; ++l) a |= m[l];
    return a != 0;
}

// An interval of doubles, lo <= hi, lane by lane.
struct Iv {
    vd lo, hi;
};

inline __attribute__((always_inline)) Iv times(vd s, Iv x) {
    const vd p = s * x.lo, q = s * x.hi;
    return {vmin(p, q), vmax(p, q)};
}

inline __attribute__((always_inline)) Iv over(Iv x, vd s) {
    const vd p = x.lo / s, q = x.hi / s;
    return {vmin(p, q), vmax(p, q)};
}

inline __attribute__((always_inline)) Iv plus(Iv x, vd s) {
    return {x.lo + s, x.hi + s};
}

inline __attribute__((always_inline)) Iv plus(Iv x, Iv y) {
    return {x.lo + y.lo, x.hi + y.hi};
}

inline __attribute__((always_inline)) Iv minus_from(vd s, Iv x) {
    return {s - x.hi, s - x.lo};
}

// x * y for x, y >= 0.
inline __attribute__((always_inline)) Iv times_nonneg(Iv x, Iv y) {
    return {x.lo * y.lo, x.hi * y.hi};
}

// (NN * d) * d for NN > 0 (step 2, the same d twice). With one N (Single),
// NN.lo == NN.hi and the products at NN.hi are those at NN.lo.
template <bool Single>
inline __attribute__((always_inline)) Iv squared_times(Iv NN, Iv d) {
    const vd low_lo = NN.lo * d.lo * d.lo, low_hi = NN.lo * d.hi * d.hi;
    const vd high_lo = Single ? low_lo : NN.hi * d.lo * d.lo;
    const vd high_hi = Single ? low_hi : NN.hi * d.hi * d.hi;
    const vl one_sign = (d.lo > 0.0) | (d.hi < 0.0);
    return {one_sign ? vmin(low_lo, low_hi) : vd{}, vmax(high_lo, high_hi)};
}

// The terms of kLanes planes (or of one plane in every lane) and the lanes
// that meet condition 3(a) for the terms.
struct Plane {
    vd v[kPlaneTermCount];
    vl ok;
};

inline __attribute__((always_inline)) void terms_ok(Plane& s) {
    vl ok = ~vl{};
    for (int j = 0; j < kPlaneTermCount; ++j) ok &= within(s.v[j], kTermBound);
    ok &= (s.v[kTermK] != 0.0) & (s.v[kTermOneK] != 0.0);
    ok &= (s.v[kTermKm] != 0.0) & (s.v[kTermOneKm] != 0.0);
    s.ok = ok;
}

// Planes i .. i + kLanes - 1 of the batch, one per lane.
inline __attribute__((always_inline)) Plane planes_at(const PlaneBatch& batch, std::int32_t i) {
    Plane s;
    for (int j = 0; j < kPlaneTermCount; ++j) s.v[j] = load(&batch.term[j][i]);
    terms_ok(s);
    return s;
}

// Plane i of the batch in every lane.
inline __attribute__((always_inline)) Plane plane_in_every_lane(const PlaneBatch& batch,
                                                                std::int32_t i) {
    Plane s;
    for (int j = 0; j < kPlaneTermCount; ++j) s.v[j] = splat(batch.term[j][i]);
    terms_ok(s);
    return s;
}

// The h ranges of a rectangle per lane.
struct Ranges {
    Iv h1, h2;
};

// Condition 3(a) for the h ends.
inline __attribute__((always_inline)) vl rect_ok(const Ranges& r) {
    return within(r.h1.lo, kTermBound) & within(r.h1.hi, kTermBound) & within(r.h2.lo, kTermBound) &
           within(r.h2.hi, kTermBound) & (r.h1.lo <= r.h1.hi) & (r.h2.lo <= r.h2.hi);
}

inline __attribute__((always_inline)) Ranges ranges_of(const PlaneRect& r) {
    return {{splat(r.h1_lo), splat(r.h1_hi)}, {splat(r.h2_lo), splat(r.h2_hi)}};
}

// rects[0..n-1] in lanes 0..n-1; the other lanes repeat rects[n - 1].
inline __attribute__((always_inline)) Ranges ranges_of(const PlaneRect* rects, std::int32_t n) {
    Ranges r;
    for (int l = 0; l < kLanes; ++l) {
        const PlaneRect& x = rects[l < n ? l : n - 1];
        r.h1.lo[l] = x.h1_lo;
        r.h1.hi[l] = x.h1_hi;
        r.h2.lo[l] = x.h2_lo;
        r.h2.hi[l] = x.h2_hi;
    }
    return r;
}

// The frequencies pA, pU, qA, qU (f[0..3]), their complements 1 - f, and the
// lanes that meet conditions 3(a) and 3(b).
struct Frequencies {
    Iv f[4], cf[4];
    vl ok;
};

inline __attribute__((always_inline)) Frequencies frequencies(const Plane& s, const Ranges& r) {
    const vd* x = s.v;
    const Iv DA1 = times(x[kTermA1], plus(times(x[kTermRq1], r.h1), x[kTermC1]));
    const Iv Jcase1 = plus(DA1, x[kTermBp1]);
    const Iv Jctrl1 = minus_from(x[kTermOneBp1], DA1);
    const Iv DA2 = times(x[kTermA2], plus(times(x[kTermRq2], r.h2), x[kTermC2]));
    const Iv Jcase2 = plus(DA2, x[kTermBp2]);
    const Iv Jctrl2 = minus_from(x[kTermOneBp2], DA2);
    const Iv hm = plus(times(x[kTermT], r.h1), times(x[kTermU], r.h2));
    const Iv DAm = times(x[kTermAm], plus(times(x[kTermRqm], hm), x[kTermCm]));
    const Iv Jcasem = plus(DAm, x[kTermBpm]);
    const Iv Jctrlm = minus_from(x[kTermOneBpm], DAm);
    Frequencies q;
    q.f[0] = over(plus(times(x[kTermT], Jcase1), times(x[kTermU], Jcase2)), x[kTermK]);
    q.f[1] = over(plus(times(x[kTermT], Jctrl1), times(x[kTermU], Jctrl2)), x[kTermOneK]);
    q.f[2] = over(Jcasem, x[kTermKm]);
    q.f[3] = over(Jctrlm, x[kTermOneKm]);
    const vd one = splat(1.0);
    vl ok = s.ok & rect_ok(r);
    for (int k = 0; k < 4; ++k) {
        ok &= (q.f[k].lo >= 0.0) & (q.f[k].hi <= 1.0);
        q.cf[k] = minus_from(one, q.f[k]);
    }
    q.ok = ok;
    return q;
}

// A group size, or a run of them, as intervals of N and NN; `ok` is
// condition 3(c).
struct Size {
    Iv N, NN;
    bool ok;
};

inline Size size_of(double N_lo, double N_hi, double NN_lo, double NN_hi) {
    Size s;
    s.N = {splat(N_lo), splat(N_hi)};
    s.NN = {splat(NN_lo), splat(NN_hi)};
    s.ok = N_lo > 0 && N_hi <= kSizeBound && NN_lo > 0 && NN_hi <= 2 * kSizeBound && N_lo <= N_hi &&
           NN_lo <= NN_hi;
    return s;
}

// The sizes of a call: word w is N[w] alone (kEachSize) or the whole run.
struct SizeWords {
    const GroupSizes& g;
    bool whole;
    std::int32_t count;  // words per rectangle
    Size run;            // whole: the run's interval

    SizeWords(const GroupSizes& sizes, SizeMode mode)
        : g(sizes), whole(mode == SizeMode::kWholeRun), count(0) {
        if (g.count < 1) return;
        count = whole ? 1 : g.count;
        if (!whole) return;
        // The run's smallest and largest N and NN; a NaN anywhere makes the
        // run fail sizes_ok (the comparisons are false).
        double lo = g.N[0], hi = g.N[0], lo2 = g.NN[0], hi2 = g.NN[0];
        bool nan = false;
        for (std::int32_t n = 0; n < g.count; ++n) {
            const double a = g.N[n], b = g.NN[n];
            nan = nan || a != a || b != b;
            lo = a < lo ? a : lo;
            hi = a > hi ? a : hi;
            lo2 = b < lo2 ? b : lo2;
            hi2 = b > hi2 ? b : hi2;
        }
        run = size_of(lo, hi, lo2, hi2);
        run.ok = run.ok && !nan;
    }

    Size at(std::int32_t w) const {
        return whole ? run : size_of(g.N[w], g.N[w], g.NN[w], g.NN[w]);
    }
};

// X of allele_chisq for case frequency x and control frequency y (with their
// complements), all in [0, 1]; clears the lanes of `ok` that fail 3(d).
// Single: n is one N (N.lo == N.hi, NN.lo == NN.hi).
template <bool Single>
inline __attribute__((always_inline)) Iv statistic(const Iv& x, const Iv& y, const Iv& cx,
                                                   const Iv& cy, const Size& n, vl& ok) {
    const Iv a = times_nonneg(x, n.N);
    const Iv b = times_nonneg(y, n.N);
    const Iv c = times_nonneg(cx, n.N);
    const Iv d = times_nonneg(cy, n.N);
    const Iv ad = times_nonneg(a, d), bc = times_nonneg(b, c);
    const Iv diff = {ad.lo - bc.hi, ad.hi - bc.lo};
    const Iv numerator = squared_times<Single>(n.NN, diff);
    const Iv denominator =
        times_nonneg(times_nonneg(times_nonneg(plus(a, b), plus(c, d)), plus(a, c)), plus(b, d));
    const Iv X = {numerator.lo / denominator.hi, numerator.hi / denominator.lo};
    ok &= (denominator.lo > 0.0) & (X.hi <= kLargest);
    return X;
}

// The TileVerdict codes at c, lane by lane (step 4). Wide: c >= 2^-460.
inline __attribute__((always_inline)) vl verdict(const Iv& X1, const Iv& X2, vd c, bool wide) {
    const vl above = X1.lo > c, below = X1.hi < c;
    const vl above2 = X2.lo > c, below2 = X2.hi < c;
    const vl agree = (above & above2) | (below & below2);
    vl spurious, masked;
    if (wide) {
        // Each distance is then at least 2^-513 in magnitude (a double not
        // below 2^-460 is a whole multiple of 2^-512, and the spacing of
        // doubles below c is at least half that above), so the product of a
        // distance above and one below is at most -2^-1026: never -0. The
        // product test below is then X2.hi < c (or X2.lo > c) itself.
        spurious = above & below2;
        masked = below & above2;
    } else {
        spurious = above & ((X1.lo - c) * (X2.hi - c) < 0.0);
        masked = below & ((X1.hi - c) * (X2.lo - c) < 0.0);
    }
    return (agree & static_cast<long long>(kAgree)) |
           (spurious & static_cast<long long>(kSpurious)) |
           (masked & static_cast<long long>(kMasked));
}

// The critical values of a call as vectors.
struct Critical {
    vd c[kMaxCriticalValues];
    bool finite[kMaxCriticalValues];
    bool wide[kMaxCriticalValues];  // c >= 2^-460 (verdict)
    std::int32_t count;
    long long low_bits;  // bit 2k for every value k

    explicit Critical(const CriticalList& v) : count(v.count), low_bits(0) {
        if (count > kMaxCriticalValues) count = kMaxCriticalValues;
        if (count < 0) count = 0;
        for (std::int32_t k = 0; k < count; ++k) {
            c[k] = splat(v.value[k]);
            finite[k] = v.value[k] - v.value[k] == 0;
            wide[k] = v.value[k] >= 0x1p-460;
            low_bits |= 1ll << (2 * k);
        }
    }

    // Lanes of `word` with a verdict at every value.
    vl complete(vl word) const { return ((word | (word >> 1)) & low_bits) == low_bits; }
};

// Where check() puts a vector's verdict word w. ToLanes: lane l's word goes
// to words[l * count + w], for the lanes of `live`.
struct ToLanes {
    VerdictWord* words;
    std::int32_t count;
    inline __attribute__((always_inline)) void operator()(std::int32_t w, vl word, vl live) const {
        for (int l = 0; l < kLanes; ++l)
            if (live[l]) words[l * count + w] = static_cast<VerdictWord>(word[l]);
    }
};

// ToVectors: word w of the vector goes whole to words[w * kLanes ..], every
// lane (the walk's own layout: one store instead of one per lane).
struct ToVectors {
    long long* words;
    inline __attribute__((always_inline)) void operator()(std::int32_t w, vl word, vl) const {
        std::memcpy(words + static_cast<std::size_t>(w) * kLanes, &word, sizeof word);
    }
};

// The verdict words of a vector of rectangles (of planes), to `store`, for
// the words w whose bit is set in `wanted` (every word from 64 on is
// wanted). Returns, per lane, the bits of the words below 64 that hold a
// verdict at every critical value. Single: every word is one N.
template <bool Single, typename Store>
inline __attribute__((always_inline)) vl check_sizes(const Plane& s, const Ranges& r,
                                                     const SizeWords& sizes,
                                                     const Critical& critical, vl live,
                                                     std::uint64_t wanted, const Store& store) {
    const Frequencies q = frequencies(s, r);
    vl complete = {};
    for (std::int32_t w = 0; w < sizes.count; ++w) {
        if (w < 64 && !((wanted >> w) & 1)) continue;
        const Size n = sizes.at(w);
        vl ok = n.ok ? q.ok : vl{};
        const Iv X1 = statistic<Single>(q.f[0], q.f[1], q.cf[0], q.cf[1], n, ok);
        const Iv X2 = statistic<Single>(q.f[2], q.f[3], q.cf[2], q.cf[3], n, ok);
        vl word = {};
        for (std::int32_t k = 0; k < critical.count; ++k)
            if (critical.finite[k])
                word |= verdict(X1, X2, critical.c[k], critical.wide[k]) << (2 * k);
        word &= ok;
        store(w, word, live);
        if (w < 64) complete |= critical.complete(word) & static_cast<long long>(1ull << w);
    }
    return complete & live;
}

template <typename Store>
inline __attribute__((always_inline)) vl check(const Plane& s, const Ranges& r,
                                               const SizeWords& sizes, const Critical& critical,
                                               vl live, std::uint64_t wanted, const Store& store) {
    return sizes.whole ? check_sizes<false>(s, r, sizes, critical, live, wanted, store)
                       : check_sizes<true>(s, r, sizes, critical, live, wanted, store);
}

inline __attribute__((always_inline)) vl check(const Plane& s, const Ranges& r,
                                               const SizeWords& sizes, const Critical& critical,
                                               vl live, std::uint64_t wanted, VerdictWord* words) {
    return check(s, r, sizes, critical, live, wanted, ToLanes{words, sizes.count});
}

// The coarse-to-fine walk of certify_tile over one batch and tile. Every
// rectangle carries the words (N) still to settle; it is settled for those it
// decides at every critical value, and its children inherit the rest.
//
// The walk is breadth first, one level of the split tree at a time over all
// the planes of the batch, the lanes of a vector over (plane, rectangle)
// pairs, in two passes per level: first every check of the level (their
// inputs are fixed before the pass starts, so that no check waits for
// another's verdicts and many are in flight at once), then the verdicts read
// back to put out the settled rectangles and lay out the next level. A
// depth-first walk cannot start its next check before it knows which
// children to push, so it paid each check's whole chain of dependent
// operations (two divisions deep). A level holds each plane's rectangles
// together, the planes in increasing order (level 0 does, and each
// rectangle's children take its place), so that most vectors hold one plane
// and take its terms by broadcast.
class Walk {
  public:
    Walk(const PlaneBatch& batch, const TileGrid& grid, const SizeWords& sizes,
         const Critical& critical, const CertifyStrategy& strategy, CertifyOutput& out,
         std::int32_t room)
        : batch_(batch),
          grid_(grid),
          sizes_(sizes),
          critical_(critical),
          strategy_(strategy),
          out_(out),
          min_side_(strategy.min_side < 1 ? 1 : strategy.min_side),
          all_(sizes.count >= 64 ? ~0ull : (1ull << sizes.count) - 1),
          room_(room),
          b_(buffers()) {}

    void run() {
        const std::int32_t rows = grid_.rows, cols = grid_.cols, side = strategy_.first_side;
        const bool whole = side <= 0 || (side >= rows && side >= cols);
        // Each plane's rectangles go to its own stretch of the caller's
        // lists, room_ entries from plane * room_ on, and are moved together
        // at the end (gather).
        for (std::int32_t i = 0; i < batch_.planes; ++i) settled_[i] = undecided_[i] = i * room_;
        Level* level = &b_.level[0];
        Level* next = &b_.level[1];
        level->count = 0;
        // Condition 3(a) for the terms, once per plane: a plane that fails
        // it is undecided over the whole tile, and only the planes that meet
        // it enter the walk (so that check() may take their terms as valid).
        for (std::int32_t i = 0; i < batch_.planes; i += kLanes) {
            const Plane s = planes_at(batch_, i);
            for (std::int32_t l = 0; l < kLanes && i + l < batch_.planes; ++l) {
                const std::int32_t p = i + l;
                if (!s.ok[l]) {
                    out_.undecided[undecided_[p]++] = {p, 0, rows, 0, cols, all_};
                    continue;
                }
                if (whole) {
                    level->push(p, {0, rows, 0, cols}, all_, grid_);
                    continue;
                }
                for (std::int32_t r0 = 0; r0 < rows; r0 += side)
                    for (std::int32_t c0 = 0; c0 < cols; c0 += side)
                        level->push(p,
                                    {r0, side < rows - r0 ? side : rows - r0, c0,
                                     side < cols - c0 ? side : cols - c0},
                                    all_, grid_);
            }
        }
        while (level->count > 0) {
            check_level(*level);
            next->count = 0;
            next->room(4 * static_cast<std::size_t>(level->count) + kLanes);
            emit_level(*level, *next);
            Level* t = level;
            level = next;
            next = t;
        }
        gather();
    }

    // The first part of a side of n > min_side points: half of it, rounded
    // up to a multiple of min_side (60 = 32 + 28, 28 = 16 + 12, 12 = 8 + 4
    // with sides of 8), so that the leaves are min_side x min_side where the
    // tile allows, not 8 x 7 or 7 x 7, and hold whole vectors of points when
    // min_side is a multiple of the lanes. It is below n: min_side itself
    // when n <= 2 * min_side, below half + min_side <= n otherwise.
    static std::int32_t first_part(std::int32_t n, std::int32_t min_side) {
        const std::int32_t half = (n + 1) / 2;
        return (half + min_side - 1) / min_side * min_side;
    }

    // Splits `r` (strategy) into child[0..k-1], returning k; 0 when it is
    // not to be split. Only the row and column fields are read and written.
    static std::int32_t split(const PlaneRect& r, const CertifyStrategy& strategy,
                              std::int32_t min_side, PlaneRect* child) {
        bool by_rows = r.rows > min_side, by_cols = r.cols > min_side;
        if (!by_rows && !by_cols) return 0;
        if (strategy.halves) {
            by_rows = r.rows >= r.cols;
            by_cols = !by_rows;
        }
        const std::int32_t rows1 = by_rows ? first_part(r.rows, min_side) : r.rows;
        const std::int32_t cols1 = by_cols ? first_part(r.cols, min_side) : r.cols;
        std::int32_t k = 0;
        for (int i = 0; i < (by_rows ? 2 : 1); ++i)
            for (int j = 0; j < (by_cols ? 2 : 1); ++j) {
                PlaneRect& c = child[k++];
                c.row0 = i == 0 ? r.row0 : r.row0 + rows1;
                c.rows = i == 0 ? rows1 : r.rows - rows1;
                c.col0 = j == 0 ? r.col0 : r.col0 + cols1;
                c.cols = j == 0 ? cols1 : r.cols - cols1;
            }
        return k;
    }

  private:
    // The rows and columns of a rectangle.
    struct Cell {
        std::int32_t row0, rows, col0, cols;
    };

    // One level of the walk, by column. The kLanes entries past `count`
    // repeat the last one (seal), so that a level's last vector loads
    // initialized values in its dead lanes.
    struct Level {
        std::vector<Cell> cell;
        std::vector<std::int32_t> plane;
        std::vector<std::uint64_t> todo, settled;
        std::vector<double> h1_lo, h1_hi, h2_lo, h2_hi;
        std::int32_t count = 0;

        // Room for n entries.
        void room(std::size_t n) {
            if (plane.size() >= n) return;
            n = n < 2 * plane.size() ? 2 * plane.size() : n;
            cell.resize(n);
            plane.resize(n);
            todo.resize(n);
            settled.resize(n);
            h1_lo.resize(n);
            h1_hi.resize(n);
            h2_lo.resize(n);
            h2_hi.resize(n);
        }

        // Entry e (within the room made), with the h ranges of its end rows
        // and columns (grid values are monotone in the index). Where an end
        // is not a number, a < b is false and the NaN becomes one end of the
        // range (lo = b, hi = a), so that rect_ok fails.
        void put(std::int32_t e, std::int32_t p, const Cell& c, std::uint64_t words,
                 const TileGrid& grid) {
            const double a1 = grid.h1[c.row0], b1 = grid.h1[c.row0 + c.rows - 1];
            const double a2 = grid.h2[c.col0], b2 = grid.h2[c.col0 + c.cols - 1];
            cell[e] = c;
            plane[e] = p;
            todo[e] = words;
            h1_lo[e] = a1 < b1 ? a1 : b1;
            h1_hi[e] = a1 < b1 ? b1 : a1;
            h2_lo[e] = a2 < b2 ? a2 : b2;
            h2_hi[e] = a2 < b2 ? b2 : a2;
        }

        void push(std::int32_t p, const Cell& c, std::uint64_t words, const TileGrid& grid) {
            room(static_cast<std::size_t>(count) + 1 + kLanes);
            put(count++, p, c, words, grid);
        }

        void seal() {
            for (std::int32_t e = count; e < count + kLanes; ++e) {
                plane[e] = plane[count - 1];
                h1_lo[e] = h1_lo[count - 1];
                h1_hi[e] = h1_hi[count - 1];
                h2_lo[e] = h2_lo[count - 1];
                h2_hi[e] = h2_hi[count - 1];
            }
        }
    };

    // The levels and the verdict words of the level being walked, kept from
    // call to call by each thread (they only grow).
    struct Buffers {
        Level level[2];
        // Word w of entry e at [((e / kLanes) * W + w) * kLanes + e % kLanes].
        std::vector<long long> words;
    };

    static Buffers& buffers() {
        static thread_local Buffers b;
        return b;
    }

    // The terms of the planes of entries e .. e + kLanes - 1, one per lane:
    // a broadcast when they share a plane (the level is in plane order, so
    // the first and last lanes tell), a gather otherwise.
    Plane terms_of(const Level& v, std::int32_t e) const {
        Plane s;
        const std::int32_t p = v.plane[e];
        if (p == v.plane[e + kLanes - 1]) {
            for (int j = 0; j < kPlaneTermCount; ++j) s.v[j] = splat(batch_.term[j][p]);
        } else {
            for (int j = 0; j < kPlaneTermCount; ++j)
                for (int l = 0; l < kLanes; ++l) s.v[j][l] = batch_.term[j][v.plane[e + l]];
        }
        s.ok = ~vl{};  // every plane of the walk meets 3(a) for its terms (run)
        return s;
    }

    // The first pass: every check of the level, entry e's verdict words to
    // b_.words[e * W ..] and the words it settles to v.settled[e].
    void check_level(Level& v) {
        v.seal();
        const std::int32_t W = sizes_.count;
        const std::size_t words = static_cast<std::size_t>(v.count + kLanes) * W;
        if (b_.words.size() < words) b_.words.resize(2 * words);
        for (std::int32_t e = 0; e < v.count; e += kLanes) {
            const std::int32_t n = v.count - e < kLanes ? v.count - e : kLanes;
            std::uint64_t wanted = 0;
            for (std::int32_t l = 0; l < n; ++l) wanted |= v.todo[e + l];
            const Ranges r = {{load(&v.h1_lo[e]), load(&v.h1_hi[e])},
                              {load(&v.h2_lo[e]), load(&v.h2_hi[e])}};
            const vl done = check(terms_of(v, e), r, sizes_, critical_, lanes_below(n), wanted,
                                  ToVectors{&b_.words[static_cast<std::size_t>(e) * W]});
            for (std::int32_t l = 0; l < n; ++l)
                v.settled[e + l] = static_cast<std::uint64_t>(done[l]) & v.todo[e + l];
        }
        out_.checks += v.count;
    }

    // The second pass: the settled rectangles of the level out, the children
    // of the others into `next` (with room for four per entry of `v`) with
    // the words left, or, too small to split, out as undecided at them.
    void emit_level(const Level& v, Level& next) {
        const std::int32_t W = sizes_.count;
        std::int32_t pushed = next.count;
        for (std::int32_t e = 0; e < v.count; ++e) {
            const Cell& c = v.cell[e];
            const std::int32_t p = v.plane[e];
            const std::uint64_t settled = v.settled[e], rest = v.todo[e] & ~settled;
            if (settled) {
                const long long* words =
                    &b_.words[static_cast<std::size_t>(e - e % kLanes) * W + e % kLanes];
                const std::int32_t k = settled_[p]++;
                VerdictWord* to = out_.words + static_cast<std::int64_t>(k) * W;
                // Words outside `settled` go out as 0: only the settled ones
                // are complete.
                for (std::int32_t w = 0; w < W; ++w)
                    to[w] =
                        w >= 64 || ((settled >> w) & 1)
                            ? static_cast<VerdictWord>(words[static_cast<std::size_t>(w) * kLanes])
                            : 0;
                out_.settled[k] = {p, c.row0, c.rows, c.col0, c.cols, settled};
            }
            if (!rest) continue;
            PlaneRect child[4];
            const std::int32_t k =
                split({0, 0, 0, 0, c.row0, c.rows, c.col0, c.cols}, strategy_, min_side_, child);
            if (k == 0) {
                out_.undecided[undecided_[p]++] = {p, c.row0, c.rows, c.col0, c.cols, rest};
                continue;
            }
            for (std::int32_t j = 0; j < k; ++j)
                next.put(pushed++, p, {child[j].row0, child[j].rows, child[j].col0, child[j].cols},
                         rest, grid_);
        }
        next.count = pushed;
    }

    // Each plane's stretch of both lists moved down to follow the previous
    // plane's, so that the lists hold each plane's rectangles together in
    // increasing order of planes (within a plane, the walk's order, level by
    // level). A stretch only ever moves towards the front.
    void gather() {
        const std::int32_t W = sizes_.count;
        std::int32_t s = 0, u = 0;
        for (std::int32_t i = 0; i < batch_.planes; ++i) {
            const std::int32_t from = i * room_;
            const std::int32_t ns = settled_[i] - from, nu = undecided_[i] - from;
            if (s != from && ns > 0) {
                std::memmove(out_.settled + s, out_.settled + from, ns * sizeof(PlacedRect));
                std::memmove(out_.words + static_cast<std::int64_t>(s) * W,
                             out_.words + static_cast<std::int64_t>(from) * W,
                             static_cast<std::size_t>(ns) * W * sizeof(VerdictWord));
            }
            if (u != from && nu > 0)
                std::memmove(out_.undecided + u, out_.undecided + from, nu * sizeof(PlacedRect));
            s += ns;
            u += nu;
        }
        out_.settled_count = s;
        out_.undecided_count = u;
    }

    const PlaneBatch& batch_;
    const TileGrid& grid_;
    const SizeWords& sizes_;
    const Critical& critical_;
    const CertifyStrategy& strategy_;
    CertifyOutput& out_;
    const std::int32_t min_side_;
    const std::uint64_t all_;  // every word of the run
    const std::int32_t room_;  // entries per plane in each list
    Buffers& b_;
    // Per plane, the next free entry of its stretch of each list.
    std::int32_t settled_[kPlaneBatch], undecided_[kPlaneBatch];
};

// Rectangles of the full split tree of `r` (settled and undecided lists each
// hold at most one entry per rectangle of it).
std::int32_t tree_size(const PlaneRect& r, const CertifyStrategy& strategy, std::int32_t min_side) {
    PlaneRect child[4];
    const std::int32_t k = Walk::split(r, strategy, min_side, child);
    std::int32_t n = 1;
    for (std::int32_t j = 0; j < k; ++j) n += tree_size(child[j], strategy, min_side);
    return n;
}

void certify_planes(const PlaneBatch& batch, const PlaneRect& rect, const GroupSizes& sizes,
                    SizeMode mode, const CriticalList& critical, VerdictWord* words) {
    const SizeWords run(sizes, mode);
    const Critical values(critical);
    const Ranges r = ranges_of(rect);
    for (std::int32_t i = 0; i < batch.planes; i += kLanes)
        check(planes_at(batch, i), r, run, values, lanes_below(batch.planes - i), ~0ull,
              words + static_cast<std::int64_t>(i) * run.count);
}

void certify_rects(const PlaneBatch& batch, std::int32_t plane, const PlaneRect* rects,
                   std::int32_t count, const GroupSizes& sizes, SizeMode mode,
                   const CriticalList& critical, VerdictWord* words) {
    const SizeWords run(sizes, mode);
    const Critical values(critical);
    const Plane s = plane_in_every_lane(batch, plane);
    for (std::int32_t r = 0; r < count; r += kLanes) {
        const std::int32_t n = count - r < kLanes ? count - r : kLanes;
        check(s, ranges_of(rects + r, n), run, values, lanes_below(n), ~0ull,
              words + static_cast<std::int64_t>(r) * run.count);
    }
}

std::int32_t certify_room(std::int32_t rows, std::int32_t cols, const CertifyStrategy& strategy) {
    if (rows < 1 || cols < 1) return 0;
    const std::int32_t min_side = strategy.min_side < 1 ? 1 : strategy.min_side;
    const std::int32_t side = strategy.first_side;
    if (side <= 0 || (side >= rows && side >= cols))
        return tree_size({0, 0, 0, 0, 0, rows, 0, cols}, strategy, min_side);
    std::int32_t n = 0;
    for (std::int32_t r0 = 0; r0 < rows; r0 += side)
        for (std::int32_t c0 = 0; c0 < cols; c0 += side)
            n += tree_size({0, 0, 0, 0, r0, side < rows - r0 ? side : rows - r0, c0,
                            side < cols - c0 ? side : cols - c0},
                           strategy, min_side);
    return n;
}

// certify_room for the walk, kept for the last tile shape and strategy seen
// by the thread (a sweep's tiles have one or a few shapes).
std::int32_t room_of(std::int32_t rows, std::int32_t cols, const CertifyStrategy& strategy) {
    struct Last {
        std::int32_t rows = 0, cols = 0, first_side = 0, min_side = 0;
        bool halves = false;
        std::int32_t room = 0;
    };
    static thread_local Last last;
    if (last.rows != rows || last.cols != cols || last.first_side != strategy.first_side ||
        last.min_side != strategy.min_side || last.halves != strategy.halves)
        last = {rows,
                cols,
                strategy.first_side,
                strategy.min_side,
                strategy.halves,
                certify_room(rows, cols, strategy)};
    return last.room;
}

void certify_tile(const PlaneBatch& batch, const TileGrid& grid, const GroupSizes& sizes,
                  const CriticalList& critical, const CertifyStrategy& strategy,
                  CertifyOutput& out) {
    out.settled_count = out.undecided_count = 0;
    out.checks = 0;
    if (grid.rows < 1 || grid.cols < 1 || batch.planes < 1) return;
    const SizeWords run(sizes, strategy.sizes);
    if (run.count < 1) return;  // no N: no points
    if (run.count > kMaxWords) {
        for (std::int32_t i = 0; i < batch.planes; ++i)
            out.undecided[out.undecided_count++] = {i, 0, grid.rows, 0, grid.cols, ~0ull};
        return;
    }
    const Critical values(critical);
    Walk walk(batch, grid, run, values, strategy, out, room_of(grid.rows, grid.cols, strategy));
    walk.run();
}

// The points of the split tree of `r` (of a tile `cols` wide) in the walk's
// order, from `out` on; returns the end.
std::int32_t* order_of(const PlaneRect& r, const CertifyStrategy& strategy, std::int32_t min_side,
                       std::int32_t cols, std::int32_t* out) {
    PlaneRect child[4];
    const std::int32_t k = Walk::split(r, strategy, min_side, child);
    if (k == 0) {
        for (std::int32_t row = r.row0; row < r.row0 + r.rows; ++row)
            for (std::int32_t col = r.col0; col < r.col0 + r.cols; ++col) *out++ = row * cols + col;
        return out;
    }
    for (std::int32_t j = 0; j < k; ++j) out = order_of(child[j], strategy, min_side, cols, out);
    return out;
}

void certify_order(std::int32_t rows, std::int32_t cols, const CertifyStrategy& strategy,
                   std::int32_t* order) {
    if (rows < 1 || cols < 1) return;
    const std::int32_t min_side = strategy.min_side < 1 ? 1 : strategy.min_side;
    const std::int32_t side = strategy.first_side;
    if (side <= 0 || (side >= rows && side >= cols)) {
        order_of({0, 0, 0, 0, 0, rows, 0, cols}, strategy, min_side, cols, order);
        return;
    }
    for (std::int32_t r0 = 0; r0 < rows; r0 += side)
        for (std::int32_t c0 = 0; c0 < cols; c0 += side)
            order = order_of({0, 0, 0, 0, r0, side < rows - r0 ? side : rows - r0, c0,
                              side < cols - c0 ? side : cols - c0},
                             strategy, min_side, cols, order);
}

void certify_enclosures(const PlaneBatch& batch, std::int32_t plane, const PlaneRect* rects,
                        std::int32_t count, double N_lo, double N_hi, double NN_lo, double NN_hi,
                        RectEnclosure* out) {
    const Plane s = plane_in_every_lane(batch, plane);
    const Size n = size_of(N_lo, N_hi, NN_lo, NN_hi);
    for (std::int32_t r = 0; r < count; r += kLanes) {
        const std::int32_t m = count - r < kLanes ? count - r : kLanes;
        const Frequencies q = frequencies(s, ranges_of(rects + r, m));
        vl ok = n.ok ? q.ok : vl{};
        const Iv X1 = statistic<false>(q.f[0], q.f[1], q.cf[0], q.cf[1], n, ok);
        const Iv X2 = statistic<false>(q.f[2], q.f[3], q.cf[2], q.cf[3], n, ok);
        const Iv all[6] = {q.f[0], q.f[1], q.f[2], q.f[3], X1, X2};
        for (std::int32_t l = 0; l < m; ++l) {
            RectEnclosure& e = out[r + l];
            for (int j = 0; j < 6; ++j) {
                e.lo[j] = all[j].lo[l];
                e.hi[j] = all[j].hi[l];
            }
            e.valid = ok[l] != 0;
        }
    }
}

}  // namespace

const CertifyTable kCertify = {certify_planes, certify_rects, certify_tile,
                               certify_room,   certify_order, certify_enclosures};

}  // namespace ADMIXSWEEP_KERNEL_NS
}  // namespace admixsweep
