// The probabilities of bench/rejection_lanes_bench.h for one instruction set
// (ADMIXSWEEP_KERNEL_NS names it).

#include "rejection_lanes_bench.h"

#include "driver/engine/kernel/rejection_lanes.h"

namespace bench {
namespace ADMIXSWEEP_KERNEL_NS {

using namespace admixsweep::ADMIXSWEEP_KERNEL_NS;

// Each pass takes kLanes points and evaluates four rows at once; n must be a multiple of kLanes,
// since loads and stores are whole vectors and a partial last one would run past the inputs and
// into the next row of p.
void formula_four(const double* x1, const double* x2, int n, const admixsweep::RejectionCritical& a,
                  const admixsweep::RejectionCritical& b, double* p) {
    // Pairs with the order of x below: row 1 is x2 at a, row 2 is x1 at b.
    const admixsweep::RejectionCritical* const k[4] = {&a, &a, &b, &b};
    for (int i = 0; i < n; i += kLanes) {
        const vd v1 = load(x1 + i), v2 = load(x2 + i);
        // One root per statistic serves both critical values, so four rows need only two square
        // roots.
        const vd s1 = lane_sqrt(v1), s2 = lane_sqrt(v2);
        const vd x[4] = {v1, v2, v1, v2}, sx[4] = {s1, s2, s1, s2};
        vd q[4];
        admixsweep::ADMIXSWEEP_KERNEL_NS::rejection_lanes_4(x, sx, k, q);
        // A byte copy puts no alignment demand on p; with n = 4096, row 2 at i = 4 starts at
        // p[8196].
        for (int r = 0; r < 4; ++r) __builtin_memcpy(p + r * n + i, &q[r], sizeof(vd));
    }
}

// Keeps the loads, roots, row order and stores of formula_four, so that timing the two against
// each other compares just the evaluation step.
void table_four(const double* x1, const double* x2, int n, const admixsweep::RejectionTable& a,
                const admixsweep::RejectionTable& b, double* p) {
    const admixsweep::RejectionTable* const t[4] = {&a, &a, &b, &b};
    for (int i = 0; i < n; i += kLanes) {
        const vd v1 = load(x1 + i), v2 = load(x2 + i);
        const vd s1 = lane_sqrt(v1), s2 = lane_sqrt(v2);
        const vd x[4] = {v1, v2, v1, v2}, sx[4] = {s1, s2, s1, s2};
        vd q[4];
        admixsweep::rejection_table_lanes<vd, vu, 4>(t, x, sx, q);
        for (int r = 0; r < 4; ++r) __builtin_memcpy(p + r * n + i, &q[r], sizeof(vd));
    }
}

}  // namespace ADMIXSWEEP_KERNEL_NS
}  // namespace bench
