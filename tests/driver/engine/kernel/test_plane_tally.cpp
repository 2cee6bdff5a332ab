// The tallying kernel against the counting one, and the padding of tiles and
// batches: on planes of random terms, every kernel of every variant.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "driver/engine/kernel/kernel_dispatch.h"
#include "driver/engine/kernel/kernel_plane.h"
#include "support/kernels.h"
#include "support/rng.h"

namespace {

using admixsweep_test::Rng;

using admixsweep::GroupSizes;
using admixsweep::KernelCounts;
using admixsweep::KernelTally;
using admixsweep::KernelVariant;
using admixsweep::PlaneBatch;
using admixsweep::PlaneKernel;
using admixsweep::PlaneTallyKernel;
using admixsweep::PlaneTile;

// Takes its expected values from the kernels themselves: a tally is compared with separate
// counting calls on one plane, one point or one N, and a run with arbitrary padding with a run on
// repeated padding. The reference comes from the same variant as the result, so a difference
// between variants would not show here. Each round sets the number of planes, fills them, pads the
// batch, then builds the tile and the sizes. Tile and sizes are pointers into local arrays, which
// have to stay alive and keep their length until the last kernel call of the round.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The two entry points compared with each other, and the name that failure messages carry.
struct Variant {
    const char* name;
    PlaneKernel counts;
    PlaneTallyKernel tally;
};

// Goes through the variants that supported_kernels() lists and takes both functions from the same
// table, so a tally is never held against another variant's counts.
std::vector<Variant> variants() {
    std::vector<Variant> v;
    for (KernelVariant k : admixsweep_test::supported_kernels()) {
        const admixsweep::KernelTable& kernels = admixsweep::kernel_table(k);
        v.push_back({admixsweep::kernel_name(k), kernels.plane_counts, kernels.plane_tally});
    }
    return v;
}

// A plane of random terms in [0, 1) (now and then a NaN): frequencies and
// statistics of every kind, many points on each side of the thresholds.
void random_plane(Rng& rng, PlaneBatch& b, int i) {
    for (int j = 0; j < admixsweep::kPlaneTermCount; ++j)
        b.term[j][i] = rng.chance(0.01) ? kNaN : rng.uniform();
    // Replaces the U drawn in the loop, so that the two weights add up to 1. A NaN in T carries
    // over to U.
    b.term[admixsweep::kTermU][i] = 1 - b.term[admixsweep::kTermT][i];
}

// Pads the batch as the runner does: the padding planes repeat the last one.
void pad_batch(PlaneBatch& b) {
    // Each padding plane copies the one before it, so the last real plane spreads upward: with 4
    // lanes and 5 planes, 5 is copied from 4, then 6 from 5 and 7 from 6. A number of planes that
    // is already a multiple of the lanes copies nothing.
    for (int i = b.planes; i % admixsweep::kKernelLanes != 0; ++i)
        for (int j = 0; j < admixsweep::kPlaneTermCount; ++j) b.term[j][i] = b.term[j][i - 1];
}

// A tile of `points` random points in h1, h2, padded to the kernel's lanes
// by repeating the last point.
PlaneTile random_tile(Rng& rng, std::int32_t points, std::vector<double>& h1,
                      std::vector<double>& h2) {
    // Rounds up to whole groups of lanes: with 4 lanes, 5 points give (5 + 3) / 4 * 4 = 8, and 8
    // points stay 8.
    const std::int32_t padded = (points + admixsweep::kKernelLanes - 1) / admixsweep::kKernelLanes *
                                admixsweep::kKernelLanes;
    h1.resize(padded);
    h2.resize(padded);
    // Ascending order matters: entry points - 1 is drawn before the padding reads it, which also
    // means that points must be at least 1.
    for (std::int32_t k = 0; k < padded; ++k) {
        h1[k] = k < points ? rng.uniform() : h1[points - 1];
        h2[k] = k < points ? rng.uniform() : h2[points - 1];
    }
    // The tile points into the caller's h1 and h2, so resizing either of them afterwards would
    // leave it dangling.
    return {h1.data(), h2.data(), points, padded};
}

// Starts from a fresh KernelCounts, so that each result stands for a single call and can be
// compared directly.
KernelCounts count(PlaneKernel kernel, const PlaneBatch& batch, const PlaneTile& tile,
                   const GroupSizes& sizes) {
    KernelCounts c;
    kernel(batch, tile, sizes, c);
    return c;
}

// Every attribution of plane_tally against plane_counts on the part it
// attributes: one plane alone, one point alone, one N alone. Batches of 1 to
// 64 planes on tiles of 1 to 70 points take both lane layouts, with and
// without padding lanes.
TEST(PlaneTally, AttributesEveryAgreeingPointToItsPlanePointAndN) {
    // The seed is fixed, so a failing round comes back on the next run. The generator runs on from
    // one variant to the next, so the same round number means different planes for each variant.
    Rng rng{2024};
    const double sizes_pool[] = {37, 250, 1000, 4000, 25000};
    for (const Variant& v : variants()) {
        for (int round = 0; round < 120; ++round) {
            PlaneBatch batch;
            static const int plane_counts[] = {1, 2, 3, 4, 5, 7, 9, 16, 33, 64};
            batch.planes = plane_counts[rng.below(10)];
            for (int i = 0; i < batch.planes; ++i) random_plane(rng, batch, i);
            // Has to follow the filling loop, since it copies the last real plane.
            pad_batch(batch);
            static const int tile_points[] = {1, 2, 3, 4, 5, 6, 9, 13, 40, 70};
            const std::int32_t points = tile_points[rng.below(10)];
            std::vector<double> h1, h2;
            const PlaneTile tile = random_tile(rng, points, h1, h2);
            const int n_sizes = 1 + rng.below(4);
            std::vector<double> N(n_sizes), NN(n_sizes);
            for (int n = 0; n < n_sizes; ++n) {
                // Drawn with replacement, so one N can occur twice in a run; each occurrence has
                // its own entry and must get its full count.
                N[n] = sizes_pool[rng.below(5)];
                NN[n] = N[n] + N[n];
            }
            const GroupSizes sizes = {N.data(), NN.data(), n_sizes};

            // The arrays are added to: start them at 1000.
            std::vector<std::int64_t> plane5(admixsweep::kPlaneBatch, 1000),
                plane1(admixsweep::kPlaneBatch, 1000), point5(tile.padded, 1000),
                point1(tile.padded, 1000), size5(n_sizes, 1000), size1(n_sizes, 1000);
            // The plane arrays span kPlaneBatch and the point arrays the padded length, more than
            // the real planes and points, so that a write to an entry that should stay untouched
            // can be seen.
            const KernelTally where = {plane5.data(), plane1.data(), point5.data(),
                                       point1.data(), size5.data(),  size1.data()};
            KernelCounts tallied;
            // A nonzero start shows that the total is added to, not overwritten: 100 agreeing
            // cases must give 107. agree1 keeps its default start.
            tallied.agree5 = 7;
            v.tally(batch, tile, sizes, tallied, where);

            const KernelCounts all = count(v.counts, batch, tile, sizes);
            const std::string label = std::string(v.name) + " round " + std::to_string(round);
            // The totals are asserted first, because a wrong total ends the test before the finer
            // comparisons add their messages.
            ASSERT_EQ(tallied.agree5, all.agree5 + 7) << label;
            ASSERT_EQ(tallied.agree1, all.agree1) << label;
            for (int i = 0; i < batch.planes; ++i) {
                // Plane i alone, copied to every lane: the batch has one real plane, and its
                // padding repeats that plane as pad_batch would.
                PlaneBatch one;
                one.planes = 1;
                for (int j = 0; j < admixsweep::kPlaneTermCount; ++j)
                    for (int l = 0; l < admixsweep::kKernelLanes; ++l)
                        one.term[j][l] = batch.term[j][i];
                const KernelCounts c = count(v.counts, one, tile, sizes);
                EXPECT_EQ(plane5[i] - 1000, c.agree5) << label << " plane " << i;
                EXPECT_EQ(plane1[i] - 1000, c.agree1) << label << " plane " << i;
            }
            // Covers the padding lanes and the unused rest of the batch alike: with 5 planes,
            // entries 5 and up must still hold 1000.
            for (int i = batch.planes; i < admixsweep::kPlaneBatch; ++i) {
                EXPECT_EQ(plane5[i], 1000) << label << " padding plane " << i;
                EXPECT_EQ(plane1[i], 1000) << label << " padding plane " << i;
            }
            for (std::int32_t k = 0; k < tile.padded; ++k) {
                std::vector<double> a(admixsweep::kKernelLanes, h1[k]),
                    b(admixsweep::kKernelLanes, h2[k]);
                const PlaneTile one = {a.data(), b.data(), 1, admixsweep::kKernelLanes};
                const KernelCounts c = count(v.counts, batch, one, sizes);
                // A padding point repeats the last real one, so counting it alone can give a
                // nonzero result; its tally must nevertheless be 0. A kernel that forgot to mask
                // these lanes would fail here.
                const std::int64_t want5 = k < points ? c.agree5 : 0;
                const std::int64_t want1 = k < points ? c.agree1 : 0;
                EXPECT_EQ(point5[k] - 1000, want5) << label << " point " << k;
                EXPECT_EQ(point1[k] - 1000, want1) << label << " point " << k;
            }
            for (int n = 0; n < n_sizes; ++n) {
                // A run of length 1 that points at entry n, with its doubled value from the same
                // index.
                const GroupSizes one = {&N[n], &NN[n], 1};
                const KernelCounts c = count(v.counts, batch, tile, one);
                EXPECT_EQ(size5[n] - 1000, c.agree5) << label << " N " << n;
                EXPECT_EQ(size1[n] - 1000, c.agree1) << label << " N " << n;
            }
            // The comparisons of the round go on after a mismatch, to show which planes, points or
            // N are affected; later rounds would merely repeat the messages.
            if (HasFailure()) return;
        }
    }
}

// The padding planes of a batch and the padding points of a tile are masked
// out of every count, digest and tally, whatever they hold: with infinities,
// NaNs or huge values there, every kernel gives exactly what it gives with
// the runner's padding (the last plane and point repeated).
TEST(PlaneKernels, PaddingMayHoldAnyValue) {
    Rng rng{31};
    const double fills[] = {kNaN, kInf, -kInf, 0.0, -1e308};
    for (KernelVariant variant : admixsweep_test::supported_kernels()) {
        const admixsweep::KernelTable& kernels = admixsweep::kernel_table(variant);
        for (int round = 0; round < 40; ++round) {
            PlaneBatch batch;
            // None of these is a multiple of 4, nor is any of the point numbers below, so with 4
            // lanes each round has padding in both directions: three planes of it for 5, one for
            // 63.
            static const int plane_counts[] = {1, 2, 3, 5, 6, 7, 9, 63};
            batch.planes = plane_counts[rng.below(8)];
            for (int i = 0; i < batch.planes; ++i) random_plane(rng, batch, i);
            pad_batch(batch);
            static const int tile_points[] = {1, 2, 3, 5, 6, 7, 13};
            const std::int32_t points = tile_points[rng.below(7)];
            std::vector<double> h1, h2;
            const PlaneTile tile = random_tile(rng, points, h1, h2);
            const int n_sizes = 1 + rng.below(3);
            const double N[3] = {250, 1000, 4000}, NN[3] = {500, 2000, 8000};
            const GroupSizes sizes = {N, NN, n_sizes};

            // Everything the three kernels give for `b` on `t`.
            struct Outcome {
                // One set of counts for each kernel, so that no kernel adds to what another has
                // left.
                KernelCounts counts, digest, tallied;
                std::vector<std::int64_t> tally[6];
            };
            // Takes the batch and the tile as arguments but captures the sizes and the kernel
            // table, so two outcomes of a round can differ only through their padding.
            auto run = [&](const PlaneBatch& b, const PlaneTile& t) {
                Outcome o;
                kernels.plane_counts(b, t, sizes, o.counts);
                kernels.plane_digest(b, t, sizes, o.digest);
                const std::size_t length[6] = {admixsweep::kPlaneBatch,
                                               admixsweep::kPlaneBatch,
                                               static_cast<std::size_t>(t.padded),
                                               static_cast<std::size_t>(t.padded),
                                               static_cast<std::size_t>(n_sizes),
                                               static_cast<std::size_t>(n_sizes)};
                // The arrays get their length and zeros before their addresses are taken below;
                // assigning later could move them. The order is that of KernelTally: planes,
                // points, sizes, each with 5 before 1.
                for (int a = 0; a < 6; ++a) o.tally[a].assign(length[a], 0);
                const KernelTally where = {o.tally[0].data(), o.tally[1].data(), o.tally[2].data(),
                                           o.tally[3].data(), o.tally[4].data(), o.tally[5].data()};
                kernels.plane_tally(b, t, sizes, o.tallied, where);
                return o;
            };
            const Outcome expected = run(batch, tile);
            for (double fill : fills) {
                // A copy of the padded batch in which just the lanes past the last real plane are
                // overwritten, up to the next multiple of the lanes. The real planes keep their
                // bits, so exact equality can be asked for.
                PlaneBatch odd = batch;
                for (int i = batch.planes; i % admixsweep::kKernelLanes != 0; ++i)
                    for (int j = 0; j < admixsweep::kPlaneTermCount; ++j) odd.term[j][i] = fill;
                // Copies again, because h1 and h2 supply the clean points for every fill.
                std::vector<double> g1 = h1, g2 = h2;
                for (std::int32_t k = points; k < tile.padded; ++k) g1[k] = g2[k] = fill;
                const Outcome got = run(odd, {g1.data(), g2.data(), points, tile.padded});
                const std::string label = std::string(admixsweep::kernel_name(variant)) +
                                          " round " + std::to_string(round) + " fill " +
                                          std::to_string(fill);
                EXPECT_EQ(got.counts.agree5, expected.counts.agree5) << label;
                EXPECT_EQ(got.counts.agree1, expected.counts.agree1) << label;
                EXPECT_EQ(got.digest.digest, expected.digest.digest) << label;
                EXPECT_EQ(got.tallied.agree5, expected.tallied.agree5) << label;
                EXPECT_EQ(got.tallied.agree1, expected.tallied.agree1) << label;
                // Compares whole arrays, padding entries included, so a count that strays into a
                // padding plane or point is noticed as well as a wrong count for a real one.
                for (int a = 0; a < 6; ++a) EXPECT_EQ(got.tally[a], expected.tally[a]) << label;
            }
            if (HasFailure()) return;
        }
    }
}

}  // namespace
