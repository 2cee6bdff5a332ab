// The rejection probability against 50-digit reference values of the same
// function of the same doubles (scripts/make-rejection-table.py), and the
// identities it must keep.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "driver/model/rejection_probability.h"

namespace {

using admixsweep::rejection_probability;
using admixsweep::rejection_probability_sqrt;

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Reference {
    double x, c;
    long double p;  // rounded from 25 digits: far finer than a double's error
};

std::vector<Reference> reference_table() {
    std::ifstream in(REJECTION_TABLE);
    std::vector<Reference> rows;
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string x, c, p;
        fields >> x >> c >> p;
        rows.push_back({std::strtod(x.c_str(), nullptr), std::strtod(c.c_str(), nullptr),
                        std::strtold(p.c_str(), nullptr)});
    }
    return rows;
}

TEST(RejectionProbability, ReferenceTable) {
    const std::vector<Reference> rows = reference_table();
    ASSERT_GT(rows.size(), 4000u);
    // Tolerances: absolute everywhere, relative by how far in the tail P
    // lies. The bounds promised are 4e-16, 1e-13 from P = 1e-30 and 1e-10
    // from P = 1e-300; these are tighter, near the errors measured (1.6e-16,
    // 2.7e-14, 1.4e-13), so that a coefficient a few ulps off fails here.
    const long double kAbsolute = 2.5e-16L;
    const struct {
        long double from, tolerance;
    } relative[] = {{1e-30L, 5e-14L}, {1e-300L, 3e-13L}};
    long double worst_abs = 0, worst_rel[2] = {0, 0};
    for (const Reference& r : rows) {
        const double p = rejection_probability(r.x, r.c);
        const long double err = std::fabs(static_cast<long double>(p) - r.p);
        EXPECT_LE(err, kAbsolute) << std::hexfloat << "x = " << r.x << ", c = " << r.c;
        worst_abs = std::max(worst_abs, err);
        for (int k = 0; k < 2; ++k) {
            if (r.p < relative[k].from) continue;
            const long double rel = err / r.p;
            EXPECT_LE(rel, relative[k].tolerance)
                << std::hexfloat << "x = " << r.x << ", c = " << r.c << ", P = " << p;
            worst_rel[k] = std::max(worst_rel[k], rel);
        }
    }
    std::printf("worst errors: absolute %.3Lg, relative %.3Lg (P >= 1e-30), %.3Lg (P >= 1e-300)\n",
                worst_abs, worst_rel[0], worst_rel[1]);
}

TEST(RejectionProbability, NominalLevelAtZero) {
    // P(0, c) = 2 Phi(-sqrt c): the level of the test at c, here against the
    // library's erfc and the familiar levels.
    for (double c :
         {1e-3, 0.5, 3.8414588206941236, 6.6348966010212118, 10.827566170662733, 100.0}) {
        const double expected = std::erfc(std::sqrt(c / 2));
        EXPECT_NEAR(rejection_probability(0, c), expected, 4e-16 + 1e-14 * expected) << c;
        // A subnormal statistic is a zero one at any c.
        EXPECT_EQ(rejection_probability(5e-324, c), rejection_probability(0, c));
        EXPECT_EQ(rejection_probability(-0.0, c), rejection_probability(0, c));
    }
    EXPECT_NEAR(rejection_probability(0, 3.8414588206941236), 0.05, 1e-15);
    EXPECT_NEAR(rejection_probability(0, 6.6348966010212118), 0.01, 1e-15);
}

TEST(RejectionProbability, IncreasesWithTheStatistic) {
    // Across the switch at x = c (where Phi(sqrt x - sqrt c) changes from
    // Q(sqrt c - sqrt x) to 1 - Q(sqrt x - sqrt c)), ulp by ulp, and on a
    // fine sweep of the whole range. A step of x that moves P by less than
    // its rounding may move it down by an ulp, never by more.
    const double kNoise = 2.3e-16;
    for (double c : {1e-3, 0.1, 3.8414, 6.6345, 28.0, 1000.0}) {
        double x = c;
        for (int k = 0; k < 64; ++k) x = std::nextafter(x, 0.0);
        double before = rejection_probability(x, c);
        for (int k = 0; k < 128; ++k) {
            x = std::nextafter(x, kInf);
            const double p = rejection_probability(x, c);
            ASSERT_GE(p, before - kNoise) << std::hexfloat << "x = " << x << ", c = " << c;
            before = p;
        }
        before = 0;
        for (double x = 1e-6; x < 1e7; x *= 1.0001) {
            const double p = rejection_probability(x, c);
            ASSERT_GE(p, before - kNoise) << std::hexfloat << "x = " << x << ", c = " << c;
            ASSERT_LE(p, 1.0);
            before = p;
        }
    }
}

TEST(RejectionProbability, DomainEdges) {
    const struct {
        double x, c;
        double expected;  // NaN: expect NaN
    } cases[] = {
        {kInf, 3.8414, 1.0},     {kInf, 1e-3, 1.0},     {1.7976931348623157e308, 1000.0, 1.0},
        {1e300, 3.8414, 1.0},    {kNaN, 3.8414, kNaN},  {-1.0, 3.8414, kNaN},
        {-5e-324, 3.8414, kNaN}, {-kInf, 3.8414, kNaN}, {1.0, 0.0, kNaN},
        {1.0, -1.0, kNaN},       {1.0, kInf, kNaN},     {1.0, kNaN, kNaN},
    };
    for (const auto& t : cases) {
        const double p = rejection_probability(t.x, t.c);
        if (std::isnan(t.expected))
            EXPECT_TRUE(std::isnan(p)) << t.x << ", " << t.c;
        else
            EXPECT_EQ(p, t.expected) << t.x << ", " << t.c;
    }
    // Far in the tail the probability underflows to zero, never below it.
    EXPECT_EQ(rejection_probability(0, 3000.0), 0.0);
    EXPECT_GT(rejection_probability(0, 1400.0), 0.0);
}

TEST(RejectionProbability, PrecomputedRootGivesTheSameBits) {
    for (double c : {1e-3, 3.8414, 6.6345, 1000.0})
        for (double x : {0.0, 1e-300, 0.5, 3.8414, 7.0, 1e6, kInf}) {
            const double p = rejection_probability(x, c);
            const double q = rejection_probability_sqrt(x, c, std::sqrt(c));
            EXPECT_EQ(std::memcmp(&p, &q, sizeof p), 0) << x << ", " << c;
        }
}

TEST(RejectionProbability, ThresholdsOfACriticalValue) {
    // The exit at k.one must give the bits of the full evaluation on every
    // double above it: P == 1 ulp by ulp above the threshold and on a sweep
    // to the largest double. Above k.near_only the
    // far tail must add nothing: the batch (which skips it there) against the
    // scalar function.
    for (double c : {1e-3, 0.5, 3.8414, 6.6345, 18.0, 18.1, 100.0, 1000.0}) {
        const admixsweep::RejectionCritical k = admixsweep::rejection_critical(c);
        EXPECT_EQ(k.sqrt_c, std::sqrt(c));
        ASSERT_GT(k.one, c) << c;
        ASSERT_GE(k.near_only, c) << c;
        std::vector<double> x;
        for (double t : {k.one, k.near_only, c}) {
            double v = t;
            for (int j = 0; j < 256; ++j) v = std::nextafter(v, 0.0);
            for (int j = 0; j < 4096; ++j, v = std::nextafter(v, kInf)) x.push_back(v);
        }
        for (double v = k.one; v < 1e308; v *= 1.001) x.push_back(v);
        x.push_back(1.7976931348623157e308);
        x.push_back(kInf);
        std::vector<double> out(x.size());
        admixsweep::rejection_probability_batch(x.data(), int(x.size()), k, out.data());
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double p = rejection_probability(x[i], c);
            ASSERT_EQ(std::memcmp(&p, &out[i], sizeof p), 0)
                << std::hexfloat << "x = " << x[i] << ", c = " << c << ": " << out[i] << " against "
                << p;
            if (x[i] >= k.one) {
                ASSERT_EQ(p, 1.0) << std::hexfloat << x[i] << ", " << c;
            }
        }
    }
    for (double c : {0.0, -1.0, kInf, kNaN}) {
        const admixsweep::RejectionCritical k = admixsweep::rejection_critical(c);
        const double x[] = {0.0, 1.0, 1e300, kInf};
        double out[4];
        admixsweep::rejection_probability_batch(x, 4, k, out);
        for (double p : out) EXPECT_TRUE(std::isnan(p)) << c;
    }
}

}  // namespace
