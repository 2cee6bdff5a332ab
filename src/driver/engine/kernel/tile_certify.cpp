// Interval certification of rectangles of the plane (tile_certify.h). This
// file is compiled once per instruction set, with ADMIXSWEEP_KERNEL_NS naming
// the variant's namespace, like the kernel's entries; every helper has internal
// linkage. The arithmetic is written on generic vectors of kLanes doubles,
// each operator the elementwise IEEE operation, none fused
// (-ffp-contract=off), none reordered.
//
// Its parts are the headers it includes: the argument (certify_proof.h),
// interval operations (interval_ops.h), the model over a rectangle
// (interval_model.h), the check of a vector of rectangles (certify_check.h)
// and the walk (certify_walk.h); the subdivision tree's geometry is compiled once
// (certify_tree.cpp).

#include "driver/engine/kernel/tile_certify.h"

#include "driver/engine/kernel/certify_check.h"
#include "driver/engine/kernel/certify_experiments.h"
#include "driver/engine/kernel/certify_proof.h"
#include "driver/engine/kernel/certify_tree.h"
#include "driver/engine/kernel/certify_walk.h"
#include "driver/engine/kernel/interval_model.h"
#include "driver/engine/kernel/vector_ops.h"

#ifndef ADMIXSWEEP_KERNEL_NS
#error "ADMIXSWEEP_KERNEL_NS must name the kernel variant"
#endif

namespace admixsweep {
namespace ADMIXSWEEP_KERNEL_NS {

namespace {

// Runs of more than this many words certify_tile leaves undecided (a word's
// bit in a 64-bit mask says whether a rectangle has settled it); the engine's
// runs of N are no longer.
constexpr std::int32_t kMaxWords = 64;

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
    Walk walk(batch, grid, run, values, strategy, out,
              certify_room_cached(grid.rows, grid.cols, strategy));
    walk.run();
}

// The product's walk (tile_certify.h).
void certify_tile_product(const PlaneBatch& batch, const TileGrid& grid, const GroupSizes& sizes,
                          const CriticalList& critical, std::int32_t min_side, CertifyOutput& out) {
    certify_tile(batch, grid, sizes, critical, product_strategy(min_side), out);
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

const CertifyTable kCertify = {certify_tile_product};

const CertifyExperiments kCertifyExperiments = {certify_planes, certify_rects, certify_tile,
                                                certify_room,   certify_order, certify_enclosures};

}  // namespace ADMIXSWEEP_KERNEL_NS
}  // namespace admixsweep
