/*
 * Provides small arithmetic helpers and a pair of routines that fold a digit vector into one int
 * and split it again. Digits come back only if packindex and unpackindex get the same n and
 * radices.
 */
#include "numlib/util.h"

#include <cassert>
#include <cstdint>

namespace numlib {

int imin(int a, int b) {
    return a > b ? b : a;
}

int imax(int a, int b) {
    return a < b ? b : a;
}

int ipow(int base, int n) {
    // Unsigned arithmetic wraps modulo 2^32 without undefined behaviour; its low 32 bits are
    // those of the two's-complement product.
    std::uint32_t result = 1;
    const std::uint32_t factor = static_cast<std::uint32_t>(base);
    for (int i = 1; i <= n; ++i) result *= factor;
    return static_cast<std::int32_t>(result);
}

double dpow(double x, int n) {
    double result = 1.0;
    for (int i = 1; i <= n; ++i) result = result * x;
    return result;
}

int packindex(const int* d, int n, const int* r) {
    int code = d[1];
    int place = 1;
    for (int i = 2; i <= n; ++i) {
        place = place * r[i - 1];
        code = code + place * d[i];
    }
    return code;
}

void unpackindex(int code, int* d, int n, const int* r) {
    assert(n >= 1);
    int prod = 1;
    for (int k = 1; k <= n; ++k) {
        assert(r[k] >= 1);
        prod = prod * r[k];
    }
    // Dividing out r[n] leaves the place value of position n. With r = (2, 3) and code 5, div is
    // 2, d[2] = 2, then div is 1 and d[1] = 1.
    int div = prod / r[n];
    for (int k = n; k >= 1; --k) {
        d[k] = code / div;
        code = code - d[k] * div;
        // The guard keeps r[0] from being read.
        if (k > 1) div = div / r[k - 1];
    }
}

}  // namespace numlib
