#ifndef ADMIXSWEEP_PLANE_BLOCK_H
#define ADMIXSWEEP_PLANE_BLOCK_H

// The block buffer of the plane kernel: the frequencies of up to
// kBlockVectors vectors of points, and their statistics at every N handed to
// a sink (plane_sinks.h, split_sink.h).
//
// Included by the plane kernel's entry file only (kernel_plane.cpp, compiled
// once per instruction set): everything here has internal linkage in the
// variant's namespace (vector_ops.h).

#include <cstdint>

#include "driver/engine/kernel/kernel_plane.h"
#include "driver/engine/kernel/plane_model.h"
#include "driver/engine/kernel/vector_ops.h"

namespace admixsweep {
namespace ADMIXSWEEP_KERNEL_NS {
namespace {

// Vectors per block: the frequencies of a block (eight arrays of 1 KiB, and
// the lane masks) stay in L1 while the statistics are formed for every N.
constexpr std::int32_t kBlockVectors = 32;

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

}  // namespace
}  // namespace ADMIXSWEEP_KERNEL_NS
}  // namespace admixsweep

#endif
