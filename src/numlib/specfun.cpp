/*
 * Evaluates log-gamma and, built on it, the regularized incomplete gamma function, from which the
 * chi-square and normal distribution functions follow by a change of arguments. gammp checks the
 * arguments and picks the expansion suited to them: gser yields P directly, gcf yields the
 * complement Q. Both store loggam(a) through lg before iterating and scale their result with
 * prefactor_times. normpdf is a closed formula and uses none of this.
 */
#include "numlib/specfun.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace numlib {

namespace {

constexpr int kItMax = 200;       // terms of the series, passes of the fraction
constexpr double kEps = 3e-7;     // relative stopping tolerance of both expansions
constexpr double kFloor = 1e-30;  // smallest magnitude allowed for a Lentz denominator
// Stands for an infinite starting ratio, so that num / c is negligible beside b in the first pass
// of gcf.
constexpr double kLentzStart = 1.0 / kFloor;
static_assert(kLentzStart == 9.999999999999999e29, "1/1e-30 rounds one ulp below 1e30");

constexpr double kLanczosShift = 5.5;
constexpr double kLanczosLead = 1.000000000190015;
constexpr double kSqrtTwoPi = 2.5066282746310007;
const double kLanczos[6] = {76.18009172947146, -86.50532032941678,   24.01409824083091,
                            -1.23173957240155, 0.001208650973866179, -5.395239384953e-06};

// x^a e^(-x) / Gamma(a) times a series sum or fraction value; the exponent is
// built as a ln x, then -x, then -ln Gamma(a).
double prefactor_times(double a, double x, double lg, double value) {
    // Summing the logarithms before one exp keeps x^a and Gamma(a) from overflowing separately
    // when a is large.
    return std::exp(a * std::log(x) + (-x) - lg) * value;
}

}  // namespace

double loggam(double x) {
    double t = x + kLanczosShift;
    t = t - (x + 0.5) * std::log(t);
    double s = kLanczosLead;
    double y = x;
    for (double c : kLanczos) {
        y = y + 1.0;
        s = s + c / y;
    }
    return std::log(kSqrtTwoPi * s / x) + (-t);
}

void gser(double* p, double a, double x, double* lg) {
    *lg = loggam(a);
    if (x <= 0.0) {
        if (x < 0.0) {
            std::printf("error input parameter in routing gser\n");
            std::exit(1);
        }
        *p = 0.0;
        return;
    }
    double k = a;
    double term = 1.0 / a;
    double total = term;
    for (int n = 0; n < kItMax; ++n) {
        k = k + 1.0;
        // For a = 0.5 and x = 1 the terms run 2, 1.333, 0.533.
        term = (x / k) * term;
        total = total + term;
        if (std::fabs(total) * kEps > std::fabs(term)) {
            *p = prefactor_times(a, x, *lg, total);
            return;
        }
    }
    std::printf("a too large, ITMAX too small in routing gser\n");
    *p = prefactor_times(a, x, *lg, total);
}

void gcf(double* q, double a, double x, double* lg) {
    *lg = loggam(a);
    double b = x + 1.0 - a;
    double c = kLentzStart;
    double d = 1.0 / b;
    double f = d;
    bool converged = false;
    for (int i = 1; i <= kItMax; ++i) {
        // For a = 0.5 and x = 2, f starts at 0.4; pass 1 has num = -0.5, b = 4.5, d = 1 / 4.3 and
        // c = 4.5, so f becomes about 0.4186.
        const double num = static_cast<double>(-i) * (static_cast<double>(i) - a);
        b = b + 2.0;
        d = num * d + b;
        // d is inverted below and c divides num in the next pass, so neither may be zero.
        if (std::fabs(d) < kFloor) d = kFloor;
        c = num / c + b;
        if (std::fabs(c) < kFloor) c = kFloor;
        d = 1.0 / d;
        const double delta = d * c;
        f = f * delta;
        if (std::fabs(delta - 1.0) < kEps) {
            converged = true;
            break;
        }
    }
    if (!converged) std::printf("a too large, ITMAX too small in gcf\n");
    *q = prefactor_times(a, x, *lg, f);
}

double gammp(double a, double x) {
    if (x < 0.0 || a <= 0.0) {
        std::printf(" error for the input parameter in gammp function\n");
        std::exit(1);
    }
    double value;
    double lg;
    // chisqcdf(1, 4.0) arrives as a = 0.5, x = 2, past the switch at 1.5, and takes the fraction.
    if (x < a + 1.0) {
        gser(&value, a, x, &lg);
        return value;
    }
    gcf(&value, a, x, &lg);
    return 1.0 - value;
}

double chisqcdf(std::int32_t df, double x) {
    return gammp(static_cast<double>(df) / 2.0, x / 2.0);
}

double normcdf(double x) {
    // Squaring loses the sign of x, so the branches below restore it: P is the mass within |x| of
    // zero, and half of it lies on each side.
    const double h = (x * x) / 2.0;
    if (x >= 0.0) return 0.5 * gammp(0.5, h) + 0.5;
    return 0.5 - 0.5 * gammp(0.5, h);
}

double normpdf(double x, double mean, double var) {
    const double t = 1.0 / std::sqrt((2.0 * 3.1415926535) * var);
    const double u = (-(x - mean)) * (x - mean) / 2.0 / var;
    return std::exp(u) * t;
}

}  // namespace numlib
