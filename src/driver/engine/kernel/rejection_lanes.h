#ifndef ADMIXSWEEP_REJECTION_LANES_H
#define ADMIXSWEEP_REJECTION_LANES_H

// The rejection probability (model/rejection_probability.h) of a vector of
// statistics, for the sources compiled once per instruction set. Each lane
// holds exactly the bits rejection_probability(x[l], c) gives: both read
// c's table (model/rejection_table.h) where c is tabled and run
// model/rejection_formula.h otherwise, whose operations are all IEEE basic
// operations and exact bit manipulations.

#include <cmath>
#include <limits>

#include "driver/engine/kernel/vector_ops.h"
#include "driver/model/rejection_formula.h"
#include "driver/model/rejection_probability.h"
#include "driver/model/rejection_table.h"

namespace admixsweep {
namespace ADMIXSWEEP_KERNEL_NS {
namespace {

typedef unsigned long long vu __attribute__((vector_size(kLanes * sizeof(unsigned long long))));

// The correctly rounded square root of each lane (NaN below 0).
inline __attribute__((always_inline)) vd lane_sqrt(vd x) {
#if defined(__AVX__) && !defined(ADMIXSWEEP_KERNEL_LANES)
    return __builtin_ia32_sqrtpd256(x);
#elif defined(__SSE2__) && defined(ADMIXSWEEP_KERNEL_LANES) && ADMIXSWEEP_KERNEL_LANES == 2
    return __builtin_ia32_sqrtpd(x);
#else
    vd r;
    for (int l = 0; l < kLanes; ++l) r[l] = __builtin_sqrt(x[l]);
    return r;
#endif
}

// P(x[l], k.c) for every lane from sx = lane_sqrt(x), k from
// rejection_critical(c) (NaN fields: NaN lanes), for callers that evaluate
// one vector at several critical values and take its roots once. A vector
// entirely at or above k.one is 1 at the cost of a comparison; by the
// formula, one entirely at or above k.near_only skips the far tail.
inline __attribute__((always_inline)) vd rejection_lanes(vd x, vd sx, const RejectionCritical& k) {
    using rejection_formula_detail::every_lane;
    const auto done = x >= splat(k.one);
    if (every_lane(done)) return splat(1.0);
    if (k.table) return rejection_table_lanes<vd, vu>(*k.table, x, sx);
    if (k.c != k.c) return splat(std::numeric_limits<double>::quiet_NaN());
    const vd p = every_lane(x >= splat(k.near_only))
                     ? rejection_formula<vd, vu, false>(x, sx, k.c, k.sqrt_c)
                     : rejection_formula<vd, vu>(x, sx, k.c, k.sqrt_c);
    return done ? splat(1.0) : p;
}

// P(x[l], k.c) for every lane, as above; a vector entirely at or above k.one
// takes no square root.
inline vd rejection_lanes(vd x, const RejectionCritical& k) {
    using rejection_formula_detail::every_lane;
    if (every_lane(x >= splat(k.one))) return splat(1.0);
    return rejection_lanes(x, lane_sqrt(x), k);
}

// P(x[l], c) from sx = lane_sqrt(x) and sqrt_c = std::sqrt(c) (c finite and
// above 0, not checked), for callers that form the square roots once for
// several critical values. A tabled c looks its table up
// (rejection_critical) at every call: callers with many vectors at one c
// form its RejectionCritical once instead.
inline vd rejection_lanes_sqrt(vd x, vd sx, double c, double sqrt_c) {
    if (rejection_tabled(c)) return rejection_lanes(x, sx, rejection_critical(c));
    return rejection_formula<vd, vu>(x, sx, c, sqrt_c);
}

// P(x[l], c) for every lane; NaN lanes for a c that is not finite and above
// 0. A tabled c as in rejection_lanes_sqrt.
inline vd rejection_lanes(vd x, double c) {
    if (!(c > 0 && c <= std::numeric_limits<double>::max()))
        return splat(std::numeric_limits<double>::quiet_NaN());
    return rejection_lanes_sqrt(x, lane_sqrt(x), c, std::sqrt(c));
}

// p[r] = P(x[r][l], k[r]->c) for four vectors at once (sx[r] = lane_sqrt(x[r]),
// k[r] from rejection_critical of a critical value finite and above 0), the
// same bits as rejection_lanes of each. Four tabled critical values are
// read from their tables, the four evaluations interleaved; a mixture of
// tabled and untabled ones, each by rejection_lanes. By the formula, the near tails, whose
// arguments fall on both sides of the central piece's end, are evaluated sorted: a sorting network
// over the four vectors orders each lane position's four arguments, so that arguments of one piece
// gather in the same vectors and a vector seldom computes a piece for one lane alone; the tails are
// then put back where they came from. Lanes whose tail is unseen take an argument of the cheapest
// piece (near) or of the common one (far) instead: their values are never read.
inline __attribute__((always_inline)) void rejection_lanes_4(const vd (&x)[4], const vd (&sx)[4],
                                                             const RejectionCritical* const (&k)[4],
                                                             vd (&p)[4]) {
    using rejection_formula_detail::any_lane;
    using rejection_formula_detail::every_lane;
    using rejection_formula_detail::upper_tail;
    using Arguments = decltype(rejection_arguments<vd, vu>(x[0], sx[0], 1.0, 1.0));
    using Mask = decltype(x[0] < x[0]);
    const int tabled = !!k[0]->table + !!k[1]->table + !!k[2]->table + !!k[3]->table;
    if (tabled == 4) {
        const RejectionTable* const t[4] = {k[0]->table.get(), k[1]->table.get(), k[2]->table.get(),
                                            k[3]->table.get()};
        rejection_table_lanes<vd, vu, 4>(t, x, sx, p);
        return;
    }
    if (tabled > 0) {
        for (int r = 0; r < 4; ++r) p[r] = rejection_lanes(x[r], sx[r], *k[r]);
        return;
    }
    Arguments a[4];
    vd z[4], q[4];
    Mask need[4];
    for (int r = 0; r < 4; ++r) {
        a[r] = rejection_arguments<vd, vu>(x[r], sx[r], k[r]->c, k[r]->sqrt_c);
        need[r] = ~a[r].certain;
        z[r] = a[r].certain ? splat(0.0) : a[r].near;
    }
    constexpr int kExchanges = 5;
    constexpr int kPair[kExchanges][2] = {{0, 1}, {2, 3}, {0, 2}, {1, 3}, {1, 2}};
    Mask swapped[kExchanges];
    for (int e = 0; e < kExchanges; ++e) {
        const int i = kPair[e][0], j = kPair[e][1];
        const Mask m = z[i] > z[j];
        swapped[e] = m;
        const vd zi = z[i], zj = z[j];
        const Mask ni = need[i], nj = need[j];
        z[i] = m ? zj : zi, z[j] = m ? zi : zj;
        need[i] = m ? nj : ni, need[j] = m ? ni : nj;
    }
    for (int r = 0; r < 4; ++r) q[r] = any_lane(need[r]) ? upper_tail<vd, vu>(z[r]) : splat(1.0);
    for (int e = kExchanges - 1; e >= 0; --e) {
        const int i = kPair[e][0], j = kPair[e][1];
        const Mask m = swapped[e];
        const vd qi = q[i], qj = q[j];
        q[i] = m ? qj : qi, q[j] = m ? qi : qj;
    }
    for (int r = 0; r < 4; ++r) {
        vd q_far = splat(0.0);
        if (!every_lane(a[r].far_unseen))
            q_far = upper_tail<vd, vu>(a[r].far_unseen ? splat(2.0) : a[r].far);
        p[r] = rejection_combine(x[r], a[r], q[r], q_far);
    }
}

// out[i] = rejection_probability(x[i], k.c) for 0 <= i < n (n >= 0; out may
// be x), the batch entry for a sink with many statistics at one critical
// value. A tabled c reads its table vector by vector. By the formula,
// statistics at or above k.one are 1 at the cost of a comparison; the
// rest are queued by the pieces they need (near tail only, from
// k.near_only; both tails with the near one central, about where
// |sqrt x - sqrt c| <= 1; both tails otherwise), each queue evaluated in
// full vectors, so that a vector's lanes seldom wait for a piece another
// lane needs. The queues only group statistics: each result is the same
// bits whatever its neighbours, so the order is free, and a power sink whose
// sums are exact may hand over its statistics in any order, best queued
// (compacted lanes) a few hundred per call.
inline void rejection_batch_lanes(const double* x, int n, const RejectionCritical& k, double* out) {
    if (k.c != k.c) {
        for (int i = 0; i < n; ++i) out[i] = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    if (k.table) {
        // Every statistic costs the same by the table: in the given order.
        for (int i = 0; i < n; i += kLanes) {
            const int lanes = n - i < kLanes ? n - i : kLanes;
            vd v;
            for (int l = 0; l < kLanes; ++l) v[l] = x[i + (l < lanes ? l : lanes - 1)];
            const vd p = rejection_table_lanes<vd, vu>(*k.table, v, lane_sqrt(v));
            for (int l = 0; l < lanes; ++l) out[i + l] = p[l];
        }
        return;
    }
    // Where the near tail's argument is about 1 or less (a grouping only:
    // the formula decides each lane's piece itself).
    const double central_low = k.sqrt_c > 1 ? (k.sqrt_c - 1) * (k.sqrt_c - 1) : 0.0;
    const double central_high = (k.sqrt_c + 1) * (k.sqrt_c + 1);
    constexpr int kChunk = 256;
    constexpr int kNearOnly = 2;
    int queue[3][kChunk + kLanes];
    for (int start = 0; start < n; start += kChunk) {
        const int end = n - start < kChunk ? n : start + kChunk;
        int count[3] = {0, 0, 0};
        for (int i = start; i < end; ++i) {
            const double v = x[i];
            if (v >= k.one) {
                out[i] = 1.0;
            } else {
                const int q = v >= k.near_only                        ? kNearOnly
                              : v >= central_low && v <= central_high ? 1
                                                                      : 0;
                queue[q][count[q]++] = i;
            }
        }
        for (int q = 0; q < 3; ++q) {
            if (count[q] == 0) continue;
            // A partial last vector repeats its last statistic.
            for (int l = count[q]; l % kLanes != 0; ++l) queue[q][l] = queue[q][count[q] - 1];
            for (int j = 0; j < count[q]; j += kLanes) {
                vd v;
                for (int l = 0; l < kLanes; ++l) v[l] = x[queue[q][j + l]];
                const vd sx = lane_sqrt(v);
                const vd p = q == kNearOnly ? rejection_formula<vd, vu, false>(v, sx, k.c, k.sqrt_c)
                                            : rejection_formula<vd, vu>(v, sx, k.c, k.sqrt_c);
                for (int l = 0; l < kLanes; ++l) out[queue[q][j + l]] = p[l];
            }
        }
    }
}

}  // namespace
}  // namespace ADMIXSWEEP_KERNEL_NS
}  // namespace admixsweep

#endif
