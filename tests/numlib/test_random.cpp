#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <numeric>
#include <string>
#include <utility>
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

// Exit handlers run before standard output is flushed, so the line this one
// writes comes first on the shared stream.
void report_draws() {
    std::fprintf(stderr, "draws %ld\n", draws_since_seeds());
}

TEST(VariatesDeathTest, ChiSquareWithoutDegreesOfFreedomExits) {
    const int dfs[] = {0, -3};
    for (int df : dfs) {
        EXPECT_EXIT(
            {
                set_state(1, 2, 3);
                stdout_to_stderr();
                std::atexit(report_draws);
                numlib::chisqrand(df);
            },
            ::testing::ExitedWithCode(1),
            exactly("draws 0\nThe freedom of chi-square must be positive integer!\n"))
            << df;
    }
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

// ---------------------------------------------------------------------------
// Compound draws
// ---------------------------------------------------------------------------

TEST(Permrand, ExamplesFromDriverSeeds) {
    struct Case {
        int n;
        std::vector<int> perm;
    };
    const Case cases[] = {
        {5, {1, 5, 2, 4, 3}}, {10, {1, 8, 2, 10, 9, 3, 4, 6, 5, 7}}, {1, {1}}, {0, {}}};
    for (const Case& c : cases) {
        set_state(1, 2, 3);
        std::vector<int> perm(c.n + 2, -7);  // [0] and [n + 1] guard the written range
        numlib::permrand(c.n, perm.data());
        EXPECT_EQ(std::vector<int>(perm.begin() + 1, perm.end() - 1), c.perm) << c.n;
        EXPECT_EQ(perm.front(), -7) << c.n;
        EXPECT_EQ(perm.back(), -7) << c.n;
        EXPECT_EQ(draws_since_seeds(), c.n) << c.n;
    }
}

TEST(Permrand, AllOrdersOfFourEquallyLikely) {
    // 24 orders, 240000 permutations: each count is binomial with mean 10000
    // and standard deviation sqrt(10000 * 23/24), about 98; bound 5 of those.
    set_state(1, 2, 3);
    std::vector<int> perm(5);
    std::vector<long> seen(4 * 4 * 4 * 4, 0);
    for (int r = 0; r < 240000; ++r) {
        numlib::permrand(4, perm.data());
        ++seen[((perm[1] - 1) * 4 + perm[2] - 1) * 4 * 4 + (perm[3] - 1) * 4 + perm[4] - 1];
    }
    std::vector<int> order = {1, 2, 3, 4};
    int orders = 0;
    do {
        int code = ((order[0] - 1) * 4 + order[1] - 1) * 16 + (order[2] - 1) * 4 + order[3] - 1;
        EXPECT_NEAR(seen[code], 10000.0, 5.0 * std::sqrt(10000.0 * 23.0 / 24.0)) << code;
        seen[code] = 0;
        ++orders;
    } while (std::next_permutation(order.begin(), order.end()));
    EXPECT_EQ(orders, 24);
    for (long s : seen) EXPECT_EQ(s, 0);  // nothing but permutations of 1..4
}

TEST(Multinomrand, ExamplesFromDriverSeeds) {
    struct Case {
        int ndraw;
        std::vector<double> prob;
        std::vector<int> count;
    };
    const Case cases[] = {
        {10, {0.2, 0.3, 0.5}, {4, 1, 5}},
        {10, {0.2, 0.3}, {4, 1}},  // the five draws above 0.5 fall in no bin
        {0, {0.2, 0.3, 0.5}, {0, 0, 0}},
        {10, {0.0, 0.5, 0.0, 0.5}, {0, 5, 0, 5}},
    };
    for (const Case& c : cases) {
        set_state(1, 2, 3);
        int ncat = static_cast<int>(c.prob.size());
        std::vector<double> prob(1, 0.0);  // categories from index 1
        prob.insert(prob.end(), c.prob.begin(), c.prob.end());
        std::vector<int> count(ncat + 1, -7);
        numlib::multinomrand(c.ndraw, prob.data(), count.data(), ncat);
        EXPECT_EQ(std::vector<int>(count.begin() + 1, count.end()), c.count) << c.ndraw;
        EXPECT_EQ(draws_since_seeds(), c.ndraw);
    }
}

TEST(Multinomrand, DrawOnARunningSumFallsInThatBin) {
    // With only the second stream live, the first draw is exactly 860/30309.
    const double u = 860.0 / 30309.0;
    const double below = std::nextafter(u, 0.0);
    struct Case {
        std::vector<double> prob;
        int bin;
    };
    const Case cases[] = {
        {{u, 1.0, 1.0}, 1}, {{u / 2.0, u / 2.0, 1.0}, 2}, {{u / 4.0, u / 4.0, u / 2.0, 1.0}, 3},
        {{below, 1.0}, 2},  // just below the draw: the next bin takes it
        {{0.0, u, 1.0}, 2},
    };
    for (const Case& c : cases) {
        int ncat = static_cast<int>(c.prob.size());
        std::vector<double> prob(1, 0.0);  // categories from index 1
        prob.insert(prob.end(), c.prob.begin(), c.prob.end());
        std::vector<int> count(ncat + 1, -7);
        set_state(0, 5, 0);
        numlib::multinomrand(1, prob.data(), count.data(), ncat);
        for (int j = 1; j <= ncat; ++j)
            EXPECT_EQ(count[j], j == c.bin ? 1 : 0) << c.bin << " " << j;
    }
}

TEST(Multinomrand, CountsFollowTheProbabilities) {
    // One million draws: count j is binomial(n, p_j); bound 5 standard deviations.
    // The probabilities sum to 0.9, so about a tenth of the draws land nowhere.
    const std::vector<double> prob = {0.0, 0.1, 0.2, 0.25, 0.35};
    const int n = 1000000;
    std::vector<int> count(prob.size());
    set_state(1, 2, 3);
    numlib::multinomrand(n, prob.data(), count.data(), static_cast<int>(prob.size()) - 1);
    long total = 0;
    for (std::size_t j = 1; j < prob.size(); ++j) {
        EXPECT_NEAR(count[j], n * prob[j], 5.0 * std::sqrt(n * prob[j] * (1.0 - prob[j]))) << j;
        total += count[j];
    }
    EXPECT_NEAR(n - total, 0.1 * n, 5.0 * std::sqrt(n * 0.1 * 0.9));
}

TEST(Dirichrand, ExampleFromDriverSeeds) {
    set_state(1, 2, 3);
    const int alpha[] = {0, 1, 2, 3};
    double p[4] = {-1.0, -1.0, -1.0, -1.0};
    numlib::dirichrand(p, alpha, 3);
    EXPECT_NEAR(p[1], 0.2105221888, 5e-11);
    EXPECT_NEAR(p[2], 0.1846967295, 5e-11);
    EXPECT_NEAR(p[3], 0.6047810816, 5e-11);
    EXPECT_NEAR(p[1] + p[2] + p[3], 1.0, 4e-16);
    EXPECT_EQ(p[0], -1.0);
    EXPECT_EQ(draws_since_seeds(), 32);
}

TEST(Dirichrand, SingleCategoryIsOneExactly) {
    const int alphas[] = {1, 4, 17};
    for (int a : alphas) {
        const int alpha[] = {0, a};
        double p[2] = {0.0, 0.0};
        set_state(1, 2, 3);
        numlib::dirichrand(p, alpha, 1);
        EXPECT_EQ(p[1], 1.0) << a;
    }
}

// What the process has done when a Dirichlet draw ends early, reported by an
// exit handler (see report_draws).
double dirich_p[4] = {-1.0, -1.0, -1.0, -1.0};
void report_draws_and_p() {
    std::fprintf(stderr, "draws %ld, p %g %g %g\n", draws_since_seeds(), dirich_p[1], dirich_p[2],
                 dirich_p[3]);
}

TEST(DirichrandDeathTest, NonPositiveParameterEndsInChiSquareMessage) {
    // Entry 1 (chisqrand(4), 16 draws) is drawn, entry 2 ends the process
    // before anything is written to p.
    const int alpha[] = {0, 2, 0, 1};
    EXPECT_EXIT(
        {
            set_state(1, 2, 3);
            stdout_to_stderr();
            std::atexit(report_draws_and_p);
            numlib::dirichrand(dirich_p, alpha, 3);
        },
        ::testing::ExitedWithCode(1),
        exactly("draws 16, p -1 -1 -1\nThe freedom of chi-square must be positive integer!\n"));
}

// Beta(a, b) distribution function for integer a, b >= 1: the probability
// that a binomial(a + b - 1, x) count reaches a.
double beta_cdf(double x, int a, int b) {
    if (x <= 0.0) return 0.0;
    if (x >= 1.0) return 1.0;
    int n = a + b - 1;
    double sum = 0.0;
    for (int j = a; j <= n; ++j)
        sum += std::exp(std::lgamma(n + 1.0) - std::lgamma(j + 1.0) - std::lgamma(n - j + 1.0) +
                        j * std::log(x) + (n - j) * std::log1p(-x));
    return sum;
}

TEST(Dirichrand, MarginalsAreBetaDistributed) {
    // Component i of Dirichlet(alpha) is Beta(alpha_i, sum - alpha_i).
    const int alpha[] = {0, 1, 2, 5};
    const int sum = 8, reps = 50000;
    std::vector<std::vector<double>> marg(4, std::vector<double>(reps));
    double p[4];
    set_state(1, 2, 3);
    for (int r = 0; r < reps; ++r) {
        numlib::dirichrand(p, alpha, 3);
        for (int i = 1; i <= 3; ++i) marg[i][r] = p[i];
    }
    for (int i = 1; i <= 3; ++i) {
        int a = alpha[i], b = sum - alpha[i];
        double mean = static_cast<double>(a) / sum;
        double var = a * b / (double(sum) * sum * (sum + 1.0));
        EXPECT_NEAR(moments(marg[i]).mean, mean, 5.0 * std::sqrt(var / reps)) << i;
        expect_ks(
            marg[i], [&](double x) { return beta_cdf(x, a, b); }, "component " + std::to_string(i));
    }
}

// ---------------------------------------------------------------------------
// Randomized quicksorts
// ---------------------------------------------------------------------------

// The sort as a recursive procedure on a block with its own scratch, written
// directly from its definition: the reference for the order of the draws and
// for where every element ends.
template <typename Key>
void recursive_sort(Key* x, int* y, int n) {
    if (n <= 1) return;
    if (n == 2) {
        if (x[0] > x[1]) {
            std::swap(x[0], x[1]);
            if (y) std::swap(y[0], y[1]);
        }
        return;
    }
    int p = static_cast<int>(numlib::unirand() * n);
    std::vector<Key> tx(x, x + n);
    std::vector<int> ty;
    if (y) ty.assign(y, y + n);
    int low = 0, high = 0;
    for (int i = 0; i < n; ++i) {
        if (i == p) continue;
        int to = tx[i] >= tx[p] ? n - 1 - high++ : low++;
        x[to] = tx[i];
        if (y) y[to] = ty[i];
    }
    x[low] = tx[p];
    if (y) y[low] = ty[p];
    recursive_sort(x, y, low);
    recursive_sort(x + low + 1, y ? y + low + 1 : nullptr, high);
}

TEST(Quicksort, WorkedExamplesFromDriverSeeds) {
    std::vector<double> x = {5.0, 3.0, 8.0, 3.0, 9.0, 1.0};
    set_state(1, 2, 3);
    numlib::rqsort(x.data(), 6);
    EXPECT_EQ(x, (std::vector<double>{1.0, 3.0, 3.0, 5.0, 8.0, 9.0}));
    EXPECT_EQ(draws_since_seeds(), 2);

    std::vector<int> ix = {5, 3, 8, 3, 9, 1};
    set_state(1, 2, 3);
    numlib::irqsort(ix.data(), 6);
    EXPECT_EQ(ix, (std::vector<int>{1, 3, 3, 5, 8, 9}));
    EXPECT_EQ(draws_since_seeds(), 2);

    // Equal keys carry their companions in the order the pivot draw gives.
    std::vector<double> keys = {0.0, 2.0, 1.0, 2.0, 2.0};
    std::vector<int> comp = {-7, 1, 2, 3, 4};
    set_state(1, 2, 3);
    numlib::rqsort2(keys.data(), comp.data(), 4);
    EXPECT_EQ(keys, (std::vector<double>{0.0, 1.0, 2.0, 2.0, 2.0}));
    EXPECT_EQ(comp, (std::vector<int>{-7, 2, 1, 4, 3}));
    EXPECT_EQ(draws_since_seeds(), 1);
}

TEST(Quicksort, TinyBlocksDrawNothing) {
    struct Case {
        std::vector<double> in, out;
        std::vector<int> comp_out;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {{}, {}, {}},
        {{4.0}, {4.0}, {1}},
        {{2.0, 1.0}, {1.0, 2.0}, {2, 1}},
        {{1.0, 2.0}, {1.0, 2.0}, {1, 2}},
        {{3.0, 3.0}, {3.0, 3.0}, {1, 2}},  // equal keys are not swapped
        {{nan, 1.0}, {nan, 1.0}, {1, 2}},  // nor is a pair with a NaN
        {{1.0, nan}, {1.0, nan}, {1, 2}},
    };
    auto same = [](const std::vector<double>& a, const std::vector<double>& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i])))) return false;
        return true;
    };
    for (const Case& c : cases) {
        int n = static_cast<int>(c.in.size());
        std::vector<double> x = c.in;
        set_state(1, 2, 3);
        numlib::rqsort(x.data(), n);
        EXPECT_TRUE(same(x, c.out)) << n;
        EXPECT_EQ(draws_since_seeds(), 0) << n;

        std::vector<double> keys(1, 0.0);
        keys.insert(keys.end(), c.in.begin(), c.in.end());
        std::vector<int> comp(n + 1);
        std::iota(comp.begin(), comp.end(), 0);
        numlib::rqsort2(keys.data(), comp.data(), n);
        EXPECT_TRUE(same(std::vector<double>(keys.begin() + 1, keys.end()), c.out)) << n;
        EXPECT_EQ(std::vector<int>(comp.begin() + 1, comp.end()), c.comp_out) << n;
        EXPECT_EQ(draws_since_seeds(), 0) << n;

        if (std::none_of(c.in.begin(), c.in.end(), [](double v) { return std::isnan(v); })) {
            std::vector<int> ix(c.in.begin(), c.in.end());
            numlib::irqsort(ix.data(), n);
            EXPECT_EQ(ix, std::vector<int>(c.out.begin(), c.out.end())) << n;
            EXPECT_EQ(draws_since_seeds(), 0) << n;
        }
    }
    // A count of -1 is an empty range for the zero-based sorts.
    double x = 5.0;
    int ix = 5;
    numlib::rqsort(&x, -1);
    numlib::irqsort(&ix, -1);
    EXPECT_EQ(x, 5.0);
    EXPECT_EQ(ix, 5);
    EXPECT_EQ(draws_since_seeds(), 0);
}

TEST(Quicksort, NaNKeysGoToTheFront) {
    // Every comparison with a NaN is false: a NaN element joins the front of
    // its block, and a NaN pivot sends the whole block to its front.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::vector<double> in, out;  // out: NaN where isnan
        long draws;
    };
    const Case cases[] = {
        {{nan, 1.0, 2.0}, {1.0, 2.0, nan}, 1},  // pivot index 0, the NaN
        {{3.0, nan, 1.0}, {nan, 1.0, 3.0}, 1},  // pivot 3; the NaN stays in front of 1
        {{2.0, nan, 1.0, 0.5}, {nan, 0.5, 1.0, 2.0}, 2},
    };
    for (const Case& c : cases) {
        std::vector<double> x = c.in;
        set_state(1, 2, 3);
        numlib::rqsort(x.data(), static_cast<int>(x.size()));
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (std::isnan(c.out[i]))
                EXPECT_TRUE(std::isnan(x[i])) << i;
            else
                EXPECT_EQ(x[i], c.out[i]) << i;
        }
        EXPECT_EQ(draws_since_seeds(), c.draws);
    }
}

TEST(QuicksortDeathTest, NegativeCountFailsOnTheScratchRange) {
    const char* lines =
        "Corvane run-time error...\nallocation failure in dvector()\n...now exiting to system...\n";
    double x[2] = {0.0, 0.0};
    int y[2] = {0, 0};
    EXPECT_EXIT(numlib::rqsort(x, -2), ::testing::ExitedWithCode(1), exactly(lines));
    EXPECT_EXIT(numlib::irqsort(y, -2), ::testing::ExitedWithCode(1), exactly(lines));
    EXPECT_EXIT(numlib::rqsort2(x, y, -1), ::testing::ExitedWithCode(1), exactly(lines));
}

// Inputs for the comparison with the recursive procedure: ties are frequent
// (keys from a small set) or absent, plus ordered inputs, which still draw a
// pivot at every level.
std::vector<double> test_keys(int n, int kind) {
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i) {
        switch (kind) {
            case 0:
                x[i] = std::floor(numlib::unirand() * 7.0);
                break;
            case 1:
                x[i] = numlib::unirand() * 1000.0 - 500.0;
                break;
            case 2:
                x[i] = i;
                break;
            default:
                x[i] = n - i;
                break;
        }
    }
    return x;
}

TEST(Quicksort, SameDrawsAndResultsAsTheRecursiveProcedure) {
    const int sizes[] = {3, 4, 7, 50, 1000, 20000};
    for (int n : sizes) {
        for (int kind = 0; kind < 4; ++kind) {
            set_state(7, 11, 13);
            std::vector<double> keys = test_keys(n, kind);
            std::vector<int> comp(n);
            std::iota(comp.begin(), comp.end(), 1);
            std::vector<int> ikeys(keys.begin(), keys.end());
            std::string what = "n " + std::to_string(n) + " kind " + std::to_string(kind);

            const std::int32_t s[3] = {numlib::unirand_s1, numlib::unirand_s2, numlib::unirand_s3};
            std::vector<double> ref_keys = keys;
            std::vector<int> ref_comp = comp;
            recursive_sort(ref_keys.data(), ref_comp.data(), n);
            const long ref_draws = draws_since(s[0], s[1], s[2]);

            std::vector<double> k1(1, 0.0);
            k1.insert(k1.end(), keys.begin(), keys.end());
            std::vector<int> c1(1, 0);
            c1.insert(c1.end(), comp.begin(), comp.end());
            set_state(s[0], s[1], s[2]);
            numlib::rqsort2(k1.data(), c1.data(), n);
            EXPECT_EQ(draws_since(s[0], s[1], s[2]), ref_draws) << what;
            EXPECT_TRUE(std::equal(ref_keys.begin(), ref_keys.end(), k1.begin() + 1)) << what;
            EXPECT_TRUE(std::equal(ref_comp.begin(), ref_comp.end(), c1.begin() + 1)) << what;
            EXPECT_TRUE(std::is_sorted(k1.begin() + 1, k1.end())) << what;

            std::vector<double> k0 = keys;
            set_state(s[0], s[1], s[2]);
            numlib::rqsort(k0.data(), n);
            EXPECT_EQ(draws_since(s[0], s[1], s[2]), ref_draws) << what;
            EXPECT_EQ(k0, ref_keys) << what;

            std::vector<int> ref_ikeys = ikeys;
            set_state(s[0], s[1], s[2]);
            recursive_sort(ref_ikeys.data(), static_cast<int*>(nullptr), n);
            const long ref_idraws = draws_since(s[0], s[1], s[2]);
            set_state(s[0], s[1], s[2]);
            numlib::irqsort(ikeys.data(), n);
            EXPECT_EQ(draws_since(s[0], s[1], s[2]), ref_idraws) << what;
            EXPECT_EQ(ikeys, ref_ikeys) << what;
        }
    }
}

TEST(Quicksort, RandomInputsEndSortedWithTheirCompanions) {
    const int sizes[] = {3, 10, 100, 1000, 100000};
    set_state(1, 2, 3);
    for (int n : sizes) {
        std::vector<std::pair<double, int>> pairs(n);
        std::vector<double> keys(n + 1);
        std::vector<int> comp(n + 1);
        for (int i = 1; i <= n; ++i) {
            keys[i] = std::floor(numlib::unirand() * n);  // about a third of the keys repeat
            comp[i] = i;
            pairs[i - 1] = {keys[i], i};
        }
        std::vector<double> plain(keys.begin() + 1, keys.end());
        std::vector<int> ints(plain.begin(), plain.end());
        numlib::rqsort2(keys.data(), comp.data(), n);
        numlib::rqsort(plain.data(), n);
        numlib::irqsort(ints.data(), n);

        std::vector<std::pair<double, int>> got(n);
        for (int i = 1; i <= n; ++i) got[i - 1] = {keys[i], comp[i]};
        EXPECT_TRUE(std::is_sorted(keys.begin() + 1, keys.end())) << n;
        std::vector<std::pair<double, int>> want = pairs;
        std::sort(want.begin(), want.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want) << n;  // every key kept its own companion

        std::vector<double> want_keys(n);
        for (int i = 0; i < n; ++i) want_keys[i] = want[i].first;
        EXPECT_EQ(plain, want_keys) << n;
        EXPECT_EQ(ints, std::vector<int>(want_keys.begin(), want_keys.end())) << n;
    }
}

// Sorts n equal keys with rqsort2 under an address-space limit of 64 MB above
// the current size (the arrays and scratch involved need about 2.5 MB), then
// reports what came out on standard error and exits.
[[noreturn]] void sort_equal_keys_in_bounded_memory(int n) {
#if !defined(__SANITIZE_ADDRESS__)
    // The address sanitizer reserves terabytes up front; it runs unlimited.
    long pages = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    if (pages > 0) {
        rlim_t limit = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (64 << 20);
        struct rlimit rl = {limit, limit};
        setrlimit(RLIMIT_AS, &rl);
    }
#endif
    std::vector<double> keys(n + 1, 0.5);
    std::vector<int> comp(n + 1);
    std::iota(comp.begin(), comp.end(), 0);
    set_state(1, 2, 3);
    numlib::rqsort2(keys.data(), comp.data(), n);
    long draws = draws_since_seeds();
    bool equal = std::all_of(keys.begin() + 1, keys.end(), [](double v) { return v == 0.5; });
    std::sort(comp.begin() + 1, comp.end());
    bool permutation = true;
    for (int i = 1; i <= n; ++i) permutation = permutation && comp[i] == i;
    std::fprintf(stderr, "draws %ld, keys equal %d, companions a permutation %d\n", draws, equal,
                 permutation);
    std::exit(0);
}

TEST(Quicksort, ManyEqualKeysFinishWithNMinusTwoDraws) {
    // Keys equal to the pivot all go to the back, so every level removes just
    // the pivot: n - 2 nested levels, none of which may hold on to the call
    // stack or its scratch (holding every level's scratch would take about
    // 60 GB here).
    EXPECT_EXIT(sort_equal_keys_in_bounded_memory(100000), ::testing::ExitedWithCode(0),
                exactly("draws 99998, keys equal 1, companions a permutation 1\n"));

    // The companion-free sorts take the same path; a smaller block keeps the
    // quadratic cost of this case down.
    const int m = 20000;
    std::vector<double> plain(m, -1.25);
    set_state(1, 2, 3);
    numlib::rqsort(plain.data(), m);
    EXPECT_EQ(draws_since_seeds(), m - 2);
    std::vector<int> ints(m, 3);
    set_state(1, 2, 3);
    numlib::irqsort(ints.data(), m);
    EXPECT_EQ(draws_since_seeds(), m - 2);
}

}  // namespace
