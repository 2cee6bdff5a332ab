#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "numlib/specfun.h"

namespace {

// Stopping tolerance of both expansions, and one unit in the last place below 1.
constexpr double kTol = 3e-7;
const double kHalfUlpBelowOne = std::ldexp(1.0, -54);
const double kUlpBelowOne = std::ldexp(1.0, -53);

// Error bound of the series branch, relative to P. After the stop the series
// tail is left unsummed, about kTol * 0.2 * sqrt(a) of the sum for x near a;
// for a below ~100 twice the stopping tolerance covers it.
double SeriesTolerance(double a) {
    return kTol * std::fmax(2.0, 0.25 * std::sqrt(a));
}

// Error bound of the continued-fraction branch, relative to Q.
constexpr double kFractionTolerance = 2.0 * kTol;

// Collects what this process writes to standard output (descriptor 1) from
// construction until take().
class StdoutCapture {
  public:
    StdoutCapture() {
        std::fflush(stdout);
        saved_ = dup(1);
        file_ = std::tmpfile();
        dup2(fileno(file_), 1);
    }
    ~StdoutCapture() {
        if (file_ != nullptr) take();
    }
    std::string take() {
        std::fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
        std::string text;
        std::rewind(file_);
        for (int ch; (ch = std::fgetc(file_)) != EOF;) text.push_back(static_cast<char>(ch));
        std::fclose(file_);
        file_ = nullptr;
        return text;
    }

  private:
    int saved_ = -1;
    std::FILE* file_ = nullptr;
};

std::string ReadFile(const std::string& path) {
    std::string text;
    if (std::FILE* f = std::fopen(path.c_str(), "r")) {
        for (int ch; (ch = std::fgetc(f)) != EOF;) text.push_back(static_cast<char>(ch));
        std::fclose(f);
    }
    return text;
}

// A file name private to the running test, the same in a death-test child
// (forked or re-executed) as in its parent.
std::string ScratchPath(const std::string& tag) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return ::testing::TempDir() + "specfun_" + info->test_suite_name() + "_" + info->name() + "_" +
           tag + ".txt";
}

// Runs `call` in a death-test child whose standard output goes to a file, and
// expects exit status 1, an empty standard error and exactly `expected` on
// standard output. exit() flushes the child's stdout into the file.
void ExpectExitPrinting(const std::function<void()>& call, const std::string& expected,
                        const std::string& tag) {
    const std::string path = ScratchPath(tag);
    std::remove(path.c_str());
    EXPECT_EXIT(
        {
            if (std::freopen(path.c_str(), "w", stdout) == nullptr) std::abort();
            call();
        },
        ::testing::ExitedWithCode(1), "^$")
        << tag;
    EXPECT_EQ(ReadFile(path), expected) << tag;
    std::remove(path.c_str());
}

// ---------------------------------------------------------------------------
// loggam
// ---------------------------------------------------------------------------

struct LogGammaCase {
    double x;
    double lngamma;  // python3 math.lgamma
};

const LogGammaCase kLogGammaCases[] = {
    {0.001, 6.907178885383854},  {0.1, 2.2527126517342055},
    {0.5, 0.5723649429247004},   {1, 0.0},
    {1.5, -0.12078223763524543}, {2, 0.0},
    {2.5, 0.2846828704729196},   {3, 0.693147180559945},
    {4, 1.7917594692280554},     {7.5, 7.534364236758734},
    {10, 12.801827480081467},    {20, 39.339884187199495},
    {50, 144.5657439463449},     {100.5, 361.4355404677776},
    {1000, 5905.220423209181},   {1e5, 1051287.7089736566},
    {1e8, 1742068066.1038349},
};

TEST(LogGamma, MatchesIndependentValuesToLanczosAccuracy) {
    // Six-term approximation: absolute error below 2.5e-10, plus the rounding
    // of the two large terms for large x.
    for (const auto& c : kLogGammaCases) {
        EXPECT_NEAR(numlib::loggam(c.x), c.lngamma, 2.5e-10 + 4e-16 * std::fabs(c.lngamma))
            << "x=" << c.x;
    }
}

TEST(LogGamma, SmallResidualsAtOneTwoAndOneHalf) {
    // Not zero: the residual of the approximation with its coefficient table.
    EXPECT_NEAR(numlib::loggam(1.0), 6.1e-13, 0.05e-13);
    EXPECT_NEAR(numlib::loggam(2.0), 8.6e-13, 0.05e-13);
    // ln sqrt(pi) = 0.572364942924700; the approximation gives ...2925.
    EXPECT_NEAR(numlib::loggam(0.5), 0.572364942925, 0.5e-12);
    EXPECT_GT(numlib::loggam(0.5) - 0.572364942924700, 4e-13);
}

// ---------------------------------------------------------------------------
// gammp against independent references
// ---------------------------------------------------------------------------

struct GammaCase {
    double a, x;
    double p, q;  // P(a, x) and Q(a, x)
};

// References from python3's math module, summed with math.fsum, every term
// exp(-x + (a0 + k) ln x - lgamma(a0 + k + 1)):
//   a = 1/2:      P = erf(sqrt x), Q = erfc(sqrt x);
//   a = 1:        P = -expm1(-x), Q = exp(-x);
//   a = n whole:  Q = e^-x sum_{k<n} x^k / k!, P = sum_{k>=n} of the same terms;
//   a = n + 1/2:  Q = erfc(sqrt x) + e^-x sum_{k<n} x^(k+1/2) / Gamma(k+3/2),
//                 P = sum_{k>=n} of the same terms;
//   a = 0.1, 3.7, 12.3, 60.6: P = sum_{k>=0} x^(a+k) e^-x / Gamma(a+k+1), Q = 1 - P.
// The sum left of x = a gives P, the one right of it Q; the other is 1 minus it.
// Each a is taken at a tenth (from a = 3 on) and half of itself, at a, just
// below a + 1, at a + 1 (the branch point), at a + 1 + sqrt(a) and at 2a + 5;
// a = 3, 25 and 200 also far out, where P rounds to 1.
const GammaCase kGammaCases[] = {
    {0.5, 0.25, 0.5204998778130465, 0.4795001221869535},
    {0.5, 0.5, 0.682689492137086, 0.31731050786291404},
    {0.5, 1.4999999999999998, 0.9167354833364496, 0.08326451666355043},
    {0.5, 1.5, 0.9167354833364496, 0.08326451666355043},
    {0.5, 2.2071067811865475, 0.9643592961861861, 0.03564070381381394},
    {0.5, 6.0, 0.9994679944948608, 0.0005320055051392503},
    {1, 0.5, 0.3934693402873666, 0.6065306597126334},
    {1, 1, 0.6321205588285577, 0.36787944117144233},
    {1, 1.9999999999999998, 0.8646647167633873, 0.13533528323661273},
    {1, 2, 0.8646647167633873, 0.1353352832366127},
    {1, 3.0, 0.950212931632136, 0.049787068367863944},
    {1, 7, 0.9990881180344455, 0.0009118819655545162},
    {1.5, 0.75, 0.31772966966378735, 0.6822703303362126},
    {1.5, 1.5, 0.6083748237289108, 0.3916251762710891},
    {1.5, 2.4999999999999996, 0.8282028557032668, 0.17179714429673326},
    {1.5, 2.5, 0.8282028557032668, 0.17179714429673315},
    {1.5, 3.724744871391589, 0.9411294210818072, 0.05887057891819281},
    {1.5, 8.0, 0.9988660157102147, 0.0011339842897853233},
    {2, 1.0, 0.2642411176571154, 0.7357588823428847},
    {2, 2, 0.5939941502901619, 0.4060058497098381},
    {2, 2.9999999999999996, 0.8008517265285442, 0.19914827347145586},
    {2, 3, 0.8008517265285442, 0.1991482734714558},
    {2, 4.414213562373095, 0.9344659828687976, 0.0655340171312025},
    {2, 9, 0.9987659019591332, 0.0012340980408667962},
    {3, 0.30000000000000004, 0.0035994931830894707, 0.9964005068169105},
    {3, 1.5, 0.19115316946194183, 0.8088468305380582},
    {3, 3, 0.5768099188731564, 0.42319008112684364},
    {3, 3.9999999999999996, 0.7618966944464556, 0.23810330555354445},
    {3, 4, 0.7618966944464556, 0.2381033055535444},
    {3, 5.732050807568877, 0.9249509355076343, 0.07504906449236569},
    {3, 11, 0.9987891266927071, 0.0012108733072928105},
    {3, 43.78460969082653, 0.9999999999999999, 9.68344055488892e-17},
    {4.5, 0.45, 0.00036452939571823405, 0.9996354706042818},
    {4.5, 2.25, 0.12446097470166223, 0.8755390252983377},
    {4.5, 4.5, 0.5627258110861328, 0.4372741889138671},
    {4.5, 5.499999999999999, 0.7242910632277781, 0.2757089367722219},
    {4.5, 5.5, 0.7242910632277781, 0.27570893677222186},
    {4.5, 7.621320343559642, 0.9155169379580633, 0.08448306204193667},
    {4.5, 14.0, 0.9990461327833943, 0.0009538672166057459},
    {7, 0.7000000000000001, 8.883620543178518e-06, 0.9999911163794568},
    {7, 3.5, 0.06528809702895375, 0.9347119029710462},
    {7, 7, 0.5502889441513017, 0.4497110558486983},
    {7, 7.999999999999999, 0.6866257224636028, 0.3133742775363973},
    {7, 8, 0.686625722463603, 0.313374277536397},
    {7, 10.64575131106459, 0.9056076638333133, 0.0943923361666868},
    {7, 19, 0.9994803441710745, 0.0005196558289254985},
    {10, 1.0, 1.114254783387208e-07, 0.9999998885745217},
    {10, 5.0, 0.031828057306204804, 0.9681719426937951},
    {10, 10, 0.5420702855281467, 0.4579297144718533},
    {10, 10.999999999999998, 0.659489357534339, 0.34051064246566104},
    {10, 11, 0.6594893575343383, 0.3405106424656617},
    {10, 14.16227766016838, 0.8980636614043898, 0.10193633859561019},
    {10, 25, 0.9997785233617512, 0.00022147663824878343},
    {15.5, 1.55, 4.0216082570535004e-11, 0.999999999959784},
    {15.5, 7.75, 0.009188081852056685, 0.9908119181479433},
    {15.5, 15.5, 0.5337874937824929, 0.4662125062175071},
    {15.5, 16.499999999999996, 0.6304652054448712, 0.3695347945551289},
    {15.5, 16.5, 0.6304652054448725, 0.36953479455512755},
    {15.5, 20.437003937005905, 0.8895111863576507, 0.11048881364234928},
    {15.5, 36.0, 0.9999584066684459, 4.1593331554114356e-05},
    {25, 2.5, 5.1981002752145775e-17, 1.0},
    {25, 12.5, 0.0011924488482317095, 0.9988075511517683},
    {25, 25, 0.5266015314436527, 0.4733984685563473},
    {25, 25.999999999999996, 0.6040734300001738, 0.3959265699998263},
    {25, 26, 0.6040734300001704, 0.3959265699998295},
    {25, 31.0, 0.8812049856544745, 0.11879501434552549},
    {25, 55, 0.9999978664793897, 2.1335206103199472e-06},
    {25, 105.0, 1.0, 1.6829976497135288e-21},
    {50, 5.0, 2.1810592140784586e-32, 1.0},
    {50, 25.0, 6.953305247616062e-06, 0.9999930466947524},
    {50, 50, 0.5188083154720442, 0.48119168452795585},
    {50, 50.99999999999999, 0.5743948595168636, 0.42560514048313636},
    {50, 51, 0.5743948595168638, 0.4256051404831363},
    {50, 58.071067811865476, 0.8711342485403075, 0.12886575145969245},
    {50, 105, 0.9999999991683972, 8.316027687533384e-10},
    {100.5, 10.05, 2.6707559495742773e-63, 1.0},
    {100.5, 50.25, 2.8985069597641907e-10, 0.9999999997101493},
    {100.5, 100.5, 0.5132656719397337, 0.4867343280602663},
    {100.5, 101.499, 0.5527268271196577, 0.4472731728803423},
    {100.5, 101.5, 0.5527660035426377, 0.4472339964573623},
    {100.5, 111.52496882788171, 0.8632182286175147, 0.1367817713824853},
    {100.5, 206.0, 0.9999999999999999, 1.1981659822850594e-16},
    {200, 20.0, 4.66350178907861e-124, 1.0},
    {200, 100.0, 9.343150072989585e-19, 1.0},
    {200, 200, 0.5094034180072753, 0.4905965819927247},
    {200, 200.999, 0.5374795631611959, 0.4625204368388041},
    {200, 201, 0.537507550917234, 0.462492449082766},
    {200, 215.14213562373095, 0.8572963605848045, 0.14270363941519545},
    {200, 405, 1.0, 4.898003378479273e-30},
    {200, 389.7056274847714, 1.0, 1.0514495271839591e-26},
    {400, 40.0, 4.913907759418302e-246, 1.0},
    {400, 200.0, 1.1106649623179668e-35, 1.0},
    {400, 400, 0.5066491298389495, 0.49335087016105045},
    {400, 400.999, 0.526539052383857, 0.473460947616143},
    {400, 401, 0.5265589208494301, 0.47344107915056993},
    {400, 421.0, 0.8528566054396576, 0.14714339456034237},
    {400, 805, 1.0, 7.89539871164286e-57},
    {1000.5, 100.05000000000001, 0.0, 1.0},
    {1000.5, 500.25, 2.9938986555489646e-86, 1.0},
    {1000.5, 1000.5, 0.5042041932517038, 0.4957958067482962},
    {1000.5, 1001.499, 0.5167946637609997, 0.48320533623900025},
    {1000.5, 1001.5, 0.5168072563498687, 0.4831927436501313},
    {1000.5, 1033.1306813078695, 0.8487573865404041, 0.15124261345959583},
    {1000.5, 2006.0, 1.0, 4.781158493988195e-137},
    {0.1, 0.005000000000000001, 0.6185276709481872, 0.38147232905181283},
    {0.1, 0.1, 0.8275517595858511, 0.17244824041414886},
    {0.1, 1.1, 0.9793992217906601, 0.02060077820933992},
    {0.1, 1.7324555320336759, 0.9918265454810551, 0.008173454518944911},
    {3.7, 0.18500000000000003, 0.00010891822058172632, 0.9998910817794183},
    {3.7, 3.7, 0.5691729352471959, 0.4308270647528041},
    {3.7, 4.7, 0.7421658589776521, 0.2578341410223479},
    {3.7, 8.54707681233427, 0.9788747259168886, 0.02112527408311138},
    {12.3, 0.6150000000000001, 1.3981976012442825e-12, 0.9999999999986018},
    {12.3, 12.3, 0.537931182504028, 0.46206881749597195},
    {12.3, 13.3, 0.6451850650860432, 0.35481493491395677},
    {12.3, 20.314271166700074, 0.9778286651287289, 0.022171334871271098},
    {60.6, 3.0300000000000002, 7.778200135276148e-56, 1.0},
    {60.6, 60.6, 0.5170840502984004, 0.48291594970159957},
    {60.6, 61.6, 0.5677060271142578, 0.43229397288574223},
    {60.6, 77.16920036482286, 0.9773828784234709, 0.022617121576529065},
};

TEST(Gammp, MatchesIndependentReferencesToTheExpansionTolerance) {
    constexpr std::size_t kCount = sizeof kGammaCases / sizeof kGammaCases[0];
    double got[kCount];
    StdoutCapture out;
    for (std::size_t i = 0; i < kCount; ++i)
        got[i] = numlib::gammp(kGammaCases[i].a, kGammaCases[i].x);
    EXPECT_EQ(out.take(), "") << "converging expansions print nothing";
    for (std::size_t i = 0; i < kCount; ++i) {
        const GammaCase& c = kGammaCases[i];
        // Relative to what the chosen expansion computes; 1 - Q rounds once more.
        const double bound =
            c.x < c.a + 1.0 ? SeriesTolerance(c.a) * c.p : kFractionTolerance * c.q + kUlpBelowOne;
        EXPECT_NEAR(got[i], c.p, bound) << "a=" << c.a << " x=" << c.x;
    }
}

TEST(Gammp, ZeroArgumentGivesExactlyZero) {
    const double shapes[] = {1e-3, 0.5, 1.0, 7.5, 1e3, 1e6};
    for (double a : shapes) {
        EXPECT_EQ(numlib::gammp(a, 0.0), 0.0) << a;
        EXPECT_EQ(numlib::gammp(a, -0.0), 0.0) << a;
    }
}

TEST(Gammp, SeriesStopsAtItsTolerance) {
    // Exact 1 - 1/e = 0.6321205588; the series stops 1e-8 short of it.
    EXPECT_NEAR(numlib::gammp(1.0, 1.0), 0.6321205488, 1e-10);
    EXPECT_GT(0.6321205588285577 - numlib::gammp(1.0, 1.0), 5e-9);
}

TEST(Gammp, BranchPointBelongsToTheContinuedFraction) {
    EXPECT_NEAR(numlib::gammp(2.0, 3.0), 0.80085172653, 1e-11);
    const double shapes[] = {0.5, 2.0, 7.25, 100.0};
    for (double a : shapes) {
        double p, q, lg;
        const double at = a + 1.0;
        numlib::gcf(&q, a, at, &lg);
        EXPECT_EQ(numlib::gammp(a, at), 1.0 - q) << a;
        const double below = std::nextafter(at, 0.0);
        numlib::gser(&p, a, below, &lg);
        EXPECT_EQ(numlib::gammp(a, below), p) << a;
    }
}

// ---------------------------------------------------------------------------
// gser and gcf called directly
// ---------------------------------------------------------------------------

TEST(GserGcf, StoreLogGammaAndAgreeAtTheBranchPoint) {
    // Two independent expansions of the same function: P + Q = 1 at x = a + 1,
    // where both converge within their 200 steps.
    const double shapes[] = {0.5, 3.0, 50.0, 400.0};
    for (double a : shapes) {
        double p, q, lg_series, lg_fraction;
        numlib::gser(&p, a, a + 1.0, &lg_series);
        numlib::gcf(&q, a, a + 1.0, &lg_fraction);
        EXPECT_EQ(lg_series, numlib::loggam(a)) << a;
        EXPECT_EQ(lg_fraction, numlib::loggam(a)) << a;
        EXPECT_NEAR(p + q, 1.0, SeriesTolerance(a) * p + kFractionTolerance * q) << a;
    }
}

TEST(GserGcf, SeriesAtZeroStoresBothResults) {
    double p = NAN, lg = NAN;
    numlib::gser(&p, 3.0, 0.0, &lg);
    EXPECT_EQ(p, 0.0);
    EXPECT_EQ(lg, numlib::loggam(3.0));
    EXPECT_NEAR(lg, 0.693147180559945, 2.5e-10);  // ln 2!
}

TEST(GserGcf, ExhaustedSeriesWarnsAndKeepsThePartialSum) {
    // x = a = 2000 needs 213 terms. Reference: the 201 terms
    // x^(a+k) e^-x / Gamma(a+k+1), k = 0..200, in python; the converged value
    // 0.5029735484443483 lies 5e-6 above.
    const double partial = 0.50296849889381;
    double p = NAN, lg = NAN;
    StdoutCapture out;
    numlib::gser(&p, 2000.0, 2000.0, &lg);
    const double via_gammp = numlib::gammp(2000.0, 2000.0);
    const double via_chisq = numlib::chisqcdf(4000, 4000.0);
    EXPECT_EQ(out.take(),
              "a too large, ITMAX too small in routing gser\n"
              "a too large, ITMAX too small in routing gser\n"
              "a too large, ITMAX too small in routing gser\n");
    EXPECT_NEAR(p, partial, 1e-9 * partial);
    EXPECT_NEAR(lg, 13198.923448054265, 2.5e-10 + 4e-16 * 13198.9);  // math.lgamma
    EXPECT_EQ(via_gammp, p);
    EXPECT_EQ(via_chisq, p);
}

TEST(GserGcf, ExhaustedFractionWarnsAndKeepsTheLastConvergent) {
    // x = a + 1 = 1e6 + 1. Reference: the fraction cut after 200 levels and
    // evaluated bottom-up in python, times x^a e^-x / Gamma(a); the converged
    // Q, 0.4994680770635166 by the Poisson sum, is far from this.
    const double a = 1e6, x = 1e6 + 1.0;
    const double convergent = 0.521382416380587;
    double q = NAN, lg = NAN;
    StdoutCapture out;
    numlib::gcf(&q, a, x, &lg);
    const double via_gammp = numlib::gammp(a, x);
    EXPECT_EQ(out.take(),
              "a too large, ITMAX too small in gcf\n"
              "a too large, ITMAX too small in gcf\n");
    EXPECT_NEAR(q, convergent, 1e-8 * convergent);
    EXPECT_EQ(via_gammp, 1.0 - q);
}

// The step limit is 200 exactly: an expansion that meets its test on step 200
// is silent, one that would need step 201 warns and keeps what it has. The
// step counts were found by running the two loops in python3 (IEEE doubles,
// the same operations); the references are mpmath's regularized incomplete
// gamma at 40 digits. A shortfall of one step moves the result by less than
// the tolerance, so the value is checked against the converged reference.
TEST(GserGcf, TwoHundredStepsAreAllowedAndNoMore) {
    const struct {
        bool series;  // gser, x = a; otherwise gcf, x = a + 1
        double a;
        int steps;         // the step on which the stopping test is first met
        double reference;  // P for the series, Q for the fraction
    } cases[] = {
        {true, 1735.0, 200, 0.50319257023551267},
        {true, 1753.0, 201, 0.50317613700414034},
        {false, 53700.0, 200, 0.4977046066363891},
        {false, 54500.0, 201, 0.497721515492223},
    };
    for (const auto& c : cases) {
        double value = NAN, lg = NAN;
        StdoutCapture out;
        if (c.series)
            numlib::gser(&value, c.a, c.a, &lg);
        else
            numlib::gcf(&value, c.a, c.a + 1.0, &lg);
        const std::string warning = c.series ? "a too large, ITMAX too small in routing gser\n"
                                             : "a too large, ITMAX too small in gcf\n";
        EXPECT_EQ(out.take(), c.steps <= 200 ? "" : warning) << c.a;
        const double tolerance = c.series ? SeriesTolerance(c.a) : kFractionTolerance;
        EXPECT_NEAR(value, c.reference, tolerance * c.reference) << c.a;
        EXPECT_EQ(lg, numlib::loggam(c.a)) << c.a;
    }
}

// ---------------------------------------------------------------------------
// Process-ending argument errors
// ---------------------------------------------------------------------------

const char kGammpMessage[] = " error for the input parameter in gammp function\n";

TEST(GammpDeathTest, RejectsNonPositiveShapeAndNegativeX) {
    struct Args {
        double a, x;
        const char* tag;
    };
    const Args bad[] = {{0.0, 1.0, "a0"},
                        {-1.0, 1.0, "aneg"},
                        {1.0, -0.5, "xneg"},
                        {-0.0, 1.0, "aminus0"},
                        {1e-300, -1e-300, "xtiny"}};
    for (const auto& b : bad) {
        ExpectExitPrinting([&] { numlib::gammp(b.a, b.x); }, kGammpMessage, b.tag);
    }
}

TEST(GammpDeathTest, ChisqcdfPassesBadArgumentsOn) {
    ExpectExitPrinting([] { numlib::chisqcdf(0, 1.0); }, kGammpMessage, "df0");
    ExpectExitPrinting([] { numlib::chisqcdf(-3, 1.0); }, kGammpMessage, "dfneg");
    ExpectExitPrinting([] { numlib::chisqcdf(1, -1.0); }, kGammpMessage, "xneg");
}

// Where a death-test child leaves the log-gamma that gser stored before it
// ended the process; written from an exit handler, which runs before exit()
// closes the streams.
const double* g_stored_lg = nullptr;
char g_stored_lg_path[4096];

void SaveStoredLg() {
    if (std::FILE* f = std::fopen(g_stored_lg_path, "w")) {
        std::fprintf(f, "%a", *g_stored_lg);
        std::fclose(f);
    }
}

TEST(GserDeathTest, NegativeXStoresLogGammaThenExits) {
    const std::string lg_path = ScratchPath("lg");
    std::remove(lg_path.c_str());
    ExpectExitPrinting(
        [&] {
            static double p = NAN, lg = NAN;
            std::snprintf(g_stored_lg_path, sizeof g_stored_lg_path, "%s", lg_path.c_str());
            g_stored_lg = &lg;
            std::atexit(SaveStoredLg);
            numlib::gser(&p, 3.0, -0.5, &lg);
        },
        "error input parameter in routing gser\n", "gser");
    const std::string saved = ReadFile(lg_path);
    std::remove(lg_path.c_str());
    ASSERT_FALSE(saved.empty());
    EXPECT_NEAR(std::strtod(saved.c_str(), nullptr), 0.693147180559945, 2.5e-10);  // ln 2!
}

// ---------------------------------------------------------------------------
// chisqcdf
// ---------------------------------------------------------------------------

struct ChiSquareCase {
    std::int32_t df;
    double x;
    double p, q;  // lower and upper tail
};

// python3: df = 1 from erf/erfc(sqrt(x/2)), df = 2 from exp(-x/2), the rest by
// the sums of the gammp table at a = df/2, x/2. Includes the 5% points of 1,
// 2, 3, 10 and 100 degrees of freedom and the 1% point of one.
const ChiSquareCase kChiSquareCases[] = {
    {1, 0.5, 0.5204998778130465, 0.4795001221869535},
    {1, 3.8414, 0.9499982459660916, 0.050001754033908365},
    {1, 6.6345, 0.989997773376056, 0.010002226623944002},
    {1, 12.0, 0.9994679944948608, 0.0005320055051392503},
    {2, 2.0, 0.6321205588285577, 0.36787944117144233},
    {2, 5.991, 0.9499883849734209, 0.05001161502657909},
    {3, 0.5, 0.08110858834532413, 0.9188914116546759},
    {3, 7.815, 0.9500060970251161, 0.04999390297488391},
    {4, 3.0, 0.44217459962892547, 0.5578254003710745},
    {10, 3.0, 0.018575936222140665, 0.9814240637778593},
    {10, 18.307, 0.9499994109086018, 0.050000589091398116},
    {30, 30.0, 0.5343462910559904, 0.4656537089440096},
    {100, 124.342, 0.9499992842300273, 0.050000715769972705},
};

TEST(Chisqcdf, MatchesIndependentReferences) {
    for (const auto& c : kChiSquareCases) {
        const double a = c.df / 2.0, h = c.x / 2.0;
        const double bound =
            h < a + 1.0 ? SeriesTolerance(a) * c.p : kFractionTolerance * c.q + kUlpBelowOne;
        EXPECT_NEAR(numlib::chisqcdf(c.df, c.x), c.p, bound) << "df=" << c.df << " x=" << c.x;
    }
}

TEST(Chisqcdf, CriticalValuesAndEdges) {
    EXPECT_NEAR(numlib::chisqcdf(1, 3.8414), 0.9499983, 0.5e-7);
    EXPECT_NEAR(numlib::chisqcdf(1, 6.6345), 0.9899978, 0.5e-7);
    // The series value, 1e-8 below the exact 1 - 1/e = 0.632120558.
    EXPECT_NEAR(numlib::chisqcdf(2, 2.0), 0.63212055, 0.5e-8);
    EXPECT_EQ(numlib::chisqcdf(3, 0.0), 0.0);
}

// ---------------------------------------------------------------------------
// normcdf
// ---------------------------------------------------------------------------

struct NormalCase {
    double x;
    double phi;  // python3: 0.5 * erfc(-x / sqrt 2)
};

const NormalCase kNormalCases[] = {
    {-8.0, 6.220960574271819e-16}, {-6.0, 9.865876450377012e-10}, {-5.0, 2.866515718791946e-07},
    {-3.0, 0.0013498980316300957}, {-1.96, 0.024997895148220435}, {-1.7, 0.044565462758543076},
    {-1.0, 0.15865525393145707},   {-0.5, 0.3085375387259869},    {-0.1, 0.460172162722971},
    {0.1, 0.539827837277029},      {0.5, 0.6914624612740131},     {1.0, 0.8413447460685429},
    {1.7, 0.955434537241457},      {1.8, 0.9640696808870742},     {1.96, 0.9750021048517795},
    {3.0, 0.9986501019683699},     {5.0, 0.9999997133484281},     {8.0, 0.9999999999999993},
};

TEST(Normcdf, MatchesErfcToHalfTheGammpTolerance) {
    for (const auto& c : kNormalCases) {
        // P(1/2, x^2/2) = |2 Phi - 1| by the series below |x| = sqrt 3, else
        // Q(1/2, x^2/2) = 2 min(Phi, 1 - Phi) by the fraction; normcdf halves
        // its error, then rounds once more.
        const double tail = std::fmin(c.phi, 1.0 - c.phi);
        const bool series = c.x * c.x / 2.0 < 1.5;
        const double bound = series ? 0.5 * SeriesTolerance(0.5) * (1.0 - 2.0 * tail)
                                    : 0.5 * kFractionTolerance * (2.0 * tail) + kUlpBelowOne;
        EXPECT_NEAR(numlib::normcdf(c.x), c.phi, bound) << "x=" << c.x;
    }
}

TEST(Normcdf, ExactValuesAndTails) {
    EXPECT_EQ(numlib::normcdf(0.0), 0.5);
    EXPECT_EQ(numlib::normcdf(-10.0), 0.0);
    EXPECT_EQ(numlib::normcdf(-8.5), 0.0);
    EXPECT_EQ(numlib::normcdf(10.0), 1.0);
    EXPECT_NEAR(numlib::normcdf(1.0), 0.8413447457, 0.5e-10);
    EXPECT_NEAR(numlib::normcdf(-1.0), 0.1586552543, 0.5e-10);
    // 0.5 - 0.5 P: a difference near 0.5, hence a whole multiple of 2^-54.
    const double lower = numlib::normcdf(-8.0);
    EXPECT_NEAR(lower, 6.1e-16, 0.05e-16);
    const double units = lower / kHalfUlpBelowOne;
    EXPECT_EQ(units, std::floor(units));
    EXPECT_GT(numlib::normcdf(-8.3), 0.0);
}

TEST(Normcdf, TailsSumToOne) {
    for (double x = 0.0; x <= 9.0; x += 0.125) {
        EXPECT_NEAR(numlib::normcdf(x) + numlib::normcdf(-x), 1.0, kUlpBelowOne) << x;
    }
}

// ---------------------------------------------------------------------------
// normpdf
// ---------------------------------------------------------------------------

struct DensityCase {
    double x, mean, var;
    double density;  // python3: exp(-(x-m)^2 / (2 var)) / sqrt(2 * 3.1415926535 * var)
};

const DensityCase kDensityCases[] = {
    {0.0, 0.0, 1.0, 0.398942280407134},         {1.0, 0.0, 4.0, 0.17603266338466544},
    {2.5, 1.0, 0.25, 0.008863696824002685},     {-3.0, 2.0, 9.0, 0.03315904626472344},
    {10.0, 0.0, 1.0, 7.694598626816383e-23},    {0.0005, 0.0, 1e-06, 352.0653267693309},
    {1000.0, 1001.0, 2.0, 0.21969564473700087},
};

TEST(Normpdf, MatchesClosedFormWithTenDecimalPi) {
    for (const auto& c : kDensityCases) {
        // A few roundings, and exp and sqrt may differ in the last bit
        // between platforms.
        EXPECT_NEAR(numlib::normpdf(c.x, c.mean, c.var), c.density, 1e-14 * c.density)
            << "x=" << c.x << " mean=" << c.mean << " var=" << c.var;
    }
    // 1 / sqrt(2 pi) = 0.398942280401433: the short pi shows at the 12th digit.
    EXPECT_GT(numlib::normpdf(0.0, 0.0, 1.0) - 0.398942280401433, 5e-12);
    EXPECT_NEAR(numlib::normpdf(1.0, 0.0, 4.0), 0.176032663385, 0.5e-12);
}

TEST(Normpdf, SymmetricAboutTheMean) {
    const double offsets[] = {0.25, 1.0, 3.5};
    for (double d : offsets) {
        EXPECT_EQ(numlib::normpdf(2.0 + d, 2.0, 1.5), numlib::normpdf(2.0 - d, 2.0, 1.5)) << d;
    }
}

TEST(Normpdf, NonPositiveVarianceGivesNaNSilently) {
    StdoutCapture out;
    const double zero_at_mean = numlib::normpdf(0.0, 0.0, 0.0);
    const double zero_off_mean = numlib::normpdf(1.0, 0.0, 0.0);
    const double negative = numlib::normpdf(0.0, 0.0, -1.0);
    EXPECT_EQ(out.take(), "");
    EXPECT_TRUE(std::isnan(zero_at_mean));
    EXPECT_TRUE(std::isnan(zero_off_mean));
    EXPECT_TRUE(std::isnan(negative));
}

}  // namespace
