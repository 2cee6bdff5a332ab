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

#include "driver/engine/kernel/vector_ops.h"
#include "driver/model/thresholds.h"

#ifndef ADMIXSWEEP_KERNEL_NS
#error "ADMIXSWEEP_KERNEL_NS must name the kernel variant"
#endif

namespace admixsweep {
namespace ADMIXSWEEP_KERNEL_NS {

namespace {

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
    static constexpr bool kSplit = false;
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
    static constexpr bool kSplit = false;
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

// Counts at M critical values which way the statistics lie (SplitCount in
// kernel_plane.h), lane by lane; with Tallied, also where the counted points
// lie (SplitTally).
//
// Lanes that do not count come with X1 = X2 = 0: their product c * c is never
// below 0 and never NaN, and 0 is below every critical value, so they add
// nothing on either path below and no lane mask is needed per critical value.
//
// The three counts of a critical value travel packed in one 64-bit lane,
// kPackBits bits each, so that a vector updates one accumulator per critical
// value: a pass's sums (`pass`, at most kBlockVectors per lane; not tallying,
// a block's, at most kBlockVectors * sizes.count, when that is below
// 2^kPackBits) and, tallying, a vector's sums over the N of the call (acc[i],
// at most sizes.count per lane, below 2^kPackBits) never carry from one field
// into the next. They are unpacked into wide sums at the end of each pass, or
// of each block, and handed on at the end of each block.
//
// Tallying: after each pass the counts go to its N; after the last N the
// block's vectors that counted hand acc[i] on (without the skip test, each
// vector at its own last N), still packed (SplitTally): lanes over
// points, lane by lane to the vector's points and as a whole to its plane
// (summed while the vectors belong to one plane, `run`); lanes over planes,
// lane by lane to its planes and as a whole to its point.
//
// Which way a vector of finite statistics lies follows from comparisons
// alone, at a critical value c with 2^-460 <= c <= 2^512. For a finite X the
// distance d = X - c, rounded,
//   - is finite: |X - c| <= DBL_MAX + 2^512, which rounds to at most DBL_MAX
//     (half an ulp of DBL_MAX is 2^970);
//   - has the sign of X - c (rounding is monotone) and is 0 only when X == c
//     (with gradual underflow a difference of unequal doubles is never 0);
//   - is, when not 0, at least 2^-513 in magnitude: if |X| >= 2^-461, X and
//     c are both whole multiples of 2^-513 (a double in [2^e, 2^(e+1)) is a
//     multiple of 2^(e-52)), so their exact difference is; if |X| < 2^-461,
//     |X - c| > 2^-460 - 2^-461. 2^-513 is a double, so rounding keeps that.
// So for finite X1, X2 the product p = d1 * d2 is +-0 when X1 == c or X2 == c
// (the point agrees); otherwise its exact value is at least 2^-1026 in
// magnitude, well above half the least subnormal (2^-1075), and p is nonzero
// with the sign of d1 * d2 (an overflow gives a signed infinity). A product
// of finite numbers is never NaN. Hence
//   p < 0            exactly when min(X1, X2) < c < max(X1, X2),
//   p < 0, d1 > 0    exactly when X2 < c < X1,
//   p is not a number never,
// and a vector whose lanes are all finite counts at each critical value with
// two comparisons and a weight, 1 + 2^kPackBits where X1 > X2, else 1
// (opposite, and spurious with it). Other vectors (a statistic infinite or
// not a number, rare) and calls with a critical value outside those bounds
// take the counting rule's product.
//
// Before either, a vector whose every lane has both statistics strictly below
// the least critical value, or both strictly above the greatest, counts
// nowhere, at any critical values: both distances to each c are then nonzero
// with one sign (a difference of unequal doubles is never 0; an infinite
// statistic gives an infinite distance of that sign), so the product is
// positive, +0 or +infinity, never below 0 nor NaN. NaN fails both tests. On
// the benchmark's large grid some 43% of the vectors pass by below and 17%
// above (tested in that order: two branches were faster than one). Where the
// points crowd the critical values (the undecided rest of a certified batch:
// rectangles that a boundary X = c crosses) the test's outcome changes from
// vector to vector, its branch is mispredicted and costs more than the work
// it saves; the variant without it (Skip false) serves those calls.
//
// With Fine, the finer families of SplitTally that are asked for: each
// counting vector's counts of a pass go to its point and N (point_size), and
// are summed while the vectors belong to one plane (`nrun`, per pass) for its
// plane and N (plane_size); at the end of the block each vector's counts over
// the N go to its plane and point (plane_point).
constexpr int kPackBits = kSplitFieldBits;
constexpr long long kPackMask = (1LL << kPackBits) - 1;
constexpr double kComparedFrom = 0x1p-460, kComparedTo = 0x1p512;
constexpr double kInfinity = __builtin_inf();

template <bool Tallied, int M, bool Fine, bool Skip>
struct SplitSink {
    static constexpr bool kSplit = true;
    static constexpr bool kTally = Tallied;
    static constexpr int kSlots = M * kSplitCounts;

    SplitSink(const CriticalList& list, const SplitTally* tally, std::int32_t padded,
              std::int32_t sizes)
        : padded(padded), sizes(sizes) {
        for (int j = 0; j < M; ++j) {
            c[j] = splat(list.value[j]);
            if (j == 0 || list.value[j] < least[0]) least = c[j];
            if (j == 0 || list.value[j] > most[0]) most = c[j];
            compared = compared && list.value[j] >= kComparedFrom && list.value[j] <= kComparedTo;
        }
        if constexpr (Tallied) out = *tally;
    }

    vd c[M];
    vd least, most;
    bool compared = true;   // every critical value within the comparisons' bounds
    vl pass[M] = {};        // packed counts of the pass (not tallying: of the block, if it fits)
    vl total[kSlots] = {};  // unpacked counts of the call
    // Tallying only.
    SplitTally out = {};
    const std::int32_t padded, sizes;
    // Not tallying: a block adds at most kBlockVectors * sizes to a field.
    const bool block_fits = static_cast<std::int64_t>(kBlockVectors) * sizes < (1LL << kPackBits);
    bool lanes_over_points = true;
    vl acc[Tallied ? kBlockVectors : 1][M] = {};
    bool counted[Tallied && Skip ? kBlockVectors : 1] = {};  // acc[i] may hold counts
    std::int32_t current = -1;  // plane whose vectors `run` sums (lanes over points)
    vl run[M] = {};             // packed
    // Fine only: the plane whose vectors `nrun` sums in the current pass.
    std::int32_t ncurrent = -1;
    vl nrun[M] = {};

    static inline __attribute__((always_inline)) vl field(vl packed, int kind) {
        return (packed >> (kind * kPackBits)) & kPackMask;
    }

    // Fine: hands the pass's sums of plane `ncurrent` to plane_size.
    inline __attribute__((always_inline)) void end_nrun(std::int32_t n) {
        if (ncurrent < 0) return;
        for (int j = 0; j < M; ++j) {
            std::int64_t* to = out.plane_size + (j * sizes + n) * kPlaneBatch + ncurrent;
            if (lanes_over_points) {
                *to += lane_sum(nrun[j]);
            } else {
                for (int l = 0; l < kLanes; ++l) to[l] += nrun[j][l];
            }
            nrun[j] = vl{};
        }
        ncurrent = -1;
    }

    inline __attribute__((always_inline)) void add(std::int32_t i, int j, vl w, std::int32_t n,
                                                   std::int32_t point) {
        pass[j] += w;
        if constexpr (Tallied)
            acc[i][j] += w;
        else
            (void)i;
        if constexpr (Fine) {
            if (out.plane_size) nrun[j] += w;
            if (out.point_size) {
                std::int64_t* to = out.point_size + (j * sizes + n) * padded + point;
                if (lanes_over_points)
                    add_to(to, w);
                else
                    *to += lane_sum(w);
            }
        } else {
            (void)n, (void)point;
        }
    }

    // The statistics of vector i of the block at N[n]; its lanes lie at
    // `plane` and `point` as Blocked::put says.
    inline __attribute__((always_inline)) void at(std::int32_t i, std::int32_t n,
                                                  std::int32_t plane, std::int32_t point, vd X1,
                                                  vd X2) {
        if constexpr (Skip) {
            if (all_lanes((X1 < least) & (X2 < least))) return;
            if (all_lanes((X1 > most) & (X2 > most))) return;
            if constexpr (Tallied) counted[i] = true;
        }
        // lo takes X2 where either is NaN, hi X1: hi - lo is then NaN, and
        // +infinity where a statistic is infinite (or where finite ones lie
        // too far apart to subtract, which the general path takes too).
        const vd lo = lesser(X1, X2);
        const vd hi = greater(X2, X1);
        const vl finite = hi - lo < kInfinity;
        if constexpr (Fine) {
            if (out.plane_size && plane != ncurrent) {
                end_nrun(n);
                ncurrent = plane;
            }
        } else {
            (void)plane;
        }
        if (compared && all_lanes(finite)) {
            const vl weight = ((X1 > X2) & (1LL << kPackBits)) | 1;
            for (int j = 0; j < M; ++j) add(i, j, (lo < c[j]) & (c[j] < hi) & weight, n, point);
        } else {
            for (int j = 0; j < M; ++j) {
                const vd d1 = X1 - c[j];
                const vd d2 = X2 - c[j];
                const vd p = d1 * d2;
                const vl opposite = p < 0.0;
                const vl spurious = opposite & (d1 > 0.0);
                const vl undefined = p != p;
                // Comparisons give -1 for true.
                add(i, j,
                    (spurious & (1LL << kPackBits)) + (undefined & (1LL << (2 * kPackBits))) -
                        opposite,
                    n, point);
            }
        }
        // Near the critical values nearly every vector counts: it hands its
        // counts on at its last N, while they are at hand.
        if constexpr (Tallied && !Skip)
            if (n + 1 == sizes) hand_on(i, plane, point);
    }

    inline __attribute__((always_inline)) void unpack() {
        for (int j = 0; j < M; ++j) {
            for (int kind = 0; kind < kSplitCounts; ++kind)
                total[j * kSplitCounts + kind] += field(pass[j], kind);
            pass[j] = vl{};
        }
    }

    inline __attribute__((always_inline)) void end_pass(std::int32_t n) {
        if constexpr (Tallied) {
            if constexpr (Fine)
                if (out.plane_size) end_nrun(n);
            for (int j = 0; j < M; ++j) out.size[j * sizes + n] += lane_sum(pass[j]);
            unpack();
        } else if (!block_fits) {
            unpack();
        }
        (void)n;
    }

    void end_run() {
        if (current < 0) return;
        for (int j = 0; j < M; ++j) {
            out.plane[j * kPlaneBatch + current] += lane_sum(run[j]);
            run[j] = vl{};
        }
    }

    inline __attribute__((always_inline)) void hand_on(std::int32_t i, std::int32_t plane,
                                                       std::int32_t point) {
        if constexpr (Skip) {
            // Most vectors count nowhere: nothing to hand on.
            if (!counted[i]) return;
            counted[i] = false;
        }
        if constexpr (Fine) {
            if (out.plane_point) {
                for (int j = 0; j < M; ++j) {
                    std::int64_t* to = out.plane_point + (j * kPlaneBatch + plane) * padded + point;
                    if (lanes_over_points) {
                        add_to(to, acc[i][j]);
                    } else {
                        for (int l = 0; l < kLanes; ++l) to[l * padded] += acc[i][j][l];
                    }
                }
            }
        }
        if (lanes_over_points) {
            if (plane != current) {
                end_run();
                current = plane;
            }
            for (int j = 0; j < M; ++j) {
                add_to(out.point + j * padded + point, acc[i][j]);
                run[j] += acc[i][j];
                acc[i][j] = vl{};
            }
        } else {
            for (int j = 0; j < M; ++j) {
                add_to(out.plane + j * kPlaneBatch + plane, acc[i][j]);
                out.point[j * padded + point] += lane_sum(acc[i][j]);
                acc[i][j] = vl{};
            }
        }
    }

    // After the last N of a block of `whole` vectors at the front and
    // `partial` at the back, placed as plane[] and point[] say.
    inline __attribute__((always_inline)) void end_block(std::int32_t whole, std::int32_t partial,
                                                         const std::int32_t* plane,
                                                         const std::int32_t* point) {
        if constexpr (Tallied) {
            // Without the skip test every vector has handed on at its last N.
            if constexpr (Skip) {
                for (std::int32_t i = 0; i < whole; ++i) hand_on(i, plane[i], point[i]);
                for (std::int32_t i = kBlockVectors - partial; i < kBlockVectors; ++i)
                    hand_on(i, plane[i], point[i]);
            }
            (void)whole, (void)partial, (void)plane, (void)point;
        } else {
            if (block_fits) unpack();
            (void)whole, (void)partial, (void)plane, (void)point;
        }
    }

    void finish(SplitCounts& counts) {
        if constexpr (Tallied) end_run();
        for (int j = 0; j < M; ++j)
            for (int k = 0; k < kSplitCounts; ++k)
                counts.n[j][k] += lane_sum(total[j * kSplitCounts + k]);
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
        if constexpr (Sink::kSplit) {
            for (std::int32_t n = 0; n < sizes_.count; ++n) {
                const vd N = splat(sizes_.N[n]);
                const vd NN = splat(sizes_.NN[n]);
                for (std::int32_t i = 0; i < whole_; ++i)
                    sink_.at(i, n, plane_at(i), point_at(i),
                             chisq_c(pA_[i], pU_[i], cpA_[i], cpU_[i], N, NN),
                             chisq_c(qA_[i], qU_[i], cqA_[i], cqU_[i], N, NN));
                for (std::int32_t i = kBlockVectors - partial_; i < kBlockVectors; ++i)
                    sink_.at(i, n, plane_at(i), point_at(i),
                             only(chisq_c(pA_[i], pU_[i], cpA_[i], cpU_[i], N, NN), valid_[i]),
                             only(chisq_c(qA_[i], qU_[i], cqA_[i], cqU_[i], N, NN), valid_[i]));
                sink_.end_pass(n);
            }
            sink_.end_block(whole_, partial_, plane_, point_);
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
    // x in the `valid` lanes, +0 in the others.
    static inline __attribute__((always_inline)) vd only(vd x, vl valid) {
        return (vd)((vl)x & valid);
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
    std::int32_t plane_[Sink::kTally ? kBlockVectors : 1] = {};
    std::int32_t point_[Sink::kTally ? kBlockVectors : 1] = {};
};

inline __attribute__((always_inline)) vl lanes_below(std::int32_t n) {
    vl lane;
    for (int l = 0; l < kLanes; ++l) lane[l] = l;
    return lane < static_cast<long long>(n);
}

// Every plane of the batch, every point of the tile (of each of its runs),
// each for every N of the run of sizes, into `sink`.
template <typename Sink>
inline __attribute__((always_inline)) void sweep_batch(const PlaneBatch& batch,
                                                       const PlaneTile& tile,
                                                       const GroupSizes& sizes, Sink& sink) {
    Blocked<Sink> block(sizes, sink);
    const std::int32_t from_zero = 0;
    const PointRuns whole_tile = {&from_zero, &tile.points, 1};
    const PointRuns& runs = tile.runs ? *tile.runs : whole_tile;
    std::int64_t point_vectors = 0;
    for (std::int32_t r = 0; r < runs.count; ++r)
        point_vectors += (runs.points[r] + kLanes - 1) / kLanes;
    const std::int32_t plane_vectors = (batch.planes + kLanes - 1) / kLanes;
    const bool lanes_over_points =
        point_vectors * batch.planes <= static_cast<std::int64_t>(plane_vectors) * tile.points;
    if constexpr (Sink::kTally) sink.lanes_over_points = lanes_over_points;
    if (lanes_over_points) {
        // Lanes over the points of a plane; the last vector of a run may
        // hold padding lanes.
        for (std::int32_t i = 0; i < batch.planes; ++i) {
            Terms s;
            for (int j = 0; j < kPlaneTermCount; ++j) s.v[j] = splat(batch.term[j][i]);
            for (std::int32_t r = 0; r < runs.count; ++r) {
                const std::int32_t first = runs.start[r];
                const std::int32_t whole = runs.points[r] / kLanes;
                for (std::int32_t v = 0; v < whole;) {
                    const std::int32_t end = whole - v < block.room() ? whole : v + block.room();
                    for (; v < end; ++v) {
                        const std::int32_t k = first + v * kLanes;
                        block.put(model(s, load(tile.h1 + k), load(tile.h2 + k)), i, k);
                    }
                    if (block.room() == 0) block.flush();
                }
                if (runs.points[r] % kLanes != 0) {
                    const std::int32_t k = first + whole * kLanes;
                    block.put(model(s, load(tile.h1 + k), load(tile.h2 + k)),
                              lanes_below(runs.points[r] % kLanes), i, k);
                    if (block.room() == 0) block.flush();
                }
            }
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
            for (std::int32_t r = 0; r < runs.count; ++r) {
                const std::int32_t last = runs.start[r] + runs.points[r];
                for (std::int32_t k = runs.start[r]; k < last;) {
                    const std::int32_t end = last - k < block.room() ? last : k + block.room();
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

template <bool Tallied, int M, bool Fine, bool Skip>
void split_with(const PlaneBatch& batch, const PlaneTile& tile, const GroupSizes& sizes,
                const CriticalList& critical, SplitCounts& counts, const SplitTally* tally) {
    SplitSink<Tallied, M, Fine, Skip> sink(critical, tally, tile.padded, sizes.count);
    sweep_batch(batch, tile, sizes, sink);
    sink.finish(counts);
}

// The sink for the number of critical values, so that its counts stay in
// registers.
template <bool Tallied, bool Fine, bool Skip>
void split_by_count(const PlaneBatch& batch, const PlaneTile& tile, const GroupSizes& sizes,
                    const CriticalList& critical, SplitCounts& counts, const SplitTally* tally) {
    static_assert(kMaxCriticalValues == 8, "one case per count");
    switch (critical.count) {
        case 1:
            return split_with<Tallied, 1, Fine, Skip>(batch, tile, sizes, critical, counts, tally);
        case 2:
            return split_with<Tallied, 2, Fine, Skip>(batch, tile, sizes, critical, counts, tally);
        case 3:
            return split_with<Tallied, 3, Fine, Skip>(batch, tile, sizes, critical, counts, tally);
        case 4:
            return split_with<Tallied, 4, Fine, Skip>(batch, tile, sizes, critical, counts, tally);
        case 5:
            return split_with<Tallied, 5, Fine, Skip>(batch, tile, sizes, critical, counts, tally);
        case 6:
            return split_with<Tallied, 6, Fine, Skip>(batch, tile, sizes, critical, counts, tally);
        case 7:
            return split_with<Tallied, 7, Fine, Skip>(batch, tile, sizes, critical, counts, tally);
        default:
            return split_with<Tallied, 8, Fine, Skip>(batch, tile, sizes, critical, counts, tally);
    }
}

template <bool Skip>
void split_any(const PlaneBatch& batch, const PlaneTile& tile, const GroupSizes& sizes,
               const CriticalList& critical, SplitCounts& counts, const SplitTally* tally) {
    if (tally && (tally->plane_point || tally->plane_size || tally->point_size))
        split_by_count<true, true, Skip>(batch, tile, sizes, critical, counts, tally);
    else if (tally)
        split_by_count<true, false, Skip>(batch, tile, sizes, critical, counts, tally);
    else
        split_by_count<false, false, Skip>(batch, tile, sizes, critical, counts, tally);
}

void plane_split(const PlaneBatch& batch, const PlaneTile& tile, const GroupSizes& sizes,
                 const CriticalList& critical, SplitCounts& counts, const SplitTally* tally) {
    split_any<true>(batch, tile, sizes, critical, counts, tally);
}

void plane_split_near(const PlaneBatch& batch, const PlaneTile& tile, const GroupSizes& sizes,
                      const CriticalList& critical, SplitCounts& counts, const SplitTally* tally) {
    split_any<false>(batch, tile, sizes, critical, counts, tally);
}

}  // namespace

const KernelTable kKernels = {plane_counts, plane_digest, plane_split, plane_split_near};

}  // namespace ADMIXSWEEP_KERNEL_NS
}  // namespace admixsweep
