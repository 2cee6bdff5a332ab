// The splitting kernel's attribution against its own counts of the parts and
// against the counting kernel, and the padding of tiles and batches: on
// planes of random terms, every kernel of every variant.

#include <gtest/gtest.h>

#include <algorithm>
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

using admixsweep::CriticalList;
using admixsweep::GroupSizes;
using admixsweep::KernelCounts;
using admixsweep::KernelVariant;
using admixsweep::PlaneBatch;
using admixsweep::PlaneKernel;
using admixsweep::PlaneSplitKernel;
using admixsweep::PlaneTile;
using admixsweep::SplitCounts;
using admixsweep::SplitTally;

// A NaN placed in a lane that must not count makes a read of that lane show up in the results,
// since NaN carries through the arithmetic.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A counting kernel and a splitting kernel whose results must agree with each other. `near` only
// marks the label of a failure; it changes nothing in how the kernels are called.
struct Variant {
    const char* name;
    PlaneKernel counts;
    PlaneSplitKernel split;
    bool near;  // plane_split_near
};

// Gives three entries for each supported kernel variant: the plain pair, the plain counts with the
// near split, and the filtered pair. One test body then covers them all.
std::vector<Variant> variants() {
    std::vector<Variant> v;
    for (KernelVariant k : admixsweep_test::supported_kernels()) {
        const admixsweep::KernelTable& kernels = admixsweep::kernel_table(k);
        v.push_back({admixsweep::kernel_name(k), kernels.plane_counts, kernels.plane_split, false});
        v.push_back(
            {admixsweep::kernel_name(k), kernels.plane_counts, kernels.plane_split_near, true});
        // Both kernels of this entry are filtered ones, so here they are checked against each
        // other and not against the plain kernels.
        v.push_back({admixsweep::kernel_name(k), kernels.plane_counts_filtered,
                     kernels.plane_split_filtered, false});
    }
    return v;
}

// A plane of random terms in [0, 1) (now and then a NaN): frequencies and
// statistics of every kind, many points on each side of the thresholds.
void random_plane(Rng& rng, PlaneBatch& b, int i) {
    // Each term has its own 1 in 100 chance of being NaN, which feeds the undefined kind of count
    // as well as the ordinary ones.
    for (int j = 0; j < admixsweep::kPlaneTermCount; ++j)
        b.term[j][i] = rng.chance(0.01) ? kNaN : rng.uniform();
    // Written after the loop so that it replaces the independent draw: the two terms sum to 1, and
    // a NaN in kTermT makes kTermU NaN too.
    b.term[admixsweep::kTermU][i] = 1 - b.term[admixsweep::kTermT][i];
}

// Pads the batch as the runner does: the padding planes repeat the last one.
void pad_batch(PlaneBatch& b) {
    // Needs at least one plane, as it reads index i - 1. Each padding plane copies the one before
    // it, so the last real plane is carried along: with 4 lanes and 5 planes, 5 copies 4, 6 copies
    // 5 and 7 copies 6. `planes` itself stays at the real number.
    for (int i = b.planes; i % admixsweep::kKernelLanes != 0; ++i)
        for (int j = 0; j < admixsweep::kPlaneTermCount; ++j) b.term[j][i] = b.term[j][i - 1];
}

// A tile of `points` random points in h1, h2, padded to the kernel's lanes
// by repeating the last point.
PlaneTile random_tile(Rng& rng, std::int32_t points, std::vector<double>& h1,
                      std::vector<double>& h2) {
    // Rounds up to a whole number of vectors by integer division: with 4 lanes, 5 points give (5 +
    // 3) / 4 * 4 = 8, and 4 points stay 4.
    const std::int32_t padded = (points + admixsweep::kKernelLanes - 1) / admixsweep::kKernelLanes *
                                admixsweep::kKernelLanes;
    h1.resize(padded);
    h2.resize(padded);
    for (std::int32_t k = 0; k < padded; ++k) {
        // Needs points >= 1. The last real point is already drawn when the padding reads it,
        // because k ascends.
        h1[k] = k < points ? rng.uniform() : h1[points - 1];
        h2[k] = k < points ? rng.uniform() : h2[points - 1];
    }
    // The tile only points into h1 and h2, so the caller must keep both vectors alive and must not
    // resize them while the tile is in use.
    return {h1.data(), h2.data(), points, padded};
}

KernelCounts count(PlaneKernel kernel, const PlaneBatch& batch, const PlaneTile& tile,
                   const GroupSizes& sizes) {
    KernelCounts c;
    kernel(batch, tile, sizes, c);
    return c;
}

SplitCounts split(PlaneSplitKernel kernel, const PlaneBatch& batch, const PlaneTile& tile,
                  const GroupSizes& sizes, const CriticalList& critical) {
    // With a null tally the kernel gives totals only, which makes this the reference that the
    // tallied runs are compared with.
    SplitCounts c;
    kernel(batch, tile, sizes, critical, c, nullptr);
    return c;
}

constexpr int kKinds = admixsweep::kSplitCounts;

// Count `kind` of a packed tally entry (SplitTally).
std::int64_t field(std::int64_t packed, int kind) {
    // Shifts the wanted field to the bottom and masks off the fields above it. On kThousands, kind
    // 2 shifts by two field widths and leaves 1000.
    return (packed >> (kind * admixsweep::kSplitFieldBits)) &
           ((std::int64_t{1} << admixsweep::kSplitFieldBits) - 1);
}

// 1000 in every field.
constexpr std::int64_t kThousands = 1000 + (std::int64_t{1000} << admixsweep::kSplitFieldBits) +
                                    (std::int64_t{1000} << (2 * admixsweep::kSplitFieldBits));

// Every attribution of plane_split against its own counts of the part it
// attributes: one plane alone, one point alone, one N alone, at every
// critical value and for every kind of count; and its discordant counts at
// 3.8414 and 6.6345 against plane_counts. Batches of 1 to 64 planes on tiles
// of 1 to 70 points take both lane layouts, with and without padding lanes,
// whole and as runs of wider arrays.
TEST(PlaneSplit, AttributesEveryCountToItsPlanePointAndN) {
    // The seed is fixed, so a round number in a failure label always names the same data.
    Rng rng{2024};
    // Sizes are drawn with replacement, so one run may hold the same N twice; each must still be
    // tallied at its own index.
    const double sizes_pool[] = {37, 250, 1000, 4000, 25000};
    for (const Variant& v : variants()) {
        for (int round = 0; round < 120; ++round) {
            PlaneBatch batch;
            static const int plane_counts[] = {1, 2, 3, 4, 5, 7, 9, 16, 33, 64};
            batch.planes = plane_counts[rng.below(10)];
            for (int i = 0; i < batch.planes; ++i) random_plane(rng, batch, i);
            pad_batch(batch);
            static const int tile_points[] = {1, 2, 3, 4, 5, 6, 9, 13, 40, 70};
            const std::int32_t points = tile_points[rng.below(10)];
            std::vector<double> h1, h2;
            const PlaneTile tile = random_tile(rng, points, h1, h2);
            const int n_sizes = 1 + rng.below(4);
            std::vector<double> N(n_sizes), NN(n_sizes);
            for (int n = 0; n < n_sizes; ++n) {
                N[n] = sizes_pool[rng.below(5)];
                NN[n] = N[n] + N[n];
            }
            const GroupSizes sizes = {N.data(), NN.data(), n_sizes};
            CriticalList critical{};
            // Gives from 2 to kMaxCriticalValues values. The first two are fixed because the
            // checks against agree5 and agree1 below read indices 0 and 1.
            critical.count = 2 + rng.below(admixsweep::kMaxCriticalValues - 1);
            critical.value[0] = admixsweep::kThreshold5;
            critical.value[1] = admixsweep::kThreshold1;
            for (int j = 2; j < critical.count; ++j) critical.value[j] = 0.01 + 30 * rng.uniform();
            const int m = critical.count;

            // Every other round the kernels get the same points as runs of
            // wider arrays, with gaps of NaN between them; `original` says
            // which point of the tile lies at each index (-1: none).
            const bool in_runs = round % 2 == 1;
            // `given` is the layout handed to the kernels under test, while `tile` stays
            // contiguous and serves for the reference calls.
            PlaneTile given = tile;
            std::vector<std::int32_t> original(tile.padded);
            // Entries marked -1 are still checked later: their tally must not have moved from its
            // starting value.
            for (std::int32_t k = 0; k < tile.padded; ++k) original[k] = k < points ? k : -1;
            std::vector<double> r1, r2;
            std::vector<std::int32_t> starts, lengths;
            admixsweep::PointRuns runs{};
            if (in_runs) {
                original.clear();
                // The first run may start at index 0, 1 or 2, so runs need not begin on a vector
                // boundary.
                std::int32_t next = rng.below(3);
                for (std::int32_t q = 0; q < points;) {
                    // At least 1 and at most the points left, so the loop ends with every point
                    // placed exactly once and in order.
                    const std::int32_t n = 1 + rng.below(points - q);
                    starts.push_back(next);
                    lengths.push_back(n);
                    original.resize(next + n, -1);
                    for (std::int32_t i = 0; i < n; ++i) original[next + i] = q + i;
                    q += n;
                    // The gap is 0 to 5 entries, so runs may touch. With 4 lanes, a run of 5
                    // starting at 2 reads indices 2 to 9 while the next run may start at 7: the
                    // lanes past a run's end can hold real points, which must not be counted
                    // twice.
                    next += n + rng.below(6);
                }
                // Each run's last vector reads whole vectors from its start.
                const std::int32_t L = admixsweep::kKernelLanes;
                // Finds the furthest index that any run's whole vectors reach, then rounds it up
                // to the lanes. With 4 lanes, a run of 5 at index 2 reaches 2 + 8 = 10, which
                // becomes 12.
                std::int32_t padded = 0;
                for (std::size_t r = 0; r < starts.size(); ++r)
                    padded = std::max(padded, starts[r] + (lengths[r] + L - 1) / L * L);
                padded = (padded + L - 1) / L * L;
                original.resize(padded, -1);
                r1.assign(padded, kNaN);
                r2.assign(padded, kNaN);
                for (std::int32_t k = 0; k < padded; ++k)
                    if (original[k] >= 0) {
                        r1[k] = h1[original[k]];
                        r2[k] = h2[original[k]];
                    }
                // Holds pointers into the two vectors, so it is set only after they have stopped
                // growing.
                runs = {starts.data(), lengths.data(), static_cast<std::int32_t>(starts.size())};
                // The point count stays the number of real points, not the span of the runs; only
                // the padded length grows.
                given = {r1.data(), r2.data(), points, padded, &runs};
            }
            // Rows of the point tally are as wide as the arrays given to the kernel, so with runs
            // a point is tallied at its index in the wider array.
            const std::int32_t stride = given.padded;

            // The arrays are added to: start every count at 1000.
            std::vector<std::int64_t> plane(m * admixsweep::kPlaneBatch, kThousands),
                point(m * stride, kThousands), size(m * n_sizes, kThousands);
            const SplitTally where = {plane.data(), point.data(), size.data()};
            SplitCounts tallied;
            // A nonzero start shows that the totals are added to as well, not overwritten; the
            // comparison below expects this 7 back in that one count.
            tallied.n[0][0] = 7;
            v.split(batch, given, sizes, critical, tallied, &where);

            // Run without a tally and on the contiguous tile, so the comparison covers two things
            // at once: tallying must not change the totals, and neither must the layout in runs.
            const SplitCounts all = split(v.split, batch, tile, sizes, critical);
            const std::string label = std::string(v.name) + (v.near ? " near" : "") +
                                      (in_runs ? " runs" : "") + " round " + std::to_string(round);
            for (int j = 0; j < critical.count; ++j)
                for (int kind = 0; kind < kKinds; ++kind)
                    ASSERT_EQ(tallied.n[j][kind], all.n[j][kind] + (j == 0 && kind == 0 ? 7 : 0))
                        << label << " critical " << j << " kind " << kind;
            const KernelCounts plain = count(v.counts, batch, given, sizes);
            // Widened before multiplying, so the product is formed in 64 bits.
            const std::int64_t evaluations =
                static_cast<std::int64_t>(batch.planes) * points * n_sizes;
            // Every evaluation either agrees or is opposite or undefined, so the last two must sum
            // to what the counting kernel did not count as agreeing.
            ASSERT_EQ(all.n[0][admixsweep::kSplitOpposite] + all.n[0][admixsweep::kSplitUndefined],
                      evaluations - plain.agree5)
                << label;
            ASSERT_EQ(all.n[1][admixsweep::kSplitOpposite] + all.n[1][admixsweep::kSplitUndefined],
                      evaluations - plain.agree1)
                << label;

            // Goes through all slots of the batch, not just the planes in use: for i >=
            // batch.planes, `c` stays zero and the tally must still be exactly 1000.
            for (int i = 0; i < admixsweep::kPlaneBatch; ++i) {
                SplitCounts c;
                if (i < batch.planes) {
                    // A batch of this plane alone, repeated in every lane as padding; the total of
                    // that call is what the plane's tally entry must hold.
                    PlaneBatch one;
                    one.planes = 1;
                    for (int j = 0; j < admixsweep::kPlaneTermCount; ++j)
                        for (int l = 0; l < admixsweep::kKernelLanes; ++l)
                            one.term[j][l] = batch.term[j][i];
                    c = split(v.split, one, tile, sizes, critical);
                }
                for (int j = 0; j < critical.count; ++j)
                    for (int kind = 0; kind < kKinds; ++kind)
                        EXPECT_EQ(field(plane[j * admixsweep::kPlaneBatch + i], kind) - 1000,
                                  c.n[j][kind])
                            << label << " plane " << i << " critical " << j << " kind " << kind;
            }
            // Covers gaps and padding too, where the expected count is zero. Real points are
            // looked up through `original`, since k is an index into the given arrays.
            for (std::int32_t k = 0; k < stride; ++k) {
                SplitCounts c;
                if (original[k] >= 0) {
                    std::vector<double> a(admixsweep::kKernelLanes, h1[original[k]]),
                        b(admixsweep::kKernelLanes, h2[original[k]]);
                    const PlaneTile one = {a.data(), b.data(), 1, admixsweep::kKernelLanes};
                    c = split(v.split, batch, one, sizes, critical);
                }
                for (int j = 0; j < critical.count; ++j)
                    for (int kind = 0; kind < kKinds; ++kind)
                        EXPECT_EQ(field(point[j * stride + k], kind) - 1000, c.n[j][kind])
                            << label << " point " << k << " critical " << j << " kind " << kind;
            }
            // The same check for each N, using a run of one size that points at the n-th entry of
            // both arrays.
            for (int n = 0; n < n_sizes; ++n) {
                const GroupSizes one = {&N[n], &NN[n], 1};
                const SplitCounts c = split(v.split, batch, tile, one, critical);
                for (int j = 0; j < critical.count; ++j)
                    for (int kind = 0; kind < kKinds; ++kind)
                        EXPECT_EQ(field(size[j * n_sizes + n], kind) - 1000, c.n[j][kind])
                            << label << " N " << n << " critical " << j << " kind " << kind;
            }
            // The checks above are EXPECTs, so a bad round reports all its mismatches before the
            // test stops here.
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
    // Besides NaN and infinities, 0.0 is an ordinary number that could pass for a real frequency,
    // and -1e308 overflows to -infinity as soon as two are added.
    const double fills[] = {kNaN, kInf, -kInf, 0.0, -1e308};
    for (KernelVariant variant : admixsweep_test::supported_kernels()) {
        const admixsweep::KernelTable& kernels = admixsweep::kernel_table(variant);
        for (int round = 0; round < 40; ++round) {
            PlaneBatch batch;
            // None of these is a multiple of 4, nor are the point counts below, so with 4 or 8
            // lanes both the batch and the tile have padding to fill.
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

            CriticalList critical{};
            critical.count = 4;
            const double values[4] = {3.8414, 6.6345, 0.5, 20};
            for (int j = 0; j < 4; ++j) critical.value[j] = values[j];
            const std::size_t slots = 4 * admixsweep::kSplitCounts;
            // Everything the four kernels give for `b` on `t`.
            struct Outcome {
                // Results with and without a tally are kept apart, so padding that leaks into only
                // one of the two paths is still seen.
                KernelCounts counts, digest;
                SplitCounts split, tallied, near;
                std::vector<std::int64_t> tally[3], near_tally[3];
            };
            auto run = [&](const PlaneBatch& b, const PlaneTile& t) {
                Outcome o;
                kernels.plane_counts(b, t, sizes, o.counts);
                kernels.plane_digest(b, t, sizes, o.digest);
                const std::size_t length[3] = {slots * admixsweep::kPlaneBatch,
                                               slots * static_cast<std::size_t>(t.padded),
                                               slots * static_cast<std::size_t>(n_sizes)};
                // The kernels add to these arrays, so each run starts from zeros, and the near
                // kernel gets a set of its own.
                for (int a = 0; a < 3; ++a) o.tally[a].assign(length[a], 0);
                const SplitTally where = {o.tally[0].data(), o.tally[1].data(), o.tally[2].data()};
                kernels.plane_split(b, t, sizes, critical, o.split, nullptr);
                kernels.plane_split(b, t, sizes, critical, o.tallied, &where);
                for (int a = 0; a < 3; ++a) o.near_tally[a].assign(length[a], 0);
                const SplitTally near = {o.near_tally[0].data(), o.near_tally[1].data(),
                                         o.near_tally[2].data()};
                kernels.plane_split_near(b, t, sizes, critical, o.near, &near);
                return o;
            };
            // Computed once per round with the repeated padding; every fill is compared with this
            // same outcome.
            const Outcome expected = run(batch, tile);
            for (double fill : fills) {
                PlaneBatch odd = batch;
                // Only lanes past the real planes are overwritten; the real planes stay as in
                // `batch`, so any difference in the results comes from padding.
                for (int i = batch.planes; i % admixsweep::kKernelLanes != 0; ++i)
                    for (int j = 0; j < admixsweep::kPlaneTermCount; ++j) odd.term[j][i] = fill;
                std::vector<double> g1 = h1, g2 = h2;
                for (std::int32_t k = points; k < tile.padded; ++k) g1[k] = g2[k] = fill;
                // Points into g1 and g2, which live until the end of this fill's checks.
                const Outcome got = run(odd, {g1.data(), g2.data(), points, tile.padded});
                const std::string label = std::string(admixsweep::kernel_name(variant)) +
                                          " round " + std::to_string(round) + " fill " +
                                          std::to_string(fill);
                EXPECT_EQ(got.counts.agree5, expected.counts.agree5) << label;
                EXPECT_EQ(got.counts.agree1, expected.counts.agree1) << label;
                EXPECT_EQ(got.digest.digest, expected.digest.digest) << label;
                for (int j = 0; j < 4; ++j)
                    for (int kind = 0; kind < admixsweep::kSplitCounts; ++kind) {
                        EXPECT_EQ(got.split.n[j][kind], expected.split.n[j][kind]) << label;
                        EXPECT_EQ(got.tallied.n[j][kind], expected.tallied.n[j][kind]) << label;
                        // Compared with the plain kernel's tallied result, not with the near
                        // kernel's own earlier one, so this also checks that the two kernels
                        // agree.
                        EXPECT_EQ(got.near.n[j][kind], expected.tallied.n[j][kind]) << label;
                    }
                for (int a = 0; a < 3; ++a) {
                    EXPECT_EQ(got.tally[a], expected.tally[a]) << label;
                    // As with the totals, the near kernel's tally must equal the plain kernel's,
                    // entry by entry, including the zero entries of the padding.
                    EXPECT_EQ(got.near_tally[a], expected.tally[a]) << label;
                }
            }
            if (HasFailure()) return;
        }
    }
}

}  // namespace
