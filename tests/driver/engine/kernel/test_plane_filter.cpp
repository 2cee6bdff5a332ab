// The plane kernel's verdict filter against the literal kernels of the same
// variant, where a filter can go wrong: statistics within a few units in the
// last place of a critical value at every N, on both sides of pA = pU, and
// operands outside the filter's conditions (which must stay undecided).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "driver/engine/kernel/kernel_dispatch.h"
#include "driver/engine/kernel/kernel_plane.h"
#include "driver/model/stats.h"
#include "support/kernels.h"
#include "support/rng.h"

namespace {

using admixsweep::CriticalList;
using admixsweep::GroupSizes;
using admixsweep::KernelCounts;
using admixsweep::KernelTable;
using admixsweep::KernelVariant;
using admixsweep::PlaneBatch;
using admixsweep::PlaneTile;
using admixsweep::SplitCounts;
using admixsweep::SplitTally;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One statistic's frequencies as the kernel forms them: numerators and
// denominators, x = nx / K, y = ny / oneK.
struct Pair {
    double nx, K, ny, oneK;
};

// With t = 1, u = 0 and A = 0 the kernel's numerators are exactly Bp1,
// oneBp1, Bpm, oneBpm for every h, divided by K, 1 - K, Km, 1 - Km.
void set_plane(PlaneBatch& b, int i, const Pair& p, const Pair& q) {
    for (int j = 0; j < admixsweep::kPlaneTermCount; ++j) b.term[j][i] = 0;
    b.term[admixsweep::kTermT][i] = 1;
    b.term[admixsweep::kTermBp1][i] = p.nx;
    b.term[admixsweep::kTermOneBp1][i] = p.ny;
    b.term[admixsweep::kTermK][i] = p.K;
    b.term[admixsweep::kTermOneK][i] = p.oneK;
    b.term[admixsweep::kTermBpm][i] = q.nx;
    b.term[admixsweep::kTermOneBpm][i] = q.ny;
    b.term[admixsweep::kTermKm][i] = q.K;
    b.term[admixsweep::kTermOneKm][i] = q.oneK;
}

double literal(const Pair& p, double N) {
    return admixsweep::allele_chisq(p.nx / p.K, p.ny / p.oneK, N);
}

double step(double x, int units) {
    for (; units > 0; --units) x = std::nextafter(x, kInf);
    for (; units < 0; ++units) x = std::nextafter(x, -kInf);
    return x;
}

// The numerator nx in [from, to] (from K * y to near K, or from near 0 to
// K * y) at which the literal statistic of `p` crosses c at N, bisected over
// doubles; false when it does not cross there.
bool crossing(Pair& p, double N, double c, double from, double to) {
    p.nx = from;
    const bool low = literal(p, N) > c;
    p.nx = to;
    if ((literal(p, N) > c) == low) return false;
    while (std::nextafter(from, kInf) < to) {
        p.nx = from + (to - from) / 2;
        if ((literal(p, N) > c) == low)
            from = p.nx;
        else
            to = p.nx;
    }
    p.nx = from;
    return true;
}

struct Calls {
    KernelCounts counts;
    SplitCounts split;
    std::vector<std::int64_t> tally[3];
};

// Runs the counting and the tallying splitting kernel (plain or filtered) of
// `k` on one call.
Calls call(const KernelTable& k, bool filtered, const PlaneBatch& batch, const PlaneTile& tile,
           const GroupSizes& sizes, const CriticalList& critical) {
    Calls c;
    (filtered ? k.plane_counts_filtered : k.plane_counts)(batch, tile, sizes, c.counts);
    const std::size_t length[3] = {
        static_cast<std::size_t>(critical.count) * admixsweep::kPlaneBatch,
        static_cast<std::size_t>(critical.count) * tile.padded,
        static_cast<std::size_t>(critical.count) * sizes.count};
    for (int a = 0; a < 3; ++a) c.tally[a].assign(length[a], 0);
    const SplitTally tally = {c.tally[0].data(), c.tally[1].data(), c.tally[2].data()};
    (filtered ? k.plane_split_filtered : k.plane_split)(batch, tile, sizes, critical, c.split,
                                                        &tally);
    return c;
}

// The filtered kernels of every variant give exactly the plain kernels'
// counts and tally on `batch`, on a tile of one point (lanes over planes)
// and of six (lanes over points, padded). Returns the (point, N) the filter
// decided, on the one-point tile.
std::int64_t expect_filter_exact(const PlaneBatch& batch, const GroupSizes& sizes,
                                 const CriticalList& critical, const std::string& label) {
    const double h1[8] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8};
    const double h2[8] = {0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 0.3, 0.2};
    std::int64_t decided = -1;
    for (KernelVariant v : admixsweep_test::supported_kernels()) {
        const KernelTable& k = admixsweep::kernel_table(v);
        for (std::int32_t points : {1, 6}) {
            const PlaneTile tile = {h1, h2, points, 8};
            const Calls plain = call(k, false, batch, tile, sizes, critical);
            const Calls filtered = call(k, true, batch, tile, sizes, critical);
            const std::string what = label + ", " + admixsweep::kernel_name(v) + ", " +
                                     std::to_string(points) + " points";
            EXPECT_EQ(filtered.counts.agree5, plain.counts.agree5) << what;
            EXPECT_EQ(filtered.counts.agree1, plain.counts.agree1) << what;
            for (int j = 0; j < critical.count; ++j)
                for (int kind = 0; kind < admixsweep::kSplitCounts; ++kind)
                    EXPECT_EQ(filtered.split.n[j][kind], plain.split.n[j][kind])
                        << what << ", critical " << critical.value[j] << ", kind " << kind;
            for (int a = 0; a < 3; ++a) EXPECT_EQ(filtered.tally[a], plain.tally[a]) << what;
            if (points == 1) {
                KernelCounts d;
                k.plane_filter_decided(batch, tile, sizes, d);
                EXPECT_EQ(d.agree5, plain.counts.agree5) << what;
                decided = static_cast<std::int64_t>(d.digest);
            }
        }
    }
    return decided;
}

CriticalList list_of(const std::vector<double>& values) {
    CriticalList l{};
    l.count = static_cast<std::int32_t>(values.size());
    for (std::size_t j = 0; j < values.size(); ++j) l.value[j] = values[j];
    return l;
}

// Two statistics p and q crossing c at N (x above y on side 0, below it on
// side 1), then 64 planes of them within 6 units in the last place of the
// crossing's numerator (q's steps taken q_stride at a time, so that the two
// statistics do not move together); false where no crossing is found.
// above and below count the planes whose first statistic lies above and
// below c at N.
bool planes_at_crossing(double N, double c, int side, int q_stride, PlaneBatch& batch, int& above,
                        int& below) {
    Pair p = {0, 0.61, 0.3 * 0.39, 0.39};
    Pair q = {0, 0.47, 0.55 * 0.53, 0.53};
    const bool found = side == 0
                           ? crossing(p, N, c, 0.3 * 0.61 * (1 + 1e-12), 0.61 * (1 - 1e-9)) &&
                                 crossing(q, N, c, 0.55 * 0.47 * (1 + 1e-12), 0.47 * (1 - 1e-9))
                           : crossing(p, N, c, 0.61 * 1e-9, 0.3 * 0.61 * (1 - 1e-12)) &&
                                 crossing(q, N, c, 0.47 * 1e-9, 0.55 * 0.47 * (1 - 1e-12));
    if (!found) return false;
    batch.planes = 64;
    above = 0;
    below = 0;
    for (int i = 0; i < 64; ++i) {
        Pair pi = p, qi = q;
        pi.nx = step(p.nx, i % 13 - 6);
        qi.nx = step(q.nx, (i * q_stride) % 13 - 6);
        set_plane(batch, i, pi, qi);
        above += literal(pi, N) > c;
        below += literal(pi, N) < c;
    }
    return true;
}

// At each N and critical value, both statistics of 64 planes within 6 units
// in the last place of the crossing (of the numerator, so of X), with
// denominators that are not powers of two, on each side of x = y; the run of
// N holds the crossing N and its neighbours, or the crossing N among N far
// from it.
TEST(PlaneFilter, StatisticsWithinUnitsInTheLastPlaceOfACriticalValue) {
    const double Ns[] = {1, 3, 10, 100, 1000, 2812, 1e5, 1e7, 1e9, 1e12};
    const double cs[] = {admixsweep::kThreshold5, admixsweep::kThreshold1, 0.05, 25.0};
    int crossings = 0;
    for (double N : Ns) {
        for (double c : cs) {
            for (int side = 0; side < 2; ++side) {
                PlaneBatch batch;
                int above = 0, below = 0;
                if (!planes_at_crossing(N, c, side, 5, batch, above, below)) continue;
                ++crossings;
                const std::string label = "N " + std::to_string(N) + ", c " + std::to_string(c) +
                                          (side == 0 ? ", x > y" : ", x < y");
                // The fixture: the crossing lies inside the planes.
                ASSERT_GT(above, 5) << label;
                ASSERT_GT(below, 5) << label;
                // The crossing N, its neighbours, and others on both sides.
                const double sizes_N[12] = {N,         std::nextafter(N, kInf),
                                            N / 2,     N * 2,
                                            N * 0.9,   N * 1.1,
                                            N / 3,     N * 3,
                                            N * 0.999, std::nextafter(N, 0.0),
                                            N / 10,    N * 10};
                double sizes_NN[12];
                for (int n = 0; n < 12; ++n) sizes_NN[n] = sizes_N[n] + sizes_N[n];
                std::vector<double> critical = {admixsweep::kThreshold5, admixsweep::kThreshold1};
                if (c != critical[0] && c != critical[1]) critical.push_back(c);
                for (std::int32_t count : {10, 12})
                    expect_filter_exact(batch, GroupSizes{sizes_N, sizes_NN, count},
                                        list_of(critical), label);
                // The crossing N alone among N far from it: one undecided N
                // per statistic in the run.
                const double apart_N[10] = {N,      N / 2,  N * 2, N / 3, N * 3,
                                            N / 10, N * 10, N / 5, N * 5, N / 20};
                double apart_NN[10];
                for (int n = 0; n < 10; ++n) apart_NN[n] = apart_N[n] + apart_N[n];
                expect_filter_exact(batch, GroupSizes{apart_N, apart_NN, 10}, list_of(critical),
                                    label + ", N apart");
                if (HasFailure()) return;
            }
        }
    }
    EXPECT_GE(crossings, 50);
}

// Operands and calls outside the filter's conditions: the filter decides
// nothing there and the counts stay the literal kernel's.
TEST(PlaneFilter, OutsideItsConditionsNothingIsDecided) {
    const Pair fine = {0.3 * 0.6, 0.6, 0.4 * 0.4, 0.4};  // x = 0.3, y = 0.4
    struct Case {
        const char* name;
        Pair p;
        double N;
        std::vector<double> critical;
        // Whether the counting kernel (at 3.8414 and 6.6345 only) may
        // decide the points: a splitting call with a value outside the
        // filter's range is not filtered, and must still count as the
        // literal one does.
        bool decidable;
    };
    const std::vector<double> two = {admixsweep::kThreshold5, admixsweep::kThreshold1};
    const Case cases[] = {
        {"x = 0, y = 0: 0/0", {0, 0.6, 0, 0.4}, 1000, two, false},
        {"x = 0", {0, 0.6, 0.2, 0.4}, 1000, two, false},
        {"x = 1", {0.6, 0.6, 0.2, 0.4}, 1000, two, false},
        {"x within 2^-42 of 1", {0.6 * (1 - 0x1p-42), 0.6, 0.2, 0.4}, 1000, two, false},
        {"x = 1e-13", {0.6e-13, 0.6, 0.2, 0.4}, 1000, two, false},
        {"x and y about 1e-7: sum below 2^-20", {0.6e-7, 0.6, 0.4e-7, 0.4}, 1e9, two, false},
        {"x negative", {-0.1, 0.6, 0.2, 0.4}, 1000, two, false},
        {"x above 1", {0.9, 0.6, 0.2, 0.4}, 1000, two, false},
        {"x not a number", {kNaN, 0.6, 0.2, 0.4}, 1000, two, false},
        {"K = 0: x infinite", {0.3, 0, 0.2, 0.4}, 1000, two, false},
        {"K infinite", {0.3, kInf, 0.2, 0.4}, 1000, two, false},
        {"K huge: 1/K subnormal", {0.5e308, 1e308, 0.2, 0.4}, 1000, two, false},
        {"K subnormal: 1/K infinite", {2e-320, 4e-320, 0.2, 0.4}, 1000, two, false},
        {"N = 2^61", fine, 0x1p61, two, false},
        {"N = 2^-61", fine, 0x1p-61, two, false},
        {"N = 0", fine, 0, two, false},
        {"N negative", fine, -1000, two, false},
        {"N not a number", fine, kNaN, two, false},
        {"a critical value near underflow", fine, 1000, {3.8414, 6.6345, 1e-160}, true},
        {"a critical value of 2^600", fine, 1000, {3.8414, 6.6345, 0x1p600}, true},
        {"a critical value of 0", fine, 1000, {3.8414, 6.6345, 0}, true},
        {"a negative critical value", fine, 1000, {3.8414, 6.6345, -2}, true},
        {"inside every condition", fine, 1000, two, true},
    };
    for (const Case& k : cases) {
        PlaneBatch batch;
        batch.planes = 4;
        for (int i = 0; i < 4; ++i) set_plane(batch, i, k.p, fine);
        // A run of N as long as the filter needs.
        double N[10], NN[10];
        for (int n = 0; n < 10; ++n) N[n] = k.N, NN[n] = k.N + k.N;
        const std::int64_t decided =
            expect_filter_exact(batch, GroupSizes{N, NN, 10}, list_of(k.critical), k.name);
        if (k.decidable)
            EXPECT_EQ(decided, 4 * 10) << k.name;
        else
            EXPECT_EQ(decided, 0) << k.name;
    }
}

// On planes of random frequencies in (0.02, 0.98) and N from 10 to 10^6 the
// filter decides nearly every (point, N), with the literal counts.
TEST(PlaneFilter, DecidesNearlyEveryOrdinaryPoint) {
    admixsweep_test::Rng rng{34};
    const double N[10] = {10, 30, 100, 300, 1000, 3000, 1e4, 31623, 1e5, 1e6};
    double NN[10];
    for (int n = 0; n < 10; ++n) NN[n] = N[n] + N[n];
    std::int64_t decided = 0, points = 0;
    for (int round = 0; round < 40; ++round) {
        PlaneBatch batch;
        batch.planes = 64;
        for (int i = 0; i < 64; ++i) {
            auto pair = [&] {
                const double K = 0.1 + 0.8 * rng.uniform();
                return Pair{(0.02 + 0.96 * rng.uniform()) * K, K,
                            (0.02 + 0.96 * rng.uniform()) * (1 - K), 1 - K};
            };
            const Pair p = pair();
            set_plane(batch, i, p, pair());
        }
        decided += expect_filter_exact(batch, GroupSizes{N, NN, 10},
                                       list_of({admixsweep::kThreshold5, admixsweep::kThreshold1}),
                                       "round " + std::to_string(round));
        points += 64 * 10;
        if (HasFailure()) return;
    }
    EXPECT_GT(static_cast<double>(decided), 0.99 * static_cast<double>(points));
}

// Statistics whose sides change inside the run of N: each statistic crosses
// each critical value at its own N* (log-uniform over the run's range), on
// either side of x = y, and the run is unsorted with repeated values. The
// counting kernel takes such a vector's agreeing N from the numbers of N on
// each side, so a wrong run (which N lie above), a wrong pairing of the two
// statistics' runs or of the critical values shows here.
TEST(PlaneFilter, SidesThatChangeInsideTheRunOfN) {
    admixsweep_test::Rng rng{3434};
    const double N[16] = {700, 50,   3000, 50, 200,    12000, 1500, 90,
                          400, 6000, 700,  25, 100000, 2500,  160,  800};
    double NN[16];
    for (int n = 0; n < 16; ++n) NN[n] = N[n] + N[n];
    std::int64_t decided = 0, points = 0;
    int flipped = 0, planes = 0;
    for (int round = 0; round < 30; ++round) {
        PlaneBatch batch;
        batch.planes = 64;
        for (int i = 0; i < 64; ++i) {
            // y, then x = y +- d with X / N near c / N* (d from the
            // statistic's form by fixed-point steps), x within (0.1, 0.9).
            auto pair = [&] {
                const double y = 0.3 + 0.4 * rng.uniform();
                const double target = admixsweep::kThreshold5 /
                                      std::exp(std::log(50.0) + rng.uniform() * std::log(1e4));
                const double sign = rng.uniform() < 0.5 ? -1 : 1;
                double x = y;
                for (int k = 0; k < 3; ++k)
                    x = y + sign * std::sqrt(target * (x + y) * (2 - x - y) / 2);
                const double K = 0.2 + 0.6 * rng.uniform();
                return Pair{x * K, K, y * (1 - K), 1 - K};
            };
            const Pair p = pair(), q = pair();
            set_plane(batch, i, p, q);
            flipped += (literal(p, 25) > admixsweep::kThreshold5) !=
                       (literal(p, 100000) > admixsweep::kThreshold5);
            ++planes;
        }
        decided += expect_filter_exact(batch, GroupSizes{N, NN, 16},
                                       list_of({admixsweep::kThreshold5, admixsweep::kThreshold1}),
                                       "round " + std::to_string(round));
        points += 64 * 16;
        if (HasFailure()) return;
    }
    // The fixture: most statistics change sides inside the run.
    EXPECT_GT(flipped, planes / 2);
    EXPECT_GT(static_cast<double>(decided), 0.99 * static_cast<double>(points));
}

}  // namespace

// Runs of N in a progression, as a grid's N are (the counting kernel takes
// their sides from one quotient, proven at the N on either side of the
// crossing): statistics within units in the last place of a critical value
// at one N of the progression, that N moved off the progression by about
// step * 2^-21 (within its tolerance) toward or away from the crossing, the
// run in descending order; and statistics crossing at their own N inside
// the run.
TEST(PlaneFilter, RunsOfNInAProgression) {
    const double cs[] = {admixsweep::kThreshold5, admixsweep::kThreshold1};
    const CriticalList critical = list_of({admixsweep::kThreshold5, admixsweep::kThreshold1});
    int crossings = 0;
    for (double at : {100.0, 2812.0, 1e5, 1e9}) {
        for (double c : cs) {
            for (int side = 0; side < 2; ++side) {
                for (double moved : {-1.0, 1.0}) {
                    // 12 N from at / 2 in steps of at / 4, descending; the
                    // third from the least is the crossing N.
                    const double origin = at / 2, spacing = at / 4;
                    double N[12], NN[12];
                    for (int i = 0; i < 12; ++i)
                        N[11 - i] = static_cast<double>(i) * spacing + origin;
                    N[9] += moved * spacing * 0x1p-21;
                    for (int i = 0; i < 12; ++i) NN[i] = N[i] + N[i];
                    PlaneBatch batch;
                    int above = 0, below = 0;
                    if (!planes_at_crossing(N[9], c, side, 7, batch, above, below)) continue;
                    ++crossings;
                    const std::string label = "crossing at " + std::to_string(N[9]) + ", c " +
                                              std::to_string(c) +
                                              (side == 0 ? ", x > y" : ", x < y") +
                                              (moved < 0 ? ", moved down" : ", moved up");
                    ASSERT_GT(above, 5) << label;
                    ASSERT_GT(below, 5) << label;
                    expect_filter_exact(batch, GroupSizes{N, NN, 12}, critical, label);
                    if (HasFailure()) return;
                }
            }
        }
    }
    EXPECT_GE(crossings, 24);

    // Each statistic crossing each critical value at its own N inside a
    // grid's run of 16 N from 25 to 100000 (computed as the grid does).
    admixsweep_test::Rng rng{3535};
    double N[16], NN[16];
    for (int i = 0; i < 16; ++i) {
        N[i] = ((100000.0 - 25.0) * static_cast<double>(i)) / 15.0 + 25.0;
        NN[i] = N[i] + N[i];
    }
    std::int64_t decided = 0, points = 0;
    int inside = 0, planes = 0;
    for (int round = 0; round < 20; ++round) {
        PlaneBatch batch;
        batch.planes = 64;
        for (int i = 0; i < 64; ++i) {
            auto pair = [&] {
                const double y = 0.3 + 0.4 * rng.uniform();
                const double target =
                    admixsweep::kThreshold5 / (25.0 + rng.uniform() * (100000.0 - 25.0));
                const double sign = rng.uniform() < 0.5 ? -1 : 1;
                double x = y;
                for (int k = 0; k < 3; ++k)
                    x = y + sign * std::sqrt(target * (x + y) * (2 - x - y) / 2);
                const double K = 0.2 + 0.6 * rng.uniform();
                return Pair{x * K, K, y * (1 - K), 1 - K};
            };
            const Pair p = pair(), q = pair();
            set_plane(batch, i, p, q);
            inside += (literal(p, N[0]) > admixsweep::kThreshold1) !=
                      (literal(p, N[15]) > admixsweep::kThreshold1);
            ++planes;
        }
        decided += expect_filter_exact(batch, GroupSizes{N, NN, 16}, critical,
                                       "progression, round " + std::to_string(round));
        points += 64 * 16;
        if (HasFailure()) return;
    }
    EXPECT_GT(inside, planes / 2);
    EXPECT_GT(static_cast<double>(decided), 0.99 * static_cast<double>(points));
}
