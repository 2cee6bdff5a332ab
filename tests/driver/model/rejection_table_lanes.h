#ifndef ADMIXSWEEP_TESTS_REJECTION_TABLE_LANES_H
#define ADMIXSWEEP_TESTS_REJECTION_TABLE_LANES_H

// The table's lane evaluation (model/rejection_table.h) over vectors of a
// given width, for the test that holds every width to the scalar bits.
// Instantiated in test_rejection_table.cpp (the default instruction set) and
// rejection_table_avx2.cpp (compiled for AVX2, whose four-lane loads and
// shuffles differ).

#include <cstdint>

#include "driver/model/rejection_table.h"

namespace rejection_table_test {

// out[r * n + i] = P(x[(i + 5 r) % n], t[r]) for r < 4 and i < n (n a
// multiple of 8), the four rows interleaved (N = 4) or one by one (N = 1).
using FourRows = void (*)(const admixsweep::RejectionTable* const (&t)[4], const double* x, int n,
                          bool interleaved, double* out);

// Internal linkage: each source compiled for an instruction set keeps its
// own copy.
namespace {
typedef double v2d __attribute__((vector_size(16)));
typedef double v4d __attribute__((vector_size(32)));
typedef double v8d __attribute__((vector_size(64)));
typedef std::uint64_t v2u __attribute__((vector_size(16)));
typedef std::uint64_t v4u __attribute__((vector_size(32)));
typedef std::uint64_t v8u __attribute__((vector_size(64)));
template <int Lanes>
struct LaneTypes;
template <>
struct LaneTypes<2> {
    using D = v2d;
    using U = v2u;
};
template <>
struct LaneTypes<4> {
    using D = v4d;
    using U = v4u;
};
template <>
struct LaneTypes<8> {
    using D = v8d;
    using U = v8u;
};

template <int Lanes>
void four_rows(const admixsweep::RejectionTable* const (&t)[4], const double* x, int n,
               bool interleaved, double* out) {
    using D = typename LaneTypes<Lanes>::D;
    using U = typename LaneTypes<Lanes>::U;
    for (int i = 0; i < n; i += Lanes) {
        D v[4], s[4], p[4];
        for (int r = 0; r < 4; ++r)
            for (int l = 0; l < Lanes; ++l) {
                v[r][l] = x[(i + l + 5 * r) % n];
                s[r][l] = __builtin_sqrt(v[r][l]);
            }
        if (interleaved) {
            admixsweep::rejection_table_lanes<D, U, 4>(t, v, s, p);
        } else {
            for (int r = 0; r < 4; ++r)
                p[r] = admixsweep::rejection_table_lanes<D, U>(*t[r], v[r], s[r]);
        }
        for (int r = 0; r < 4; ++r)
            for (int l = 0; l < Lanes; ++l) out[r * n + i + l] = p[r][l];
    }
}
}  // namespace

// four_rows<4> compiled for AVX2 (rejection_table_avx2.cpp); call only where
// the CPU has it.
void four_rows_avx2(const admixsweep::RejectionTable* const (&t)[4], const double* x, int n,
                    bool interleaved, double* out);

}  // namespace rejection_table_test

#endif
