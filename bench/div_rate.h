#ifndef ADMIXSWEEP_BENCH_DIV_RATE_H
#define ADMIXSWEEP_BENCH_DIV_RATE_H

namespace bench {

// Seconds per double division when `vectors` four-wide divisions, eight
// independent ones at a time, run back to back: the divider's throughput.
namespace kernel_baseline {
double seconds_per_division(long vectors);
}
#if defined(ADMIXSWEEP_KERNEL_AVX2)
namespace kernel_avx2 {
double seconds_per_division(long vectors);
}
#endif

}  // namespace bench

#endif
