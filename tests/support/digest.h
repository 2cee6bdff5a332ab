#ifndef ADMIXSWEEP_TESTS_SUPPORT_DIGEST_H
#define ADMIXSWEEP_TESTS_SUPPORT_DIGEST_H

// The digest term of kernel_plane.h for one point, written out in scalar
// code, so that a test can form the digest of statistics it computes itself.

#include <cstdint>
#include <cstring>

namespace admixsweep_test {

// The term of a point with statistics X1, X2: a NaN (of any sign or payload)
// counts as 0x7ff8000000000000, every other double as its bits.
inline std::uint64_t digest_term(double X1, double X2) {
    auto bits = [](double x) {
        std::uint64_t b = 0x7ff8000000000000ull;
        if (x == x) std::memcpy(&b, &x, sizeof b);
        return b;
    };
    std::uint64_t h = bits(X1) * 0x9e3779b97f4a7c15ull ^ bits(X2);
    h ^= h >> 31;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 29;
    return h;
}

}  // namespace admixsweep_test

#endif
