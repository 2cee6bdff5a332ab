#include "numlib/random.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace numlib {

std::int32_t unirand_s1 = 0;
std::int32_t unirand_s2 = 0;
std::int32_t unirand_s3 = 0;

double unirand() {
    // Products stay below 5.3e6 for a valid state, so 32-bit arithmetic is
    // exact; % truncates toward zero, as the generator is defined.
    unirand_s1 = (unirand_s1 * 171) % 30269;
    unirand_s2 = (unirand_s2 * 172) % 30309;
    unirand_s3 = (unirand_s3 * 170) % 30323;
    double x = unirand_s1 / 30269.0 + unirand_s2 / 30309.0 + unirand_s3 / 30323.0;
    return x - static_cast<double>(static_cast<std::int32_t>(x));
}

double normrand(double mean, double sd) {
    double p, q, r;
    do {
        p = 2.0 * unirand() - 1.0;
        q = 2.0 * unirand() - 1.0;
        r = p * p + q * q;
    } while (r >= 1.0 || r == 0.0);
    double f = std::sqrt(-2.0 * std::log(r) / r);
    return p * f * sd + mean;
}

double chisqrand(std::int32_t df) {
    if (df < 1) {
        std::fputs("The freedom of chi-square must be positive integer!\n", stdout);
        std::exit(1);
    }
    double sum = 0.0;
    for (std::int32_t i = 0; i < df; ++i) {
        double z = normrand(0.0, 1.0);
        sum = sum + z * z;
    }
    return sum;
}

double gammarand(std::int32_t shape, double rate) {
    if (shape < 1) std::fputs("shape parameter must be greater than 1\n", stdout);
    double x;
    if (shape < 6) {
        // Sum of shape exponential deviates, as the log of one product.
        double p = 1.0;
        for (std::int32_t i = 0; i < shape; ++i) p = p * unirand();
        x = -std::log(p);
    } else {
        // y = d / c is the tangent of an angle uniform on (-pi/2, pi/2): a
        // Cauchy deviate scaled by s, centred on the mode a, that envelopes the
        // gamma density; e is the ratio of the two densities at x.
        double a = static_cast<double>(shape - 1);
        double s = std::sqrt(2.0 * a + 1.0);
        for (;;) {
            double c = unirand();
            double d = 2.0 * unirand() - 1.0;
            if (c * c + d * d > 1.0) continue;
            double y = d / c;
            x = s * y + a;
            if (x <= 0.0) continue;
            double e = (1.0 + y * y) * std::exp(a * std::log(x / a) - s * y);
            if (unirand() > e) continue;
            break;
        }
    }
    return x / rate;
}

}  // namespace numlib
