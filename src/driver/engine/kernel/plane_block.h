#ifndef ADMIXSWEEP_PLANE_BLOCK_H
#define ADMIXSWEEP_PLANE_BLOCK_H

// The block buffer of the plane kernel: the frequencies of up to
// kBlockVectors vectors of points, and their statistics at every N handed to
// a sink (plane_sinks.h, split_sink.h).
//
// Included by the plane kernel's entry sources only (kernel_entries.h, compiled
// once per instruction set): everything here has internal linkage in the
// variant's namespace (vector_ops.h).

#include <cstdint>

#include "driver/engine/kernel/filter_bound.h"
#include "driver/engine/kernel/kernel_plane.h"
#include "driver/engine/kernel/plane_model.h"
#include "driver/engine/kernel/vector_ops.h"

namespace admixsweep {
namespace ADMIXSWEEP_KERNEL_NS {
namespace {

// Vectors per block: the frequencies of a block (eight arrays of 1 KiB, and
// the lane masks) stay in L1 while the statistics are formed for every N.
constexpr std::int32_t kBlockVectors = 32;

// No filter: every statistic is evaluated literally.
struct Unfiltered {
    static constexpr bool kOn = false;
    static constexpr bool kCounted = false;
    static constexpr int kCount = 1;
};

// The work is done in two passes per block of vectors, so that each loop is a
// run of independent iterations: first the four frequencies of every vector
// (four divisions each) into the block, then, for each N, the two statistics
// of every vector (two divisions each) into the sink.
//
// With a filter (Levels a FilterLevels, filter_bound.h) the first pass forms
// instead the numerators and each statistic's bracket of X / N (filter_bound.h),
// and marks the vectors whose every lane is decided at every critical value
// at the least N of the call (above) or the greatest (below): they hand the
// sink the same stand-ins at every N. Each other vector is placed at each N
// from its bracket; where a lane stays undecided the vector's frequencies are
// divided (once per block) and its statistics at that N evaluated literally.
// A counting sink (not splitting) takes instead, from each other vector whose
// every lane is decided at every N of the call, its numbers of agreeing N at
// each critical value at once (count_sides: Step 8 of filter_proof.h).
template <typename Sink, typename Levels = Unfiltered>
class Blocked {
  public:
    Blocked(const GroupSizes& sizes, Sink& sink, const Levels& levels = Levels())
        : sizes_(sizes), sink_(sink), levels_(levels), whole_(0), partial_(0) {
        if constexpr (Levels::kOn) {
            filter_ = levels.usable && sizes.count > 0;
            double least = 0, most = 0;
            for (std::int32_t n = 0; n < sizes.count; ++n) {
                const double N = sizes.N[n];
                filter_ = filter_ && N >= kFilterNFrom && N <= kFilterNTo;
                if (n == 0 || N < least) least = N;
                if (n == 0 || N > most) most = N;
            }
            least_ = splat(least);
            most_ = splat(most);
            if constexpr (kRepeated) progression_ = SizeProgression(sizes);
        }
    }

    // Counted filters only: the (point, N) the filter has decided so far.
    std::int64_t decided() const { return decided_; }

    // Room left in the block: put at most that many vectors before a flush.
    std::int32_t room() const { return kBlockVectors - whole_ - partial_; }

    // The vector of points at h(1) = h1, h(2) = h2 of the plane(s) of terms
    // `s` (`inverse` their reciprocals, read by a filter only), all of whose
    // lanes count; they fill the block from the front. `plane` and `point`
    // say where its lanes lie (for a tallying sink only).
    inline __attribute__((always_inline)) void put(const Terms& s, const Reciprocals& inverse,
                                                   vd h1, vd h2, std::int32_t plane,
                                                   std::int32_t point) {
        tag(whole_, plane, point);
        if constexpr (Levels::kOn) valid_[whole_] = ~vl{};  // read by store() only
        store(whole_++, s, inverse, h1, h2);
    }

    // The same for a vector of which only the `valid` lanes count; they fill
    // the block from the back.
    inline __attribute__((always_inline)) void put(const Terms& s, const Reciprocals& inverse,
                                                   vd h1, vd h2, vl valid, std::int32_t plane,
                                                   std::int32_t point) {
        const std::int32_t i = kBlockVectors - ++partial_;
        tag(i, plane, point);
        valid_[i] = valid;
        store(i, s, inverse, h1, h2);
    }

    inline __attribute__((always_inline)) void flush() {
        const vl all = ~vl{};
        // The vectors decided at every N count once for all of them; when no
        // other is left, the block is done.
        bool rest = true;
        if constexpr (kRepeated) {
            rest = false;
            for (std::int32_t i = 0; i < whole_; ++i) {
                if (repeated(i))
                    repeat(i, all);
                else
                    rest = true;
            }
            for (std::int32_t i = kBlockVectors - partial_; i < kBlockVectors; ++i) {
                if (repeated(i))
                    repeat(i, valid_[i]);
                else
                    rest = true;
            }
        }
        for (std::int32_t n = 0; rest && n < sizes_.count; ++n) {
            const vd N = splat(sizes_.N[n]);
            const vd NN = splat(sizes_.NN[n]);
            for (std::int32_t i = 0; i < whole_; ++i) {
                if (repeated(i)) continue;
                vd X1, X2;
                statistics(i, N, NN, all, X1, X2);
                if constexpr (Sink::kSplit)
                    sink_.at(i, n, plane_at(i), point_at(i), X1, X2);
                else
                    sink_(X1, X2, all);
            }
            for (std::int32_t i = kBlockVectors - partial_; i < kBlockVectors; ++i) {
                if (repeated(i)) continue;
                vd X1, X2;
                statistics(i, N, NN, valid_[i], X1, X2);
                if constexpr (Sink::kSplit)
                    sink_.at(i, n, plane_at(i), point_at(i), only(X1, valid_[i]),
                             only(X2, valid_[i]));
                else
                    sink_(X1, X2, valid_[i]);
            }
            if constexpr (Sink::kSplit) sink_.end_pass(n);
        }
        if constexpr (Sink::kSplit) sink_.end_block(whole_, partial_, plane_, point_);
        whole_ = partial_ = 0;
    }

  private:
    // Filtered counting sinks (not splitting: those count per N) take a
    // vector decided alike at every N once, with the number of N.
    static constexpr bool kRepeated = Levels::kOn && !Sink::kSplit;

    inline __attribute__((always_inline)) bool repeated(std::int32_t i) const {
        if constexpr (kRepeated)
            return constant_[i] || sided_[i];
        else
            return ((void)i, false);
    }

    inline __attribute__((always_inline)) void repeat(std::int32_t i, vl valid) {
        if constexpr (kRepeated) {
            if (constant_[i])
                sink_.repeat(stand1_[i], stand2_[i], valid, sizes_.count);
            else
                sink_.agreeing(agree_[i], valid);
            if constexpr (Levels::kCounted) decided_ -= lane_sum(valid) * sizes_.count;
        } else {
            (void)i, (void)valid;
        }
    }

    // x in the `valid` lanes, +0 in the others.
    static inline __attribute__((always_inline)) vd only(vd x, vl valid) {
        return (vd)((vl)x & valid);
    }

    // The two statistics of vector i at N (NN = N + N), or, filtered, their
    // stand-ins where every lane of `valid` is decided.
    inline __attribute__((always_inline)) void statistics(std::int32_t i, vd N, vd NN, vl valid,
                                                          vd& X1, vd& X2) {
        if constexpr (Levels::kOn) {
            if (constant_[i]) {
                X1 = stand1_[i];
                X2 = stand2_[i];
                if constexpr (Levels::kCounted) decided_ -= lane_sum(valid);
                return;
            }
            if (filter_) {
                vl decided = ~vl{};
                X1 = levels_.place(N * b1_[i].lo, N * b1_[i].hi, b1_[i].w, decided);
                X2 = levels_.place(N * b2_[i].lo, N * b2_[i].hi, b2_[i].w, decided);
                if (all_lanes(decided | ~valid)) {
                    if constexpr (Levels::kCounted) decided_ -= lane_sum(valid);
                    return;
                }
            }
            if (!divided_[i]) {
                divided_[i] = true;
                const Frequencies f = divided(num_[i], K_[i], oneK_[i], Km_[i], oneKm_[i]);
                complete(i, f);
            }
        }
        X1 = chisq_c(pA_[i], pU_[i], cpA_[i], cpU_[i], N, NN);
        X2 = chisq_c(qA_[i], qU_[i], cqA_[i], cqU_[i], N, NN);
    }

    // Where vector i lies (tallying sinks only; 0 otherwise).
    inline __attribute__((always_inline)) std::int32_t plane_at(std::int32_t i) const {
        return plane_[Sink::kTally ? i : 0];
    }
    inline __attribute__((always_inline)) std::int32_t point_at(std::int32_t i) const {
        return point_[Sink::kTally ? i : 0];
    }

    inline __attribute__((always_inline)) void tag(std::int32_t i, std::int32_t plane,
                                                   std::int32_t point) {
        if constexpr (Sink::kTally) {
            plane_[i] = plane;
            point_[i] = point;
        } else {
            (void)i, (void)plane, (void)point;
        }
    }

    inline __attribute__((always_inline)) void store(std::int32_t i, const Terms& s,
                                                     const Reciprocals& inverse, vd h1, vd h2) {
        if constexpr (Levels::kOn) {
            const Frequencies n = numerators(s, h1, h2);
            const Bracket s1 = filter_bracket(n.pA * inverse.K, n.pU * inverse.oneK);
            const Bracket s2 = filter_bracket(n.qA * inverse.Km, n.qU * inverse.oneKm);
            // Decided alike at every N: above at the least, below at the
            // greatest.
            vl decided = ~vl{};
            stand1_[i] = levels_.place(least_ * s1.lo, most_ * s1.hi, s1.w, decided);
            stand2_[i] = levels_.place(least_ * s2.lo, most_ * s2.hi, s2.w, decided);
            constant_[i] = filter_ && all_lanes(decided | ~valid_[i]);
            // Else, for a counting sink, decided at every N from the sides:
            // over a progression of N from one quotient, else N by N.
            if constexpr (kRepeated)
                sided_[i] = filter_ && !constant_[i] &&
                            ((progression_.usable && progressed_sides(i, s1, s2)) ||
                             count_sides(i, s1, s2));
            // What the per-N pass reads of a vector it visits.
            if (!repeated(i) && !constant_[i]) {
                num_[i] = n;
                K_[i] = s.v[kTermK];
                oneK_[i] = s.v[kTermOneK];
                Km_[i] = s.v[kTermKm];
                oneKm_[i] = s.v[kTermOneKm];
                divided_[i] = false;
                b1_[i] = s1;
                b2_[i] = s2;
            }
        } else {
            (void)inverse;
            complete(i, model(s, h1, h2));
        }
    }

    // Counting sinks, filtered: the numbers of N of the call at which each
    // statistic of vector i is decided above and below each critical value,
    // from brackets s1 and s2 with the comparisons of FilterLevels::place.
    // Where every lane of valid_[i] is decided at every N and value, stores in
    // agree_[i][j] the N at which both lie on one side of value j (ascending
    // order): the decided sides are nested runs of N, so that count is
    // min(above1, above2) + min(below1, below2) (filter_proof.h, Step 8);
    // returns whether it did.
    inline __attribute__((always_inline)) bool count_sides(std::int32_t i, const Bracket& s1,
                                                           const Bracket& s2) {
        constexpr int M = Levels::kCount;
        vl above1[M], below1[M], above2[M], below2[M];
        // One statistic at a time, so that the counts stay in registers.
        sides(s1, above1, below1);
        sides(s2, above2, below2);
        const vl count = vl{} + sizes_.count;
        vl decided = ~vl{};
        for (int j = 0; j < M; ++j) {
            decided &= ((above1[j] + below1[j]) == count) & ((above2[j] + below2[j]) == count);
            agree_[i][j] = least_of(above1[j], above2[j]) + least_of(below1[j], below2[j]);
        }
        return all_lanes(decided | ~valid_[i]);
    }

    // count_sides where the N of the call form a progression
    // (SizeProgression): the numbers of N below each crossing from one
    // quotient per statistic, proven by two comparisons per value
    // (filter_proof.h, Step 9); returns false, storing nothing that is read,
    // where a lane of valid_[i] is not so proven.
    inline __attribute__((always_inline)) bool progressed_sides(std::int32_t i, const Bracket& s1,
                                                                const Bracket& s2) {
        constexpr int M = Levels::kCount;
        vd below1[M], below2[M];
        vl decided = ~vl{};
        progression_.template sides<M>(s1, levels_.c, below1, decided);
        progression_.template sides<M>(s2, levels_.c, below2, decided);
        if (!all_lanes(decided | ~valid_[i])) return false;
        const vd n = progression_.count;
        for (int j = 0; j < M; ++j)
            agree_[i][j] =
                as_count(lesser(n - below1[j], n - below2[j]) + lesser(below1[j], below2[j]));
        return true;
    }

    // The numbers of N of the call at which bracket b decides its statistic
    // above and below each critical value.
    inline __attribute__((always_inline)) void sides(const Bracket& b, vl* above, vl* below) const {
        constexpr int M = Levels::kCount;
        vd cw[M];
        for (int j = 0; j < M; ++j) {
            cw[j] = levels_.c[j] * b.w;
            above[j] = below[j] = vl{};
        }
        // Comparisons give -1 for true, hence the subtractions.
        for (std::int32_t n = 0; n < sizes_.count; ++n) {
            const vd N = splat(sizes_.N[n]);
            const vd lo = N * b.lo, hi = N * b.hi;
            for (int j = 0; j < M; ++j) {
                above[j] -= lo > cw[j];
                below[j] -= hi < cw[j];
            }
        }
    }

    static inline __attribute__((always_inline)) vl least_of(vl a, vl b) {
        const vl m = a < b;
        return (a & m) | (b & ~m);
    }

    inline __attribute__((always_inline)) void complete(std::int32_t i, const Frequencies& f) {
        pA_[i] = f.pA;
        pU_[i] = f.pU;
        qA_[i] = f.qA;
        qU_[i] = f.qU;
        cpA_[i] = 1.0 - f.pA;
        cpU_[i] = 1.0 - f.pU;
        cqA_[i] = 1.0 - f.qA;
        cqU_[i] = 1.0 - f.qU;
    }

    static constexpr std::int32_t kFiltered = Levels::kOn ? kBlockVectors : 1;

    const GroupSizes& sizes_;
    Sink& sink_;
    const Levels levels_;
    std::int32_t whole_, partial_;
    vd pA_[kBlockVectors], pU_[kBlockVectors], qA_[kBlockVectors], qU_[kBlockVectors];
    vd cpA_[kBlockVectors], cpU_[kBlockVectors], cqA_[kBlockVectors], cqU_[kBlockVectors];
    vl valid_[kBlockVectors];
    std::int32_t plane_[Sink::kTally ? kBlockVectors : 1] = {};
    std::int32_t point_[Sink::kTally ? kBlockVectors : 1] = {};
    // Filtered only.
    bool filter_ = false;  // the call meets the filter's conditions C3 and C4
    vd least_ = {}, most_ = {};
    Frequencies num_[kFiltered];
    vd K_[kFiltered], oneK_[kFiltered], Km_[kFiltered], oneKm_[kFiltered];
    Bracket b1_[kFiltered], b2_[kFiltered];
    vd stand1_[kFiltered], stand2_[kFiltered];
    bool constant_[kFiltered] = {};
    // Filtered counting sinks only: decided at every N by count_sides.
    static constexpr std::int32_t kSided = kRepeated ? kBlockVectors : 1;
    bool sided_[kSided] = {};
    SizeProgression progression_;  // filtered counting sinks only
    vl agree_[kSided][kRepeated ? Levels::kCount : 1];
    bool divided_[kFiltered] = {};
    std::int64_t decided_ = 0;
};

}  // namespace
}  // namespace ADMIXSWEEP_KERNEL_NS
}  // namespace admixsweep

#endif
