// The power kernel's vectorized accumulation against a plain one: on batches
// of random planes, tiles and group sizes (some of them below 0, so that
// points are undefined), every sum, count, extreme, companion and row of a
// call of plane_power equals what adding up the call's points one at a time
// gives, for every kernel variant, and every variant gives the same words.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "driver/engine/kernel/kernel_dispatch.h"
#include "driver/engine/kernel/kernel_plane.h"
#include "driver/engine/kernel/power_tally.h"
#include "support/kernels.h"
#include "support/rng.h"

namespace {

using admixsweep::CriticalList;
using admixsweep::GroupSizes;
using admixsweep::kKernelLanes;
using admixsweep::kPlaneBatch;
using admixsweep::kPowerSums;
using admixsweep::PlaneBatch;
using admixsweep::PlanePowerKernel;
using admixsweep::PlaneTile;
using admixsweep::PowerExtremes;
using admixsweep::PowerUnits;
using admixsweep::SweepKey;
using admixsweep_test::Rng;

// Planted as a plane term about once in a hundred draws by random_call.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Rounds up to a whole number of vectors by integer division: with 4 lanes, 5 becomes 8 / 4 * 4 =
// 8, and a multiple of the lane count stays as it is.
std::int32_t padded_to_lanes(std::int32_t n) {
    return (n + kKernelLanes - 1) / kKernelLanes * kKernelLanes;
}

// A call's inputs: planes of random terms (now and then a NaN), padded as
// the runner pads them; a tile padded by repeating its last point; sizes.
struct Call {
    PlaneBatch batch;
    std::vector<double> h1, h2, N, NN, companion_h1, companion_h2;
    // The real points only; h1 and h2 are longer once padded, so their size() is the stride of
    // per-point arrays and not the number of points that count.
    std::int32_t points = 0;
    CriticalList critical;

    // The last two fields are the real and the padded number of points. The pointers lead into
    // this Call's vectors, so the Call must outlive the tile and keep its vectors unchanged. The
    // same holds for sizes().
    PlaneTile tile() const {
        return {h1.data(), h2.data(), points, static_cast<std::int32_t>(h1.size())};
    }
    GroupSizes sizes() const { return {N.data(), NN.data(), static_cast<std::int32_t>(N.size())}; }
};

Call random_call(Rng& rng) {
    Call c;
    c.batch.planes = 1 + rng.below(kPlaneBatch);
    c.companion_h1.assign(kPlaneBatch, 0);
    c.companion_h2.assign(kPlaneBatch, 0);
    for (int i = 0; i < kPlaneBatch; ++i) {
        // The last real plane. Slots past batch.planes copy it, which works because i rises and
        // that plane is already filled when the first padding slot is reached.
        const int from = i < c.batch.planes ? i : c.batch.planes - 1;
        for (int t = 0; t < admixsweep::kPlaneTermCount; ++t)
            c.batch.term[t][i] = i < c.batch.planes ? (rng.chance(0.01) ? kNaN : rng.uniform())
                                                    : c.batch.term[t][from];
        // Replaces the separate draw for this term so that the two weights sum to 1; a NaN in the
        // first carries over to the second. Padding slots need no such step, since they copy the
        // corrected value.
        if (i < c.batch.planes)
            c.batch.term[admixsweep::kTermU][i] = 1 - c.batch.term[admixsweep::kTermT][i];
        c.companion_h1[i] = i < c.batch.planes ? rng.uniform() : c.companion_h1[from];
        c.companion_h2[i] = i < c.batch.planes ? rng.uniform() : c.companion_h2[from];
    }
    c.points = 1 + rng.below(70);
    const std::int32_t padded = padded_to_lanes(c.points);
    for (std::int32_t k = 0; k < padded; ++k) {
        // Once k reaches c.points all real values have been pushed, so the index of the last one
        // is valid while the vector is still growing.
        c.h1.push_back(k < c.points ? rng.uniform() : c.h1[c.points - 1]);
        c.h2.push_back(k < c.points ? rng.uniform() : c.h2[c.points - 1]);
    }
    // The negative size yields undefined points, which the first test insists on having seen; the
    // others span small to very large groups. Sizes are drawn with replacement, so one call may
    // hold the same N twice.
    const double pool[] = {-50, 37, 250, 1000, 25000, 1e7};
    for (int n = 1 + rng.below(5); n > 0; --n) {
        c.N.push_back(pool[rng.below(6)]);
        c.NN.push_back(c.N.back() + c.N.back());
    }
    const double values[] = {3.8414, 6.6345, 1e-3, 50.0, 0.5};
    c.critical.count = 1 + rng.below(4);
    // Also drawn with replacement: two critical values of a call can be equal, and each still gets
    // its own sums and extremes.
    for (int j = 0; j < c.critical.count; ++j) c.critical.value[j] = values[rng.below(5)];
    return c;
}

// A call's outputs, with the room the kernel needs.
struct Sums {
    std::vector<SweepKey> plane_key, point_key, size_key;
    std::vector<PowerUnits> plane, size;
    std::vector<std::int64_t> point_high, point_low, plane_defined, point_defined, size_defined,
        companion, companion_defined;
    std::vector<PowerExtremes> extremes;
    std::vector<admixsweep::RejectionCritical> rejection;
    std::vector<double> frequencies;
    std::vector<std::int64_t> row_units, row_defined, size_lanes;
    // Rows as the kernel set them: (i, n) and row_units then row_defined.
    std::vector<std::vector<std::int64_t>> rows;
    std::vector<std::pair<std::int32_t, std::int32_t>> row_places;

    Sums(const Call& c, bool with_rows) {
        // P is the padded number of points, so every per-point array below has room for, and is
        // indexed with, the whole padded stride.
        const std::size_t J = c.critical.count, P = c.h1.size(), S = c.N.size();
        // The three key parts add up to one key that orders points by plane, then point, then
        // size. Plane 2, point 3, size 1 gives 2000000 + 300 + 1 = 2000301. The factors leave
        // enough room that no two points of a call share a key, which the tie rule for extremes
        // relies on.
        for (int i = 0; i < kPlaneBatch; ++i) plane_key.push_back(SweepKey(i) * 1000000);
        for (std::size_t k = 0; k < P; ++k) point_key.push_back(SweepKey(k) * 100);
        for (std::size_t n = 0; n < S; ++n) size_key.push_back(n);
        // Laid out by critical value, then by sum, then by plane: the entry is (j * kPowerSums +
        // q) * kPlaneBatch + i. The size and point arrays use the same scheme with S and P as the
        // last stride.
        plane.assign(J * kPowerSums * kPlaneBatch, 0);
        size.assign(J * kPowerSums * S, 0);
        point_high.assign(J * kPowerSums * P, 0);
        point_low.assign(J * kPowerSums * P, 0);
        plane_defined.assign(kPlaneBatch, 0);
        point_defined.assign(P, 0);
        size_defined.assign(S, 0);
        companion.assign(J * S * kPlaneBatch, 0);
        companion_defined.assign(S * kPlaneBatch, 0);
        extremes.assign(J, PowerExtremes());
        frequencies.assign(4 * P, 0);
        // Not cleared: the kernel clears its room itself.
        size_lanes.assign(2 * kPowerSums * J * kKernelLanes * S, 12345);
        for (std::size_t j = 0; j < J; ++j)
            rejection.push_back(admixsweep::rejection_critical(c.critical.value[j]));
        // Without rows both vectors stay empty, and run() then passes a null row_units. The fill
        // of -1 differs from the 0 of the accumulated arrays because rows are set, not added to.
        if (with_rows) {
            row_units.assign(J * kPowerSums * P, -1);
            row_defined.assign(P, -1);
        }
    }

    // A plain function, as the kernel takes a function pointer; the Sums comes back through the
    // context. The row is copied because the tally holds a single row buffer, which the next plane
    // and N write again.
    static void row_done(void* context, std::int32_t i, std::int32_t n) {
        Sums& s = *static_cast<Sums*>(context);
        s.row_places.push_back({i, n});
        std::vector<std::int64_t> row = s.row_units;
        row.insert(row.end(), s.row_defined.begin(), s.row_defined.end());
        s.rows.push_back(row);
    }

    // Hands the kernel pointers into this object, and the object itself as the callback's context.
    // The initializer is positional, so its entries must stay in the order of PowerTally's fields.
    // Each Sums in these tests is run once, from its freshly assigned state.
    void run(PlanePowerKernel kernel, const Call& c, bool totals_only = false) {
        admixsweep::PowerTally out = {c.companion_h1.data(),
                                      c.companion_h2.data(),
                                      plane_key.data(),
                                      point_key.data(),
                                      size_key.data(),
                                      plane.data(),
                                      point_high.data(),
                                      point_low.data(),
                                      size.data(),
                                      plane_defined.data(),
                                      point_defined.data(),
                                      size_defined.data(),
                                      companion.data(),
                                      companion_defined.data(),
                                      extremes.data(),
                                      rejection.data(),
                                      frequencies.data(),
                                      row_units.empty() ? nullptr : row_units.data(),
                                      row_defined.data(),
                                      &Sums::row_done,
                                      this,
                                      size_lanes.data(),
                                      totals_only};
        kernel(c.batch, c.tile(), c.sizes(), c.critical, out);
    }

    // Joins the two words of a point's sum: a high word of 3 and a low word of 5 mean 3 *
    // 2^kPowerSplitBits + 5. The high word is widened before the shift so that the result may
    // exceed 64 bits if PowerUnits does.
    PowerUnits point(int j, int s, std::size_t k) const {
        const std::size_t P = point_defined.size();
        const std::size_t w = (static_cast<std::size_t>(j) * kPowerSums + s) * P + k;
        return (static_cast<PowerUnits>(point_high[w]) << admixsweep::kPowerSplitBits) +
               point_low[w];
    }
};

// One point of a call as a call of its own: plane i alone (padded by
// itself), point k alone (padded by itself), N[n] alone.
Call single(const Call& c, int i, std::int32_t k, std::size_t n) {
    // The copy keeps the critical values, so index j means the same in the single call and in the
    // whole one; everything else that matters is overwritten below.
    Call one = c;
    one.batch.planes = 1;
    for (int p = 0; p < kPlaneBatch; ++p) {
        // Every slot of the batch gets plane i, so the padding is again a copy of the last real
        // plane, as in random_call.
        for (int t = 0; t < admixsweep::kPlaneTermCount; ++t)
            one.batch.term[t][p] = c.batch.term[t][i];
        one.companion_h1[p] = c.companion_h1[i];
        one.companion_h2[p] = c.companion_h2[i];
    }
    one.points = 1;
    // One real point filling one vector: the tile's padded length becomes kKernelLanes while
    // points is 1, so only the first copy may be counted.
    one.h1.assign(kKernelLanes, c.h1[k]);
    one.h2.assign(kKernelLanes, c.h2[k]);
    one.N = {c.N[n]};
    one.NN = {c.NN[n]};
    return one;
}

// Keeps the largest and the least d, the least key among equal values.
void note(PowerExtremes& e, double d, SweepKey key) {
    // e.any is set only after both tests, so the first value becomes the maximum and the minimum
    // at once. Ties go to the lesser key: d = 2 with key 7, then d = 2 with key 5, leaves key 5 in
    // both places.
    if (!e.any || d > e.max || (d == e.max && key < e.max_key)) e.max = d, e.max_key = key;
    if (!e.any || d < e.min || (d == e.min && key < e.min_key)) e.min = d, e.min_key = key;
    e.any = true;
}

// The reference is built from one-point calls of the same variant, so what is checked is the
// adding up over planes, points and sizes. Agreement between variants is checked at the end of
// each round against the results kept from the first one.
TEST(PowerKernel, VectorizedSumsEqualAPlainPointByPointSum) {
    std::vector<Sums> first_variant;
    std::int64_t undefined_seen = 0, defined_seen = 0;
    for (admixsweep::KernelVariant variant : admixsweep_test::supported_kernels()) {
        SCOPED_TRACE(admixsweep::kernel_name(variant));
        const PlanePowerKernel kernel = admixsweep::kernel_table(variant).plane_power;
        // Seeded anew for each variant, so that round r is the same call for all of them; the
        // comparison with first_variant[round] depends on it.
        Rng calls{3232};
        for (int round = 0; round < 40; ++round) {
            const Call c = random_call(calls);
            // Rows are asked for on even rounds only, so the kernel runs both with and without a
            // row buffer.
            Sums whole(c, round % 2 == 0);
            whole.run(kernel, c);
            // The plain sums, from each point alone.
            Sums plain(c, false);
            const std::size_t J = c.critical.count, S = c.N.size();
            std::vector<PowerExtremes> extremes(J);
            std::vector<std::vector<std::int64_t>> rows;
            // Full-width sums per point, to be compared with the joined high and low words;
            // plain.point_high and plain.point_low stay unused for this.
            std::vector<PowerUnits> point_sum(J * kPowerSums * c.h1.size(), 0);
            for (int i = 0; i < c.batch.planes; ++i)
                for (std::size_t n = 0; n < S; ++n) {
                    // Same layout as the copy made in row_done: all units first, then one defined
                    // count per padded point.
                    std::vector<std::int64_t> row(J * kPowerSums * c.h1.size() + c.h1.size(), 0);
                    for (std::int32_t k = 0; k < c.points; ++k) {
                        const Call one = single(c, i, k, n);
                        Sums s(one, false);
                        s.run(kernel, one);
                        const std::int64_t defined = s.plane_defined[0];
                        // A call with one plane, one point and one N can define at most one point.
                        // A larger count would mean that copies in the padding were counted.
                        ASSERT_TRUE(defined == 0 || defined == 1);
                        (defined ? defined_seen : undefined_seen) += 1;
                        plain.plane_defined[i] += defined;
                        plain.point_defined[k] += defined;
                        plain.size_defined[n] += defined;
                        row[J * kPowerSums * c.h1.size() + k] = defined;
                        for (std::size_t j = 0; j < J; ++j) {
                            // With a single point the maximum and the minimum are the same value,
                            // so max serves for both. The key is rebuilt from the whole call's
                            // parts, since in the single call every index is 0.
                            if (s.extremes[j].any)
                                note(extremes[j], s.extremes[j].max,
                                     whole.plane_key[i] + whole.point_key[k] + whole.size_key[n]);
                            for (int q = 0; q < kPowerSums; ++q) {
                                // Plane 0 of the single call, its only real plane.
                                const PowerUnits u = s.plane[(j * kPowerSums + q) * kPlaneBatch];
                                plain.plane[(j * kPowerSums + q) * kPlaneBatch + i] += u;
                                plain.size[(j * kPowerSums + q) * S + n] += u;
                                const std::size_t w = (j * kPowerSums + q) * c.h1.size() + k;
                                point_sum[w] += u;
                                row[w] = static_cast<std::int64_t>(u);
                            }
                        }
                        // Companions are stored per critical value, N and plane, not per point, so
                        // comparing them at the first point is enough. The single call has one N,
                        // which shortens its index to j * kPlaneBatch.
                        if (k == 0)
                            for (std::size_t j = 0; j < J; ++j) {
                                EXPECT_EQ(whole.companion[(j * S + n) * kPlaneBatch + i],
                                          s.companion[j * kPlaneBatch]);
                                EXPECT_EQ(whole.companion_defined[n * kPlaneBatch + i],
                                          s.companion_defined[0]);
                            }
                    }
                    // Pushed plane by plane and, within a plane, N by N; the row checks below
                    // recover both from the position.
                    rows.push_back(row);
                }
            // Whole arrays are compared, including the slots of padding planes. The plain sums are
            // 0 there, so the kernel must leave those slots at 0 as well; the same goes for the
            // defined counts of padding points below.
            EXPECT_EQ(whole.plane, plain.plane) << "round " << round;
            EXPECT_EQ(whole.size, plain.size) << "round " << round;
            EXPECT_EQ(whole.plane_defined, plain.plane_defined);
            EXPECT_EQ(whole.point_defined, plain.point_defined);
            EXPECT_EQ(whole.size_defined, plain.size_defined);
            for (std::size_t j = 0; j < J; ++j)
                for (int q = 0; q < kPowerSums; ++q)
                    for (std::int32_t k = 0; k < c.points; ++k)
                        ASSERT_TRUE(whole.point(j, q, k) ==
                                    point_sum[(j * kPowerSums + q) * c.h1.size() + k])
                            << "round " << round << " point " << k;
            for (std::size_t j = 0; j < J; ++j) {
                ASSERT_EQ(whole.extremes[j].any, extremes[j].any);
                // With no defined point at this critical value the remaining fields carry no
                // result.
                if (!extremes[j].any) continue;
                EXPECT_EQ(whole.extremes[j].max, extremes[j].max);
                EXPECT_EQ(whole.extremes[j].min, extremes[j].min);
                EXPECT_TRUE(whole.extremes[j].max_key == extremes[j].max_key);
                EXPECT_TRUE(whole.extremes[j].min_key == extremes[j].min_key);
            }
            if (round % 2 == 0) {
                // A row per plane and N, in that order, each point's units.
                ASSERT_EQ(whole.rows.size(), rows.size());
                for (std::size_t r = 0; r < rows.size(); ++r) {
                    // With 3 sizes, row 7 belongs to plane 7 / 3 = 2 and size 7 % 3 = 1.
                    EXPECT_EQ(whole.row_places[r].first, static_cast<std::int32_t>(r / S));
                    EXPECT_EQ(whole.row_places[r].second, static_cast<std::int32_t>(r % S));
                    // The entries of the tile's points (the rest is room).
                    const std::size_t P = c.h1.size();
                    // Units and defined counts both run in strides of P, so w % P is the point for
                    // every entry of the row. With P = 8 and 5 points, entries 5 to 7 of each
                    // stride are skipped.
                    for (std::size_t w = 0; w < rows[r].size(); ++w)
                        if (static_cast<std::int32_t>(w % P) < c.points) {
                            ASSERT_EQ(whole.rows[r][w], rows[r][w])
                                << "round " << round << " row " << r << " entry " << w;
                        }
                }
            }
            // The list fills up during the first variant's 40 rounds and is full from then on, so
            // every later variant takes the other branch.
            if (first_variant.size() < 40) {
                first_variant.push_back(whole);
            } else {
                const Sums& b = first_variant[round];
                EXPECT_EQ(whole.plane, b.plane);
                // Stricter than comparing joined sums: the split into high and low words must
                // agree too, padding included, though different splits could stand for the same
                // value.
                EXPECT_EQ(whole.point_high, b.point_high);
                EXPECT_EQ(whole.point_low, b.point_low);
                EXPECT_EQ(whole.companion, b.companion);
            }
        }
    }
    // Guards against a vacuous pass: the random calls must have produced both undefined and
    // defined points.
    EXPECT_GT(undefined_seen, 0);
    EXPECT_GT(defined_seen, 0);
}

// Compares the plane, point and size of each extreme as well as its value and key. When neither
// side has any value, the other fields are ignored.
bool same_extremes(const PowerExtremes& a, const PowerExtremes& b) {
    return a.any == b.any &&
           (!a.any ||
            (a.max == b.max && a.min == b.min && a.max_key == b.max_key && a.min_key == b.min_key &&
             a.max_plane == b.max_plane && a.max_point == b.max_point && a.max_size == b.max_size &&
             a.min_plane == b.min_plane && a.min_point == b.min_point && a.min_size == b.min_size));
}

// A call for the totals alone gives the sums per N, the companions and the
// extremes of a whole call, and leaves the words per plane and per point as
// they were.
TEST(PowerKernel, TotalsOnlyGivesTheSameSumsPerNCompanionsAndExtremes) {
    for (admixsweep::KernelVariant variant : admixsweep_test::supported_kernels()) {
        SCOPED_TRACE(admixsweep::kernel_name(variant));
        const PlanePowerKernel kernel = admixsweep::kernel_table(variant).plane_power;
        Rng calls{3233};
        for (int round = 0; round < 20; ++round) {
            SCOPED_TRACE(round);
            const Call c = random_call(calls);
            // Two separate outputs, each starting from the same state, so neither run can see what
            // the other wrote.
            Sums whole(c, false), totals(c, false);
            whole.run(kernel, c);
            totals.run(kernel, c, true);
            EXPECT_EQ(totals.size, whole.size);
            EXPECT_EQ(totals.size_defined, whole.size_defined);
            EXPECT_EQ(totals.companion, whole.companion);
            EXPECT_EQ(totals.companion_defined, whole.companion_defined);
            for (std::size_t j = 0; j < whole.extremes.size(); ++j)
                EXPECT_TRUE(same_extremes(totals.extremes[j], whole.extremes[j])) << j;
            // A fresh output that no kernel has run on, holding the initial words that a
            // totals-only call must preserve.
            const Sums untouched(c, false);
            EXPECT_EQ(totals.plane, untouched.plane);
            EXPECT_EQ(totals.plane_defined, untouched.plane_defined);
            EXPECT_EQ(totals.point_high, untouched.point_high);
            EXPECT_EQ(totals.point_low, untouched.point_low);
            EXPECT_EQ(totals.point_defined, untouched.point_defined);
        }
    }
}

// The rounding of a probability to units, against the library's rounding
// to nearest even of the exactly scaled value: whole and half units (ties
// both ways), the ends, the subnormals, the neighbours of 2^-10 (where the
// scaled value reaches 2^52 and the kernel changes method) and random
// values, in every lane position of every variant.
TEST(PowerKernel, UnitsAreTheProbabilityTimes2To62RoundedToNearestEven) {
    // Some of these traced: 2^-63 scales to 0.5, a tie that goes to 0; 3 * 2^-64 scales to 0.75
    // and gives 1; 2^51 + 0.5 ties down to 2^51, while 2^51 + 1.5 ties up to 2^51 + 2. Values just
    // above 1 scale to little more than 2^62 and still fit a signed 64-bit integer.
    std::vector<double> p = {
        0, 1, 0.5, std::nextafter(1.0, 2.0), std::nextafter(1.0, 0.0), 0x1p-1074, 0x1p-1022,
        0x1p-62, 0x1p-63, 0x3p-64, 0x5p-64, 0x7p-64, 0x1p-64, 0x1p-10, std::nextafter(0x1p-10, 0.0),
        std::nextafter(0x1p-10, 1.0), 0x1.0000000000001p-11, 0x1.fffffffffffffp-11,
        (0x1p52 + 0.5) * 0x1p-62, (0x1p52 - 0.5) * 0x1p-62, (0x1p51 + 0.5) * 0x1p-62,
        (0x1p51 + 1.5) * 0x1p-62, 0.049999999999999996, 1e-300,
        // where the scaled value's low 32 bits are a
        // half (the rounding of p * 2^30 ties) or near it
        0x1p-31, 0x3p-32, (0x1p31 + 0.5) * 0x1p-62, (0x1p31 - 0.5) * 0x1p-62,
        (0x3p31 + 0.5) * 0x1p-62, (0x12345p32 + 0x1p31) * 0x1p-62, (0x12346p32 + 0x1p31) * 0x1p-62,
        (0x12345p32 + 0x1p31 + 1) * 0x1p-62, (0x1p52 + 0x1p31) * 0x1p-62, 1 + 0x1p-40};
    Rng rng{62};
    for (int i = 0; i < 2000; ++i) {
        const double u = rng.uniform();
        // Every third value is uniform; the others are scaled down by up to 2^-69, which spreads
        // them over both sides of 2^-10 and down to where the units round to 0.
        p.push_back(i % 3 == 0 ? u : std::ldexp(u, -rng.below(70)));
    }
    for (admixsweep::KernelVariant variant : admixsweep_test::supported_kernels()) {
        SCOPED_TRACE(admixsweep::kernel_name(variant));
        std::vector<std::int64_t> got(p.size());
        admixsweep::kernel_table(variant).power_units_batch(p.data(), static_cast<int>(p.size()),
                                                            got.data());
        // Scaling by a power of two is exact here, even for subnormals, so nearbyint does the only
        // rounding. It follows the current rounding mode, which must be the default, nearest even.
        for (std::size_t i = 0; i < p.size(); ++i)
            ASSERT_EQ(got[i], static_cast<std::int64_t>(std::nearbyint(p[i] * 0x1p62)))
                << "p = " << std::hexfloat << p[i];
    }
}

}  // namespace
