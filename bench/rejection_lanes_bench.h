#ifndef ADMIXSWEEP_BENCH_REJECTION_LANES_BENCH_H
#define ADMIXSWEEP_BENCH_REJECTION_LANES_BENCH_H

// The four probabilities of a point (X1 and X2 at two critical values) the
// way the power kernel forms them, vector by vector with this variant's
// lanes: by the formula (rejection_lanes_4 of engine/kernel/rejection_lanes.h)
// and by the tables (model/rejection_table.h). Compiled once per
// instruction set, like the kernel.

#include "driver/model/rejection_probability.h"
#include "driver/model/rejection_table.h"

namespace bench {

// p[r * n + i] = P(x[r][i], c_r) for r < 4 (rows 0, 1 at the first critical
// value, 2, 3 at the second: x[0] = x[2], x[1] = x[3]); n a multiple of 4.
#define ADMIXSWEEP_BENCH_REJECTION_LANES(ns)                                                  \
    namespace ns {                                                                            \
    void formula_four(const double* x1, const double* x2, int n,                              \
                      const admixsweep::RejectionCritical& a,                                 \
                      const admixsweep::RejectionCritical& b, double* p);                     \
    void table_four(const double* x1, const double* x2, int n,                                \
                    const admixsweep::RejectionTable& a, const admixsweep::RejectionTable& b, \
                    double* p);                                                               \
    }
ADMIXSWEEP_BENCH_REJECTION_LANES(kernel_baseline)
#if defined(ADMIXSWEEP_KERNEL_AVX2)
ADMIXSWEEP_BENCH_REJECTION_LANES(kernel_avx2)
#endif
#undef ADMIXSWEEP_BENCH_REJECTION_LANES

}  // namespace bench

#endif
