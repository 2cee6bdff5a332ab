#ifndef ADMIXSWEEP_TESTS_SUPPORT_RNG_H
#define ADMIXSWEEP_TESTS_SUPPORT_RNG_H

// The generator of the tests' random cases.

#include <cstdint>

namespace admixsweep_test {

// splitmix64: a small generator whose output is fixed by its definition, so
// generated cases are the same with every compiler and library.
struct Rng {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    // Uniform on 0..n-1 (n >= 1).
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    std::int64_t below(std::int64_t n) {
        return static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(n));
    }
    bool chance(double p) { return uniform() < p; }
};

}  // namespace admixsweep_test

#endif
