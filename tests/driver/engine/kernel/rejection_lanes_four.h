#ifndef ADMIXSWEEP_TESTS_REJECTION_LANES_FOUR_H
#define ADMIXSWEEP_TESTS_REJECTION_LANES_FOUR_H

// The power kernel's grouped probabilities (rejection_lanes_4 of
// engine/kernel/rejection_lanes.h) and its single vector's (rejection_lanes
// with the roots given), compiled once per instruction set like the kernel,
// for the test that holds them to the scalar function's bits.

#include "driver/model/rejection_probability.h"

namespace rejection_lanes_test {

// out[r * n + i] = P(x[r * n + i], k[r]->c) for r < 4 and i < n (n a
// multiple of 4), the four rows together (rejection_lanes_4) or each alone
// (rejection_lanes).
using FourRows = void (*)(const admixsweep::RejectionCritical* const (&k)[4], const double* x,
                          int n, bool together, double* out);

#define ADMIXSWEEP_TEST_REJECTION_LANES_FOUR(ns)                                               \
    namespace ns {                                                                             \
    void four_rows(const admixsweep::RejectionCritical* const (&k)[4], const double* x, int n, \
                   bool together, double* out);                                                \
    }
ADMIXSWEEP_TEST_REJECTION_LANES_FOUR(kernel_baseline)
#if defined(REJECTION_LANES_AVX2)
ADMIXSWEEP_TEST_REJECTION_LANES_FOUR(kernel_avx2)
#endif
#undef ADMIXSWEEP_TEST_REJECTION_LANES_FOUR

}  // namespace rejection_lanes_test

#endif
