// Throughput of double division on this CPU, measured with the same vector
// width as the plane kernel. Compiled once per instruction set like the
// kernel, with ADMIXSWEEP_KERNEL_NS naming the variant.

#include "div_rate.h"

#include <chrono>

#ifndef ADMIXSWEEP_KERNEL_NS
#error "ADMIXSWEEP_KERNEL_NS must name the variant"
#endif

namespace bench {
namespace ADMIXSWEEP_KERNEL_NS {

namespace {
typedef double vd __attribute__((vector_size(32)));
}

double seconds_per_division(long vectors) {
    // Eight independent quotient chains keep the divider busy: its latency is
    // a few times its issue interval on current CPUs.
    vd q[8];
    for (int i = 0; i < 8; ++i) q[i] = vd{1.0 + i, 2.0 + i, 3.0 + i, 4.0 + i};
    const vd d = {1.0000001, 1.0000002, 1.0000003, 1.0000004};
    const auto start = std::chrono::steady_clock::now();
    for (long n = 0; n < vectors; n += 8) {
        for (int i = 0; i < 8; ++i) q[i] = q[i] / d;
        asm volatile("" : : "g"(&q) : "memory");
    }
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    volatile double sink = q[0][0] + q[7][3];
    (void)sink;
    return s / (static_cast<double>(vectors) * 4);
}

}  // namespace ADMIXSWEEP_KERNEL_NS
}  // namespace bench
