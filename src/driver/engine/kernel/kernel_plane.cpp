// The plane kernel. This file is compiled once per instruction set, with
// ADMIXSWEEP_KERNEL_NS naming the variant's namespace (kernel_baseline,
// kernel_avx2). It includes nothing with inline functions of its own (see
// kernel_plane.h): every helper below has internal linkage.
//
// The arithmetic is written on GCC/Clang generic vectors of kLanes
// doubles: each operator is the elementwise IEEE operation, so a lane computes
// exactly what the scalar formula computes. With -ffp-contract=off no multiply
// and add are fused, and without -ffast-math nothing is reassociated.

#include "driver/engine/kernel/kernel_plane.h"

#include "driver/model/thresholds.h"

#ifndef ADMIXSWEEP_KERNEL_NS
#error "ADMIXSWEEP_KERNEL_NS must name the kernel variant"
#endif

namespace admixsweep {
namespace ADMIXSWEEP_KERNEL_NS {

namespace {

// Lanes of this variant's vectors: the width of its vector registers (a
// divisor of kKernelLanes, the padding of tiles and batches).
#ifdef ADMIXSWEEP_KERNEL_LANES
constexpr int kLanes = ADMIXSWEEP_KERNEL_LANES;
#else
constexpr int kLanes = kKernelLanes;
#endif
static_assert(kKernelLanes % kLanes == 0, "tiles and batches are padded for these vectors");

typedef double vd __attribute__((vector_size(kLanes * sizeof(double))));
typedef long long vl __attribute__((vector_size(kLanes * sizeof(long long))));

inline __attribute__((always_inline)) vd load(const double* p) {
    vd v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

inline __attribute__((always_inline)) vd splat(double x) {
    vd v;
    for (int l = 0; l < kLanes; ++l) v[l] = x;
    return v;
}

struct Frequencies {
    vd pA, pU, qA, qU;
};

// The plane terms as vectors, indexed by PlaneTerm.
struct Terms {
    vd v[kPlaneTermCount];
};

inline __attribute__((always_inline)) Frequencies model(const Terms& s, vd h1, vd h2) {
    const vd* x = s.v;
    vd DA1 = (x[kTermC1] + x[kTermRq1] * h1) * x[kTermA1];
    vd Jcase1 = DA1 + x[kTermBp1];
    vd Jctrl1 = x[kTermOneBp1] - DA1;
    vd DA2 = (x[kTermC2] + x[kTermRq2] * h2) * x[kTermA2];
    vd Jcase2 = DA2 + x[kTermBp2];
    vd Jctrl2 = x[kTermOneBp2] - DA2;
    vd hm = x[kTermT] * h1 + x[kTermU] * h2;
    vd DAm = (x[kTermCm] + x[kTermRqm] * hm) * x[kTermAm];
    vd Jcasem = DAm + x[kTermBpm];
    vd Jctrlm = x[kTermOneBpm] - DAm;
    Frequencies f;
    f.pA = (Jcase1 * x[kTermT] + Jcase2 * x[kTermU]) / x[kTermK];
    f.pU = (Jctrl1 * x[kTermT] + Jctrl2 * x[kTermU]) / x[kTermOneK];
    f.qA = Jcasem / x[kTermKm];
    f.qU = Jctrlm / x[kTermOneKm];
    return f;
}

// Counts, lane by lane, the N at which the two statistics agree (the product
// of their distances to the threshold is >= 0); lanes outside `valid` add
// nothing. Comparisons give -1 for true, hence the subtraction.
struct CountSink {
    static constexpr bool kTally = false;
    vl agree5 = {};
    vl agree1 = {};
    inline __attribute__((always_inline)) void operator()(vd X1, vd X2, vl valid) {
        agree5 -= ((X1 - kThreshold5) * (X2 - kThreshold5) >= 0.0) & valid;
        agree1 -= ((X1 - kThreshold1) * (X2 - kThreshold1) >= 0.0) & valid;
    }
};

typedef unsigned long long vu __attribute__((vector_size(kLanes * sizeof(long long))));

// Sums the digest terms of kernel_plane.h, lane by lane.
struct DigestSink {
    static constexpr bool kTally = false;
    vu sum = {};
    static inline __attribute__((always_inline)) vu bits(vd x) {
        const vu nan = vu{} + 0x7ff8000000000000ull;
        const vu number = (vu)(x == x);
        return ((vu)x & number) | (nan & ~number);
    }
    inline __attribute__((always_inline)) void operator()(vd X1, vd X2, vl valid) {
        vu h = bits(X1) * 0x9e3779b97f4a7c15ull ^ bits(X2);
        h ^= h >> 31;
        h *= 0xbf58476d1ce4e5b9ull;
        h ^= h >> 29;
        sum += h & (vu)valid;
    }
};

// Vectors per block: the frequencies of a block (eight arrays of 1 KiB, and
// the lane masks) stay in L1 while the statistics are formed for every N.
constexpr std::int32_t kBlockVectors = 32;

inline __attribute__((always_inline)) long long lane_sum(vl v) {
    long long s = 0;
    for (int l = 0; l < kLanes; ++l) s += v[l];
    return s;
}

inline __attribute__((always_inline)) void add_to(std::int64_t* p, vl v) {
    vl x;
    __builtin_memcpy(&x, p, sizeof x);
    x += v;
    __builtin_memcpy(p, &x, sizeof x);
}

// Which pass over the N of a run a tallying sink is in: the only one, the
// first of several, one in between, the last.
enum { kOnlyN, kFirstN, kMiddleN, kLastN };

// Counts like CountSink, and attributes the agreeing points to their plane of
// the batch, their point of the tile and their N (KernelTally).
//
// Per vector of the block it sums over the N, and in the last pass hands the
// sums on: lanes over points, lane by lane to the vector's points and as a
// whole to its plane; lanes over planes, lane by lane to its planes and as a
// whole to its point. The hand-over is part of the last pass so that it
// overlaps with the divisions of the statistics. The counts per N are summed
// in every pass but the last; the last N gets the rest of the call's total,
// which is the sum of what was handed on.
//
// What a pass updates at every vector lives in a Pass, a local of the pass:
// no store into the tally can alias it, so it stays in registers.
struct TallySink {
    static constexpr bool kTally = true;
    TallySink(const KernelTally& tally, std::int32_t planes, std::int32_t sizes)
        : out(tally), planes(planes), last(sizes - 1) {
        for (std::int32_t i = 0; i < planes; ++i) plane5[i] = plane1[i] = vl{};
    }
    const KernelTally out;
    const std::int32_t planes;
    const std::int32_t last;        // index of the last N
    bool lanes_over_points = true;  // else lanes over planes
    vl acc5[kBlockVectors], acc1[kBlockVectors];
    vl plane5[kPlaneBatch], plane1[kPlaneBatch];  // lanes over points: per plane
    // Lanes over points: the sums of the vectors of plane `current` not yet
    // in plane5, plane1 (a block's vectors mostly belong to one plane).
    // Lanes over planes: everything handed on.
    std::int32_t current = 0;
    vl run5 = {}, run1 = {};
    // Minus what the blocks counted at every N but the last.
    vl before5 = {}, before1 = {};

    struct Pass {
        KernelTally out;
        bool lanes_over_points;
        std::int32_t current;
        vl run5, run1;    // as in the sink
        vl size5, size1;  // passes before the last: the sums at this N
    };

    inline __attribute__((always_inline)) Pass begin_pass() const {
        return {out, lanes_over_points, current, run5, run1, vl{}, vl{}};
    }

    // The statistics of vector i of the block at one N. The vector holds plane
    // `plane` (lanes over points: its points from `point` on) or point `point`
    // (lanes over planes: the planes from `plane` on); invalid lanes add 0.
    template <int Step>
    inline __attribute__((always_inline)) void at(Pass& p, vd X1, vd X2, vl valid, std::int32_t i,
                                                  std::int32_t plane, std::int32_t point) {
        const vl a5 = ((X1 - kThreshold5) * (X2 - kThreshold5) >= 0.0) & valid;
        const vl a1 = ((X1 - kThreshold1) * (X2 - kThreshold1) >= 0.0) & valid;
        if constexpr (Step == kFirstN) {
            acc5[i] = -a5;
            acc1[i] = -a1;
            p.size5 -= a5;
            p.size1 -= a1;
        } else if constexpr (Step == kMiddleN) {
            acc5[i] -= a5;
            acc1[i] -= a1;
            p.size5 -= a5;
            p.size1 -= a1;
        } else {
            vl t5 = -a5, t1 = -a1;
            if constexpr (Step == kLastN) {
                t5 += acc5[i];
                t1 += acc1[i];
            }
            if (p.lanes_over_points) {
                add_to(p.out.point5 + point, t5);
                add_to(p.out.point1 + point, t1);
                if (plane != p.current) {
                    plane5[p.current] += p.run5;
                    plane1[p.current] += p.run1;
                    p.run5 = p.run1 = vl{};
                    p.current = plane;
                }
            } else {
                add_to(p.out.plane5 + plane, t5);
                add_to(p.out.plane1 + plane, t1);
                p.out.point5[point] += lane_sum(t5);
                p.out.point1[point] += lane_sum(t1);
            }
            p.run5 += t5;
            p.run1 += t1;
        }
    }

    // The end of the pass at N[n]. Before the last N, the block's counts at
    // N[n] go to the tally and are taken off what the last N gets.
    template <int Step>
    inline __attribute__((always_inline)) void end_pass(const Pass& p, std::int32_t n) {
        if constexpr (Step == kFirstN || Step == kMiddleN) {
            out.size5[n] += lane_sum(p.size5);
            out.size1[n] += lane_sum(p.size1);
            before5 -= p.size5;
            before1 -= p.size1;
        }
        current = p.current;
        run5 = p.run5;
        run1 = p.run1;
    }

    // After the last block: the sums of the planes into the tally, the rest
    // to the last N; returns the call's totals.
    void finish(KernelCounts& counts) {
        long long total5, total1;
        if (lanes_over_points) {
            plane5[current] += run5;
            plane1[current] += run1;
            vl all5 = {}, all1 = {};
            for (std::int32_t i = 0; i < planes; ++i) {
                out.plane5[i] += lane_sum(plane5[i]);
                out.plane1[i] += lane_sum(plane1[i]);
                all5 += plane5[i];
                all1 += plane1[i];
            }
            total5 = lane_sum(all5);
            total1 = lane_sum(all1);
        } else {
            total5 = lane_sum(run5);
            total1 = lane_sum(run1);
        }
        out.size5[last] += total5 + lane_sum(before5);
        out.size1[last] += total1 + lane_sum(before1);
        counts.agree5 += total5;
        counts.agree1 += total1;
    }
};

// Pearson chi-square of the allele-count table, as allele_chisq in stats.h:
// (N + N) * (a*d - b*c) * (a*d - b*c) / ((a + b) * (c + d) * (a + c) * (b + d))
// with a = x * N, b = y * N, c = (1 - x) * N, d = (1 - y) * N; the
// complements cx = 1 - x and cy = 1 - y come formed.
inline __attribute__((always_inline)) vd chisq_c(vd x, vd y, vd cx, vd cy, vd N, vd NN) {
    vd a = x * N;
    vd b = y * N;
    vd c = cx * N;
    vd d = cy * N;
    vd diff = a * d - b * c;
    return NN * diff * diff / ((a + b) * (c + d) * (a + c) * (b + d));
}

// The work is done in two passes per block of vectors, so that each loop is a
// run of independent iterations: first the four frequencies of every vector
// (four divisions each) into the block, then, for each N, the two statistics
// of every vector (two divisions each) into the sink.
template <typename Sink>
class Blocked {
  public:
    Blocked(const GroupSizes& sizes, Sink& sink)
        : sizes_(sizes), sink_(sink), whole_(0), partial_(0) {}

    // Room left in the block: put at most that many vectors before a flush.
    std::int32_t room() const { return kBlockVectors - whole_ - partial_; }

    // A vector whose lanes all count; they fill the block from the front.
    // `plane` and `point` say where its lanes lie (for a tallying sink only).
    inline __attribute__((always_inline)) void put(const Frequencies& f, std::int32_t plane,
                                                   std::int32_t point) {
        tag(whole_, plane, point);
        store(whole_++, f);
    }

    // A vector of which only the `valid` lanes count; they fill the block
    // from the back.
    inline __attribute__((always_inline)) void put(const Frequencies& f, vl valid,
                                                   std::int32_t plane, std::int32_t point) {
        const std::int32_t i = kBlockVectors - ++partial_;
        tag(i, plane, point);
        store(i, f);
        valid_[i] = valid;
    }

    inline __attribute__((always_inline)) void flush() {
        if constexpr (Sink::kTally) {
            const std::int32_t last = sizes_.count - 1;
            if (last == 0) {
                tally_pass<kOnlyN>(0);
            } else {
                tally_pass<kFirstN>(0);
                for (std::int32_t n = 1; n < last; ++n) tally_pass<kMiddleN>(n);
                tally_pass<kLastN>(last);
            }
        } else {
            const vl all = ~vl{};
            for (std::int32_t n = 0; n < sizes_.count; ++n) {
                const vd N = splat(sizes_.N[n]);
                const vd NN = splat(sizes_.NN[n]);
                for (std::int32_t i = 0; i < whole_; ++i)
                    sink_(chisq_c(pA_[i], pU_[i], cpA_[i], cpU_[i], N, NN),
                          chisq_c(qA_[i], qU_[i], cqA_[i], cqU_[i], N, NN), all);
                for (std::int32_t i = kBlockVectors - partial_; i < kBlockVectors; ++i)
                    sink_(chisq_c(pA_[i], pU_[i], cpA_[i], cpU_[i], N, NN),
                          chisq_c(qA_[i], qU_[i], cqA_[i], cqU_[i], N, NN), valid_[i]);
            }
        }
        whole_ = partial_ = 0;
    }

  private:
    // The statistics of every vector of the block at N[n] into a tallying
    // sink, which learns which of the passes over the N this is.
    template <int Step>
    inline __attribute__((always_inline)) void tally_pass(std::int32_t n) {
        const vl all = ~vl{};
        const vd N = splat(sizes_.N[n]);
        const vd NN = splat(sizes_.NN[n]);
        typename Sink::Pass pass = sink_.begin_pass();
        for (std::int32_t i = 0; i < whole_; ++i)
            sink_.template at<Step>(pass, chisq_c(pA_[i], pU_[i], cpA_[i], cpU_[i], N, NN),
                                    chisq_c(qA_[i], qU_[i], cqA_[i], cqU_[i], N, NN), all, i,
                                    plane_[i], point_[i]);
        for (std::int32_t i = kBlockVectors - partial_; i < kBlockVectors; ++i)
            sink_.template at<Step>(pass, chisq_c(pA_[i], pU_[i], cpA_[i], cpU_[i], N, NN),
                                    chisq_c(qA_[i], qU_[i], cqA_[i], cqU_[i], N, NN), valid_[i], i,
                                    plane_[i], point_[i]);
        sink_.template end_pass<Step>(pass, n);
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

    inline __attribute__((always_inline)) void store(std::int32_t i, const Frequencies& f) {
        pA_[i] = f.pA;
        pU_[i] = f.pU;
        qA_[i] = f.qA;
        qU_[i] = f.qU;
        cpA_[i] = 1.0 - f.pA;
        cpU_[i] = 1.0 - f.pU;
        cqA_[i] = 1.0 - f.qA;
        cqU_[i] = 1.0 - f.qU;
    }

    const GroupSizes& sizes_;
    Sink& sink_;
    std::int32_t whole_, partial_;
    vd pA_[kBlockVectors], pU_[kBlockVectors], qA_[kBlockVectors], qU_[kBlockVectors];
    vd cpA_[kBlockVectors], cpU_[kBlockVectors], cqA_[kBlockVectors], cqU_[kBlockVectors];
    vl valid_[kBlockVectors];
    std::int32_t plane_[Sink::kTally ? kBlockVectors : 1], point_[Sink::kTally ? kBlockVectors : 1];
};

inline __attribute__((always_inline)) vl lanes_below(std::int32_t n) {
    vl lane;
    for (int l = 0; l < kLanes; ++l) lane[l] = l;
    return lane < static_cast<long long>(n);
}

// Every plane of the batch, every point of the tile, each for every N of the
// run, into `sink`.
template <typename Sink>
inline __attribute__((always_inline)) void sweep_batch(const PlaneBatch& batch,
                                                       const PlaneTile& tile,
                                                       const GroupSizes& sizes, Sink& sink) {
    Blocked<Sink> block(sizes, sink);
    const std::int32_t point_vectors = (tile.points + kLanes - 1) / kLanes;
    const std::int32_t plane_vectors = (batch.planes + kLanes - 1) / kLanes;
    const bool lanes_over_points = static_cast<std::int64_t>(point_vectors) * batch.planes <=
                                   static_cast<std::int64_t>(plane_vectors) * tile.points;
    if constexpr (Sink::kTally) sink.lanes_over_points = lanes_over_points;
    if (lanes_over_points) {
        // Lanes over the points of a plane; the last vector of the tile may
        // hold padding lanes.
        const vl last = lanes_below((tile.points - 1) % kLanes + 1);
        const std::int32_t whole = point_vectors - 1;
        for (std::int32_t i = 0; i < batch.planes; ++i) {
            Terms s;
            for (int j = 0; j < kPlaneTermCount; ++j) s.v[j] = splat(batch.term[j][i]);
            for (std::int32_t v = 0; v < whole;) {
                const std::int32_t end = whole - v < block.room() ? whole : v + block.room();
                for (; v < end; ++v) {
                    const std::int32_t k = v * kLanes;
                    block.put(model(s, load(tile.h1 + k), load(tile.h2 + k)), i, k);
                }
                if (block.room() == 0) block.flush();
            }
            const std::int32_t k = whole * kLanes;
            if (tile.points % kLanes == 0)
                block.put(model(s, load(tile.h1 + k), load(tile.h2 + k)), i, k);
            else
                block.put(model(s, load(tile.h1 + k), load(tile.h2 + k)), last, i, k);
            if (block.room() == 0) block.flush();
        }
    } else {
        // Lanes over planes, point by point; the last vector of planes may
        // hold padding planes.
        for (std::int32_t g = 0; g < plane_vectors; ++g) {
            Terms s;
            const std::int32_t i = g * kLanes;
            for (int j = 0; j < kPlaneTermCount; ++j) s.v[j] = load(&batch.term[j][i]);
            const bool whole = g + 1 < plane_vectors || batch.planes % kLanes == 0;
            const vl valid = lanes_below(batch.planes - i);
            for (std::int32_t k = 0; k < tile.points;) {
                const std::int32_t end =
                    tile.points - k < block.room() ? tile.points : k + block.room();
                if (whole) {
                    for (; k < end; ++k)
                        block.put(model(s, splat(tile.h1[k]), splat(tile.h2[k])), i, k);
                } else {
                    for (; k < end; ++k)
                        block.put(model(s, splat(tile.h1[k]), splat(tile.h2[k])), valid, i, k);
                }
                if (block.room() == 0) block.flush();
            }
        }
    }
    block.flush();
}

void plane_counts(const PlaneBatch& batch, const PlaneTile& tile, const GroupSizes& sizes,
                  KernelCounts& counts) {
    CountSink sink;
    sweep_batch(batch, tile, sizes, sink);
    for (int l = 0; l < kLanes; ++l) {
        counts.agree5 += sink.agree5[l];
        counts.agree1 += sink.agree1[l];
    }
}

void plane_digest(const PlaneBatch& batch, const PlaneTile& tile, const GroupSizes& sizes,
                  KernelCounts& counts) {
    DigestSink sink;
    sweep_batch(batch, tile, sizes, sink);
    for (int l = 0; l < kLanes; ++l) counts.digest += sink.sum[l];
}

void plane_tally(const PlaneBatch& batch, const PlaneTile& tile, const GroupSizes& sizes,
                 KernelCounts& counts, const KernelTally& tally) {
    TallySink sink(tally, batch.planes, sizes.count);
    sweep_batch(batch, tile, sizes, sink);
    sink.finish(counts);
}

}  // namespace

const KernelTable kKernels = {plane_counts, plane_digest, plane_tally};

}  // namespace ADMIXSWEEP_KERNEL_NS
}  // namespace admixsweep
