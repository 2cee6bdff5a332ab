// The plane kernel on hand-made planes whose frequencies it passes through
// unchanged, so that each case puts the statistics exactly where the counting
// rule has its edges: on a threshold, infinite, not a number.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "driver/engine/kernel/kernel_dispatch.h"
#include "driver/engine/kernel/kernel_plane.h"
#include "driver/model/stats.h"
#include "support/kernels.h"

namespace {

using admixsweep::GroupSizes;
using admixsweep::KernelCounts;
using admixsweep::PlaneBatch;
using admixsweep::PlaneKernel;
using admixsweep::PlaneTile;

// With t = 1, u = 0, A = 0 and K = 1 - K = Km = 1 - Km = 1 the kernel's
// frequencies are exactly pA = Bp1, pU = oneBp1, qA = Bpm, qU = oneBpm, for
// every h. Sets plane i of the batch so.
void set_passing(PlaneBatch& b, int i, double pA, double pU, double qA, double qU) {
    for (int j = 0; j < admixsweep::kPlaneTermCount; ++j) b.term[j][i] = 0;
    b.term[admixsweep::kTermT][i] = 1;
    b.term[admixsweep::kTermBp1][i] = pA;
    b.term[admixsweep::kTermOneBp1][i] = pU;
    b.term[admixsweep::kTermBpm][i] = qA;
    b.term[admixsweep::kTermOneBpm][i] = qU;
    b.term[admixsweep::kTermK][i] = b.term[admixsweep::kTermOneK][i] = 1;
    b.term[admixsweep::kTermKm][i] = b.term[admixsweep::kTermOneKm][i] = 1;
}

std::vector<PlaneKernel> kernels() {
    std::vector<PlaneKernel> v;
    // Each variant plain and through its verdict filter.
    for (admixsweep::KernelVariant k : admixsweep_test::supported_kernels()) {
        v.push_back(admixsweep::kernel_table(k).plane_counts);
        v.push_back(admixsweep::kernel_table(k).plane_counts_filtered);
    }
    return v;
}

// N = 2812 and pU = 0.5 put X at exactly 3.8414 for pA = 0.5261260552567167;
// N = 1200 at exactly 6.6345 for pA = 0.5525048026121353 (both found by
// bisection over doubles in an independent evaluation of the formula).
const double on5 = 0.5261260552567167, on1 = 0.5525048026121353;

struct Case {
    const char* name;
    double pA, pU, qA, qU, N;
    int at5, at1;  // discordant or not
};

const Case cases[] = {
    {"X1 on 3.8414, X2 = 0: product -0", on5, 0.5, 0.3, 0.3, 2812, 0, 0},
    {"X1 on 6.6345, X2 = 0", on1, 0.5, 0.3, 0.3, 1200, 1, 0},
    {"X1 infinite, X2 on 3.8414: NaN at 5%", 0.5, -0.5, on5, 0.5, 2812, 1, 1},
    {"X1 = 0/0, X2 = 0", 0.0, 0.0, 0.3, 0.3, 2812, 1, 1},
    {"X1 = 5.07, X2 = 2.25", 0.53, 0.5, 0.52, 0.5, 2812, 1, 0},
    {"X1 = 20.3, X2 = 2.25", 0.56, 0.5, 0.52, 0.5, 2812, 1, 1},
    {"X1 = X2 = 5.07: a square", 0.53, 0.5, 0.53, 0.5, 2812, 0, 0},
    {"X1 = X2 = 3.8414: zero", on5, 0.5, on5, 0.5, 2812, 0, 0},
};

// Calls f(batch, tile, sizes, n, label) with batches of 1..9 planes that all
// pass (pA, pU, qA, qU) on tiles of 1..9 points and runs of one and two N:
// the lanes run over points or over planes, with and without padding; n is
// the number of points evaluated.
template <typename F>
void each_layout(double pA, double pU, double qA, double qU, double N0, F f) {
    std::vector<double> h1(12), h2(12);
    for (int i = 0; i < 12; ++i) {
        h1[i] = 0.1 * i;
        h2[i] = 1 - 0.05 * i;
    }
    const double N[2] = {N0, N0};
    const double NN[2] = {N0 + N0, N0 + N0};
    PlaneBatch batch;
    for (std::int32_t planes = 1; planes <= 9; ++planes) {
        batch.planes = planes;
        for (int i = 0; i < (planes + 3) / 4 * 4; ++i) set_passing(batch, i, pA, pU, qA, qU);
        for (std::int32_t points = 1; points <= 9; ++points) {
            const std::int32_t padded = (points + 3) / 4 * 4;
            const PlaneTile tile = {h1.data(), h2.data(), points, padded};
            for (std::int32_t sizes = 1; sizes <= 2; ++sizes)
                f(batch, tile, GroupSizes{N, NN, sizes},
                  static_cast<std::int64_t>(points) * sizes * planes,
                  std::to_string(planes) + " planes of " + std::to_string(points) + " points");
        }
    }
}

// Tiles of 1..9 points with 1..9 planes: the lanes run over points or over
// planes, with and without padding.
TEST(PlaneKernel, CountsAtTheEdgesOfTheRule) {
    for (PlaneKernel kernel : kernels()) {
        for (const Case& c : cases) {
            each_layout(c.pA, c.pU, c.qA, c.qU, c.N,
                        [&](const PlaneBatch& batch, const PlaneTile& tile, const GroupSizes& sizes,
                            std::int64_t n, const std::string& layout) {
                            KernelCounts k;
                            kernel(batch, tile, sizes, k);
                            EXPECT_EQ(n - k.agree5, c.at5 * n) << c.name << ", " << layout;
                            EXPECT_EQ(n - k.agree1, c.at1 * n) << c.name << ", " << layout;
                        });
        }
    }
}

// One batch whose planes are all different cases: each plane is counted as
// its own case, whichever way the lanes run.
TEST(PlaneKernel, EveryPlaneOfABatchCountsItsOwnPoints) {
    constexpr int kCases = sizeof cases / sizeof cases[0];
    std::vector<double> h1(40, 0.5), h2(40, 0.25);
    PlaneBatch batch;
    for (PlaneKernel kernel : kernels()) {
        for (std::int32_t points : {1, 2, 7, 33}) {
            const PlaneTile tile = {h1.data(), h2.data(), points, 40};
            // Each case with its own N: a run of one N shared by all planes,
            // so the cases below use only N = 2812.
            const double N[1] = {2812};
            const double NN[1] = {5624};
            int expect5 = 0, expect1 = 0, planes = 0;
            for (int c = 0; c < kCases; ++c) {
                if (cases[c].N != 2812) continue;
                set_passing(batch, planes++, cases[c].pA, cases[c].pU, cases[c].qA, cases[c].qU);
                expect5 += cases[c].at5;
                expect1 += cases[c].at1;
            }
            batch.planes = planes;
            for (int i = planes; i % 4 != 0; ++i) set_passing(batch, i, 0, 0, 0, 0);
            KernelCounts k;
            kernel(batch, tile, GroupSizes{N, NN, 1}, k);
            const std::int64_t n = static_cast<std::int64_t>(points) * planes;
            EXPECT_EQ(n - k.agree5, expect5 * points) << points << " points";
            EXPECT_EQ(n - k.agree1, expect1 * points) << points << " points";
        }
    }
}

// Which way each case disagrees at 3.8414 and at 6.6345 ('a' agreeing,
// 's' spurious, 'm' masked, 'u' undefined), and cases of their own for the
// masked side; worked out by hand from the statistics in the names.
struct SplitCase {
    const char* name;
    double pA, pU, qA, qU, N;
    char at5, at1;
};

const SplitCase split_cases[] = {
    {"X1 on 3.8414, X2 = 0: product -0", on5, 0.5, 0.3, 0.3, 2812, 'a', 'a'},
    {"X1 on 6.6345, X2 = 0", on1, 0.5, 0.3, 0.3, 1200, 's', 'a'},
    {"X1 infinite, X2 on 3.8414: NaN at 5%", 0.5, -0.5, on5, 0.5, 2812, 'u', 's'},
    {"X1 = 0/0, X2 = 0", 0.0, 0.0, 0.3, 0.3, 2812, 'u', 'u'},
    {"X1 = 5.07, X2 = 2.25", 0.53, 0.5, 0.52, 0.5, 2812, 's', 'a'},
    {"X1 = 20.3, X2 = 2.25", 0.56, 0.5, 0.52, 0.5, 2812, 's', 's'},
    {"X1 = 2.25, X2 = 5.07", 0.52, 0.5, 0.53, 0.5, 2812, 'm', 'a'},
    {"X1 = 2.25, X2 = 20.3", 0.52, 0.5, 0.56, 0.5, 2812, 'm', 'm'},
    {"X1 = 0, X2 infinite", 0.3, 0.3, 0.5, -0.5, 2812, 'm', 'm'},
    {"X1 = 0, X2 on 6.6345", 0.3, 0.3, on1, 0.5, 1200, 'm', 'a'},
    {"X1 on 3.8414, X2 infinite: NaN at 5%", on5, 0.5, 0.5, -0.5, 2812, 'u', 'm'},
    {"X1 = 0, X2 = 0/0", 0.3, 0.3, 0.0, 0.0, 2812, 'u', 'u'},
    {"X1 = X2 = 5.07: a square", 0.53, 0.5, 0.53, 0.5, 2812, 'a', 'a'},
    {"X1 = X2 = 3.8414: zero", on5, 0.5, on5, 0.5, 2812, 'a', 'a'},
};

std::vector<admixsweep::PlaneSplitKernel> split_kernels() {
    std::vector<admixsweep::PlaneSplitKernel> v;
    for (admixsweep::KernelVariant k : admixsweep_test::supported_kernels()) {
        v.push_back(admixsweep::kernel_table(k).plane_split);
        v.push_back(admixsweep::kernel_table(k).plane_split_near);
    }
    return v;
}

// The counts of a kind letter: {opposite, spurious, undefined}.
void expect_kind(const admixsweep::SplitCounts& k, int j, char kind, std::int64_t n,
                 const std::string& label) {
    EXPECT_EQ(k.n[j][admixsweep::kSplitOpposite], kind == 's' || kind == 'm' ? n : 0) << label;
    EXPECT_EQ(k.n[j][admixsweep::kSplitSpurious], kind == 's' ? n : 0) << label;
    EXPECT_EQ(k.n[j][admixsweep::kSplitUndefined], kind == 'u' ? n : 0) << label;
}

// Every case in every layout of lanes, at the two specified values, with a
// tally and without.
TEST(PlaneSplit, SplitsAtTheEdgesOfTheRule) {
    admixsweep::CriticalList critical{};
    critical.count = 2;
    critical.value[0] = 3.8414;
    critical.value[1] = 6.6345;
    for (admixsweep::PlaneSplitKernel kernel : split_kernels()) {
        for (const SplitCase& c : split_cases) {
            each_layout(
                c.pA, c.pU, c.qA, c.qU, c.N,
                [&](const PlaneBatch& batch, const PlaneTile& tile, const GroupSizes& sizes,
                    std::int64_t n, const std::string& layout) {
                    std::vector<std::int64_t> plane(2 * 64), point(2 * tile.padded), size(2 * 2);
                    const admixsweep::SplitTally where = {plane.data(), point.data(), size.data()};
                    for (bool tallied : {false, true}) {
                        admixsweep::SplitCounts k;
                        kernel(batch, tile, sizes, critical, k, tallied ? &where : nullptr);
                        const std::string label = std::string(c.name) + ", " + layout;
                        expect_kind(k, 0, c.at5, n, label + " at 3.8414");
                        expect_kind(k, 1, c.at1, n, label + " at 6.6345");
                    }
                });
        }
    }
}

// The counting rule's kind at c for the statistics X1, X2: 'a' agreeing, 'u'
// undefined (the product is not a number), 's' spurious, 'm' masked.
char rule_kind(double X1, double X2, double c) {
    const double d1 = X1 - c, d2 = X2 - c;
    if (!admixsweep::discordant(X1, X2, c)) return 'a';
    if (std::isnan(d1 * d2)) return 'u';
    return d1 > 0 ? 's' : 'm';
}

// Vectors of finite statistics are split by comparisons alone when every
// critical value lies in [2^-460, 2^512]; the others by the product. Each
// point alone and, in one vector, points of one N with finite and other
// statistics side by side, against the counting rule at lists of critical
// values that put the statistics exactly on a value and one ulp either
// side, the bounds 2^-460 and 2^512 just inside and just outside, and half
// a statistic of about 1e-200. X
// is about N * pA with pU = 0, so pA = 2^-460 / 1000 puts it near 2^-460;
// with N = 1e62 the denominator of pA = 0.5, pU = -0.5 - 2^-53 stays finite
// and negative while the numerator overflows: X = -infinity.
TEST(PlaneSplit, ComparisonsAgreeWithTheCountingRuleAtTheirEdges) {
    struct Point {
        double pA, pU, qA, qU, N;
    };
    const double tiny = std::ldexp(1.0, -460) / 1000;
    const double below_half = std::nextafter(-0.5, -1.0);
    // Points of one N sit next to each other: they share vectors below.
    const Point points[] = {
        {0.53, 0.5, 0.52, 0.5, 2812},      // 5.07 and 2.25
        {on5, 0.5, 0.3, 0.3, 2812},        // 3.8414 and 0
        {0.5, -0.5, on5, 0.5, 2812},       // +infinity and 3.8414
        {0.0, 0.0, 0.52, 0.5, 2812},       // NaN and 2.25
        {0.52, 0.5, 0.56, 0.5, 2812},      // 2.25 and 20.3
        {tiny, 0.0, tiny * 2, 0.0, 1000},  // both near 2^-460
        {tiny * 2, 0.0, tiny, 0.0, 1000},   {tiny, 0.0, std::nextafter(tiny, 1.0), 0.0, 1000},
        {1e-300, 0.0, 0.3, 0.3, 1e100},      // about 1e-200 and 0
        {0.5, below_half, 0.53, 0.5, 1e62},  // -infinity and a finite one
        {0.53, 0.5, 0.5, below_half, 1e62},
    };
    const int count = sizeof points / sizeof points[0];
    ASSERT_TRUE(std::isinf(admixsweep::allele_chisq(0.5, below_half, 1e62)));
    ASSERT_LT(admixsweep::allele_chisq(0.5, below_half, 1e62), 0);
    ASSERT_TRUE(std::isfinite(admixsweep::allele_chisq(0.53, 0.5, 1e62)));
    const double low = std::ldexp(1.0, -460), high = std::ldexp(1.0, 512);
    auto usable = [](double x) { return std::isfinite(x) && x > 0 ? x : 2.0; };
    for (admixsweep::PlaneSplitKernel kernel : split_kernels()) {
        for (int first = 0; first < count; ++first) {
            // Alone, then with the following points of its N (up to 4).
            for (int planes : {1, 4}) {
                PlaneBatch batch;
                batch.planes = 0;
                for (int i = first; i < count && batch.planes < planes; ++i)
                    if (points[i].N == points[first].N) {
                        const Point& p = points[i];
                        set_passing(batch, batch.planes++, p.pA, p.pU, p.qA, p.qU);
                    }
                for (int i = batch.planes; i % 4 != 0; ++i)
                    set_passing(batch, i, 0.3, 0.3, 0.3, 0.3);
                const Point& p = points[first];
                const double X1 = admixsweep::allele_chisq(p.pA, p.pU, p.N);
                const double X2 = admixsweep::allele_chisq(p.qA, p.qU, p.N);
                const double a = usable(X1), b = usable(X2);
                const double lists[][4] = {
                    {3.8414, 6.6345, a, b},
                    {3.8414, 6.6345, std::nextafter(a, 0.0), std::nextafter(b, high)},
                    {3.8414, 6.6345, std::nextafter(a, high), std::nextafter(b, 0.0)},
                    {low, std::nextafter(low, 1.0), a, b},
                    {std::nextafter(low, 0.0), a, b, 6.6345},
                    {high, std::nextafter(high, 0.0), a, b},
                    {3.8414, a, b, std::nextafter(high, 2 * high)},
                    // Far below 2^-460 the product of distances to a / 2 may
                    // underflow to -0: the point agrees.
                    {3.8414, 6.6345, a / 2, b / 2},
                    // X2 the least or the greatest value: an infinite X1
                    // beside it makes the product NaN.
                    {b, 2 * b, 3 * b, 4 * b},
                    {b / 4, b / 3, b / 2, b},
                };
                for (const auto& list : lists) {
                    admixsweep::CriticalList critical{};
                    critical.count = 4;
                    for (int j = 0; j < 4; ++j) critical.value[j] = list[j];
                    const double N[1] = {p.N};
                    const double NN[1] = {p.N + p.N};
                    for (const std::int32_t points_in_tile : {1, 5}) {
                        std::vector<double> h(8, 0.5);
                        const PlaneTile tile = {h.data(), h.data(), points_in_tile, 8};
                        std::vector<std::int64_t> plane(4 * 64), point(4 * 8), size(4);
                        const admixsweep::SplitTally where = {plane.data(), point.data(),
                                                              size.data()};
                        for (bool tallied : {false, true}) {
                            admixsweep::SplitCounts k;
                            kernel(batch, tile, GroupSizes{N, NN, 1}, critical, k,
                                   tallied ? &where : nullptr);
                            for (int j = 0; j < 4; ++j) {
                                std::int64_t want[3] = {0, 0, 0};
                                for (int i = 0; i < batch.planes; ++i) {
                                    const double pA = batch.term[admixsweep::kTermBp1][i],
                                                 pU = batch.term[admixsweep::kTermOneBp1][i],
                                                 qA = batch.term[admixsweep::kTermBpm][i],
                                                 qU = batch.term[admixsweep::kTermOneBpm][i];
                                    const char kind =
                                        rule_kind(admixsweep::allele_chisq(pA, pU, p.N),
                                                  admixsweep::allele_chisq(qA, qU, p.N), list[j]);
                                    want[admixsweep::kSplitOpposite] +=
                                        kind == 's' || kind == 'm' ? points_in_tile : 0;
                                    want[admixsweep::kSplitSpurious] +=
                                        kind == 's' ? points_in_tile : 0;
                                    want[admixsweep::kSplitUndefined] +=
                                        kind == 'u' ? points_in_tile : 0;
                                }
                                for (int kind = 0; kind < 3; ++kind)
                                    EXPECT_EQ(k.n[j][kind], want[kind])
                                        << "point " << first << " with " << batch.planes
                                        << " planes, " << points_in_tile << " points, critical "
                                        << list[j] << " kind " << kind
                                        << (tallied ? " tallied" : "");
                            }
                        }
                    }
                }
                if (HasFailure()) return;
            }
        }
    }
}

// The split adds up to the counting rule at critical values of every size,
// a statistic's own value among them: 1e-160 and the point where the
// product of the distances underflows to -0 (the rule counts it as
// agreeing), near 1e308 where it overflows. X1 = 2N (ad - bc)^2 / ... is
// made tiny with pA = 1e-300, pU = 0 and N = 1e100.
TEST(PlaneSplit, AgreesWithTheCountingRuleAtAnyCriticalValue) {
    struct Point {
        double pA, pU, qA, qU, N;
    };
    const Point points[] = {
        {1e-300, 0.0, 0.3, 0.3, 1e100},  // X1 about 1e-200, X2 = 0
        {0.3, 0.3, 1e-300, 0.0, 1e100},  // the other way round
        {0.53, 0.5, 0.52, 0.5, 2812},   {0.5, -0.5, on5, 0.5, 2812},
        {0.3, 0.3, 0.0, 0.0, 2812},     {0.52, 0.5, 0.56, 0.5, 2812},
    };
    std::vector<double> h1(4, 0.5), h2(4, 0.25);
    const PlaneTile tile = {h1.data(), h2.data(), 1, 4};
    PlaneBatch batch;
    batch.planes = 1;
    for (admixsweep::PlaneSplitKernel kernel : split_kernels()) {
        for (const Point& p : points) {
            for (int i = 0; i < 4; ++i) set_passing(batch, i, p.pA, p.pU, p.qA, p.qU);
            const double X1 = admixsweep::allele_chisq(p.pA, p.pU, p.N);
            const double X2 = admixsweep::allele_chisq(p.qA, p.qU, p.N);
            // Critical values are finite and above 0: a statistic that is
            // not stands aside for 2.
            auto usable = [](double x) { return std::isfinite(x) && x > 0 ? x : 2.0; };
            const double tiny = usable(std::fmax(X1, X2) / 2);
            admixsweep::CriticalList critical{};
            const double values[] = {3.8414,     6.6345,     1e-160, tiny,
                                     usable(X1), usable(X2), 1e308,  5e-324};
            critical.count = 8;
            for (int j = 0; j < 8; ++j) critical.value[j] = values[j];
            const double N[1] = {p.N};
            const double NN[1] = {p.N + p.N};
            admixsweep::SplitCounts k;
            kernel(batch, tile, GroupSizes{N, NN, 1}, critical, k, nullptr);
            for (int j = 0; j < 8; ++j) {
                const double c = values[j];
                const double d1 = X1 - c, d2 = X2 - c;
                const bool counted = admixsweep::discordant(X1, X2, c);
                const char kind = !counted              ? 'a'
                                  : std::isnan(d1 * d2) ? 'u'
                                  : d1 > 0 && d2 < 0    ? 's'
                                                        : 'm';
                if (counted && kind == 'm') {
                    ASSERT_TRUE(d1 < 0 && d2 > 0);
                }
                expect_kind(k, j, kind, 1,
                            "X1 " + std::to_string(X1) + ", X2 " + std::to_string(X2) +
                                ", critical " + std::to_string(c));
            }
        }
    }
    // The tiny statistic really meets the underflow: opposite sides, and yet
    // a product of -0.
    const double X1 = admixsweep::allele_chisq(1e-300, 0.0, 1e100);
    ASSERT_GT(X1, 0);
    ASSERT_LT(X1, 1e-150);
    EXPECT_EQ((X1 - X1 / 2) * (0 - X1 / 2), 0.0);
    EXPECT_FALSE(admixsweep::discordant(X1, 0, X1 / 2));
}

}  // namespace
