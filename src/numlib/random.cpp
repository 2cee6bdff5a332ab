#include "numlib/random.h"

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

}  // namespace numlib
