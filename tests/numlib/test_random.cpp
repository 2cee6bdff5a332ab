#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "numlib/random.h"

namespace {

void set_state(int s1, int s2, int s3) {
    numlib::unirand_s1 = s1;
    numlib::unirand_s2 = s2;
    numlib::unirand_s3 = s3;
}

// Number of generator steps that lead from the state (s1, s2, s3) to the
// current one, found by stepping a private copy of the three streams; -1 when
// the current state is not reached within `limit` steps.
long draws_since(std::int64_t s1, std::int64_t s2, std::int64_t s3, long limit = 1000000) {
    for (long k = 0; k <= limit; ++k) {
        if (s1 == numlib::unirand_s1 && s2 == numlib::unirand_s2 && s3 == numlib::unirand_s3)
            return k;
        s1 = s1 * 171 % 30269;
        s2 = s2 * 172 % 30309;
        s3 = s3 * 170 % 30323;
    }
    return -1;
}

long draws_since_seeds() {
    return draws_since(1, 2, 3);
}

// Output that fn writes to standard output, through a temporary file.
std::string capture_stdout(const std::function<void()>& fn) {
    std::fflush(stdout);
    std::FILE* tmp = std::tmpfile();
    int saved = dup(fileno(stdout));
    dup2(fileno(tmp), fileno(stdout));
    fn();
    std::fflush(stdout);
    dup2(saved, fileno(stdout));
    close(saved);
    std::rewind(tmp);
    std::string text;
    for (int ch; (ch = std::fgetc(tmp)) != EOF;) text.push_back(static_cast<char>(ch));
    std::fclose(tmp);
    return text;
}

// Inside a death test only standard error reaches the parent: send standard
// output there too, so that a message on standard output can be matched.
void stdout_to_stderr() {
    std::fflush(stdout);
    dup2(fileno(stderr), fileno(stdout));
}

::testing::Matcher<const std::string&> exactly(const char* text) {
    return ::testing::Matcher<const std::string&>(std::string(text));
}

// ---------------------------------------------------------------------------
// Statistical helpers. The bounds used with them are the usual large-sample
// ones: a correct sampler falls outside 5 standard errors of a moment, or
// above 1.95/sqrt(N) in the Kolmogorov-Smirnov distance, with probability
// about 1e-3 or less; a wrong constant moves them far beyond.
// ---------------------------------------------------------------------------

struct Moments {
    double mean;
    double var;  // unbiased sample variance
};

Moments moments(const std::vector<double>& xs) {
    double sum = 0.0;
    for (double x : xs) sum += x;
    double mean = sum / xs.size();
    double ss = 0.0;
    for (double x : xs) ss += (x - mean) * (x - mean);
    return {mean, ss / (xs.size() - 1)};
}

// Checks sample mean and variance against the true mean mu, variance var and
// fourth central moment mu4 (which gives the standard error of the variance).
void expect_moments(const std::vector<double>& xs, double mu, double var, double mu4,
                    const std::string& what) {
    double n = static_cast<double>(xs.size());
    Moments m = moments(xs);
    EXPECT_NEAR(m.mean, mu, 5.0 * std::sqrt(var / n)) << what << ": mean";
    EXPECT_NEAR(m.var, var, 5.0 * std::sqrt((mu4 - var * var) / n)) << what << ": variance";
}

double ks_distance(std::vector<double> xs, const std::function<double(double)>& cdf) {
    std::sort(xs.begin(), xs.end());
    double n = static_cast<double>(xs.size());
    double d = 0.0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        double f = cdf(xs[i]);
        d = std::max(d, std::max(f - i / n, (i + 1) / n - f));
    }
    return d;
}

void expect_ks(const std::vector<double>& xs, const std::function<double(double)>& cdf,
               const std::string& what) {
    EXPECT_LT(ks_distance(xs, cdf), 1.95 / std::sqrt(static_cast<double>(xs.size()))) << what;
}

std::vector<double> sample(int n, const std::function<double()>& draw) {
    std::vector<double> xs(n);
    for (double& x : xs) x = draw();
    return xs;
}

double normal_cdf(double x, double mean, double sd) {
    return 0.5 * std::erfc(-(x - mean) / (sd * std::sqrt(2.0)));
}

// Gamma distribution function for an integer shape k (Erlang):
// 1 - exp(-rate x) * sum_{j<k} (rate x)^j / j!.
double erlang_cdf(double x, int k, double rate) {
    if (x <= 0.0) return 0.0;
    double t = rate * x, term = 1.0, sum = 0.0;
    for (int j = 0; j < k; ++j) {
        sum += term;
        term *= t / (j + 1);
    }
    return 1.0 - std::exp(-t) * sum;
}

// ---------------------------------------------------------------------------
// unirand
// ---------------------------------------------------------------------------

TEST(Unirand, FirstValuesFromDriverSeeds) {
    set_state(1, 2, 3);
    const double expected[] = {0.0338180246, 0.7774130619, 0.0305772351,
                               0.9334461672, 0.9677621480, 0.0956469588};
    double first = numlib::unirand();
    EXPECT_EQ(numlib::unirand_s1, 171);
    EXPECT_EQ(numlib::unirand_s2, 344);
    EXPECT_EQ(numlib::unirand_s3, 510);
    EXPECT_NEAR(first, expected[0], 5e-11);
    for (int i = 1; i < 6; ++i) EXPECT_NEAR(numlib::unirand(), expected[i], 5e-11) << i;
}

TEST(Unirand, AllZeroStateStaysZero) {
    set_state(0, 0, 0);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(numlib::unirand(), 0.0);
    EXPECT_EQ(numlib::unirand_s1 | numlib::unirand_s2 | numlib::unirand_s3, 0);
}

TEST(Unirand, StreamPeriodsFromDriverSeeds) {
    set_state(1, 2, 3);
    long first_return[3] = {0, 0, 0};
    const int seed[3] = {1, 2, 3};
    for (long k = 1; k <= 30322; ++k) {
        numlib::unirand();
        const std::int32_t now[3] = {numlib::unirand_s1, numlib::unirand_s2, numlib::unirand_s3};
        for (int s = 0; s < 3; ++s)
            if (first_return[s] == 0 && now[s] == seed[s]) first_return[s] = k;
    }
    EXPECT_EQ(first_return[0], 30268);
    EXPECT_EQ(first_return[1], 10102);
    EXPECT_EQ(first_return[2], 30322);
    EXPECT_EQ(std::lcm(std::lcm(std::int64_t{30268}, std::int64_t{10102}), std::int64_t{30322}),
              std::int64_t{2317869290548});
}

TEST(Unirand, StaysStrictlyInsideUnitInterval) {
    set_state(1, 2, 3);
    for (int k = 0; k < 1000000; ++k) {
        double u = numlib::unirand();
        ASSERT_GT(u, 0.0) << k;
        ASSERT_LT(u, 1.0) << k;
    }
}

TEST(Unirand, OneLiveStreamGivesItsOwnQuotients) {
    set_state(0, 5, 0);
    std::int64_t s = 5;
    for (int k = 0; k < 20000; ++k) {
        s = s * 172 % 30309;
        ASSERT_EQ(numlib::unirand(), static_cast<double>(s) / 30309.0) << k;
    }
    EXPECT_EQ(numlib::unirand_s1, 0);
    EXPECT_EQ(numlib::unirand_s3, 0);
}

TEST(Unirand, UniformMomentsAndDistribution) {
    set_state(1, 2, 3);
    std::vector<double> xs = sample(1000000, numlib::unirand);
    expect_moments(xs, 0.5, 1.0 / 12.0, 1.0 / 80.0, "unirand");
    expect_ks(
        xs, [](double x) { return x; }, "unirand");
}

// ---------------------------------------------------------------------------
// Continuous variates
// ---------------------------------------------------------------------------

struct VariateCase {
    const char* call;
    std::function<double()> draw;
    double value;  // ten decimals, from the seeds 1, 2, 3
    long draws;
};

TEST(Variates, ValuesAndDrawCountsFromDriverSeeds) {
    const VariateCase cases[] = {
        {"normrand(0.0, 1.0)", [] { return numlib::normrand(0.0, 1.0); }, -1.3965745831, 8},
        {"normrand(10.0, 2.0)", [] { return numlib::normrand(10.0, 2.0); }, 7.2068508338, 8},
        {"chisqrand(1)", [] { return numlib::chisqrand(1); }, 1.9504205662, 8},
        {"chisqrand(2)", [] { return numlib::chisqrand(2); }, 2.4395383767, 12},
        {"chisqrand(5)", [] { return numlib::chisqrand(5); }, 2.8984085562, 18},
        {"gammarand(1, 2.0)", [] { return numlib::gammarand(1, 2.0); }, 1.6933806726, 1},
        {"gammarand(3, 1.0)", [] { return numlib::gammarand(3, 1.0); }, 7.1260443033, 3},
        {"gammarand(5, 1.0)", [] { return numlib::gammarand(5, 1.0); }, 7.2276852254, 5},
        {"gammarand(6, 1.0)", [] { return numlib::gammarand(6, 1.0); }, 4.3471501015, 12},
        {"gammarand(10, 0.5)", [] { return numlib::gammarand(10, 0.5); }, 16.2839742733, 12},
    };
    for (const VariateCase& c : cases) {
        set_state(1, 2, 3);
        EXPECT_NEAR(c.draw(), c.value, 5e-11) << c.call;
        EXPECT_EQ(draws_since_seeds(), c.draws) << c.call;
    }
}

TEST(Variates, ChiSquareOneIsSquareOfFirstNormal) {
    set_state(1, 2, 3);
    double z = numlib::normrand(0.0, 1.0);
    set_state(1, 2, 3);
    EXPECT_EQ(numlib::chisqrand(1), z * z);
}

TEST(Variates, NormalScaleEdgeValues) {
    set_state(1, 2, 3);
    EXPECT_EQ(numlib::normrand(3.25, 0.0), 3.25);
    EXPECT_EQ(draws_since_seeds(), 8);
    set_state(1, 2, 3);
    double z = numlib::normrand(0.0, 1.0);
    set_state(1, 2, 3);
    EXPECT_EQ(numlib::normrand(0.0, -1.0), -z);
}

TEST(Variates, GammaShapeOneIsExponentialOfOneDraw) {
    const double rates[] = {1.0, 2.0, 0.25};
    for (double b : rates) {
        set_state(1, 2, 3);
        double u = numlib::unirand();
        set_state(1, 2, 3);
        std::string out =
            capture_stdout([&] { EXPECT_EQ(numlib::gammarand(1, b), -std::log(u) / b); });
        EXPECT_EQ(out, "") << b;
        EXPECT_EQ(draws_since_seeds(), 1) << b;
    }
}

TEST(Variates, GammaShapeBelowOneWarnsAndReturnsNegativeZero) {
    const int shapes[] = {0, -4};
    for (int shape : shapes) {
        set_state(1, 2, 3);
        double x = 1.0;
        std::string out = capture_stdout([&] { x = numlib::gammarand(shape, 1.0); });
        EXPECT_EQ(out, "shape parameter must be greater than 1\n") << shape;
        EXPECT_EQ(x, 0.0) << shape;
        EXPECT_TRUE(std::signbit(x)) << shape;
        EXPECT_EQ(draws_since_seeds(), 0) << shape;
    }
}

TEST(VariatesDeathTest, ChiSquareWithoutDegreesOfFreedomExits) {
    const char* message = "The freedom of chi-square must be positive integer!\n";
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            numlib::chisqrand(0);
        },
        ::testing::ExitedWithCode(1), exactly(message));
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            numlib::chisqrand(-3);
        },
        ::testing::ExitedWithCode(1), exactly(message));
}

TEST(Variates, NormalDistribution) {
    set_state(1, 2, 3);
    std::vector<double> xs = sample(200000, [] { return numlib::normrand(10.0, 2.0); });
    expect_moments(xs, 10.0, 4.0, 3.0 * 16.0, "normrand(10, 2)");
    expect_ks(
        xs, [](double x) { return normal_cdf(x, 10.0, 2.0); }, "normrand(10, 2)");
}

TEST(Variates, ChiSquareDistribution) {
    set_state(1, 2, 3);
    std::vector<double> one = sample(100000, [] { return numlib::chisqrand(1); });
    expect_ks(
        one, [](double x) { return x <= 0.0 ? 0.0 : std::erf(std::sqrt(x / 2.0)); },
        "chisqrand(1)");
    // Four degrees of freedom: gamma of shape 2 and rate 1/2.
    std::vector<double> four = sample(100000, [] { return numlib::chisqrand(4); });
    expect_ks(
        four, [](double x) { return erlang_cdf(x, 2, 0.5); }, "chisqrand(4)");
    // Moments of chi-square(k): mean k, variance 2k, fourth central moment 12k(k + 4).
    std::vector<double> seven = sample(100000, [] { return numlib::chisqrand(7); });
    expect_moments(seven, 7.0, 14.0, 12.0 * 7.0 * 11.0, "chisqrand(7)");
}

TEST(Variates, GammaDistributionBothMethods) {
    struct Case {
        int shape;
        double rate;
    };
    // Shapes below 6 take the product of uniforms, the others the rejection.
    const Case cases[] = {{1, 1.0}, {3, 1.0}, {5, 2.0}, {6, 1.0}, {10, 0.5}, {25, 4.0}};
    set_state(1, 2, 3);
    for (const Case& c : cases) {
        std::vector<double> xs = sample(100000, [&] { return numlib::gammarand(c.shape, c.rate); });
        std::string what =
            "gammarand(" + std::to_string(c.shape) + ", " + std::to_string(c.rate) + ")";
        double k = c.shape, b = c.rate;
        // Gamma(k, b): mean k/b, variance k/b^2, fourth central moment 3k(k + 2)/b^4.
        expect_moments(xs, k / b, k / (b * b), 3.0 * k * (k + 2.0) / (b * b * b * b), what);
        expect_ks(
            xs, [&](double x) { return erlang_cdf(x, c.shape, c.rate); }, what);
    }
}

}  // namespace
