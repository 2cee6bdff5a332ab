#ifndef ADMIXSWEEP_TESTS_TABLE_TESTING_H
#define ADMIXSWEEP_TESTS_TABLE_TESTING_H

// Helpers shared by the tests that generate parameter tables.

#include <cstdint>
#include <sstream>
#include <string>

#include "driver/params.h"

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

// The sixteen ranges with full precision, for failure messages.
inline std::string describe(const admixsweep::ParamTable& P) {
    std::ostringstream out;
    out.precision(17);
    for (int k = 0; k < 16; ++k)
        out << "entry " << k + 1 << ": " << P[k].low << " " << P[k].high << " " << P[k].count
            << "\n";
    return out.str();
}

// examples/parameter.txt as the reader leaves it (theta divided by 100).
inline admixsweep::ParamTable example_table() {
    return admixsweep::ParamTable{{{0.1, 0.9, 3},
                                   {0, 20, 3},
                                   {0, 0.05, 3},
                                   {500, 2000, 3},
                                   {0.1, 0.5, 3},
                                   {0.05, 0.25, 3},
                                   {0.5, 1.5, 3},
                                   {0.5, 1.5, 3},
                                   {0.01, 0.05, 2},
                                   {0.02, 0.10, 2},
                                   {0.05, 0.30, 2},
                                   {0.01, 0.05, 2},
                                   {0.02, 0.10, 2},
                                   {0.05, 0.30, 2},
                                   {0.2, 0.8, 3},
                                   {0.2, 0.8, 3}}};
}

}  // namespace admixsweep_test

#endif
